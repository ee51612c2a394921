# Runs inside the QGIS desktop (qgis --code qgis_desktop_checks.py) with both
# plugins enabled, checks what they did to QGIS, writes the findings as JSON
# and quits QGIS.
#
# Environment:
#   KV_E2E_RESULT     path of the JSON file to write (required)
#   KV_E2E_WORKSPACE  the demo workspace the plugins were started against
#   KV_E2E_SOURCES    the source tree (tells which dock features are built)
#   KV_E2E_ADDRESSES  "1" when the workspace's address database holds the
#                     demo addresses; else the reason why it does not
#   KV_E2E_KVIMS      "127.0.0.1:<port>" of the KVIMS stub (demo departments
#                     and their WMS)
#
# Each check is a function in CHECKS taking the Session; it returns a dict of
# details or raises CheckFailed (any other exception fails it, too), or
# CheckSkipped with the reason when the feature it checks is not built yet.
# A check that needs the state a former one made may rely on it (CHECKS run
# in order).
#
# JSON: {"qgisVersion", "workspace", "checks": [{"name", "passed", "skipped",
#        "message", "details"}], "messageBoxes": [{"title", "text"}],
#        "complete": true}

import glob
import json
import os
import pwd
import re
import traceback
import xml.etree.ElementTree as ElementTree

from qgis.core import (Qgis, QgsCoordinateReferenceSystem, QgsCoordinateTransform, QgsMapLayer, QgsPointXY,
                       QgsProject, QgsRectangle)
from qgis.core import QgsMapRendererSequentialJob, QgsMapSettings, QgsPalLayerSettings, QgsRenderContext, QgsUnitTypes
from qgis.PyQt.QtCore import QEventLoop, QItemSelectionModel, QSize, Qt, QTimer
from qgis.PyQt.QtTest import QTest
from qgis.PyQt.QtWidgets import (QAction, QApplication, QComboBox, QCommandLinkButton, QDockWidget, QLineEdit, QListWidget,
                                 QMessageBox, QPushButton, QStackedWidget, QTabWidget, QTreeWidget)
from qgis.utils import iface

PLUGIN_LIBRARIES = ("libkv4qgis.so", "libortelkit.so")
PLUGIN_MENU = "&Morvane"
ACTIONS = {"Kartavia": "KV4QGisGui", "Adresssuche": "ortelkitGui"}


class CheckFailed(Exception):
    pass


class CheckSkipped(Exception):
    """The feature a check needs is not built yet; the message says which."""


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
        loop = QEventLoop()
        QTimer.singleShot(milliseconds, loop.quit)
        loop.exec_()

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


# The demo workspace's theme tree (scripts/create-demo-themes.py): per
# department its folders (a dict) and themes (a str), in tree order.
GDB_THEME = "Bebauungspläne"
DEMO_TREE = {
    "Umwelt": [
        {"Wasser": ["Brunnen", "Gewässer", "Brunnentiefen"]},
        {"Naturschutz": ["Biotoptypen"]},
        "Höhenmodell",
        "Luftbilder",
        "Höhenstufen",
    ],
    "Planung": [
        {"Bauleitplanung": [GDB_THEME, "Baugebiete nach GRZ"]},
        {"Infrastruktur": [{"Verkehr": ["Straßen"]}]},
    ],
}


def has_geodatabase(session):
    return os.path.isdir(os.path.join(session.workspace, "daten", "planung.gdb"))


def expected_tree(session, entries=None):
    """DEMO_TREE as nested (text, children) lists; the geodatabase theme only when its data exist."""
    result = []
    for entry in DEMO_TREE.items() if entries is None else entries:
        if isinstance(entry, tuple):
            result.append((entry[0], expected_tree(session, entry[1])))
        elif isinstance(entry, dict):
            name, children = next(iter(entry.items()))
            result.append((name, expected_tree(session, children)))
        elif entry != GDB_THEME or has_geodatabase(session):
            result.append((entry, []))
    return result


def item_tree(item):
    return [(item.child(i).text(0), item_tree(item.child(i))) for i in range(item.childCount())]


def theme_tree_widget(session):
    docks = session.docks("KV4QGisGui")
    require(docks, "kein Fenster KV4QGisGui offen")
    tree = docks[-1].findChild(QTreeWidget, "treeWidget")
    require(tree is not None, "KV4QGisGui hat keinen treeWidget")
    require(tree.topLevelItemCount() >= 1, "der Themenbaum ist leer")
    return tree


def find_item(tree, path):
    """The item at \\a path (department, folders, theme) below the local root."""
    item = tree.topLevelItem(0)
    for text in path:
        children = [item.child(i) for i in range(item.childCount())]
        matching = [child for child in children if child.text(0) == text]
        require(matching, "%s fehlt unter %s (da: %s)" % (text, item.text(0), [c.text(0) for c in children]))
        item = matching[0]
    return item


def check_demo_theme_tree(session):
    tree = theme_tree_widget(session)
    root = tree.topLevelItem(0)
    # The user key of the demo configuration: computer name and logon name.
    user_key = os.uname().nodename.split(".")[0] + "_" + pwd.getpwuid(os.getuid()).pw_name
    require(root.text(0) == user_key, "Wurzel heißt %s, erwartet %s" % (root.text(0), user_key))
    found = item_tree(root)
    expected = expected_tree(session)
    require(found == expected, "Themenbaum %s, erwartet %s" % (found, expected))
    return {"root": root.text(0), "tree": found}


def is_built(session, file_name, function):
    """Whether \\a function (Class::name) in \\a file_name does more than ignore its arguments.

    A file or function that is not found counts as built: the check then checks."""
    path = os.path.join(os.environ.get("KV_E2E_SOURCES", ""), file_name)
    if not os.path.isfile(path):
        return True
    with open(path, encoding="utf-8") as source:
        text = source.read()
    match = re.search(r"\b%s\s*\([^)]*\)\s*\{(.*?)\n\}" % re.escape(function), text, re.S)
    if match is None:
        return True
    statements = [line.strip() for line in match.group(1).splitlines()
                  if line.strip() and not line.strip().startswith(("Q_UNUSED", "//"))]
    return bool(statements)


def double_click_loads_themes(session):
    return is_built(session, os.path.join("themebrowser", "KV4QGisGui.cpp"), "KV4QGisGui::on_treeItem_dblClicked")


def loader_reads_classification(session):
    return is_built(session, os.path.join("themeloading", "StyleSectionReaders.cpp"),
                    "StyleSectionReaders::readClassification")


def loader_reads_labels(session):
    return is_built(session, os.path.join("themeloading", "StyleSectionReaders.cpp"),
                    "StyleSectionReaders::readLabelClasses")


# Per theme: its tree path and its layers (name, feature count, or the size of a raster).
DEMO_THEMES = [
    (("Umwelt", "Wasser", "Brunnen"), [("Brunnen", 6)]),
    (("Umwelt", "Wasser", "Gewässer"), [("Bäche", 3), ("Teiche", 2)]),
    (("Umwelt", "Naturschutz", "Biotoptypen"), [("Biotoptypen", 6)]),
    (("Umwelt", "Höhenmodell"), [("Höhenmodell", (40, 40))]),
    # The mosaic of three 20 x 20 tiles, two side by side and one above.
    (("Umwelt", "Luftbilder"), [("Luftbilder 2026", (40, 40))]),
    (("Planung", "Bauleitplanung", GDB_THEME), [("Bebauungspläne", 3)]),
    (("Planung", "Bauleitplanung", "Baugebiete nach GRZ"), [("Baugebiete", 6)]),
    (("Planung", "Infrastruktur", "Verkehr", "Straßen"), [("Straßen", 4)]),
    (("Umwelt", "Wasser", "Brunnentiefen"), [("Brunnentiefen", 6)]),
    (("Umwelt", "Höhenstufen"), [("Höhenstufen", (40, 40))]),
]
# Renderers the loader makes from the classified demo themes.
CLASSIFIED_LAYERS = {
    "Biotoptypen": ("categorizedSymbol", "typ", [("Wald", "#227832"), ("Wiese", "#aad76e"),
                                                  ("Feuchtgebiet", "#5aa0dc")]),
    "Baugebiete": ("graduatedSymbol", "grz", [("bis 0,3", "#ffebb4"), ("0,3 bis 0,6", "#faaa5a"),
                                              ("über 0,6", "#d24628")]),
}


# Layers labelled with a field (simple labeling of the demo themes).
LABELLED_LAYERS = {"Brunnen": "name", "Straßen": "name"}


def classes_of(renderer):
    if renderer.type() == "categorizedSymbol":
        return [(c.label(), c.symbol().color().name()) for c in renderer.categories()]
    return [(r.label(), r.symbol().color().name()) for r in renderer.ranges()]


def loaded_layers(session, path):
    """Double-clicks the theme at \\a path; the layers that this added to the project."""
    tree = theme_tree_widget(session)
    item = find_item(tree, path)
    project = QgsProject.instance()
    before = set(project.mapLayers())
    tree.itemDoubleClicked.emit(item, 0)
    session.wait(200)
    return [layer for layer_id, layer in project.mapLayers().items() if layer_id not in before]


def check_double_click_loads_demo_themes(session):
    if not double_click_loads_themes(session):
        raise CheckSkipped("Doppelklick auf ein Thema lädt noch nichts (KV4QGisGui::on_treeItem_dblClicked ist leer)")
    classified = loader_reads_classification(session)
    labelled = loader_reads_labels(session)
    details = {"classificationChecked": classified, "labelsChecked": labelled}
    problems = []
    for path, expected in DEMO_THEMES:
        if path[-1] == GDB_THEME and not has_geodatabase(session):
            continue
        layers = loaded_layers(session, path)
        found = {}
        for layer in layers:
            entry = {"valid": layer.isValid(), "crs": layer.crs().authid()}
            if layer.type() == QgsMapLayer.VectorLayer:
                entry["features"] = layer.featureCount()
                entry["renderer"] = layer.renderer().type() if layer.renderer() else None
                labeling = layer.labeling()
                entry["labels"] = [layer.labelsEnabled(), labeling.type() if labeling else None,
                                   labeling.settings().fieldName if labeling and labeling.type() == "simple" else None]
            else:
                entry["size"] = [layer.width(), layer.height()]
            found[layer.name()] = entry
        details[path[-1]] = found
        names = sorted(found)
        if names != sorted(name for name, _ in expected):
            problems.append("%s lädt %s, erwartet %s" % (path[-1], names, [name for name, _ in expected]))
            continue
        for name, count in expected:
            entry = found[name]
            if not entry["valid"]:
                problems.append("%s: Layer %s ist ungültig" % (path[-1], name))
            if entry["crs"] != "EPSG:25832":
                problems.append("%s: Layer %s hat %s" % (path[-1], name, entry["crs"]))
            if isinstance(count, tuple) and tuple(entry.get("size", ())) != count:
                problems.append("%s: Raster %s hat %s Zellen, erwartet %s" % (path[-1], name, entry.get("size"), count))
            if isinstance(count, int) and entry.get("features") != count:
                problems.append("%s: Layer %s hat %s Objekte, erwartet %d" % (path[-1], name, entry.get("features"), count))
            if labelled and name in LABELLED_LAYERS:
                wanted = [True, "simple", '"%s"' % LABELLED_LAYERS[name]]
                if entry["labels"] != wanted:
                    problems.append("%s: Beschriftung %s, erwartet %s" % (name, entry["labels"], wanted))
        for layer in layers:
            # Class renderers come once the style application reads classifications.
            if layer.name() not in CLASSIFIED_LAYERS or not classified:
                continue
            kind, field, classes = CLASSIFIED_LAYERS[layer.name()]
            renderer = layer.renderer()
            found[layer.name()]["classes"] = classes_of(renderer) if renderer.type() == kind else []
            if renderer.type() != kind:
                problems.append("%s: Renderer %s, erwartet %s" % (layer.name(), renderer.type(), kind))
            elif renderer.classAttribute() != field:
                problems.append("%s: klassifiziert nach %s, erwartet %s" % (layer.name(), renderer.classAttribute(), field))
            elif classes_of(renderer) != classes:
                problems.append("%s: Klassen %s, erwartet %s" % (layer.name(), classes_of(renderer), classes))
    require(not problems, "; ".join(problems))
    return details


def loader_reads_raster_rules(session):
    return is_built(session, os.path.join("themeloading", "StyleSectionReaders.cpp"),
                    "StyleSectionReaders::readRasterRule")


# Rule-based labels of the demo theme Brunnentiefen: filter, description, zoomed-in and zoomed-out limit.
LABEL_RULES = {"Brunnentiefen": [('"tiefe" >= 20', "tiefbrunnen", 0.0, 50000.0),
                                 ('"tiefe" < 20', "flachbrunnen", 0.0, 10000.0)]}
# The classified raster of the demo theme Höhenstufen: class value, colour and title.
RASTER_CLASSES = {"Höhenstufen": [(180.0, "#3c9646", "Tal"), (200.0, "#e6dc78", "Hang"), (220.0, "#aa6e3c", "Kuppe"),
                                  (240.0, "#f5f5f5", "Gipfel")]}


def loaded_layer(name):
    layers = QgsProject.instance().mapLayersByName(name)
    require(layers, "Layer %s ist nicht geladen" % name)
    return layers[-1]


def label_problems(name, layer, expected):
    labeling = layer.labeling()
    kind = labeling.type() if labeling else None
    if kind != "rule-based" or not layer.labelsEnabled():
        return ["%s: Beschriftung %s, eingeschaltet %s" % (name, kind, layer.labelsEnabled())], {}
    rules = labeling.rootRule().children()
    found = [(rule.filterExpression(), rule.description(), rule.maximumScale(), rule.minimumScale()) for rule in rules]
    details = {"rules": found}
    if found != expected:
        return ["%s: Regeln %s, erwartet %s" % (name, found, expected)], details
    deep = rules[0].settings()
    # The text format must outlive the font and buffer taken from it.
    text_format = deep.format()
    font = text_format.font()
    buffer = text_format.buffer()
    details["first"] = {"field": deep.fieldName, "placement": int(deep.placement), "quadrant": int(deep.quadOffset),
                        "bold": font.bold(), "halo": buffer.enabled()}
    problems = []
    if deep.fieldName != '"name" || \' (\' || "tiefe" || \' m)\'':
        problems.append("%s: Text %s" % (name, deep.fieldName))
    if deep.placement != QgsPalLayerSettings.OverPoint or deep.quadOffset != QgsPalLayerSettings.QuadrantAboveRight:
        problems.append("%s: Platzierung %s" % (name, details["first"]))
    if not details["first"]["bold"] or not details["first"]["halo"]:
        problems.append("%s: Textsymbol %s" % (name, details["first"]))
    return problems, details


def raster_problems(name, layer, expected):
    renderer = layer.renderer()
    if renderer.type() != "singlebandpseudocolor":
        return ["%s: Renderer %s" % (name, renderer.type())], {}
    items = [(item.value, item.color.name(), item.label)
             for item in renderer.shader().rasterShaderFunction().colorRampItemList()]
    # The height model rises to the north-west: its corner cell is drawn in the colour of the top class.
    settings = QgsMapSettings()
    settings.setLayers([layer])
    settings.setDestinationCrs(layer.crs())
    settings.setExtent(layer.extent())
    settings.setOutputSize(QSize(40, 40))
    corner = rendered(settings).pixelColor(1, 1).name()
    details = {"classes": items, "corner": corner}
    problems = []
    if items != expected:
        problems.append("%s: Klassen %s, erwartet %s" % (name, items, expected))
    if corner != expected[-1][1]:
        problems.append("%s: Ecke in %s, erwartet %s" % (name, corner, expected[-1][1]))
    return problems, details


# Runs after check_double_click_loads_demo_themes, which loads the themes.
def check_demo_labels_and_raster_classes(session):
    if not double_click_loads_themes(session):
        raise CheckSkipped("Doppelklick auf ein Thema lädt noch nichts")
    if not loader_reads_labels(session) or not loader_reads_raster_rules(session):
        raise CheckSkipped("Beschriftungen und Rasterregeln werden noch nicht gelesen")
    problems = []
    details = {}
    for name, expected in LABEL_RULES.items():
        found, details[name] = label_problems(name, loaded_layer(name), expected)
        problems += found
    for name, expected in RASTER_CLASSES.items():
        found, details[name] = raster_problems(name, loaded_layer(name), expected)
        problems += found
    require(not problems, "; ".join(problems))
    return details


# The demo addresses of scripts/demo-addresses.sql (EPSG:4647).
DEMO_ADDRESS = {"ort": "Wiesbrück", "plz": "34567", "strasse": "Hauptstraße", "hnr": "12",
                "x": 32481850.0, "y": 5602038.0, "key": "DEST900000000012"}


def address_dock(session):
    docks = session.docks("ortelkitGui")
    require(docks, "kein Fenster ortelkitGui offen")
    dock = docks[-1]
    if dock.findChild(QLineEdit, "tbSuche") is None or dock.findChild(QComboBox, "cbOrt_2") is None:
        raise CheckSkipped("die Adresssuche hat noch keine Suchseite (tbSuche, cbOrt_2)")
    database = os.environ.get("KV_E2E_ADDRESSES", "")
    if database != "1":
        raise CheckSkipped("keine Adressdatenbank: " + (database or "KV_E2E_ADDRESSES fehlt"))
    return dock


def address_layer_and_zoom(session):
    """The single point of the layer "Adresssuche" and whether the canvas shows it closely."""
    layers = QgsProject.instance().mapLayersByName("Adresssuche")
    require(len(layers) == 1, "%d Layer Adresssuche" % len(layers))
    layer = layers[0]
    features = list(layer.getFeatures())
    require(len(features) == 1, "Adresssuche hat %d Punkte" % len(features))
    point = features[0].geometry().asPoint()
    require(abs(point.x() - DEMO_ADDRESS["x"]) < 0.01 and abs(point.y() - DEMO_ADDRESS["y"]) < 0.01,
            "Punkt %s, erwartet %s %s" % (point.toString(), DEMO_ADDRESS["x"], DEMO_ADDRESS["y"]))
    canvas = session.iface.mapCanvas()
    transform = QgsCoordinateTransform(QgsCoordinateReferenceSystem("EPSG:4647"),
                                       canvas.mapSettings().destinationCrs(), QgsProject.instance())
    box = transform.transformBoundingBox(QgsRectangle(point.x() - 50, point.y() - 50, point.x() + 50, point.y() + 50))
    extent = canvas.extent()
    centre = transform.transform(QgsPointXY(point))
    require(extent.contains(centre), "Karte %s zeigt den Punkt nicht" % extent.toString())
    require(max(extent.width(), extent.height()) <= 4 * max(box.width(), box.height()),
            "Karte %s ist nicht auf die Adresse gezoomt (erwartet etwa %s)" % (extent.toString(), box.toString()))
    return {"point": point.toString(), "canvas": extent.toString(), "crs": canvas.mapSettings().destinationCrs().authid()}


def move_canvas_away(session):
    """Shows a wide area 100 km off the demo town, so that only a zoom to the address passes."""
    canvas = session.iface.mapCanvas()
    transform = QgsCoordinateTransform(QgsCoordinateReferenceSystem("EPSG:4647"),
                                       canvas.mapSettings().destinationCrs(), QgsProject.instance())
    x, y = DEMO_ADDRESS["x"] + 100000, DEMO_ADDRESS["y"]
    canvas.setExtent(transform.transformBoundingBox(QgsRectangle(x - 50000, y - 50000, x + 50000, y + 50000)))
    canvas.refresh()


def check_quick_search_finds_demo_address(session):
    dock = address_dock(session)
    move_canvas_away(session)
    dock.findChild(QLineEdit, "tbSuche").setText("%s %s %s" % (DEMO_ADDRESS["strasse"], DEMO_ADDRESS["hnr"],
                                                               DEMO_ADDRESS["ort"]))
    dock.findChild(QPushButton, "btnSuche").click()
    session.wait(300)
    stack = dock.findChild(QStackedWidget, "verticalStackedWidget")
    require(stack is not None and stack.currentWidget() is not None, "keine Ergebnisseite")
    buttons = stack.currentWidget().findChildren(QCommandLinkButton)
    texts = [button.text() for button in buttons]
    require(len(buttons) == 1, "Schnellsuche ergibt %s" % texts)
    require(DEMO_ADDRESS["plz"] in texts[0] and DEMO_ADDRESS["ort"] in texts[0]
            and DEMO_ADDRESS["strasse"] + " " + DEMO_ADDRESS["hnr"] in texts[0], "Ergebnis %s" % texts[0])
    buttons[0].click()
    session.wait(300)
    details = address_layer_and_zoom(session)
    details["result"] = texts[0]
    return details


def choose(session, combo, text):
    index = combo.findText(text)
    require(index >= 0, "%s fehlt in %s (da: %s)" % (text, combo.objectName(),
                                                      [combo.itemText(i) for i in range(combo.count())]))
    combo.setCurrentIndex(index)
    session.wait(100)


def check_cascade_finds_demo_address(session):
    dock = address_dock(session)
    tabs = dock.findChild(QTabWidget, "tcSuche_2")
    tabs.setCurrentIndex(0)
    tabs.setCurrentIndex(1)
    session.wait(300)
    choose(session, dock.findChild(QComboBox, "cbOrt_2"), DEMO_ADDRESS["ort"])
    choose(session, dock.findChild(QComboBox, "cbStrasse_2"), DEMO_ADDRESS["strasse"])
    choose(session, dock.findChild(QComboBox, "cbHausnr"), DEMO_ADDRESS["hnr"])
    QApplication.clipboard().clear()
    move_canvas_away(session)
    dock.findChild(QCommandLinkButton, "btnSucheHausnr").click()
    session.wait(300)
    details = address_layer_and_zoom(session)
    require(QApplication.clipboard().text() == DEMO_ADDRESS["key"],
            "Zwischenablage %r, erwartet %s" % (QApplication.clipboard().text(), DEMO_ADDRESS["key"]))
    return details


SAVED_GROUP = "Gewässer (gespeichert)"
SAVED_THEME = ("Umwelt", "Wasser", "Gewässer")


def theme_files_with_tree_path(session, path):
    """The theme XML files of the workspace whose TreePath is \\a path."""
    found = []
    for name in glob.glob(os.path.join(session.workspace, "themen", "**", "th_*.xml"), recursive=True):
        root = ElementTree.parse(name).getroot()
        if root.get("TreePath") == "\\".join(path):
            found.append((name, root))
    return found


def select_group_of_layers(session, layers):
    """Moves \\a layers into a new group of the layer tree and selects that group alone."""
    root = QgsProject.instance().layerTreeRoot()
    group = root.insertGroup(0, SAVED_GROUP)
    for layer in layers:
        node = root.findLayer(layer.id())
        group.addChildNode(node.clone())
        node.parent().removeChildNode(node)
    view = session.iface.layerTreeView()
    view.selectionModel().select(view.node2index(group), QItemSelectionModel.ClearAndSelect | QItemSelectionModel.Rows)
    return group


def press_answering_yes(session, press, title):
    """Calls \\a press and answers the question box titled \\a title with Yes; other boxes are recorded and closed."""
    answered = []

    def answer():
        widget = QApplication.activeModalWidget()
        if widget is None:
            return
        if isinstance(widget, QMessageBox) and widget.windowTitle() == title:
            answered.append(widget.text())
            widget.button(QMessageBox.Yes).click()
        else:
            session.message_boxes.append({"title": widget.windowTitle(),
                                          "text": widget.text() if isinstance(widget, QMessageBox) else type(widget).__name__})
            widget.reject()

    timer = QTimer()
    timer.setInterval(100)
    timer.timeout.connect(answer)
    session._box_closer.stop()
    timer.start()
    try:
        press()
        session.wait(300)
    finally:
        timer.stop()
        session._box_closer.start()
    return answered


def check_save_group_as_theme(session):
    if not is_built(session, os.path.join("themebrowser", "KV4QGisGui.cpp"), "KV4QGisGui::ThemaSpeichernSlot"):
        raise CheckSkipped("Thema speichern ist noch nicht gebaut (KV4QGisGui::ThemaSpeichernSlot ist leer)")
    project = QgsProject.instance()
    layers = [layer for name in ("Bäche", "Teiche") for layer in project.mapLayersByName(name)[:1]]
    if len(layers) != 2:
        layers = sorted(loaded_layers(session, SAVED_THEME), key=lambda layer: layer.name())
    require([layer.name() for layer in layers] == ["Bäche", "Teiche"],
            "die Layer der Demo-Gruppe fehlen: %s" % [layer.name() for layer in layers])
    sources = {layer.name(): layer.source() for layer in layers}
    select_group_of_layers(session, layers)

    tree = theme_tree_widget(session)
    entry = find_item(tree, SAVED_THEME)
    tree.clearSelection()
    entry.setSelected(True)
    docks = session.docks("KV4QGisGui")
    actions = [action for action in docks[-1].findChildren(QAction) if action.text() == "Thema speichern"]
    require(actions, "keine Aktion \"Thema speichern\" im Fenster KV4QGisGui")
    require(actions[0].shortcut().toString() == "Ctrl+S", "Tastenkürzel %s" % actions[0].shortcut().toString())
    # Ctrl+S on the tree saves the theme, not the QGIS project.
    session.main_window.activateWindow()
    tree.setFocus()
    answered = press_answering_yes(session, lambda: QTest.keyClick(tree, Qt.Key_S, Qt.ControlModifier), "Thema speichern")
    require(len(answered) == 1, "Frage vor dem Ersetzen: %s" % answered)

    files = theme_files_with_tree_path(session, SAVED_THEME)
    require(len(files) == 1, "Themendateien mit dem Pfad %s: %s" % ("\\".join(SAVED_THEME), [name for name, _ in files]))
    path, root = files[0]
    require(root.get("Group") == "True" and root.get("GroupTitle") == SAVED_GROUP,
            "Gruppe %s/%s" % (root.get("Group"), root.get("GroupTitle")))
    require(os.path.isfile(re.sub(r"\.xml$", ".sld", path, flags=re.I)), "keine Themen-SLD zu %s" % path)
    written = sorted((layer.findtext("Title"), layer.findtext("Source/Shape/File")) for layer in root.findall("NamedLayer"))
    expected = sorted((name, os.path.basename(source.split("|")[0])) for name, source in sources.items())
    require(written == expected, "geschriebene Layer %s, erwartet %s" % (written, expected))

    # A newly opened dock lists the theme and loads it again with the same sources.
    session.action("Kartavia").trigger()
    session.wait(500)
    reloaded = loaded_layers(session, SAVED_THEME)
    found = {layer.name(): layer.source() for layer in reloaded}
    require(found == sources, "geladen %s, erwartet %s" % (found, sources))
    require(all(layer.isValid() for layer in reloaded), "ungültige Layer: %s" % [l.name() for l in reloaded if not l.isValid()])
    groups = [group.name() for group in QgsProject.instance().layerTreeRoot().findGroups()]
    require(groups.count(SAVED_GROUP) == 2, "Gruppen im Layerbaum: %s" % groups)
    return {"file": os.path.basename(path), "layers": written, "loaded": sorted(found)}


# The KVIMS stub's departments (tests/common/KvimsFixture.cpp): per department
# its menus, submenus and themes as (text, children), in tree order.
KVIMS_TREE = [
    ("Umwelt", [("Wasser", [("Pegel", [("Pegelstände", [])]), ("Gewässernetz", [])]), ("Natur", [])]),
    ("Planung", [("Bauleitplanung", [("Bebauungspläne", []), ("Straßen", [])])]),
]
KVIMS_ALIAS = "Stadtplan-Server"


def kvims_server(session):
    if not is_built(session, os.path.join("themebrowser", "KV4QGisGui.cpp"), "KV4QGisGui::KVIMSConnect"):
        raise CheckSkipped("KVIMS-Server können noch nicht eingebunden werden (KV4QGisGui::KVIMSConnect ist leer)")
    server = os.environ.get("KV_E2E_KVIMS", "")
    if not server:
        raise CheckSkipped("kein KVIMS-Stub (KV_E2E_KVIMS fehlt)")
    return server


def server_item(session, tree, alias):
    items = [tree.topLevelItem(i) for i in range(tree.topLevelItemCount()) if tree.topLevelItem(i).text(0) == alias]
    require(len(items) == 1, "%d Server %s (da: %s)" % (len(items), alias,
                                                       [tree.topLevelItem(i).text(0) for i in range(tree.topLevelItemCount())]))
    return items[0]


def wait_for_departments(session, item, milliseconds=10000):
    for _ in range(milliseconds // 100):
        if item.childCount() > 0:
            break
        session.wait(100)
    return item_tree(item)


def check_administrator_adds_kvims_server(session):
    server = kvims_server(session)
    tree = theme_tree_widget(session)
    dock = session.docks("KV4QGisGui")[-1]
    dock.findChild(QPushButton, "pbAddKVIMS").click()
    session.wait(200)
    dialogs = [widget for widget in QApplication.topLevelWidgets()
               if widget.metaObject().className() == "KVIMSConnectGUI" and widget.isVisible()]
    require(len(dialogs) == 1, "%d Dialoge KVIMS einbinden" % len(dialogs))
    dialog = dialogs[0]
    require(dialog.windowTitle() == "KVIMS einbinden", "Dialog heißt %s" % dialog.windowTitle())
    for name, text in (("tbAlias", KVIMS_ALIAS), ("tbServer", server), ("tbBenutzer", "gast"), ("tbPasswort", "Kenn+Wort")):
        dialog.findChild(QLineEdit, name).setText(text)
    dialog.findChild(QPushButton, "okButton").click()
    session.wait(200)
    item = server_item(session, tree, KVIMS_ALIAS)
    require(tree.indexOfTopLevelItem(item) == tree.topLevelItemCount() - 1, "der neue Server steht nicht am Ende")
    found = wait_for_departments(session, item)
    require(found == KVIMS_TREE, "KVIMS-Fachbereiche %s, erwartet %s" % (found, KVIMS_TREE))
    with open(os.path.join(session.workspace, "work", "KVatArcGIS.cfg"), encoding="utf-8") as configuration:
        text = configuration.read()
    require('name="%s"' % server in text and 'alias="%s"' % KVIMS_ALIAS in text, "der Server steht nicht in der Konfiguration")
    return {"server": server, "tree": found}


def check_configured_kvims_server_in_new_dock(session):
    kvims_server(session)
    before = len(session.docks("KV4QGisGui"))
    session.action("Kartavia").trigger()
    session.wait(300)
    require(len(session.docks("KV4QGisGui")) == before + 1, "Kartavia öffnet kein neues Fenster")
    found = wait_for_departments(session, server_item(session, theme_tree_widget(session), KVIMS_ALIAS))
    require(found == KVIMS_TREE, "KVIMS-Fachbereiche %s, erwartet %s" % (found, KVIMS_TREE))
    return {"tree": found}


def check_double_click_loads_kvims_theme(session):
    server = kvims_server(session)
    tree = theme_tree_widget(session)
    item = server_item(session, tree, KVIMS_ALIAS)
    for text in ("Planung", "Bauleitplanung", "Straßen"):
        children = [item.child(i) for i in range(item.childCount()) if item.child(i).text(0) == text]
        require(children, "%s fehlt unter %s" % (text, item.text(0)))
        item = children[0]
    project = QgsProject.instance()
    before = set(project.mapLayers())
    tree.itemDoubleClicked.emit(item, 0)
    session.wait(500)
    layers = [layer for layer_id, layer in project.mapLayers().items() if layer_id not in before]
    require(len(layers) == 1, "Straßen lädt %d Layer" % len(layers))
    layer = layers[0]
    require(layer.name() == "Straßen" and layer.isValid() and layer.providerType() == "wms",
            "Layer %s, gültig %s, %s" % (layer.name(), layer.isValid(), layer.providerType()))
    require("layers=stadtplan" in layer.source() and server in layer.source(), "Quelle %s" % layer.source())
    return {"source": layer.source()}


def dock_zoom_button(session, zoom_set):
    if not is_built(session, os.path.join("themebrowser", "KV4QGisGui.cpp"), "KV4QGisGui::btnShowZoom_clicked"):
        raise CheckSkipped("Betrachtungsräume zoomen noch nicht (KV4QGisGui::btnShowZoom_clicked ist leer)")
    dock = session.docks("KV4QGisGui")[-1]
    combo = dock.findChild(QComboBox, "cboZooms")
    choose(session, combo, zoom_set)
    return dock.findChild(QPushButton, "btnShowZoom")


def canvas_shows(session, xmin, ymin, xmax, ymax):
    """Whether the canvas is centred on the EPSG:25832 rectangle and takes it in closely."""
    canvas = session.iface.mapCanvas()
    transform = QgsCoordinateTransform(QgsCoordinateReferenceSystem("EPSG:25832"),
                                       canvas.mapSettings().destinationCrs(), QgsProject.instance())
    box = transform.transformBoundingBox(QgsRectangle(xmin, ymin, xmax, ymax))
    extent = canvas.extent()
    near = max(box.width(), box.height()) / 20
    centred = abs(extent.center().x() - box.center().x()) < near and abs(extent.center().y() - box.center().y()) < near
    # The canvas keeps its own aspect ratio: one side fits the rectangle, the other may be longer.
    close = min(extent.width() / box.width(), extent.height() / box.height()) <= 1.2
    return centred and close, {"canvas": extent.toString(), "expected": box.toString(),
                               "crs": canvas.mapSettings().destinationCrs().authid()}


def zoom_list_docks(session):
    return [dock for dock in session.main_window.findChildren(QDockWidget)
            if dock.metaObject().className() == "ZoomMappeGUI" and dock.isVisible()]


def check_zoom_set_with_one_extent_zooms_at_once(session):
    button = dock_zoom_button(session, "Wiesbrück")
    move_canvas_away(session)
    before = len(zoom_list_docks(session))
    button.click()
    session.wait(300)
    shown, details = canvas_shows(session, 480000, 5600000, 484000, 5604000)
    require(shown, "Karte %(canvas)s zeigt nicht Wiesbrück %(expected)s" % details)
    require(len(zoom_list_docks(session)) == before, "eine Liste der Betrachtungsräume wurde geöffnet")
    return details


def check_zoom_set_with_several_extents_opens_the_list(session):
    button = dock_zoom_button(session, "Stadtteile")
    button.click()
    session.wait(300)
    docks = zoom_list_docks(session)
    require(len(docks) == 1, "%d Listen der Betrachtungsräume" % len(docks))
    zoom_list = docks[0]
    require(session.main_window.dockWidgetArea(zoom_list) == Qt.RightDockWidgetArea, "die Liste liegt nicht rechts")
    require(zoom_list.windowTitle() == "Betrachtungsraum'Stadtteile' anzeigen", "Titel %s" % zoom_list.windowTitle())
    names = zoom_list.findChild(QListWidget, "lvExtends")
    texts = [names.item(i).text() for i in range(names.count())]
    require(texts == ["Altstadt", "Am Mühlteich", "Luftbildkacheln", "Nordstadt"], "Liste %s" % texts)
    move_canvas_away(session)
    names.itemDoubleClicked.emit(names.item(0))
    session.wait(300)
    shown, details = canvas_shows(session, 481500, 5601500, 482500, 5602500)
    require(shown, "Karte %(canvas)s zeigt nicht die Altstadt %(expected)s" % details)
    zoom_list.findChild(QPushButton, "pbSchliessen").click()
    session.wait(300)
    require(not zoom_list_docks(session), "die Liste bleibt nach Schliessen offen")
    details["list"] = texts


# The catalogue as an administrator edits it: a theme renamed, an entry added, a theme deleted.
def theme_files(session):
    """Theme XML path to the root attributes Name, TreePath and Position, of every theme file of the workspace."""
    from xml.etree import ElementTree
    result = {}
    for directory, _, names in os.walk(os.path.join(session.workspace, "themen")):
        for name in names:
            if name.lower().startswith("th_") and name.lower().endswith(".xml"):
                path = os.path.join(directory, name)
                root = ElementTree.parse(path).getroot()
                result[path] = (root.get("Name"), root.get("TreePath"), root.get("Position"))
    return result


def file_of_theme(session, name):
    paths = [path for path, (theme_name, _, _) in theme_files(session).items() if theme_name == name]
    require(len(paths) == 1, "Themendatei von %s: %s" % (name, paths))
    return paths[0]


def run_tree_command(session, tree, item, action_text):
    """Selects \\a item and runs the context menu command \\a action_text as the menu would."""
    from qgis.PyQt.QtWidgets import QMenu
    tree.clearSelection()
    tree.setCurrentItem(item)
    item.setSelected(True)
    for menu in tree.findChildren(QMenu):
        for action in menu.actions():
            if action.text() == action_text:
                menu.aboutToShow.emit()
                require(action.isEnabled(), "%s ist für %s gesperrt" % (action_text, item.text(0)))
                action.trigger()
                session.wait(100)
                return
    raise CheckFailed("keine Aktion %s" % action_text)


def type_into_editor(session, tree, text):
    from qgis.PyQt.QtTest import QTest
    editors = [editor for editor in tree.findChildren(QLineEdit) if editor.isVisible()]
    require(len(editors) == 1, "%d offene Editoren im Themenbaum" % len(editors))
    editors[0].setText(text)
    QTest.keyClick(editors[0], Qt.Key_Return)
    session.wait(100)


def check_administrator_edits_catalogue(session):
    from qgis.PyQt.QtTest import QTest
    tree = theme_tree_widget(session)
    details = {}
    umwelt_before = [child for child, _ in item_tree(find_item(tree, ("Umwelt",)))]
    wasser_before = [child for child, _ in item_tree(find_item(tree, ("Umwelt", "Wasser")))]

    brunnen = file_of_theme(session, "Brunnen")
    run_tree_command(session, tree, find_item(tree, ("Umwelt", "Wasser", "Brunnen")), "Eintrag umbenennen")
    type_into_editor(session, tree, "Brunnen und Quellen")
    require(theme_files(session)[brunnen][:2] == ("Brunnen und Quellen", "Umwelt\\Wasser\\Brunnen und Quellen"),
            "umbenannt: %s" % (theme_files(session)[brunnen],))
    details["renamed"] = brunnen

    before = set(theme_files(session))
    run_tree_command(session, tree, find_item(tree, ("Umwelt",)), "Neuer Untereintrag")
    type_into_editor(session, tree, "Pegelstände")
    added = [path for path in theme_files(session) if path not in before]
    require(len(added) == 1, "neue Themendateien: %s" % added)
    require(theme_files(session)[added[0]][:2] == ("Pegelstände", "Umwelt\\Pegelstände"),
            "neuer Eintrag: %s" % (theme_files(session)[added[0]],))
    details["added"] = added[0]

    hoehenmodell = file_of_theme(session, "Höhenmodell")
    run_tree_command(session, tree, find_item(tree, ("Umwelt", "Höhenmodell")), "Eintrag löschen")
    require(not os.path.exists(hoehenmodell), "%s ist noch da" % hoehenmodell)
    require(not os.path.exists(hoehenmodell[:-4] + ".sld"), "die SLD von %s ist noch da" % hoehenmodell)
    details["deleted"] = hoehenmodell

    # F5 builds the tree from the files again.
    QTest.keyClick(tree, Qt.Key_F5)
    session.wait(200)
    tree = theme_tree_widget(session)
    umwelt = [child for child, _ in item_tree(find_item(tree, ("Umwelt",)))]
    expected = [child for child in umwelt_before if child != "Höhenmodell"] + ["Pegelstände"]
    require(umwelt == expected, "Umwelt nach dem Neuladen: %s, erwartet %s" % (umwelt, expected))
    wasser = [child for child, _ in item_tree(find_item(tree, ("Umwelt", "Wasser")))]
    expected = ["Brunnen und Quellen" if child == "Brunnen" else child for child in wasser_before]
    require(wasser == expected, "Wasser nach dem Neuladen: %s, erwartet %s" % (wasser, expected))
    details["umwelt"] = umwelt
    return details


# A styled selection (categorized, graduated, labelled) saved over the demo
# entry and loaded again by a new dock.
STYLED_THEMES = [("Umwelt", "Naturschutz", "Biotoptypen"), ("Planung", "Bauleitplanung", "Baugebiete nach GRZ"),
                 ("Umwelt", "Wasser", "Brunnen")]
STYLED_GROUP = "Gestaltet (gespeichert)"


def style_of(layer):
    """Renderer kind, class field, classes with their colours, opacity and labels of \a layer."""
    renderer = layer.renderer()
    style = {"renderer": renderer.type() if renderer else None, "opacity": round(layer.opacity(), 2)}
    if renderer is not None and renderer.type() in ("categorizedSymbol", "graduatedSymbol"):
        style["field"] = renderer.classAttribute()
        style["classes"] = classes_of(renderer)
    elif renderer is not None and renderer.type() == "singleSymbol":
        style["color"] = renderer.symbol().color().name()
    labeling = layer.labeling()
    if labeling is not None and labeling.type() == "simple":
        settings = labeling.settings()
        style["labels"] = [layer.labelsEnabled(), settings.fieldName.strip('"'), settings.format().color().name(),
                           settings.format().font().family()]
    else:
        style["labels"] = labeling.type() if labeling is not None else None
    return style


def select_new_group(session, layers, name):
    """Moves \a layers into a new group \a name of the layer tree and selects that group alone."""
    root = QgsProject.instance().layerTreeRoot()
    group = root.insertGroup(0, name)
    for layer in layers:
        node = root.findLayer(layer.id())
        group.addChildNode(node.clone())
        node.parent().removeChildNode(node)
    view = session.iface.layerTreeView()
    view.selectionModel().select(view.node2index(group), QItemSelectionModel.ClearAndSelect | QItemSelectionModel.Rows)
    return group


def check_save_styled_selection_and_reload(session):
    if not is_built(session, os.path.join("themebrowser", "KV4QGisGui.cpp"), "KV4QGisGui::ThemaSpeichernSlot"):
        raise CheckSkipped("Thema speichern ist noch nicht gebaut (KV4QGisGui::ThemaSpeichernSlot ist leer)")
    if not loader_reads_classification(session):
        raise CheckSkipped("der Lader liest noch keine Klassifikation")
    layers = []
    for path in STYLED_THEMES:
        layers += loaded_layers(session, path)
    expected = {layer.name(): style_of(layer) for layer in layers}
    require(sorted(expected) == ["Baugebiete", "Biotoptypen", "Brunnen"], "geladene Layer: %s" % sorted(expected))
    select_new_group(session, layers, STYLED_GROUP)

    tree = theme_tree_widget(session)
    entry = find_item(tree, SAVED_THEME)
    tree.clearSelection()
    entry.setSelected(True)
    session.main_window.activateWindow()
    tree.setFocus()
    answered = press_answering_yes(session, lambda: QTest.keyClick(tree, Qt.Key_S, Qt.ControlModifier), "Thema speichern")
    require(len(answered) == 1, "Frage vor dem Ersetzen: %s" % answered)

    session.action("Kartavia").trigger()
    session.wait(500)
    reloaded = {layer.name(): style_of(layer) for layer in loaded_layers(session, SAVED_THEME)}
    problems = ["%s: %s, erwartet %s" % (name, reloaded.get(name), style) for name, style in expected.items()
                if reloaded.get(name) != style]
    require(not problems, "; ".join(problems))
    return {"styles": reloaded}


# A PostGIS layer saved into a new entry loads again in the same dock, without F5.
DATABASE_THEME = ("Planung", "Adressen")
DATABASE_GROUP = "Adressen (PostGIS)"


def address_table_uri(session):
    """The demo address table "aenderungen" (EPSG:4647) with the connection of the workspace's address search."""
    from qgis.core import QgsDataSourceUri, QgsWkbTypes
    config = ElementTree.parse(os.path.join(session.workspace, "work", "KVatArcGIS.cfg")).getroot()
    section = config.find(".//adressen")
    require(section is not None, "kein Abschnitt <adressen> in der Konfiguration")
    setting = {child.tag.lower(): (child.text or "").strip() for child in section}
    uri = QgsDataSourceUri()
    uri.setConnection(setting.get("server", ""), setting.get("port", ""), setting.get("database", ""),
                      setting.get("user", ""), setting.get("password", ""))
    uri.setDataSource("public", "aenderungen", "geo", "", "adr_id")
    uri.setSrid("4647")
    uri.setWkbType(QgsWkbTypes.Point)
    return uri


def check_save_database_layer_and_load_it_in_the_same_dock(session):
    from qgis.core import QgsDataSourceUri, QgsVectorLayer
    if not is_built(session, os.path.join("themebrowser", "KV4QGisGui.cpp"), "KV4QGisGui::ThemaSpeichernSlot"):
        raise CheckSkipped("Thema speichern ist noch nicht gebaut (KV4QGisGui::ThemaSpeichernSlot ist leer)")
    database = os.environ.get("KV_E2E_ADDRESSES", "")
    if database != "1":
        raise CheckSkipped("keine Adressdatenbank: " + (database or "KV_E2E_ADDRESSES fehlt"))
    original = QgsVectorLayer(address_table_uri(session).uri(False), "Adressen", "postgres")
    require(original.isValid(), "der PostGIS-Layer der Adressdatenbank ist ungültig")
    QgsProject.instance().addMapLayer(original)
    select_new_group(session, [original], DATABASE_GROUP)

    tree = theme_tree_widget(session)
    run_tree_command(session, tree, find_item(tree, DATABASE_THEME[:-1]), "Neuer Untereintrag")
    type_into_editor(session, tree, DATABASE_THEME[-1])
    entry = find_item(tree, DATABASE_THEME)
    tree.clearSelection()
    entry.setSelected(True)
    actions = [action for action in session.docks("KV4QGisGui")[-1].findChildren(QAction) if action.text() == "Thema speichern"]
    require(actions, "keine Aktion \"Thema speichern\" im Fenster KV4QGisGui")
    boxes = len(session.message_boxes)
    actions[0].trigger()
    session.wait(300)
    require(len(session.message_boxes) == boxes, "Meldungen beim Speichern: %s" % session.message_boxes[boxes:])
    files = theme_files_with_tree_path(session, DATABASE_THEME)
    require(len(files) == 1, "Themendateien mit dem Pfad %s: %s" % ("\\".join(DATABASE_THEME), [name for name, _ in files]))
    path, root = files[0]
    require(root.findtext("NamedLayer/Source/Database/Type") == "Postgis",
            "Datenquelle %s" % root.findtext("NamedLayer/Source/Database/Type"))

    # A double-click in the dock that saved the entry.
    loaded = loaded_layers(session, DATABASE_THEME)
    require(len(session.message_boxes) == boxes, "Meldungen beim Laden: %s" % session.message_boxes[boxes:])
    require([layer.name() for layer in loaded] == ["Adressen"], "geladen: %s" % [layer.name() for layer in loaded])
    layer = loaded[0]
    require(layer.isValid(), "der geladene Layer ist ungültig")
    srid = QgsDataSourceUri(layer.source()).srid()
    require(srid == "4647", "srid=%s" % srid)
    require(layer.crs().authid() == "EPSG:4647", "KBS %s" % layer.crs().authid())
    require(layer.featureCount() == original.featureCount(),
            "%d Objekte, erwartet %d" % (layer.featureCount(), original.featureCount()))
    return {"file": os.path.basename(path), "srid": srid, "features": layer.featureCount()}


# Demo themes whose symbols are sized in map units at the reference scale 1:10000, and the layers they hold.
SCALED_SYMBOL_THEMES = [(("Planung", "Infrastruktur", "Verkehr", "Straßen"), ["Straßen"]),
                        (("Umwelt", "Wasser", "Brunnen"), ["Brunnen"]),
                        (("Umwelt", "Wasser", "Gewässer"), ["Bäche", "Teiche"])]


def legend_icon_sizes(session, layer):
    from qgis.core import QgsSymbolLegendNode
    node = QgsProject.instance().layerTreeRoot().findLayer(layer.id())
    require(node is not None, "%s steht nicht im Layerbaum" % layer.name())
    model = session.iface.layerTreeView().layerTreeModel()
    return [[legend_node.iconSize().width(), legend_node.iconSize().height()]
            for legend_node in model.layerLegendNodes(node, False) if isinstance(legend_node, QgsSymbolLegendNode)]


# Starts a new project (the checks after it load what they need), before the saving checks replace
# the demo themes. The first theme switches the project to the CRS of its layers.
def check_demo_legend_icons_in_new_project(session):
    if not double_click_loads_themes(session):
        raise CheckSkipped("Doppelklick auf ein Thema lädt noch nichts")
    require(session.iface.newProject(False), "kein neues Projekt")
    session.wait(200)
    canvas = session.iface.mapCanvas()
    # A window that rearranges itself would hand the legend the canvas's new scale by chance.
    canvas.setFixedSize(canvas.size())
    try:
        layers = []
        for path, _ in SCALED_SYMBOL_THEMES:
            layers += loaded_layers(session, path)
        session.wait(300)
    finally:
        canvas.setMinimumSize(0, 0)
        canvas.setMaximumSize(16777215, 16777215)
    legend_scale = session.iface.layerTreeView().layerTreeModel().legendMapViewData()[2]
    details = {"crs": canvas.mapSettings().destinationCrs().authid(), "canvasScale": canvas.scale(),
               "legendScale": legend_scale}
    names = sorted(layer.name() for layer in layers)
    require(names == sorted(name for _, expected in SCALED_SYMBOL_THEMES for name in expected), "geladene Layer: %s" % names)
    problems = []
    if abs(legend_scale - canvas.scale()) > canvas.scale() / 1000:
        problems.append("Legende bei 1:%.0f, Karte bei 1:%.0f" % (legend_scale, canvas.scale()))
    for layer in layers:
        sizes = legend_icon_sizes(session, layer)
        details[layer.name()] = sizes
        # About 20 pixels at 1:10000 and smaller scales; a legend at the wrong scale draws the largest, 80 pixels.
        if not sizes or any(width > 32 or height > 32 for width, height in sizes):
            problems.append("%s: Symbole %s Pixel" % (layer.name(), sizes))
    require(not problems, "; ".join(problems))
    return details


# A theme in WGS 84 loaded into a new project makes the map one in degrees; a theme whose symbols
# are sized at a reference scale, loaded after it, must draw its markers at their size.
SCALE_FOLDER = ("Maßstab", 9)
WGS84_THEME = ("Umwelt", SCALE_FOLDER[0], "Pegel (WGS 84)")
SCALED_THEME = ("Umwelt", SCALE_FOLDER[0], "Brunnen 1:2500")
SCALED_MARKER = (255, 0, 0)


def demo_theme_writer(session):
    """The theme writer of the demo workspace (scripts/create-demo-themes.py)."""
    import importlib.util
    path = os.path.join(os.environ.get("KV_E2E_SOURCES", ""), "scripts", "create-demo-themes.py")
    found = importlib.util.spec_from_file_location("create_demo_themes", path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def write_scale_themes(session):
    """Gauges in WGS 84 (ogr2ogr) and the demo wells with 8.5 pt markers at 1:2500, as two theme definitions."""
    demo = demo_theme_writer(session)
    data = os.path.join(session.workspace, "daten", "wgs84")
    os.makedirs(data, exist_ok=True)
    to_wgs84 = QgsCoordinateTransform(QgsCoordinateReferenceSystem("EPSG:25832"), QgsCoordinateReferenceSystem("EPSG:4326"),
                                      QgsProject.instance())
    gauges = [to_wgs84.transform(QgsPointXY(demo.X0 + x, demo.Y0 + y)) for x, y in ((800, 1650), (2400, 1800), (3200, 2100))]
    source = os.path.join(data, "pegel.geojson")
    with open(source, "w", encoding="utf-8") as out:
        json.dump({"type": "FeatureCollection",
                   "features": [{"type": "Feature", "properties": {"nr": index},
                                 "geometry": {"type": "Point", "coordinates": [point.x(), point.y()]}}
                                for index, point in enumerate(gauges, 1)]}, out)
    target = os.path.join(data, "pegel.shp")
    if not os.path.exists(target):
        demo.run(["ogr2ogr", "-f", "ESRI Shapefile", "-a_srs", "EPSG:4326", "-nln", "pegel", target, source])
    xs, ys = [point.x() for point in gauges], [point.y() for point in gauges]
    pegel = demo.Layer("Pegel", "shape", "generic:point", (min(xs), min(ys), max(xs), max(ys)), dir=data, file="pegel.shp")
    pegel.legend = ("simple", {"colour": (0, 0, 255), "outline": (0, 0, 255), "size": 6.0})
    brunnen = demo.Layer("Brunnen 1:2500", "shape", "generic:point",
                         demo.extent_of([(None, demo.point(x, y)) for _, _, x, y in demo.BRUNNEN]),
                         dir=os.path.join(session.workspace, "daten", "shape"), file="brunnen.shp")
    brunnen.legend = ("simple", {"colour": SCALED_MARKER, "outline": SCALED_MARKER, "size": 8.5})

    write_scale_folder_theme(session, demo, "th_0101202709001.xml", 1, WGS84_THEME[-1], pegel, 4326, 0)
    write_scale_folder_theme(session, demo, "th_0101202709002.xml", 2, SCALED_THEME[-1], brunnen, demo.EPSG, 2500)


def write_scale_folder_theme(session, demo, file_name, position, name, layer, epsg, reference):
    """The theme \a name of \a layer in the folder SCALE_FOLDER of "Umwelt", with the extent in
    EPSG \a epsg and the sizes at the reference scale \a reference (0: none)."""
    theme = {"file": file_name, "fachbereich": "Umwelt", "folders": [SCALE_FOLDER], "position": position,
             "name": name, "layers": [layer], "date": "01/01/2027 9:00:00 am"}
    # The writer takes the extent's CRS and the reference scale from the module.
    saved = demo.EPSG, demo.REFERENCE_SCALE
    demo.EPSG, demo.REFERENCE_SCALE = epsg, reference
    try:
        xml_path = os.path.join(session.workspace, "themen", "umwelt", file_name)
        demo.write_file(xml_path[:-4] + ".sld", demo.write_theme_sld(theme))
        demo.write_file(xml_path, demo.write_theme_xml(theme))
    finally:
        demo.EPSG, demo.REFERENCE_SCALE = saved


def marker_pixels(image):
    """The pixels of \a image in the colour of the scaled markers."""
    red, green, blue = SCALED_MARKER
    return sum(1 for y in range(image.height()) for x in range(image.width())
               if image.pixelColor(x, y).getRgb()[:3] == (red, green, blue))


def check_scaled_theme_after_wgs84_theme_in_new_project(session):
    if not double_click_loads_themes(session) or not loader_reads_classification(session):
        raise CheckSkipped("Doppelklick auf ein Thema lädt noch keine Klassifikation")
    write_scale_themes(session)
    # A newly opened dock lists the new themes.
    session.action("Kartavia").trigger()
    session.wait(500)
    zoom_button = dock_zoom_button(session, "Wiesbrück")
    require(session.iface.newProject(False), "kein neues Projekt")
    session.wait(200)
    canvas = session.iface.mapCanvas()
    gauges = loaded_layers(session, WGS84_THEME)
    require([layer.name() for layer in gauges] == ["Pegel"], "geladen: %s" % [layer.name() for layer in gauges])
    wells = loaded_layers(session, SCALED_THEME)
    require([layer.name() for layer in wells] == ["Brunnen 1:2500"], "geladen: %s" % [layer.name() for layer in wells])
    zoom_button.click()
    session.wait(300)
    crs = canvas.mapSettings().destinationCrs().authid()
    require(crs == "EPSG:4326", "die Karte ist in %s" % crs)

    settings = QgsMapSettings(canvas.mapSettings())
    settings.setLayers(wells)
    settings.setOutputSize(QSize(320, 240))
    settings.setBackgroundColor(Qt.white)
    drawn = marker_pixels(rendered(settings))
    details = {"crs": crs, "scale": settings.scale(), "markerPixels": drawn, "features": wells[0].featureCount(),
               "legendIcons": legend_icon_sizes(session, wells[0])}
    # 8.5 pt at 1:2500 and smaller when zoomed out: well inside a square of 20 pixels each.
    require(drawn <= wells[0].featureCount() * 20 * 20, "Marker mit %d Pixeln (%s)" % (drawn, details))

    # One well alone, at 1:1000 and 1:2500, in the map's CRS and after the project is switched to others:
    # the markers keep their size at each scale and are 2.5 times as wide at 1:1000.
    well = next(wells[0].getFeatures()).geometry().asPoint()
    map_crs = canvas.mapSettings().destinationCrs()
    centre = QgsCoordinateTransform(wells[0].crs(), map_crs, QgsProject.instance()).transform(well)
    sizes = {}
    for crs in ("EPSG:4326", "EPSG:25832", "EPSG:3857"):
        QgsProject.instance().setCrs(QgsCoordinateReferenceSystem(crs))
        session.wait(100)
        for scale in (1000, 2500):
            image = render_at_scale(wells, centre, map_crs, crs, scale)
            sizes["%s 1:%d" % (crs, scale)] = marker_pixels(image)
    details["markerPixelsByMap"] = sizes
    problems = []
    for crs in ("EPSG:25832", "EPSG:3857"):
        for scale in (1000, 2500):
            first, now = sizes["EPSG:4326 1:%d" % scale], sizes["%s 1:%d" % (crs, scale)]
            if abs(now - first) > 0.1 * first + 3:
                problems.append("%s 1:%d: %d Pixel, in EPSG:4326 %d" % (crs, scale, now, first))
    # 6.25 times the area; fewer of the small markers' pixels keep the exact colour at their edge.
    ratio = sizes["EPSG:4326 1:1000"] / max(1, sizes["EPSG:4326 1:2500"])
    if not 5.0 <= ratio <= 10.0:
        problems.append("1:1000 gegen 1:2500: %.1f-fach" % ratio)
    require(not problems, "; ".join(problems) + " (%s)" % details)
    return details


STREET_THEMES = (("Umwelt", SCALE_FOLDER[0], "Hauptstraße 1:2500"), ("Umwelt", SCALE_FOLDER[0], "Hauptstraße 1:2500 auf der Linie"))
STREET_OFFSET = 10


def write_street_themes(session):
    """One street from west to east at 1:2500, its name STREET_OFFSET metres above it, and the same street with its name on it."""
    demo = demo_theme_writer(session)
    data = os.path.join(session.workspace, "daten", "strasse")
    os.makedirs(data, exist_ok=True)
    x0, x1, y = demo.X0 + 800, demo.X0 + 3200, demo.Y0 + 1900
    source = os.path.join(data, "hauptstrasse.geojson")
    with open(source, "w", encoding="utf-8") as out:
        json.dump({"type": "FeatureCollection",
                   "features": [{"type": "Feature", "properties": {"name": "HAUPTSTRASSE"},
                                 "geometry": {"type": "LineString", "coordinates": [[x0, y], [x1, y]]}}]}, out)
    target = os.path.join(data, "hauptstrasse.shp")
    if not os.path.exists(target):
        demo.run(["ogr2ogr", "-f", "ESRI Shapefile", "-a_srs", "EPSG:25832", "-nln", "hauptstrasse", target, source])
    for file_name, position, name, offset in (("th_0101202709003.xml", 3, STREET_THEMES[0][-1], STREET_OFFSET),
                                              ("th_0101202709004.xml", 4, STREET_THEMES[1][-1], 0)):
        street = demo.Layer(name, "shape", "generic:line", (x0, y - 1, x1, y + 1), dir=data, file="hauptstrasse.shp")
        street.fields = [("name", "String", "Name")]
        street.legend = ("simple", {"colour": (0, 0, 255), "width": 0.5})
        street.label_field = "name"
        street.label_offset = offset
        write_scale_folder_theme(session, demo, file_name, position, name, street, demo.EPSG, 2500)


def label_bottom(image):
    """The lowest row of the street label's dark grey pixels in \a image (small text is drawn lighter than its
    colour; the street is blue); -1 when there is none."""
    for y in range(image.height() - 1, -1, -1):
        for x in range(image.width()):
            colour = image.pixelColor(x, y)
            if colour.red() < 128 and abs(colour.red() - colour.blue()) < 40 and abs(colour.red() - colour.green()) < 40:
                return y
    return -1


def rendered(settings):
    """The map of \a settings, drawn."""
    job = QgsMapRendererSequentialJob(settings)
    job.start()
    job.waitForFinished()
    return job.renderedImage()


def render_with(settings, layers):
    """\a layers alone on white with a copy of \a settings."""
    settings = QgsMapSettings(settings)
    settings.setLayers(layers)
    settings.setBackgroundColor(Qt.white)
    return rendered(settings)


def check_scaled_street_labels_keep_their_offset(session):
    if not double_click_loads_themes(session) or not loader_reads_labels(session):
        raise CheckSkipped("Doppelklick auf ein Thema lädt noch keine Beschriftungen")
    write_street_themes(session)
    session.action("Kartavia").trigger()
    session.wait(500)
    require(session.iface.newProject(False), "kein neues Projekt")
    session.wait(200)
    offset = loaded_layers(session, STREET_THEMES[0])
    on_the_line = loaded_layers(session, STREET_THEMES[1])
    require(len(offset) == 1 and len(on_the_line) == 1, "geladen: %s, %s" % (offset, on_the_line))
    street = next(offset[0].getFeatures()).geometry()
    middle = street.interpolate(street.length() / 2).asPoint()

    # In the map's CRS and after the project is switched to others, zoomed in and out in the canvas: the label
    # stands STREET_OFFSET metres further from the street than the label on it, as QGIS draws metres unscaled.
    canvas = session.iface.mapCanvas()
    shifts = {}
    problems = []
    for crs in ("EPSG:25832", "EPSG:4326", "EPSG:3857"):
        QgsProject.instance().setCrs(QgsCoordinateReferenceSystem(crs))
        session.wait(100)
        to_map = QgsCoordinateTransform(offset[0].crs(), canvas.mapSettings().destinationCrs(), QgsProject.instance())
        for scale in (1000, 5000):
            canvas.setCenter(to_map.transform(middle))
            canvas.zoomScale(scale)
            canvas.refresh()
            session.wait(300)
            canvas.waitWhileRendering()
            # The canvas's own settings, with the variables of its last drawing.
            settings = canvas.mapSettings()
            bottoms = [label_bottom(render_with(settings, layers)) for layers in (on_the_line, offset)]
            expected = QgsRenderContext.fromMapSettings(settings).convertToPainterUnits(
                STREET_OFFSET, QgsUnitTypes.RenderMetersInMapUnits)
            shift = bottoms[0] - bottoms[1]
            key = "%s 1:%d" % (crs, scale)
            shifts[key] = {"pixels": shift, "expected": round(expected, 1), "canvasScale": round(settings.scale()),
                           "labelBottoms": bottoms}
            if min(bottoms) < 0 or abs(shift - expected) > 2:
                problems.append("%s: %d Pixel, %d m sind %.1f Pixel" % (key, shift, STREET_OFFSET, expected))
    QgsProject.instance().setCrs(QgsCoordinateReferenceSystem("EPSG:25832"))
    require(not problems, "; ".join(problems) + " (%s)" % shifts)
    return {"shifts": shifts}


def render_at_scale(layers, centre, centre_crs, crs, scale):
    """\a layers alone on white, 320 x 240 pixels around \a centre (in \a centre_crs), in \a crs at the scale
    QGIS reckons as \a scale."""
    target = QgsCoordinateReferenceSystem(crs)
    point = QgsCoordinateTransform(centre_crs, target, QgsProject.instance()).transform(centre)
    settings = QgsMapSettings()
    settings.setLayers(layers)
    settings.setDestinationCrs(target)
    settings.setOutputSize(QSize(320, 240))
    settings.setOutputDpi(96)
    settings.setBackgroundColor(Qt.white)
    half = 0.001 if target.isGeographic() else 100.0
    settings.setExtent(QgsRectangle(point.x() - half, point.y() - half * 0.75, point.x() + half, point.y() + half * 0.75))
    factor = scale / settings.scale()
    half *= factor
    settings.setExtent(QgsRectangle(point.x() - half, point.y() - half * 0.75, point.x() + half, point.y() + half * 0.75))
    return rendered(settings)


# Runs after all CHECKS.
def check_no_message_boxes(session):
    require(not session.message_boxes, "Meldungen: %s" % session.message_boxes)
    return {}


CHECKS = [
    check_plugin_libraries_loaded,
    check_toolbar_actions,
    check_plugin_menu,
    check_docks_open_on_the_left,
    check_demo_theme_tree,
    check_double_click_loads_demo_themes,
    check_demo_labels_and_raster_classes,
    check_demo_legend_icons_in_new_project,
    check_quick_search_finds_demo_address,
    check_cascade_finds_demo_address,
    check_save_group_as_theme,
    check_administrator_adds_kvims_server,
    check_configured_kvims_server_in_new_dock,
    check_double_click_loads_kvims_theme,
    check_zoom_set_with_one_extent_zooms_at_once,
    check_zoom_set_with_several_extents_opens_the_list,
    check_save_styled_selection_and_reload,
    check_administrator_edits_catalogue,
    check_save_database_layer_and_load_it_in_the_same_dock,
    check_scaled_theme_after_wgs84_theme_in_new_project,
    check_scaled_street_labels_keep_their_offset,
]


def run_checks(session):
    results = []
    for check in CHECKS + [check_no_message_boxes]:
        name = check.__name__[len("check_"):]
        try:
            details = check(session) or {}
            results.append({"name": name, "passed": True, "skipped": False, "message": "", "details": details})
        except CheckSkipped as reason:
            results.append({"name": name, "passed": True, "skipped": True, "message": str(reason), "details": {}})
        except CheckFailed as failure:
            results.append({"name": name, "passed": False, "skipped": False, "message": str(failure), "details": {}})
        except Exception:  # a broken check fails alone
            results.append({"name": name, "passed": False, "skipped": False, "message": traceback.format_exc(),
                            "details": {}})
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
