-- Tables of the address database as the address search reads them.
CREATE EXTENSION IF NOT EXISTS postgis;
CREATE EXTENSION IF NOT EXISTS pg_trgm;

-- Addresses of the quick search. strasse_ort is the search text: street,
-- place and district in lower case, "ß" written "ss" and "strasse" as "str".
CREATE TABLE aenderungen (
    adr_id      text PRIMARY KEY,
    strasse     text,
    hausnr      integer,
    zusatz      text,
    plz         text,
    ort         text,
    ort_zusatz  text,
    ortsteil    text,
    strasse_ort text,
    rw          double precision,
    hw          double precision,
    geo         geometry(Point, 4647)
);

-- Places with their bounding boxes.
CREATE TABLE idxgebo (
    ort    text,
    ort_id bigint PRIMARY KEY,
    plz    text,
    minx   double precision,
    miny   double precision,
    maxx   double precision,
    maxy   double precision
);

-- Streets of a place with their bounding boxes.
CREATE TABLE idxgebs (
    str_name text,
    str_id   text PRIMARY KEY,
    ort_id   bigint,
    minx     double precision,
    miny     double precision,
    maxx     double precision,
    maxy     double precision
);

-- House numbers of a street.
CREATE TABLE idxgebh (
    hnr    text,
    x      double precision,
    y      double precision,
    id     bigint PRIMARY KEY,
    str_id text
);
