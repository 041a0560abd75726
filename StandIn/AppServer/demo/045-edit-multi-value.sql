-- A field's MultiValue "1" means that it holds several values, ";"-separated: its edit form shows it as one
-- edit with the values' button. The demo's first views had the flag on nearly every field, as if it were a
-- filter flag (a filter allows several values through MultiValueAllowed); only "Kraji" of the form with a
-- field of every kind holds several values.
UPDATE ksViewSpec SET MultiValue = '0' WHERE MultiValue = '1' AND ksViewSpecId <> 310110;
