#!/usr/bin/python3
"""Demo data and theme definitions of the made-up town Wiesbrück.

    /usr/bin/python3 scripts/create-demo-themes.py [--reset] DIR

Writes the data below DIR/daten with the GDAL/OGR command-line tools
(shapes from GeoJSON and CSV, a GeoTIFF, an image catalogue with its .dbf
index, a File Geodatabase) and the theme definitions (theme XML and theme
SLD) below DIR/themen/umwelt and DIR/themen/planung. Everything is in
EPSG:25832. Data files and theme files are written only when missing, so
that themes renamed or moved in the theme browser stay as they are;
--reset writes the theme files anew.
"""

import argparse
import csv
import io
import json
import os
import subprocess
import sys
import tempfile

EPSG = 25832
# Lower left corner of the town.
X0, Y0 = 480000.0, 5600000.0
REFERENCE_SCALE = 10000


# ---------------------------------------------------------------- data ----

def run(arguments):
    result = subprocess.run(arguments, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        sys.exit("%s fehlgeschlagen:\n%s" % (" ".join(arguments), result.stdout))


def feature_collection(features):
    return {
        "type": "FeatureCollection",
        "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::%d" % EPSG}},
        "features": [{"type": "Feature", "properties": properties, "geometry": geometry}
                     for properties, geometry in features],
    }


def point(x, y):
    return {"type": "Point", "coordinates": [X0 + x, Y0 + y]}


def line(*coordinates):
    return {"type": "LineString", "coordinates": [[X0 + x, Y0 + y] for x, y in coordinates]}


def rectangle(x, y, width, height):
    ring = [(x, y), (x + width, y), (x + width, y + height), (x, y + height), (x, y)]
    return {"type": "Polygon", "coordinates": [[[X0 + a, Y0 + b] for a, b in ring]]}


def polygon(*coordinates):
    ring = list(coordinates) + [coordinates[0]]
    return {"type": "Polygon", "coordinates": [[[X0 + x, Y0 + y] for x, y in ring]]}


BRUNNEN = [  # name, tiefe (m), x, y
    ("Marktbrunnen", 12, 1850, 2050),
    ("Lindenbrunnen", 25, 1320, 2460),
    ("Mühlbrunnen", 8, 2410, 1720),
    ("Schulbrunnen", 31, 2120, 2730),
    ("Quelle am Eichberg", 4, 980, 3110),
    ("Brunnen Ölmühle", 18, 2890, 1240),
]

BAECHE = [
    ({"name": "Wiesbach", "ordnung": 2}, line((0, 1500), (800, 1650), (1600, 1900), (2400, 1800), (3200, 2100), (4000, 2200))),
    ({"name": "Mühlgraben", "ordnung": 3}, line((2400, 1800), (2600, 1400), (2900, 1200), (3300, 800))),
    ({"name": "Eichbach", "ordnung": 3}, line((900, 3600), (1100, 3000), (1300, 2400), (1600, 1900))),
]

TEICHE = [
    ({"name": "Mühlteich", "flaeche": 5400}, polygon((2520, 1480), (2640, 1450), (2700, 1530), (2610, 1600), (2500, 1570))),
    ({"name": "Dorfweiher", "flaeche": 2100}, polygon((1700, 2250), (1760, 2230), (1790, 2290), (1730, 2320))),
]

BIOTOPE = [  # typ, name, x, y, width, height
    ("Wald", "Eichberg", 200, 2900, 1100, 900),
    ("Wald", "Stadtwald", 3000, 2600, 800, 1100),
    ("Wiese", "Bachaue", 400, 1200, 900, 500),
    ("Wiese", "Streuobstwiese", 2700, 400, 600, 500),
    ("Feuchtgebiet", "Wiesbachried", 3300, 1800, 500, 450),
    ("Feuchtgebiet", "Erlenbruch", 100, 1550, 300, 300),
]
BIOTOP_CLASSES = [  # value, label, fill (r, g, b), outline
    ("Wald", "Wald", (34, 120, 50), (20, 70, 30)),
    ("Wiese", "Wiese", (170, 215, 110), (90, 140, 60)),
    ("Feuchtgebiet", "Feuchtgebiet", (90, 160, 220), (40, 90, 150)),
]

BAUGEBIETE = [  # name, grz, x, y, width, height
    ("Am Lindenhof", 0.25, 1100, 2200, 300, 250),
    ("Kirchgasse", 0.6, 1700, 1950, 250, 200),
    ("Gewerbegebiet Süd", 0.8, 2200, 900, 500, 350),
    ("Schlossberg", 0.3, 1900, 2500, 350, 300),
    ("Mühlenviertel", 0.45, 2300, 1950, 300, 260),
    ("Neue Mitte", 0.7, 1500, 1600, 250, 250),
]
GRZ_CLASSES = [  # label, lower, upper, fill
    ("bis 0,3", 0.0, 0.3, (255, 235, 180)),
    ("0,3 bis 0,6", 0.3, 0.6, (250, 170, 90)),
    ("über 0,6", 0.6, 1.0, (210, 70, 40)),
]

STRASSEN = [
    ({"name": "Hauptstraße", "art": "Ortsdurchfahrt"}, line((300, 2000), (1200, 2050), (1850, 2050), (2700, 2150), (3800, 2300))),
    ({"name": "Lindenallee", "art": "Gemeindestraße"}, line((1300, 1300), (1320, 2000), (1320, 2700))),
    ({"name": "Mühlweg", "art": "Gemeindestraße"}, line((1850, 2050), (2200, 1800), (2600, 1500), (2900, 1240))),
    ({"name": "Schulstraße", "art": "Gemeindestraße"}, line((1850, 2050), (2000, 2400), (2120, 2730))),
]

BPLAENE = [  # nummer, name, rechtskraft, x, y, width, height
    ("B 1", "Ortskern", "1998-05-12", 1450, 1850, 700, 500),
    ("B 7", "Gewerbe Süd", "2009-11-03", 2150, 850, 650, 500),
    ("B 12", "Wohnen am Eichberg", "2021-03-22", 1000, 2150, 550, 450),
]

# Classes of the height model (metres): title, lower and upper bound, colour.
HOEHENSTUFEN = [
    ("Tal", 180, 200, (60, 150, 70)),
    ("Hang", 200, 220, (230, 220, 120)),
    ("Kuppe", 220, 240, (170, 110, 60)),
    ("Gipfel", 240, 255, (245, 245, 245)),
]

GRID_COLUMNS, GRID_ROWS, GRID_CELL = 40, 40, 100.0
TILE_CELLS, TILE_CELL = 20, 25.0
TILES = [(1500, 1700), (2000, 1700), (1500, 2200)]  # lower left corners of the aerial tiles


def write_shapes(data, work):
    shape = os.path.join(data, "shape")
    os.makedirs(shape, exist_ok=True)

    def from_geojson(name, features):
        target = os.path.join(shape, name + ".shp")
        if os.path.exists(target):
            return
        source = os.path.join(work, name + ".geojson")
        with open(source, "w", encoding="utf-8") as out:
            json.dump(feature_collection(features), out, ensure_ascii=False)
        run(["ogr2ogr", "-f", "ESRI Shapefile", "-a_srs", "EPSG:%d" % EPSG, "-lco", "ENCODING=UTF-8",
             "-nln", name, target, source])

    target = os.path.join(shape, "brunnen.shp")
    if not os.path.exists(target):
        source = os.path.join(work, "brunnen.csv")
        with open(source, "w", encoding="utf-8", newline="") as out:
            writer = csv.writer(out)
            writer.writerow(["nr", "name", "tiefe", "x", "y"])
            for index, (name, depth, x, y) in enumerate(BRUNNEN, 1):
                writer.writerow([index, name, depth, X0 + x, Y0 + y])
        with open(source + "t", "w", encoding="utf-8") as out:  # column types for the CSV driver
            out.write("Integer,String,Integer,Real,Real\n")
        run(["ogr2ogr", "-f", "ESRI Shapefile", "-a_srs", "EPSG:%d" % EPSG, "-lco", "ENCODING=UTF-8",
             "-oo", "X_POSSIBLE_NAMES=x", "-oo", "Y_POSSIBLE_NAMES=y", "-oo", "KEEP_GEOM_COLUMNS=NO",
             "-nln", "brunnen", target, source])

    from_geojson("baeche", BAECHE)
    from_geojson("teiche", TEICHE)
    from_geojson("biotope", [({"typ": typ, "name": name}, rectangle(x, y, w, h)) for typ, name, x, y, w, h in BIOTOPE])
    from_geojson("baugebiete", [({"name": name, "grz": grz}, rectangle(x, y, w, h))
                                for name, grz, x, y, w, h in BAUGEBIETE])
    from_geojson("strassen", STRASSEN)


def ascii_grid(columns, rows, cell, x, y, value):
    lines = ["ncols %d" % columns, "nrows %d" % rows, "xllcorner %.1f" % x, "yllcorner %.1f" % y,
             "cellsize %.1f" % cell]
    for row in range(rows):
        lines.append(" ".join(str(value(column, row)) for column in range(columns)))
    return "\n".join(lines) + "\n"


def write_rasters(data, work):
    raster = os.path.join(data, "raster")
    os.makedirs(raster, exist_ok=True)
    target = os.path.join(raster, "hoehen.tif")
    if not os.path.exists(target):
        source = os.path.join(work, "hoehen.asc")
        with open(source, "w", encoding="ascii") as out:
            # A ridge in the north-west falling towards the brook: 180 to 254 m.
            out.write(ascii_grid(GRID_COLUMNS, GRID_ROWS, GRID_CELL, X0, Y0,
                                 lambda c, r: 180 + (GRID_ROWS - r) * 40 // GRID_ROWS + (GRID_COLUMNS - c) * 35 // GRID_COLUMNS))
        run(["gdal_translate", "-q", "-of", "GTiff", "-ot", "Byte", "-a_srs", "EPSG:%d" % EPSG, source, target])

    catalog = os.path.join(data, "luftbilder")
    os.makedirs(catalog, exist_ok=True)
    index = os.path.join(catalog, "luftbilder.dbf")
    tiles = []
    for number, (x, y) in enumerate(TILES, 1):
        name = "kachel_%d.tif" % number
        tiles.append((name, X0 + x, Y0 + y))
        tile = os.path.join(catalog, name)
        if os.path.exists(tile):
            continue
        source = os.path.join(work, "kachel_%d.asc" % number)
        with open(source, "w", encoding="ascii") as out:
            out.write(ascii_grid(TILE_CELLS, TILE_CELLS, TILE_CELL, X0 + x, Y0 + y,
                                 lambda c, r, n=number: 60 + n * 40 + ((c // 4 + r // 4) % 2) * 50))
        run(["gdal_translate", "-q", "-of", "GTiff", "-ot", "Byte", "-a_srs", "EPSG:%d" % EPSG, source, tile])
    if not os.path.exists(index):
        # The catalogue index: one row per image, its path in IMAGE (relative to the catalogue) and its extent.
        source = os.path.join(work, "luftbilder.csv")
        size = TILE_CELLS * TILE_CELL
        with open(source, "w", encoding="utf-8", newline="") as out:
            writer = csv.writer(out)
            writer.writerow(["IMAGE", "XMIN", "YMIN", "XMAX", "YMAX"])
            for name, x, y in tiles:
                writer.writerow([name, x, y, x + size, y + size])
        with open(source + "t", "w", encoding="utf-8") as out:
            out.write("String(254),Real,Real,Real,Real\n")
        run(["ogr2ogr", "-f", "ESRI Shapefile", "-nln", "luftbilder", index, source])


def write_geodatabase(data, work):
    target = os.path.join(data, "planung.gdb")
    if os.path.exists(target):
        return
    source = os.path.join(work, "bplaene.geojson")
    with open(source, "w", encoding="utf-8") as out:
        json.dump(feature_collection([({"nummer": nummer, "name": name, "rechtskraft": date}, rectangle(x, y, w, h))
                                      for nummer, name, date, x, y, w, h in BPLAENE]), out, ensure_ascii=False)
    run(["ogr2ogr", "-f", "OpenFileGDB", "-a_srs", "EPSG:%d" % EPSG, "-nln", "bebauungsplaene",
         "-nlt", "MULTIPOLYGON", target, source])


def ogr_formats():
    result = subprocess.run(["ogr2ogr", "--formats"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return result.stdout


def geodatabase_writable():
    for line in ogr_formats().splitlines():
        if line.strip().startswith("OpenFileGDB") and "w" in line.split("(")[1].split(")")[0]:
            return True
    return False


# ------------------------------------------------------------ extents ----

def extent_of_geometries(geometries):
    xs, ys = [], []

    def walk(coordinates):
        if isinstance(coordinates[0], (int, float)):
            xs.append(coordinates[0])
            ys.append(coordinates[1])
        else:
            for part in coordinates:
                walk(part)

    for geometry in geometries:
        walk(geometry["coordinates"])
    return min(xs), min(ys), max(xs), max(ys)


def extent_of(features):
    return extent_of_geometries([geometry for _, geometry in features])


# ------------------------------------------------------- theme writer ----

def escaped(text):
    return (str(text).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


def packed(rgb):
    """The colour integer of the theme XML: blue * 65536 + green * 256 + red."""
    r, g, b = rgb
    return b * 65536 + g * 256 + r


def hex_colour(rgb):
    return "#%02x%02x%02x" % rgb


class Xml:
    """Indented XML text as the theme writer lays it out."""

    def __init__(self):
        self.lines = ['<?xml version="1.0" encoding="UTF-8"?>']
        self.depth = 0

    @staticmethod
    def attributes(attrs):
        return "".join(' %s="%s"' % (name, escaped(value)) for name, value in attrs)

    def open(self, tag, *attrs):
        self.lines.append("    " * self.depth + "<%s%s>" % (tag, self.attributes(attrs)))
        self.depth += 1

    def close(self, tag):
        self.depth -= 1
        self.lines.append("    " * self.depth + "</%s>" % tag)

    def text(self, tag, value, *attrs):
        self.lines.append("    " * self.depth + "<%s%s>%s</%s>" % (tag, self.attributes(attrs), escaped(value), tag))

    def empty(self, tag, *attrs):
        self.lines.append("    " * self.depth + "<%s%s/>" % (tag, self.attributes(attrs)))

    def result(self):
        return "\n".join(self.lines) + "\n"


def stored_dir(path):
    """A directory as the theme files store it: with backslashes."""
    return path.replace("/", "\\")


class Layer:
    def __init__(self, title, kind, semantic, extent, **source):
        self.title = title
        self.kind = kind  # "shape", "gdb", "image", "imgcat"
        self.semantic = semantic
        self.extent = extent
        self.source = source
        self.fields = []  # (name, type, alias)
        self.legend = None  # ("simple", symbol) / ("unique", field, classes) / ("breaks", field, classes)
        self.label_field = None
        self.label_offset = None  # metres between a line and its labels on the ground (LineOffset)
        self.label_classes = []  # rule-based labeling: dicts of write_rule_label_class
        self.raster_classes = []  # raster classification: (title, lower, upper, rgb)


def write_symbol(xml, tag, name, semantic, look):
    """A class symbol element: look = {"colour", "size"/"width", "outline"}."""
    xml.open(tag)
    xml.text("Name", name)
    if semantic == "generic:point":
        xml.empty("SType", ("Name", "Multi"), ("SLayerCount", 1))
        xml.open("SLayer", ("MarkerTyp", "Simple"), ("LColLock", "False"), ("LVisible", "True"), ("Index", 0))
        xml.empty("Allgemein", ("Angle", "0.0"), ("RGBColor", packed(look["colour"])), ("Size", "%.1f" % look["size"]),
                  ("SizeUnit", "MM"), ("XOffset", "0.0"), ("YOffset", "0.0"), ("OffsetUnit", "MM"))
        xml.empty("Spezifisch", ("Style", 0), ("Outline", "True"), ("OutlineRGBColor", packed(look["outline"])),
                  ("OutlineSize", "0.7"), ("OutlineSizeUnit", "MM"))
        xml.close("SLayer")
    elif semantic == "generic:line":
        xml.empty("SType", ("Name", "Multi"), ("SLayerCount", 1))
        write_line_layer(xml, look["colour"], look["width"], look.get("style", 0), 0)
    else:
        # A simple fill below a simple line, written from the top layer down.
        xml.empty("SType", ("Name", "Multi"), ("SLayerCount", 2))
        xml.open("SLayer", ("FillTyp", "Simple"), ("LColLock", "False"), ("LVisible", "True"), ("Index", 0))
        xml.open("Allgemein", ("Color", packed(look["outline"])), ("Transparency", 0))
        xml.open("OutLine")
        xml.text("Name", "")
        xml.empty("SType", ("Name", "Multi"), ("SLayerCount", 1))
        write_line_layer(xml, look["outline"], 1.0, 0, 0)
        xml.close("OutLine")
        xml.close("Allgemein")
        xml.empty("Spezifisch", ("Style", 0))
        xml.close("SLayer")
        xml.open("SLayer", ("FillTyp", "Simple"), ("LColLock", "False"), ("LVisible", "True"), ("Index", 1))
        xml.empty("Allgemein", ("Color", packed(look["colour"])))
        xml.empty("Spezifisch")
        xml.close("SLayer")
    xml.close(tag)


def write_line_layer(xml, colour, width, style, index):
    xml.open("SLayer", ("LineTyp", "Simple"), ("Offset", "0.0"), ("OffsetUnit", "MM"), ("LColLock", "False"),
             ("LVisible", "True"), ("Index", index))
    xml.empty("Allgemein", ("Width", "%.1f" % width), ("WidthUnit", "MM"), ("Color", packed(colour)))
    xml.empty("Spezifisch", ("Style", style), ("Cap", 1), ("Join", 1))
    xml.close("SLayer")


def write_label_class(xml, field, line_offset=None):
    xml.open("AutoLabelClass", ("Name", "Standard"), ("WhereClause", ""), ("Display", "True"), ("MinScale", 0),
             ("MaxScale", 0))
    xml.open("Text", ("IsSimple", "True"))
    xml.text("Expression", "[%s]" % field)
    xml.text("Parser", "VBScript")
    xml.close("Text")
    xml.open("TextSymbol")
    xml.empty("Allgemein", ("Size", 9), ("RGBColor", packed((40, 40, 40))), ("Angle", 0), ("Transparency", 0),
              ("XOffset", 0), ("YOffset", 0), ("HorizontalAlignment", "esriTHACenter"),
              ("VerticalAlignment", "esriTVABottom"), ("Font", "DejaVu Sans"), ("Bold", "False"), ("Italic", "False"),
              ("Underline", "False"), ("Strikethrough", "False"))
    xml.open("Halo", ("Name", ""), ("Style", "esriMSHalo"), ("Size", "1"))
    xml.open("SLayer", ("FillTyp", "Simple"), ("LColLock", "False"), ("LVisible", "True"), ("Index", -1))
    xml.empty("Allgemein", ("Color", packed((255, 255, 255))))
    xml.empty("Spezifisch")
    xml.close("SLayer")
    xml.close("Halo")
    xml.empty("Formatted", ("CharacterSpacing", 0), ("WordSpacing", 0), ("Case", "esriTCNormal"))
    xml.empty("DataDefinedProperties")
    xml.close("TextSymbol")
    if line_offset is not None:
        xml.empty("LinePosition", ("Above", "True"), ("Below", "False"), ("OnTop", "False"), ("InLine", "True"),
                  ("Parallel", "True"), ("ProduceCurvedLabels", "False"), ("Horizontal", "False"), ("Left", "False"),
                  ("Perpendicular", "True"), ("Right", "False"), ("LineOffset", line_offset))
        xml.empty("LinePlacement")
    xml.close("AutoLabelClass")


def write_rule_label_class(xml, label):
    """A label class with a where clause, as rule-based labeling gives one.

    label = {"name", "where", "min_scale" (zoomed out), "max_scale" (zoomed in), "text" (VBScript),
    "size", "colour", "bold", "italic", "halo", "placement" (attributes of Placement)}"""
    xml.open("AutoLabelClass", ("Name", label["name"]), ("WhereClause", label["where"]), ("Display", "True"),
             ("MinScale", label["min_scale"]), ("MaxScale", label["max_scale"]))
    xml.open("Text", ("IsSimple", "True"))
    xml.text("Expression", label["text"])
    xml.text("Parser", "VBScript")
    xml.close("Text")
    xml.open("TextSymbol")
    xml.empty("Allgemein", ("Size", label["size"]), ("RGBColor", packed(label["colour"])), ("Angle", 0), ("Transparency", 0),
              ("XOffset", 0), ("YOffset", 0), ("HorizontalAlignment", "esriTHALeft"),
              ("VerticalAlignment", "esriTVABottom"), ("Font", "DejaVu Sans"),
              ("Bold", "true" if label["bold"] else "False"), ("Italic", "true" if label["italic"] else "False"),
              ("Underline", "False"), ("Strikethrough", "False"))
    if label["halo"]:
        xml.open("Halo", ("Name", ""), ("Style", "esriMSHalo"), ("Size", "1"))
        xml.open("SLayer", ("FillTyp", "Simple"), ("LColLock", "False"), ("LVisible", "True"), ("Index", -1))
        xml.empty("Allgemein", ("Color", packed(label["halo"])))
        xml.empty("Spezifisch")
        xml.close("SLayer")
        xml.close("Halo")
    xml.empty("Formatted", ("CharacterSpacing", 0), ("WordSpacing", 0), ("Case", "esriTCNormal"))
    xml.empty("DataDefinedProperties")
    xml.close("TextSymbol")
    xml.empty("Placement", *label["placement"])
    xml.close("AutoLabelClass")


def write_raster_classes(xml, classes):
    """A raster classification as other producers write it: one rule per class of cell values."""
    for title, lower, upper, rgb in classes:
        xml.open("Rule")
        xml.text("Name", "")
        xml.text("Title", title)
        write_filter(xml, [("PropertyIsGreaterThanOrEqualTo", "Rasterdata", "%g" % lower),
                           ("PropertyIsLessThanOrEqualTo", "Rasterdata", "%g" % upper)])
        xml.open("RasterSymbolizer")
        xml.text("Value", hex_colour(rgb))
        xml.text("Opacity", 255)
        xml.close("RasterSymbolizer")
        xml.close("Rule")


def write_source(xml, layer):
    xml.open("Source")
    xml.text("Definition", "")
    source = layer.source
    if layer.kind == "shape":
        xml.open("Shape")
        xml.text("Dir", stored_dir(source["dir"]))
        xml.text("File", source["file"])
        xml.close("Shape")
    elif layer.kind == "gdb":
        xml.open("PGdbFClass")
        xml.text("Dir", stored_dir(source["dir"]))
        xml.text("File", source["file"])
        xml.text("ItemName", source["item"])
        xml.text("ItemType", "Feature-Class in File-Geodatabase")
        xml.text("DataSetName", "")
        xml.text("FeatureType", "esriFTSimple")
        xml.close("PGdbFClass")
    elif layer.kind == "image":
        xml.open("Image")
        xml.text("Dir", stored_dir(source["dir"]))
        xml.text("File", source["file"])
        xml.text("ColorDepth", 8)
        xml.close("Image")
    elif layer.kind == "imgcat":
        # Image catalogues come from other producers, which write "imgcat".
        xml.open("imgcat")
        xml.text("Dir", stored_dir(source["dir"]))
        xml.text("catalog", source["file"])
        xml.text("field", "IMAGE")
        xml.text("ColorDepth", 8)
        xml.close("imgcat")
    xml.close("Source")


def write_theme_xml(theme):
    xml = Xml()
    root = [("Language", "DE"), ("GIS_Name", "QGIS"), ("Version", "3.22.16-Białowieża"), ("KVPlus", "1.1"),
            ("Name", theme["name"]), ("Fachbereich", theme["fachbereich"]),
            ("TreePath", "\\".join([theme["fachbereich"]] + [f for f, _ in theme["folders"]] + [theme["name"]])),
            ("Position", "\\".join([str(p) for _, p in theme["folders"]] + [str(theme["position"])])),
            ("Layer", "True"), ("Group", "False"), ("Date", theme["date"])]
    xml.open("LayerGroup", *root)
    for index, layer in enumerate(theme["layers"], 1):
        xml.open("NamedLayer")
        xml.text("Name", "L%03d" % index)
        xml.text("Title", layer.title)
        xml.text("Active", "True")
        xml.text("Visible", "True")
        xml.open("Extent", ("EPSG", EPSG))
        xmin, ymin, xmax, ymax = layer.extent
        xml.empty("LowerLeft", ("Xmin", "%.2f" % xmin), ("Ymin", "%.2f" % ymin))
        xml.empty("UpperRight", ("Xmax", "%.2f" % xmax), ("Ymax", "%.2f" % ymax))
        xml.close("Extent")
        write_source(xml, layer)
        xml.empty("SelectionProperties")
        if layer.fields:
            xml.open("Table")
            xml.open("Fields")
            for name, kind, alias in sorted(layer.fields):
                xml.empty("Field", ("Name", name), ("Visible", "True"), ("Type", kind), ("Alias", alias))
            if layer.semantic != "generic:raster":
                xml.empty("Field", ("Name", "Shape"), ("Visible", "True"), ("Type", "Spatial"), ("Alias", "Shape"))
            xml.close("Fields")
            xml.close("Table")
        xml.open("GIS")
        xml.text("ArcView3", "")
        xml.open("ArcGIS")
        xml.text("Definition", "")
        vector = layer.semantic != "generic:raster"
        xml.open("Display", ("ScaleSymbols", "True"), ("ReferenceScale", REFERENCE_SCALE if vector else 0))
        xml.text("Transparency", layer.source.get("transparency", 0))
        xml.close("Display")
        if not vector:
            xml.text("AutoLabel", "")
            xml.text("Classification", "")
        else:
            if layer.label_field:
                xml.open("AutoLabel", ("DisplayLabels", "True"))
                write_label_class(xml, layer.label_field, layer.label_offset)
                xml.close("AutoLabel")
            elif layer.label_classes:
                xml.open("AutoLabel", ("DisplayLabels", "True"))
                for label in layer.label_classes:
                    write_rule_label_class(xml, label)
                xml.close("AutoLabel")
            else:
                xml.empty("AutoLabel", ("DisplayLabels", "False"))
            xml.open("Classification")
            kind = layer.legend[0]
            if kind == "simple":
                xml.text("LegendType", "SimpleRenderer")
                write_symbol(xml, "ClassSymbol", "", layer.semantic, layer.legend[1])
            elif kind == "unique":
                xml.text("LegendType", "UniqueValueRenderer")
                for value, label, look in layer.legend[2]:
                    write_symbol(xml, "ClassSymbol", label, layer.semantic, look)
            else:
                xml.text("LegendType", "ClassBreaksRenderer")
                xml.text("ClassType", "Manuell")
                xml.text("CountClasses", len(layer.legend[2]))
                for label, lower, upper, look in layer.legend[2]:
                    write_symbol(xml, "ClassSymbol", label, layer.semantic, look)
            xml.close("Classification")
        xml.close("ArcGIS")
        xml.text("Geomedia", "")
        xml.close("GIS")
        xml.close("NamedLayer")
    xml.close("LayerGroup")
    return xml.result()


def write_symbolizer(xml, semantic, look):
    if semantic == "generic:point":
        xml.open("PointSymbolizer")
        xml.empty("Geometry")
        xml.open("Mark")
        xml.text("WellKnownName", "circle")
        xml.open("Stroke")
        xml.text("CssParameter", hex_colour(look["outline"]), ("name", "stroke"))
        xml.text("CssParameter", "0.7", ("name", "stroke-width"))
        xml.close("Stroke")
        xml.open("Fill")
        xml.text("CssParameter", hex_colour(look["colour"]), ("name", "fill"))
        xml.close("Fill")
        xml.close("Mark")
        xml.text("Opacity", "1.0")
        xml.text("Size", "%.1f" % look["size"])
        xml.text("Rotation", "0.0")
        xml.close("PointSymbolizer")
    elif semantic == "generic:line":
        xml.open("LineSymbolizer")
        xml.open("Geometry")
        xml.text("ogc:PropertyName", "center-line")
        xml.close("Geometry")
        xml.open("Stroke")
        xml.text("CssParameter", hex_colour(look["colour"]), ("name", "stroke"))
        xml.text("CssParameter", "%.1f" % look["width"], ("name", "stroke-width"))
        xml.text("CssParameter", "1.0", ("name", "stroke-opacity"))
        xml.text("CssParameter", "", ("name", "stroke-dasharray"))
        xml.close("Stroke")
        xml.close("LineSymbolizer")
    else:
        xml.open("PolygonSymbolizer")
        xml.empty("Geometry")
        xml.open("Fill")
        xml.text("CssParameter", hex_colour(look["colour"]), ("name", "fill"))
        xml.text("CssParameter", "1.0", ("name", "fill-opacity"))
        xml.close("Fill")
        xml.open("Stroke")
        xml.text("CssParameter", hex_colour(look["outline"]), ("name", "stroke"))
        xml.text("CssParameter", "1.0", ("name", "stroke-width"))
        xml.text("CssParameter", "1.0", ("name", "stroke-opacity"))
        xml.close("Stroke")
        xml.close("PolygonSymbolizer")


def write_filter(xml, comparisons):
    xml.open("ogc:Filter")
    if len(comparisons) > 1:
        xml.open("ogc:And")
    for operator, field, value in comparisons:
        xml.open("ogc:" + operator)
        xml.text("ogc:PropertyName", field)
        xml.text("ogc:Literal", value)
        xml.close("ogc:" + operator)
    if len(comparisons) > 1:
        xml.close("ogc:And")
    xml.close("ogc:Filter")


def write_theme_sld(theme):
    xml = Xml()
    xml.open("StyledLayerDescriptor", ("version", "1.0.0"), ("xmlns", "http://www.opengis.net/sld"),
             ("xmlns:ogc", "http://www.opengis.net/ogc"), ("xmlns:xlink", "http://www.w3.org/1999/xlink"))
    for index, layer in enumerate(theme["layers"], 1):
        xml.open("NamedLayer", ("xmlns", ""))
        xml.text("Name", "L%03d" % index)
        xml.open("UserStyle")
        xml.text("Title", "")
        xml.open("FeatureTypeStyle")
        xml.text("Name", "")
        xml.text("SemanticTypeIdentifier", layer.semantic)
        write_raster_classes(xml, layer.raster_classes)
        if layer.legend:
            kind = layer.legend[0]
            if kind == "simple":
                xml.open("Rule")
                xml.text("Name", "")
                xml.text("MinScaleDenominator", 0)
                xml.text("MaxScaleDenominator", 0)
                write_symbolizer(xml, layer.semantic, layer.legend[1])
                xml.close("Rule")
            elif kind == "unique":
                for value, label, look in layer.legend[2]:
                    xml.open("Rule")
                    xml.text("Name", "")
                    xml.text("Title", label)
                    xml.text("MinScaleDenominator", 0)
                    xml.text("MaxScaleDenominator", 0)
                    write_filter(xml, [("PropertyIsEqualTo", layer.legend[1], value)])
                    write_symbolizer(xml, layer.semantic, look)
                    xml.close("Rule")
            else:
                for label, lower, upper, look in layer.legend[2]:
                    xml.open("Rule")
                    xml.text("Name", "")
                    xml.text("Title", label)
                    xml.text("MinScaleDenominator", 0)
                    xml.text("MaxScaleDenominator", 0)
                    write_filter(xml, [("PropertyIsGreaterThanOrEqualTo", layer.legend[1], "%g" % lower),
                                       ("PropertyIsLessThanOrEqualTo", layer.legend[1], "%g" % upper)])
                    write_symbolizer(xml, layer.semantic, look)
                    xml.close("Rule")
        xml.close("FeatureTypeStyle")
        xml.close("UserStyle")
        xml.close("NamedLayer")
    xml.close("StyledLayerDescriptor")
    return xml.result()


def fill(rgb, outline=None):
    return {"colour": rgb, "outline": outline or tuple(max(0, c - 70) for c in rgb)}


def demo_themes(data, with_geodatabase):
    """The demo themes: file name, department, folders with positions, own position and layers."""
    shape = os.path.join(data, "shape")
    themes = []

    def theme(file_name, fachbereich, folders, position, name, layers, date):
        themes.append({"file": file_name, "fachbereich": fachbereich, "folders": folders, "position": position,
                       "name": name, "layers": layers, "date": date})

    brunnen = Layer("Brunnen", "shape", "generic:point",
                    extent_of([(None, point(x, y)) for _, _, x, y in BRUNNEN]), dir=shape, file="brunnen.shp")
    brunnen.fields = [("nr", "Number", "Nummer"), ("name", "String", "Name"), ("tiefe", "Number", "Tiefe (m)")]
    brunnen.legend = ("simple", {"colour": (30, 110, 220), "outline": (255, 255, 255), "size": 10.0})
    brunnen.label_field = "name"
    theme("th_1412202693015.xml", "Umwelt", [("Wasser", 1)], 1, "Brunnen", [brunnen], "14/12/2026 9:30:15 am")

    baeche = Layer("Bäche", "shape", "generic:line", extent_of(BAECHE), dir=shape, file="baeche.shp")
    baeche.fields = [("name", "String", "Name"), ("ordnung", "Number", "Gewässerordnung")]
    baeche.legend = ("simple", {"colour": (40, 120, 200), "width": 2.0})
    teiche = Layer("Teiche", "shape", "generic:polygon", extent_of(TEICHE), dir=shape, file="teiche.shp")
    teiche.fields = [("name", "String", "Name"), ("flaeche", "Number", "Fläche (m²)")]
    teiche.legend = ("simple", fill((120, 180, 235), (40, 100, 180)))
    theme("th_1412202693144.xml", "Umwelt", [("Wasser", 1)], 2, "Gewässer", [baeche, teiche], "14/12/2026 9:31:44 am")

    # Rule-based labels: deep wells named with their depth up to 1:50000, shallow ones up to 1:10000.
    brunnentiefen = Layer("Brunnentiefen", "shape", "generic:point",
                          extent_of([(None, point(x, y)) for _, _, x, y in BRUNNEN]), dir=shape, file="brunnen.shp")
    brunnentiefen.fields = brunnen.fields
    brunnentiefen.legend = ("simple", {"colour": (20, 60, 160), "outline": (255, 255, 255), "size": 8.0})
    brunnentiefen.label_classes = [
        {"name": "Tiefbrunnen", "where": '"tiefe" >= 20', "min_scale": 50000, "max_scale": 0,
         "text": '[name] & " (" & [tiefe] & " m)"', "size": 10, "colour": (20, 60, 160), "bold": True, "italic": False,
         "halo": (255, 255, 255),
         "placement": [("Method", "esriAroundPoint"), ("AboveCenter", 0), ("AboveLeft", 0), ("AboveRight", 1),
                       ("BelowCenter", 0), ("BelowLeft", 0), ("BelowRight", 0), ("CenterLeft", 0), ("CenterRight", 0)]},
        {"name": "Flachbrunnen", "where": '"tiefe" < 20', "min_scale": 10000, "max_scale": 0,
         "text": "[name]", "size": 8, "colour": (90, 90, 90), "bold": False, "italic": True, "halo": None,
         "placement": [("Method", "esriOnTopPoint")]},
    ]
    theme("th_1612202616100.xml", "Umwelt", [("Wasser", 1)], 3, "Brunnentiefen", [brunnentiefen], "16/12/2026 4:10:00 pm")

    biotope = Layer("Biotoptypen", "shape", "generic:polygon",
                    extent_of([(None, rectangle(x, y, w, h)) for _, _, x, y, w, h in BIOTOPE]),
                    dir=shape, file="biotope.shp")
    biotope.fields = [("typ", "String", "Biotoptyp"), ("name", "String", "Name")]
    biotope.legend = ("unique", "typ", [(value, label, fill(rgb, outline)) for value, label, rgb, outline in BIOTOP_CLASSES])
    theme("th_1412202610205.xml", "Umwelt", [("Naturschutz", 2)], 1, "Biotoptypen", [biotope], "14/12/2026 10:20:05 am")

    hoehen = Layer("Höhenmodell", "image", "generic:raster",
                   (X0, Y0, X0 + GRID_COLUMNS * GRID_CELL, Y0 + GRID_ROWS * GRID_CELL),
                   dir=os.path.join(data, "raster"), file="hoehen.tif")
    theme("th_1412202610412.xml", "Umwelt", [], 3, "Höhenmodell", [hoehen], "14/12/2026 10:41:02 am")

    hoehenstufen = Layer("Höhenstufen", "image", "generic:raster", hoehen.extent,
                         dir=os.path.join(data, "raster"), file="hoehen.tif")
    hoehenstufen.raster_classes = HOEHENSTUFEN
    theme("th_1612202616125.xml", "Umwelt", [], 5, "Höhenstufen", [hoehenstufen], "16/12/2026 4:12:05 pm")

    size = TILE_CELLS * TILE_CELL
    luftbilder = Layer("Luftbilder 2026", "imgcat", "generic:raster",
                       (X0 + min(x for x, _ in TILES), Y0 + min(y for _, y in TILES),
                        X0 + max(x for x, _ in TILES) + size, Y0 + max(y for _, y in TILES) + size),
                       dir=os.path.join(data, "luftbilder"), file="luftbilder.dbf")
    theme("th_1412202610533.xml", "Umwelt", [], 4, "Luftbilder", [luftbilder], "14/12/2026 10:53:03 am")

    baugebiete = Layer("Baugebiete", "shape", "generic:polygon",
                       extent_of([(None, rectangle(x, y, w, h)) for _, _, x, y, w, h in BAUGEBIETE]),
                       dir=shape, file="baugebiete.shp")
    baugebiete.fields = [("name", "String", "Name"), ("grz", "Number", "Grundflächenzahl")]
    baugebiete.legend = ("breaks", "grz", [(label, lower, upper, fill(rgb)) for label, lower, upper, rgb in GRZ_CLASSES])
    theme("th_1512202614107.xml", "Planung", [("Bauleitplanung", 1)], 2, "Baugebiete nach GRZ", [baugebiete],
          "15/12/2026 2:10:07 pm")

    if with_geodatabase:
        bplaene = Layer("Bebauungspläne", "gdb", "generic:polygon",
                        extent_of([(None, rectangle(x, y, w, h)) for _, _, _, x, y, w, h in BPLAENE]),
                        dir=data, file="planung.gdb", item="bebauungsplaene")
        bplaene.fields = [("nummer", "String", "Nummer"), ("name", "String", "Name"),
                          ("rechtskraft", "Date", "Rechtskraft")]
        bplaene.legend = ("simple", fill((230, 200, 240), (150, 60, 170)))
        theme("th_1512202614532.xml", "Planung", [("Bauleitplanung", 1)], 1, "Bebauungspläne", [bplaene],
              "15/12/2026 2:53:02 pm")

    strassen = Layer("Straßen", "shape", "generic:line", extent_of(STRASSEN), dir=shape, file="strassen.shp")
    strassen.fields = [("name", "String", "Straßenname"), ("art", "String", "Straßenart")]
    strassen.legend = ("simple", {"colour": (120, 120, 120), "width": 3.0})
    strassen.label_field = "name"
    theme("th_1512202615015.xml", "Planung", [("Infrastruktur", 2), ("Verkehr", 1)], 1, "Straßen", [strassen],
          "15/12/2026 3:0:15 pm")
    return themes


def write_file(path, text):
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8", newline="\n") as out:
        out.write(text)
    os.replace(temporary, path)


def main():
    parser = argparse.ArgumentParser(description="Demo-Daten und Themen für Kartavia")
    parser.add_argument("--reset", action="store_true", help="Themendateien neu schreiben")
    parser.add_argument("directory")
    args = parser.parse_args()

    base = os.path.abspath(args.directory)
    data = os.path.join(base, "daten")
    os.makedirs(data, exist_ok=True)
    with_geodatabase = geodatabase_writable()
    with tempfile.TemporaryDirectory() as work:
        write_shapes(data, work)
        write_rasters(data, work)
        if with_geodatabase:
            write_geodatabase(data, work)
        else:
            print("ogr2ogr kann keine File-Geodatabase schreiben; das Thema Bebauungspläne fehlt.", file=sys.stderr)

    written = 0
    for theme in demo_themes(data, with_geodatabase):
        directory = os.path.join(base, "themen", theme["fachbereich"].lower())
        os.makedirs(directory, exist_ok=True)
        xml_path = os.path.join(directory, theme["file"])
        if os.path.exists(xml_path) and not args.reset:
            continue
        write_file(xml_path[:-4] + ".sld", write_theme_sld(theme))
        write_file(xml_path, write_theme_xml(theme))
        written += 1
    print("Demo-Themen: %d geschrieben in %s" % (written, os.path.join(base, "themen")))


if __name__ == "__main__":
    main()
