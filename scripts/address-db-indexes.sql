-- Indexes for the statements of the address search; made after loading.
CREATE INDEX aenderungen_order_idx ON aenderungen (plz, strasse_ort, hausnr, zusatz);
CREATE INDEX aenderungen_hausnr_idx ON aenderungen (hausnr);
CREATE INDEX aenderungen_strasse_ort_trgm_idx ON aenderungen USING gin (strasse_ort gin_trgm_ops);
CREATE INDEX idxgebo_ort_idx ON idxgebo (ort, plz);
CREATE INDEX idxgebo_plz_idx ON idxgebo (plz, ort);
CREATE INDEX idxgebs_ort_idx ON idxgebs (ort_id, str_name);
CREATE INDEX idxgebh_str_idx ON idxgebh (str_id, hnr);
ANALYZE;
