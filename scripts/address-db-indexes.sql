-- Indexes for the statements of the address search; made after loading.
--
-- Quick search ("aenderungen"): the trigram index finds the rows of a street
-- or place word, which are then filtered by house number and sorted;
-- postcodes go through a hash index. No btree leads with the sort order's
-- "plz": with one, the planner walks it for a LIMIT and filters every row by
-- the pattern. No index on "hausnr" alone: each house number is in thousands
-- of streets, and the planner would intersect that long list with the few
-- rows of a word or postcode instead of filtering those rows.
-- Lists: places by name or postcode, the streets of a place, the house
-- numbers of a street, each in the order the list shows.
CREATE INDEX aenderungen_plz_idx ON aenderungen USING hash (plz);
CREATE INDEX aenderungen_strasse_ort_trgm_idx ON aenderungen USING gin (strasse_ort gin_trgm_ops);
CREATE INDEX idxgebo_ort_idx ON idxgebo (ort, plz);
CREATE INDEX idxgebo_plz_idx ON idxgebo (plz, ort);
CREATE INDEX idxgebs_ort_idx ON idxgebs (ort_id, str_name);
CREATE INDEX idxgebh_str_idx ON idxgebh (str_id, hnr);
ANALYZE;
