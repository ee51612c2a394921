/*
 * Builds configuration text for the config tests, runs a Config against it in a test workspace,
 * and turns XML into a text form that can be compared. configFile() wraps a body made from
 * userSection() and groupsSection() and puts the logon name in place of each "%W". readConfig()
 * prepares the workspace and then constructs a Config, which is where the read happens.
 * canonical() and canonicalXml() let tests compare written files regardless of attribute order or
 * indentation.
 */
#include "ConfigTestSupport.h"

#include "Config.h"
#include "Platform.h"
#include "TestWorkspace.h"

#include <QDomDocument>
#include <QFile>

#include <algorithm>

namespace ConfigTestSupport
{
  QString winUser()
  {
    return Platform::userName();
  }

  QByteArray configFile( const QString &body )
  {
    QString text = QStringLiteral( "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration>\n" ) + body
                   + QStringLiteral( "\n</configuration>\n" );
    // The substitution runs after wrapping, so "%W" anywhere in the body, group member lists
    // included, becomes the logon name.
    text.replace( QLatin1String( "%W" ), winUser() );
    return text.toUtf8();
  }

  QString userSection( const QString &name, const QString &inner )
  {
    return QStringLiteral( "<user name=\"%1\">%2</user>\n" ).arg( name, inner );
  }

  QString groupsSection( const QStringList &groups )
  {
    QString text = QStringLiteral( "<groups>" );
    for ( const QString &group : groups )
    {
      // An entry without a colon gives -1 here, so left() takes the whole entry as the group name
      // and mid(0) repeats it as the single member. "g:" gives a group with no user elements.
      const int colon = group.indexOf( QLatin1Char( ':' ) );
      text += QStringLiteral( "<group name=\"%1\">" ).arg( group.left( colon ) );
      const QString members = group.mid( colon + 1 );
      if ( !members.isEmpty() )
      {
        for ( const QString &member : members.split( QLatin1Char( ',' ) ) )
          text += QStringLiteral( "<user>%1</user>" ).arg( member );
      }
      text += QStringLiteral( "</group>" );
    }
    return text + QStringLiteral( "</groups>\n" );
  }

  std::unique_ptr<Config> readConfig( TestWorkspace &workspace, const QByteArray &content, const QString &key )
  {
    // The Config constructor reads everything, so the installation, the file and the key must all
    // be in place before make_unique.
    workspace.createInstallation();
    workspace.writeConfig( content );
    workspace.setUserKey( key );
    return std::make_unique<Config>();
  }

  QString canonical( const QDomElement &element )
  {
    QStringList attributes;
    const QDomNamedNodeMap map = element.attributes();
    for ( int i = 0; i < map.count(); ++i )
    {
      const QDomAttr attribute = map.item( i ).toAttr();
      attributes << QStringLiteral( "%1=\"%2\"" ).arg( attribute.name(), attribute.value() );
    }
    // Sorting the name="value" strings orders the attributes by name, so b="1" a="2" and a="2"
    // b="1" give the same text.
    std::sort( attributes.begin(), attributes.end() );

    QString text = QLatin1Char( '<' ) + element.tagName();
    if ( !attributes.isEmpty() )
      text += QLatin1Char( ' ' ) + attributes.join( QLatin1Char( ' ' ) );
    text += QLatin1Char( '>' );
    for ( QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling() )
    {
      // Whitespace-only text between elements trims to nothing, so indentation added by a writer
      // does not change the result. Node kinds other than these three are left out.
      if ( child.isElement() )
        text += canonical( child.toElement() );
      else if ( child.isText() )
        text += child.nodeValue().trimmed();
      else if ( child.isComment() )
        text += QStringLiteral( "<!--%1-->" ).arg( child.nodeValue() );
    }
    return text + QStringLiteral( "</" ) + element.tagName() + QLatin1Char( '>' );
  }

  QString canonicalXml( const QString &xml )
  {
    QDomDocument doc;
    // A document that does not parse gives a visible marker instead of an empty result.
    if ( !doc.setContent( xml ) )
      return QStringLiteral( "<parse error>" );
    return canonical( doc.documentElement() );
  }

  QByteArray fileContent( const QString &path )
  {
    QFile file( path );
    // A file that is missing or cannot be opened yields an empty array.
    if ( !file.open( QIODevice::ReadOnly ) )
      return QByteArray();
    return file.readAll();
  }
}
