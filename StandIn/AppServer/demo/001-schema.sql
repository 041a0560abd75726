-- The stand-in's own bookkeeping and the demo organisation's first tables.
CREATE TABLE dv_meta (name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE dv_user (
    id INTEGER PRIMARY KEY,
    user_name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    full_name TEXT NOT NULL,
    language TEXT NOT NULL DEFAULT 'SVN',
    -- PBKDF2-HMAC-SHA256 over the password, hex; salt hex; empty means no password login
    password_salt TEXT NOT NULL DEFAULT '',
    password_hash TEXT NOT NULL DEFAULT '',
    active INTEGER NOT NULL DEFAULT 1,
    -- wrong passwords since the last good log-in; the log-in reply reports it
    wrong_passwords INTEGER NOT NULL DEFAULT 0,
    initials TEXT NOT NULL DEFAULT '',
    email TEXT NOT NULL DEFAULT '',
    phone TEXT NOT NULL DEFAULT '',
    is_admin INTEGER NOT NULL DEFAULT 0
);
-- The user's variables of the log-in reply beside the ones the server derives ("name=value" lines).
CREATE TABLE dv_user_variable (
    user_id INTEGER NOT NULL REFERENCES dv_user(id),
    name TEXT NOT NULL,
    value TEXT NOT NULL,
    PRIMARY KEY (user_id, name)
);
CREATE TABLE dv_session (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES dv_user(id),
    started TEXT NOT NULL,
    ended TEXT,
    -- milliseconds since 1970 of the last request; an idle session expires
    last_used INTEGER,
    -- the address the log-in came from; requests from elsewhere do not reach the session
    peer TEXT
);
CREATE TABLE partner (
    id INTEGER PRIMARY KEY,
    code TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    tax_number TEXT,
    street TEXT,
    post_code TEXT,
    city TEXT,
    iban TEXT
);
CREATE TABLE item (
    id INTEGER PRIMARY KEY,
    code TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    unit TEXT NOT NULL,
    price REAL NOT NULL,
    vat_rate REAL NOT NULL
);
CREATE TABLE invoice (
    id INTEGER PRIMARY KEY,
    number TEXT NOT NULL UNIQUE,
    partner_id INTEGER NOT NULL REFERENCES partner(id),
    issued TEXT NOT NULL,
    due TEXT NOT NULL,
    reference TEXT
);
CREATE TABLE invoice_line (
    id INTEGER PRIMARY KEY,
    invoice_id INTEGER NOT NULL REFERENCES invoice(id),
    item_id INTEGER NOT NULL REFERENCES item(id),
    quantity REAL NOT NULL,
    price REAL NOT NULL
);
