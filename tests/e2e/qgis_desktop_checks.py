# Runs inside the QGIS desktop (qgis --code qgis_desktop_checks.py) with both
# plugins enabled, checks what they did to QGIS, writes the findings as JSON
# and quits QGIS.
#
# Environment:
#   KV_E2E_RESULT     path of the JSON file to write (required)
#   KV_E2E_WORKSPACE  the demo workspace the plugins were started against
#
# Each check is a function in CHECKS taking the Session; it returns a dict of
# details or raises CheckFailed (any other exception fails it, too). A check
# that needs the state a former one made may rely on it (CHECKS run in order).
#
# JSON: {"qgisVersion", "workspace", "checks": [{"name", "passed", "message",
#        "details"}], "messageBoxes": [{"title", "text"}], "complete": true}

import json
import os
import traceback

from qgis.core import Qgis, QgsProject
from qgis.PyQt.QtCore import QCoreApplication, QElapsedTimer, Qt, QTimer
from qgis.PyQt.QtWidgets import QApplication, QDockWidget, QMenu, QMessageBox
from qgis.utils import iface

PLUGIN_LIBRARIES = ("libkv4qgis.so", "libortelkit.so")
PLUGIN_MENU = "&Morvane"
ACTIONS = {"Kartavia": "KV4QGisGui", "Adresssuche": "ortelkitGui"}


class CheckFailed(Exception):
    pass


def require(condition, message):
    if not condition:
        raise CheckFailed(message)


class Session:
    """What the checks share: QGIS, the workspace and the boxes closed so far."""

    def __init__(self):
        self.iface = iface
        self.main_window = iface.mainWindow()
        self.workspace = os.environ.get("KV_E2E_WORKSPACE", "")
        self.message_boxes = []
        # A modal box would stop every check; it is recorded and closed.
        self._box_closer = QTimer()
        self._box_closer.setInterval(200)
        self._box_closer.timeout.connect(self._close_message_boxes)
        self._box_closer.start()

    def _close_message_boxes(self):
        widget = QApplication.activeModalWidget()
        if widget is None:
            return
        if isinstance(widget, QMessageBox):
            self.message_boxes.append({"title": widget.windowTitle(), "text": widget.text()})
        else:
            self.message_boxes.append({"title": widget.windowTitle(), "text": type(widget).__name__})
        widget.reject()

    def wait(self, milliseconds):
        timer = QElapsedTimer()
        timer.start()
        while timer.elapsed() < milliseconds:
            QCoreApplication.processEvents()

    def action(self, text):
        for action in self.iface.pluginToolBar().actions():
            if action.text() == text:
                return action
        return None

    def plugin_menu(self):
        for action in self.iface.pluginMenu().actions() + self.main_window.menuBar().actions():
            menu = action.menu()
            if menu is not None and menu.title() == PLUGIN_MENU:
                return menu
        return None

    def docks(self, name):
        """The plugin docks of the class or object name \\a name."""
        return [dock for dock in self.main_window.findChildren(QDockWidget)
                if dock.objectName() == name or dock.metaObject().className() == name]


def check_plugin_libraries_loaded(session):
    with open("/proc/self/maps", encoding="utf-8", errors="replace") as maps:
        mapped = {os.path.basename(line.split()[-1]) for line in maps if "/" in line}
    missing = [library for library in PLUGIN_LIBRARIES if library not in mapped]
    require(not missing, "nicht geladen: " + ", ".join(missing))
    return {"loaded": list(PLUGIN_LIBRARIES)}


def check_toolbar_actions(session):
    texts = [action.text() for action in session.iface.pluginToolBar().actions()]
    missing = [text for text in ACTIONS if text not in texts]
    require(not missing, "fehlen in der Werkzeugleiste: %s (da: %s)" % (missing, texts))
    return {"toolbar": texts}


def check_plugin_menu(session):
    menu = session.plugin_menu()
    require(menu is not None, "kein Menü %s" % PLUGIN_MENU)
    texts = [action.text() for action in menu.actions()]
    missing = [text for text in ACTIONS if text not in texts]
    require(not missing, "fehlen im Menü %s: %s (da: %s)" % (PLUGIN_MENU, missing, texts))
    for text in ACTIONS:
        require(menu.actions()[texts.index(text)] is session.action(text),
                "Menü und Werkzeugleiste zeigen verschiedene Aktionen für %s" % text)
    return {"menu": texts}


def check_docks_open_on_the_left(session):
    details = {}
    for text, dock_name in ACTIONS.items():
        before = len(session.docks(dock_name))
        session.action(text).trigger()
        session.wait(500)
        docks = session.docks(dock_name)
        require(len(docks) == before + 1, "%s öffnet kein neues Fenster %s" % (text, dock_name))
        dock = docks[-1]
        require(session.main_window.dockWidgetArea(dock) == Qt.LeftDockWidgetArea,
                "%s liegt nicht im linken Andockbereich" % dock_name)
        require(dock.isVisible(), "%s ist nicht sichtbar" % dock_name)
        details[dock_name] = {"title": dock.windowTitle(), "objectName": dock.objectName(),
                              "className": dock.metaObject().className()}
    return details


# Runs after all CHECKS.
def check_no_message_boxes(session):
    require(not session.message_boxes, "Meldungen: %s" % session.message_boxes)
    return {}


CHECKS = [
    check_plugin_libraries_loaded,
    check_toolbar_actions,
    check_plugin_menu,
    check_docks_open_on_the_left,
]


def run_checks(session):
    results = []
    for check in CHECKS + [check_no_message_boxes]:
        name = check.__name__[len("check_"):]
        try:
            details = check(session) or {}
            results.append({"name": name, "passed": True, "message": "", "details": details})
        except CheckFailed as failure:
            results.append({"name": name, "passed": False, "message": str(failure), "details": {}})
        except Exception:  # a broken check fails alone
            results.append({"name": name, "passed": False, "message": traceback.format_exc(), "details": {}})
    return results


def write_result(path, result):
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        json.dump(result, f, ensure_ascii=False, indent=2)
    os.replace(temporary, path)


def main():
    result = {"qgisVersion": Qgis.QGIS_VERSION, "workspace": os.environ.get("KV_E2E_WORKSPACE", ""),
              "checks": [], "messageBoxes": [], "complete": False}
    try:
        session = Session()
        result["checks"] = run_checks(session)
        result["messageBoxes"] = session.message_boxes
        result["complete"] = True
    except Exception:
        result["error"] = traceback.format_exc()
    write_result(os.environ["KV_E2E_RESULT"], result)
    # QGIS 3.22 may abort on exit while layers are left in the project.
    QgsProject.instance().clear()
    QTimer.singleShot(0, iface.actionExit().trigger)


# QGIS runs this file before its event loop starts; the checks need it running.
QTimer.singleShot(0, main)
