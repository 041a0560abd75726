-- Where the server finds the record a lookup question names, by lookup definition: the table with its key,
-- code and caption columns. The names are the server's own; the client's values are bound.
CREATE TABLE dv_lookup_source (
    ksSfkId INTEGER PRIMARY KEY,
    table_name TEXT NOT NULL,
    key_column TEXT NOT NULL,
    alias_column TEXT NOT NULL,
    caption_column TEXT NOT NULL
);
INSERT INTO dv_lookup_source (ksSfkId, table_name, key_column, alias_column, caption_column) VALUES
    (1001, 'partner', 'id', 'code', 'name'),
    (1002, 'item', 'id', 'code', 'name');

-- A lookup value the server answers with an error, for the tests ("" for none).
INSERT INTO dv_meta (name, value) VALUES ('failing_lookup_value', '');
