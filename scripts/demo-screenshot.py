# Runs inside QGIS (qgis --code demo-screenshot.py): opens the docks of both
# plugins, unfolds the theme tree, searches a demo address, saves a picture
# of the main window to KV_DEMO_SCREENSHOT and quits.
# Message boxes are printed and closed so that nothing waits for a click.

import os
import sys

from qgis.core import QgsProject
from qgis.PyQt.QtCore import QEventLoop, Qt, QTimer
from qgis.PyQt.QtWidgets import (QApplication, QCommandLinkButton, QDockWidget, QLineEdit, QMessageBox, QPushButton,
                                 QStackedWidget, QToolBox, QTreeWidget)
from qgis.utils import iface

PLUGIN_ACTIONS = ("Kartavia", "Adresssuche")
PLUGIN_DOCKS = ("KV4QGisGuiBase", "ortelkitGuiBase")


def close_message_boxes():
    widget = QApplication.activeModalWidget()
    if widget is None:
        return
    text = widget.text() if isinstance(widget, QMessageBox) else type(widget).__name__
    print("Meldung geschlossen: %s: %s" % (widget.windowTitle(), text), file=sys.stderr)
    widget.reject()


def wait(milliseconds):
    loop = QEventLoop()
    QTimer.singleShot(milliseconds, loop.quit)
    loop.exec_()


DEMO_THEMES = ("Biotoptypen", "Gewässer", "Straßen", "Brunnen")


def show_demo_content(docks):
    for dock in docks:
        tree = dock.findChild(QTreeWidget, "treeWidget")
        if tree is not None:
            tree.expandAll()
            for name in DEMO_THEMES:
                for item in tree.findItems(name, Qt.MatchExactly | Qt.MatchRecursive):
                    tree.itemDoubleClicked.emit(item, 0)
                    wait(200)
    for dock in docks:
        search = dock.findChild(QLineEdit, "tbSuche")
        if search is not None:
            dock.findChild(QToolBox, "toolBoxAdresssuche").setCurrentIndex(1)
            search.setText("Hauptstraße 12 Wiesbrück")
            dock.findChild(QPushButton, "btnSuche").click()
            wait(500)
            page = dock.findChild(QStackedWidget, "verticalStackedWidget").currentWidget()
            results = page.findChildren(QCommandLinkButton) if page is not None else []
            if results:
                results[0].click()
                # The town around the address.
                iface.mapCanvas().zoomScale(20000)
                wait(500)


def main():
    main_window = iface.mainWindow()
    main_window.resize(1600, 1000)
    # Room for the plugin docks on the left.
    for dock in main_window.findChildren(QDockWidget):
        if dock.objectName() in ("Browser", "Browser2"):
            dock.hide()
    actions = {action.text(): action for action in iface.pluginToolBar().actions()}
    for text in PLUGIN_ACTIONS:
        if text in actions:
            actions[text].trigger()
        else:
            print("Plugin-Aktion fehlt: %s" % text, file=sys.stderr)
        wait(500)
    docks = [dock for dock in main_window.findChildren(QDockWidget) if dock.objectName() in PLUGIN_DOCKS]
    show_demo_content(docks)
    if docks:
        main_window.resizeDocks(docks, [400] * len(docks), Qt.Vertical)
        main_window.resizeDocks(docks, [420] * len(docks), Qt.Horizontal)
    wait(2000)
    path = os.environ["KV_DEMO_SCREENSHOT"]
    if not main_window.grab().save(path, "PNG"):
        print("Bildschirmfoto nicht gespeichert: %s" % path, file=sys.stderr)
    QgsProject.instance().clear()
    QTimer.singleShot(0, iface.actionExit().trigger)


box_closer = QTimer()
box_closer.setInterval(200)
box_closer.timeout.connect(close_message_boxes)
box_closer.start()
QTimer.singleShot(0, main)
