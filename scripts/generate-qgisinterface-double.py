#!/usr/bin/python3
"""Generates QgisInterfaceStub, the base of the tests' QgisInterface double.

QgisInterface has about 250 pure virtual functions. QgisInterfaceStub
implements every one of them: it records the call (name and arguments as
text) and returns null, false, zero or an empty value. TestQgisInterface
(tests/common/TestQgisInterface.h, written by hand) derives from it and
gives the functions the plugins use real behaviour.

Regenerate after a QGIS upgrade (run with Debian's python, from the
repository root) and commit the result:

    /usr/bin/python3 scripts/generate-qgisinterface-double.py \
        [/usr/include/qgis/qgisinterface.h] [tests/common]
"""

import os
import re
import sys

DEFAULT_HEADER = "/usr/include/qgis/qgisinterface.h"
DEFAULT_OUTPUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "common")

# Return values that "{}" cannot build.
SPECIAL_RETURNS = {
    "QgsLayerTreeRegistryBridge::InsertionPoint":
        "QgsLayerTreeRegistryBridge::InsertionPoint( nullptr, 0 )",
}


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", " ", text)


def split_top_level(text, separator):
    """Splits at separators outside <>, () and {}."""
    parts, depth, current = [], 0, ""
    for ch in text:
        if ch in "<({":
            depth += 1
        elif ch in ">)}":
            depth -= 1
        if ch == separator and depth == 0:
            parts.append(current)
            current = ""
        else:
            current += ch
    if current.strip():
        parts.append(current)
    return parts


def parse_parameter(text, index):
    declaration = split_top_level(text, "=")
    default = declaration[1].strip() if len(declaration) > 1 else None
    declaration = re.sub(r"\bSIP_\w+\b", " ", declaration[0])
    declaration = " ".join(declaration.split())
    match = re.match(r"^(.*?[\s*&])(\w+)$", declaration)
    if match and match.group(1).strip() not in ("", "const"):
        type_text, name = match.group(1).strip(), match.group(2)
    else:
        type_text, name = declaration, "arg%d" % (index + 1)
    return {"type": type_text, "name": name, "default": default}


def parse_functions(header_text):
    text = strip_comments(header_text)
    functions = []
    pattern = re.compile(
        r"(Q_DECL_DEPRECATED\s+)?virtual\s+([^;{}]*?)\)\s*(const)?\s*=\s*0\s*(?:SIP_\w+\s*)?;", re.S)
    for match in pattern.finditer(text):
        signature = " ".join(match.group(2).split())
        head, params_text = signature.split("(", 1)
        head = re.sub(r"\bSIP_\w+\b", " ", head).strip()
        name_match = re.match(r"^(.*?[\s*&])(\w+)$", head)
        return_type, name = name_match.group(1).strip(), name_match.group(2)
        params = [parse_parameter(p, i) for i, p in enumerate(split_top_level(params_text, ","))]
        functions.append({
            "name": name,
            "return": " ".join(return_type.split()),
            "params": params,
            "const": match.group(3) is not None,
        })
    return functions


def parameter_list(function, with_defaults):
    items = []
    for p in function["params"]:
        item = _join_type_and_name(p["type"], p["name"])
        if with_defaults and p["default"] is not None:
            item += " = " + p["default"]
        items.append(item)
    return "( " + ", ".join(items) + " )" if items else "()"


def _join_type_and_name(type_text, name):
    if type_text.endswith("*") or type_text.endswith("&"):
        return type_text + name
    return type_text + " " + name


def return_statement(return_type):
    if return_type == "void":
        return None
    if return_type in SPECIAL_RETURNS:
        return "return %s;" % SPECIAL_RETURNS[return_type]
    if return_type.endswith("*"):
        return "return nullptr;"
    if return_type == "bool":
        return "return false;"
    if return_type == "int":
        return "return 0;"
    return "return {};"


def declaration(function):
    text = "%s %s%s" % (function["return"], function["name"], parameter_list(function, True))
    if function["return"].endswith("*"):
        text = "%s%s%s" % (function["return"], function["name"], parameter_list(function, True))
    if function["const"]:
        text += " const"
    return "    " + text + " override;"


def definition(function):
    head = function["return"]
    head += "" if head.endswith("*") else " "
    text = "%sQgisInterfaceStub::%s%s" % (head, function["name"], parameter_list(function, False))
    if function["const"]:
        text += " const"
    arguments = ", ".join("callArgumentText( %s )" % p["name"] for p in function["params"])
    lines = [text, "{",
             "  recordCall( QStringLiteral( \"%s\" ), { %s } );" % (function["name"], arguments)
             if arguments else
             "  recordCall( QStringLiteral( \"%s\" ), {} );" % function["name"]]
    statement = return_statement(function["return"])
    if statement:
        lines.append("  " + statement)
    lines.append("}")
    return "\n".join(lines)


HEADER_TEMPLATE = """// Generated by scripts/generate-qgisinterface-double.py from
// {source} (QGIS {version}); do not edit, regenerate.

#ifndef QGISINTERFACESTUB_H
#define QGISINTERFACESTUB_H

#include "CallArgumentText.h"

#include <qgisinterface.h>
#include <qgslayertreeregistrybridge.h>

#include <QList>
#include <QString>
#include <QStringList>

/**
 * Implements every function of QgisInterface: records the call and returns
 * null, false, zero or an empty value. TestQgisInterface gives the functions
 * the plugins use real behaviour.
 */
class QgisInterfaceStub : public QgisInterface
{{
  public:
    //! One call received: the function's name and its arguments as text.
    struct Call
    {{
      QString name;
      QStringList arguments;
    }};

    //! Every call received so far, oldest first.
    QList<Call> calls() const {{ return mCalls; }}

    //! The calls of the function \\a name, oldest first.
    QList<Call> callsNamed( const QString &name ) const;

    void clearCalls() {{ mCalls.clear(); }}

Q_NOWARN_DEPRECATED_PUSH
{declarations}
Q_NOWARN_DEPRECATED_POP

  protected:
    void recordCall( const QString &name, const QStringList &arguments ) const;

  private:
    mutable QList<Call> mCalls;
}};

#endif // QGISINTERFACESTUB_H
"""

SOURCE_TEMPLATE = """// Generated by scripts/generate-qgisinterface-double.py from
// {source} (QGIS {version}); do not edit, regenerate.

#include "QgisInterfaceStub.h"

// The recorded argument texts need the complete types.
{includes}

void QgisInterfaceStub::recordCall( const QString &name, const QStringList &arguments ) const
{{
  mCalls.append( Call {{ name, arguments }} );
}}

QList<QgisInterfaceStub::Call> QgisInterfaceStub::callsNamed( const QString &name ) const
{{
  QList<Call> result;
  for ( const Call &call : mCalls )
  {{
    if ( call.name == name )
      result.append( call );
  }}
  return result;
}}

Q_NOWARN_DEPRECATED_PUSH

{definitions}

Q_NOWARN_DEPRECATED_POP
"""


def forward_declaration_includes(header_text, header_dir):
    """Includes for the classes the header only declares."""
    includes = []
    for name in re.findall(r"^class (\w+);", header_text, flags=re.M):
        qgis_header = name.lower() + ".h"
        if os.path.exists(os.path.join(header_dir, qgis_header)):
            includes.append("#include <%s>" % qgis_header)
        elif name.startswith("Q") and not name.startswith("Qgs"):
            includes.append("#include <%s>" % name)
        else:
            sys.exit("no header found for %s" % name)
    return "\n".join(sorted(set(includes)))


def qgis_version(header_path):
    config = os.path.join(os.path.dirname(header_path), "qgsconfig.h")
    try:
        with open(config, encoding="utf-8") as f:
            match = re.search(r'#define VERSION "([^"]+)"', f.read())
            if match:
                return match.group(1)
    except OSError:
        pass
    return "unknown"


def main():
    header_path = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_HEADER
    output_dir = sys.argv[2] if len(sys.argv) > 2 else DEFAULT_OUTPUT
    with open(header_path, encoding="utf-8") as f:
        header_text = f.read()
    functions = parse_functions(header_text)
    if len(functions) < 200:
        sys.exit("only %d pure virtual functions found in %s" % (len(functions), header_path))
    version = qgis_version(header_path)
    values = {"source": os.path.basename(header_path), "version": version}
    header = HEADER_TEMPLATE.format(declarations="\n".join(declaration(f) for f in functions), **values)
    includes = forward_declaration_includes(header_text, os.path.dirname(header_path))
    source = SOURCE_TEMPLATE.format(definitions="\n\n".join(definition(f) for f in functions),
                                    includes=includes, **values)
    for name, text in (("QgisInterfaceStub.h", header), ("QgisInterfaceStub.cpp", source)):
        with open(os.path.join(output_dir, name), "w", encoding="utf-8") as f:
            f.write(text)
    print("%d functions written to %s" % (len(functions), os.path.normpath(output_dir)))


if __name__ == "__main__":
    main()
