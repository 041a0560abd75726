-- Certificates the server knows by key name (request 130): a signed document that names its key only
-- is checked with these, Base64 of the DER bytes, in id order.
CREATE TABLE IF NOT EXISTS dv_key_certificate (
    id INTEGER PRIMARY KEY,
    key_name TEXT NOT NULL,
    certificate TEXT NOT NULL
);
