#!/usr/bin/python3
"""Writes SQL for psql that creates and fills an address database of any size.

The tables are those the address search reads (address-db-schema.sql beside
this script); the rows are made up but look real: places with postcodes,
town additions and districts, streets with umlauts and "ß", house numbers
with letter and slash suffixes, coordinates in EPSG 4647. The data go in
with COPY, the indexes (address-db-indexes.sql) come after the data.

    /usr/bin/python3 scripts/generate-address-db.py --houses 5000 \\
        | psql -v ON_ERROR_STOP=1 -d adressen
"""

import argparse
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

PLACE_PREFIXES = ["", "", "", "Bad ", "Neu", "Alt", "Groß", "Klein", "Ober", "Unter", "Nieder", "Hohen", "Sankt "]
PLACE_ROOTS = ["hausen", "bach", "dorf", "feld", "heim", "stadt", "burg", "berg", "au", "münster", "brück",
               "weißen", "rode", "hagen", "kirchen", "büttel", "lohe", "wald", "furt", "stedt", "leben", "ingen"]
PLACE_STEMS = ["Mühl", "Lind", "Eich", "Tann", "Stein", "Wies", "Rosen", "Sonn", "Hirsch", "Fuchs", "Wolf",
               "Bären", "Schön", "Grün", "Roth", "Weiß", "Kalt", "Warm", "Flöß", "Süß", "Hüls", "Löw", "Märk",
               "Über", "Öl", "Aschen", "Birk", "Buch", "Erl", "Hasel", "Königs", "Kaiser", "Marien", "Johannis"]
TOWN_ADDITIONS = ["a.d. Weser", "(Westf.)", "i. Allgäu", "am Main", "an der Lahn", "(Oldb)", "b. Köln"]
DISTRICTS = ["Nord", "Süd", "Ost", "West", "Mitte", "Altstadt", "Neustadt", "Oberdorf", "Unterdorf",
             "Mühlenviertel", "Schloßberg", "Bahnhofsviertel"]
STREET_STEMS = ["Haupt", "Bahnhof", "Schul", "Kirch", "Garten", "Berg", "Wald", "Linden", "Mühlen", "Goethe",
                "Schiller", "Müller", "Rosen", "Birken", "Eichen", "Buchen", "Friedhof", "Markt", "Dorf", "Feld",
                "Wiesen", "Sonnen", "Tal", "Brunnen", "Bäcker", "Schmiede", "Kreuz", "Jäger", "Förster", "Flieder",
                "Tulpen", "Ahorn", "Kastanien", "Fichten", "Tannen", "Schützen", "Turn", "Rathaus", "Post",
                "Luisen", "Friedrich", "Wilhelm", "Heinrich-Heine-", "Käthe-Kollwitz-", "Dürer", "Händel",
                "Grüner ", "Hoher ", "Langer ", "Kurzer ", "Großer ", "Süd", "Nord", "Ost", "West"]
STREET_KINDS = ["straße", "straße", "straße", "weg", "weg", "gasse", "allee", "platz", "ring", "pfad", "stieg",
                "damm", "ufer"]
STREET_FORMS = ["Am {}", "An der {}", "Im {}", "Zum {}", "Auf dem {}"]
STREET_FORM_WORDS = ["Anger", "Steinbruch", "Mühlbach", "Sportplatz", "Kirchberg", "Hang", "Wall", "Graben",
                     "Weiher", "Sägewerk", "Holzmarkt", "Klosterhof", "Brühl", "Schloßpark"]


def search_text(*parts):
    """The "strasse_ort" text as the quick search matches it."""
    text = " ".join(p for p in parts if p).lower().replace("ß", "ss")
    return text.replace("strasse", "str")


def copy_value(value):
    if value is None:
        return "\\N"
    text = str(value)
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def house_key(house_id):
    return "DEST" + str(house_id).ljust(12, "0")


class Generator:
    def __init__(self, houses, seed):
        self.houses = houses
        self.random = random.Random(seed)

    def place_names(self, count):
        names = set()
        rnd = self.random
        while len(names) < count:
            prefix = rnd.choice(PLACE_PREFIXES)
            stem = rnd.choice(PLACE_STEMS)
            if prefix and not prefix.endswith(" "):
                stem = stem[0].lower() + stem[1:]
            name = prefix + stem + rnd.choice(PLACE_ROOTS)
            if len(names) > 5000:
                name += " " + str(len(names))
            names.add(name[0].upper() + name[1:])
        result = sorted(names)
        rnd.shuffle(result)
        return result

    def street_names(self, count):
        names = set()
        rnd = self.random
        attempts = 0
        while len(names) < count:
            attempts += 1
            if rnd.random() < 0.15:
                name = rnd.choice(STREET_FORMS).format(rnd.choice(STREET_FORM_WORDS))
            else:
                stem = rnd.choice(STREET_STEMS)
                kind = rnd.choice(STREET_KINDS)
                name = stem + (kind if not stem.endswith(" ") else kind.capitalize())
            if attempts > count * 20:
                name += " " + str(attempts)
            names.add(name)
        return sorted(names)

    def house_numbers(self, count):
        """(hausnr, zusatz) pairs of one street, in order along it."""
        result = []
        number = 1
        rnd = self.random
        while len(result) < count:
            result.append((number, None))
            if len(result) < count and rnd.random() < 0.08:
                result.append((number, rnd.choice("ab")))
            if len(result) < count and rnd.random() < 0.02:
                result.append((number, "/" + str(rnd.randint(1, 3))))
            number += rnd.choice((1, 1, 2))
        return result

    def write(self, out):
        rnd = self.random
        houses_per_street = 40
        streets_per_place = 50
        street_count = max(3, -(-self.houses // houses_per_street))
        place_count = max(3, -(-street_count // streets_per_place))
        places = self.place_names(place_count)
        postcodes = rnd.sample(range(1067, 99999), place_count)

        out.write("SET client_encoding = 'UTF8';\n")
        with open(os.path.join(HERE, "address-db-schema.sql"), encoding="utf-8") as schema:
            out.write(schema.read())

        orte, strassen, hausnummern, adressen = [], [], [], []
        # Twelve-digit ids: their keys need no padding and stay unique.
        house_id = 100000000000
        houses_left = self.houses
        streets_left = street_count
        for place_index, ort in enumerate(places):
            ort_id = place_index + 1
            plz = "%05d" % postcodes[place_index]
            ort_zusatz = rnd.choice(TOWN_ADDITIONS) if rnd.random() < 0.1 else None
            districts = rnd.sample(DISTRICTS, rnd.randint(0, 4))
            cx = 32300000.0 + rnd.random() * 400000.0
            cy = 5300000.0 + rnd.random() * 700000.0
            place_streets = min(streets_left, -(-streets_left // (place_count - place_index)))
            streets_left -= place_streets
            names = self.street_names(place_streets)
            box = [None, None, None, None]
            for street_index, strasse in enumerate(names):
                str_id = "%06d%05d" % (ort_id, street_index + 1)
                ortsteil = rnd.choice(districts) if districts and rnd.random() < 0.7 else None
                remaining_streets = len(names) - street_index + streets_left
                count = max(1, min(houses_left, -(-houses_left // remaining_streets))) if houses_left else 0
                houses_left -= count
                sx = cx + rnd.uniform(-2500.0, 2500.0)
                sy = cy + rnd.uniform(-2500.0, 2500.0)
                dx, dy = rnd.uniform(-12.0, 12.0), rnd.uniform(-12.0, 12.0)
                sbox = [None, None, None, None]
                for i, (hausnr, zusatz) in enumerate(self.house_numbers(count)):
                    house_id += 1
                    side = 9.0 if hausnr % 2 else -9.0
                    x = round(sx + dx * i - dy * side / 12.0, 3)
                    y = round(sy + dy * i + dx * side / 12.0, 3)
                    sbox = [x if sbox[0] is None else min(sbox[0], x), y if sbox[1] is None else min(sbox[1], y),
                            x if sbox[2] is None else max(sbox[2], x), y if sbox[3] is None else max(sbox[3], y)]
                    hnr = str(hausnr) + (zusatz or "")
                    hausnummern.append((hnr, x, y, house_id, str_id))
                    adressen.append((house_key(house_id), strasse, hausnr, zusatz, plz, ort, ort_zusatz, ortsteil,
                                     search_text(strasse, ort, ortsteil), x, y, "SRID=4647;POINT(%r %r)" % (x, y)))
                if sbox[0] is None:
                    sbox = [sx, sy, sx, sy]
                strassen.append((strasse, str_id, ort_id, sbox[0] - 20, sbox[1] - 20, sbox[2] + 20, sbox[3] + 20))
                box = [sbox[0] if box[0] is None else min(box[0], sbox[0]),
                       sbox[1] if box[1] is None else min(box[1], sbox[1]),
                       sbox[2] if box[2] is None else max(box[2], sbox[2]),
                       sbox[3] if box[3] is None else max(box[3], sbox[3])]
            if box[0] is None:
                box = [cx, cy, cx, cy]
            orte.append((ort, ort_id, plz, box[0] - 100, box[1] - 100, box[2] + 100, box[3] + 100))
            if len(adressen) >= 50000:
                self.copy(out, "aenderungen", ADDRESS_COLUMNS, adressen)
                self.copy(out, "idxgebh", "hnr, x, y, id, str_id", hausnummern)
                adressen, hausnummern = [], []

        self.copy(out, "aenderungen", ADDRESS_COLUMNS, adressen)
        self.copy(out, "idxgebh", "hnr, x, y, id, str_id", hausnummern)
        self.copy(out, "idxgebs", "str_name, str_id, ort_id, minx, miny, maxx, maxy", strassen)
        self.copy(out, "idxgebo", "ort, ort_id, plz, minx, miny, maxx, maxy", orte)
        with open(os.path.join(HERE, "address-db-indexes.sql"), encoding="utf-8") as indexes:
            out.write(indexes.read())

    @staticmethod
    def copy(out, table, columns, rows):
        if not rows:
            return
        out.write("COPY %s (%s) FROM stdin;\n" % (table, columns))
        for row in rows:
            out.write("\t".join(copy_value(v) for v in row))
            out.write("\n")
        out.write("\\.\n")


ADDRESS_COLUMNS = "adr_id, strasse, hausnr, zusatz, plz, ort, ort_zusatz, ortsteil, strasse_ort, rw, hw, geo"


def main():
    parser = argparse.ArgumentParser(description="SQL for an address database of the address search")
    parser.add_argument("--houses", type=int, default=5000, help="number of house numbers (default 5000)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the made-up data (default 1)")
    args = parser.parse_args()
    if args.houses < 1:
        parser.error("--houses must be at least 1")
    out = open(sys.stdout.fileno(), "w", encoding="utf-8", newline="\n", buffering=1 << 20, closefd=False)
    Generator(args.houses, args.seed).write(out)
    out.flush()


if __name__ == "__main__":
    main()
