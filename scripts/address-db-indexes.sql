-- Indexes for the statements of the address search; made after loading.
-- No btree leads with the sort order's "plz": with one, the planner walks it
-- for a LIMIT and filters every row by the pattern. The trigram index finds
-- the rows of a word, which are then sorted; postcodes go through a hash index.
CREATE INDEX aenderungen_plz_idx ON aenderungen USING hash (plz);
CREATE INDEX aenderungen_hausnr_idx ON aenderungen (hausnr);
CREATE INDEX aenderungen_strasse_ort_trgm_idx ON aenderungen USING gin (strasse_ort gin_trgm_ops);
CREATE INDEX idxgebo_ort_idx ON idxgebo (ort, plz);
CREATE INDEX idxgebo_plz_idx ON idxgebo (plz, ort);
CREATE INDEX idxgebs_ort_idx ON idxgebs (ort_id, str_name);
CREATE INDEX idxgebh_str_idx ON idxgebh (str_id, hnr);
ANALYZE;
