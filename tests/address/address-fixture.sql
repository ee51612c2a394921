-- Test rows of the address database (coordinates in EPSG 4647).

-- Places: three with a box, one without.
INSERT INTO idxgebo (ort, ort_id, plz, minx, miny, maxx, maxy) VALUES
    ('Adorf',  1, '12345', 32500000, 5600000, 32501000, 5601000),
    ('Bstadt', 2, '23456', 32510000, 5610000, 32512000, 5612000),
    ('Cdorf',  3, '01234', 32520000, 5620000, 32520500, 5620500),
    ('Dnull',  4, '34567', 32530000, 5630000, 32530500, NULL);

-- Streets: Adorf has two with a box and one without.
INSERT INTO idxgebs (str_name, str_id, ort_id, minx, miny, maxx, maxy) VALUES
    ('Hauptstraße',   'S1', 1, 32500100, 5600100, 32500400, 5600200),
    ('Amselweg',      'S2', 1, 32500500, 5600500, 32500700, 5600600),
    ('Nullweg',       'S3', 1, NULL, 5600000, 32500010, 5600010),
    ('Bahnhofstraße', 'S4', 2, 32510100, 5610100, 32510300, 5610200);

-- House numbers: Amselweg has two with a point and one without.
INSERT INTO idxgebh (hnr, x, y, id, str_id) VALUES
    ('1',  32500000.0, 5600000.5, 4711,          'S2'),
    ('2',  32500010.25, 5600010.75, 1234567890123, 'S2'),
    ('3',  NULL,       5600020.0, 99,            'S2'),
    ('5a', 32500150.0, 5600150.0, 123456789012,  'S1');

INSERT INTO aenderungen (adr_id, strasse, hausnr, zusatz, plz, ort, ort_zusatz, ortsteil, strasse_ort, rw, hw, geo)
SELECT adr_id, strasse, hausnr, zusatz, plz, ort, ort_zusatz, ortsteil, strasse_ort, rw, hw,
       ST_SetSRID(ST_MakePoint(rw, hw), 4647)
FROM (VALUES
    ('DEST0000A001', 'Hauptstraße', 5, 'a', '12345', 'Adorf', NULL, 'Nord', 'hauptstr adorf nord', 32500150.0, 5600150.0),
    ('DEST0000A002', 'Hauptstraße', 5, NULL, '12345', 'Adorf', '  ', 'Adorf', 'hauptstr adorf', 32500160.0, 5600160.0),
    ('DEST0000A003', 'Hauptstraße', 7, NULL, '12345', 'Adorf', NULL, NULL, 'hauptstr adorf', 32500170.0, 5600170.0),
    ('DEST0000B001', 'Müllerstraße', 1, '/3', '23456', 'Bstadt', 'a.d. Weser', 'Süd', 'müllerstr bstadt süd', 32510150.0, 5610150.0),
    ('DEST0000B002', 'O''Brien-Weg', 3, NULL, '23456', 'Bstadt', NULL, NULL, 'o''brien-weg bstadt', 32510160.0, 5610160.0),
    ('DEST0000B003', 'Platz 100%_', 2, NULL, '23456', 'Bstadt', NULL, NULL, 'platz 100%_ bstadt', 32510170.0, 5610170.0)
) AS rows (adr_id, strasse, hausnr, zusatz, plz, ort, ort_zusatz, ortsteil, strasse_ort, rw, hw);

-- A long street of 600 addresses for the cut list.
INSERT INTO aenderungen (adr_id, strasse, hausnr, zusatz, plz, ort, ort_zusatz, ortsteil, strasse_ort, rw, hw, geo)
SELECT 'DEST0000L' || lpad(n::text, 3, '0'), 'Langer Weg', n, NULL, '34567', 'Zstadt', NULL, NULL, 'langer weg zstadt',
       32530000.0 + n, 5630000.0, ST_SetSRID(ST_MakePoint(32530000.0 + n, 5630000.0), 4647)
FROM generate_series(1, 600) AS n;
