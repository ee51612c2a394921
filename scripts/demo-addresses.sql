-- Addresses of the made-up town Wiesbrück, where the demo themes lie, for
-- the address database of generate-address-db.py. EPSG:4647 is EPSG:25832
-- with the zone number 32 before the easting. Ids and keys stay clear of
-- the generator's (twelve-digit ids from 100000000001 up, places from 1).
CREATE TEMPORARY TABLE demo_haus (
    id       bigint,
    str_id   text,
    strasse  text,
    hausnr   integer,
    zusatz   text,
    ortsteil text,
    x        double precision,
    y        double precision
);

-- Hauptstraße: odd numbers on the north side, even ones on the south side.
INSERT INTO demo_haus
SELECT 900000000000 + n, '90000100001', 'Hauptstraße', n, NULL, 'Altstadt',
       32481250 + n * 50, 5602050 + CASE WHEN n % 2 = 1 THEN 12 ELSE -12 END
FROM generate_series(1, 24) AS n;
INSERT INTO demo_haus VALUES
    (900000000099, '90000100001', 'Hauptstraße', 5, 'a', 'Altstadt', 32481510, 5602062);

INSERT INTO demo_haus
SELECT 900000000100 + n, '90000100002', 'Lindenallee', n, NULL, NULL,
       32481320 + CASE WHEN n % 2 = 1 THEN -12 ELSE 12 END, 5601300 + n * 80
FROM generate_series(1, 16) AS n;

INSERT INTO demo_haus
SELECT 900000000200 + n, '90000100003', 'Mühlweg', n, NULL, 'Mühlenviertel',
       32481850 + n * 95, 5602050 - n * 75
FROM generate_series(1, 10) AS n;

INSERT INTO aenderungen (adr_id, strasse, hausnr, zusatz, plz, ort, ort_zusatz, ortsteil, strasse_ort, rw, hw, geo)
SELECT 'DEST' || rpad(id::text, 12, '0'), strasse, hausnr, zusatz, '34567', 'Wiesbrück', NULL, ortsteil,
       replace(replace(lower(concat_ws(' ', strasse, 'Wiesbrück', ortsteil)), 'ß', 'ss'), 'strasse', 'str'),
       x, y, ST_SetSRID(ST_MakePoint(x, y), 4647)
FROM demo_haus;

INSERT INTO idxgebh (hnr, x, y, id, str_id)
SELECT hausnr::text || coalesce(zusatz, ''), x, y, id, str_id FROM demo_haus;

INSERT INTO idxgebs (str_name, str_id, ort_id, minx, miny, maxx, maxy)
SELECT strasse, str_id, 900001, min(x) - 20, min(y) - 20, max(x) + 20, max(y) + 20
FROM demo_haus GROUP BY strasse, str_id;

INSERT INTO idxgebo (ort, ort_id, plz, minx, miny, maxx, maxy)
SELECT 'Wiesbrück', 900001, '34567', min(x) - 100, min(y) - 100, max(x) + 100, max(y) + 100
FROM demo_haus;

DROP TABLE demo_haus;
