-- Grid data: the rows each view shows. Every view's rows come from a query the stand-in owns (dv_view_query,
-- view id -> SQL whose columns are the view's field names); the client never sends SQL. Generated rows make
-- the screens as full as a year of a small company: 300 partners, 3,000 invoices with lines, 500 payment
-- orders.

CREATE TABLE payment_order (
    id INTEGER PRIMARY KEY,
    number TEXT NOT NULL UNIQUE,
    partner_id INTEGER NOT NULL REFERENCES partner(id),
    recipient_name TEXT NOT NULL,
    recipient_iban TEXT NOT NULL,
    amount REAL NOT NULL,
    purpose_code TEXT NOT NULL,
    purpose TEXT NOT NULL,
    reference TEXT,
    paid_on TEXT NOT NULL,
    status_id INTEGER NOT NULL
);
ALTER TABLE invoice ADD COLUMN status_id INTEGER NOT NULL DEFAULT 2;

-- Switches of the grid requests, for tests and shots: per request type, the next `times` replies (-1
-- every one) are answered otherwise:
--   canned          ClientData := packet (Base64 of a data packet); body holds "Name=Value" lines set on
--                   the reply's body
--   damaged         ClientData is no data packet
--   messages        "§§": the server's messages stand in place of the data
--   slow            the reply waits packet milliseconds, then answers as usual
--   frame-disabled  the reply forbids changing the view's rows ("##FrameDisabled##" = packet)
CREATE TABLE dv_grid_switch (
    id INTEGER PRIMARY KEY,
    request_type INTEGER NOT NULL,
    kind TEXT NOT NULL CHECK (kind IN ('canned', 'damaged', 'messages', 'slow', 'frame-disabled')),
    packet TEXT,
    body TEXT,
    times INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE dv_view_query (ksViewId INTEGER PRIMARY KEY, sql TEXT NOT NULL);
INSERT INTO dv_view_query (ksViewId, sql) VALUES
    (1, 'SELECT id AS PartnerId, code AS Sifra, name AS Naziv, tax_number AS DavcnaStevilka, street AS Ulica,
             post_code AS Posta, city AS Kraj, iban AS IBAN FROM partner'),
    (2, 'SELECT id AS ArtikelId, code AS Sifra, name AS Naziv, unit AS EnotaMere, price AS Cena,
             vat_rate AS StopnjaDDV FROM item'),
    (30, 'SELECT i.id AS RacunId, i.number AS Stevilka, i.partner_id AS PartnerId, p.name AS NazivPartnerja,
             i.issued AS DatumIzdaje, i.due AS DatumZapadlosti, i.reference AS Sklic,
             COALESCE((SELECT ROUND(SUM(l.quantity * l.price), 2) FROM invoice_line l WHERE l.invoice_id = i.id), 0)
                 AS Znesek,
             i.status_id AS ksObjectStatusId
         FROM invoice i JOIN partner p ON p.id = i.partner_id'),
    (4, 'SELECT l.id AS PostavkaId, l.invoice_id AS RacunId, l.item_id AS ArtikelId, t.name AS NazivArtikla,
             l.quantity AS Kolicina, l.price AS Cena, ROUND(l.quantity * l.price, 2) AS Vrednost
         FROM invoice_line l JOIN item t ON t.id = l.item_id'),
    (5, 'SELECT id AS PlacilniNalogId, number AS Stevilka, partner_id AS PartnerId, recipient_name AS PrejemnikNaziv,
             recipient_iban AS PrejemnikIBAN, amount AS Znesek, purpose_code AS KodaNamena, purpose AS Namen,
             reference AS Referenca, paid_on AS DatumPlacila, status_id AS ksObjectStatusId FROM payment_order'),
    (6, 'SELECT i.id AS RacunId, i.number AS Stevilka, i.issued AS DatumIzdaje,
             COALESCE((SELECT ROUND(SUM(l.quantity * l.price), 2) FROM invoice_line l WHERE l.invoice_id = i.id), 0)
                 AS Znesek
         FROM invoice i');

-- 297 more partners (P004 ... P300) in towns of the country.
WITH RECURSIVE n(i) AS (SELECT 4 UNION ALL SELECT i + 1 FROM n WHERE i < 300),
town(k, name, post) AS (VALUES (0, 'Ljubljana', '1000'), (1, 'Maribor', '2000'), (2, 'Celje', '3000'),
    (3, 'Kranj', '4000'), (4, 'Koper', '6000'), (5, 'Novo mesto', '8000'), (6, 'Nova Gorica', '5000'),
    (7, 'Murska Sobota', '9000'))
INSERT INTO partner (id, code, name, tax_number, street, post_code, city, iban)
SELECT i, printf('P%03d', i),
       (CASE i % 5 WHEN 0 THEN 'Gradbeništvo ' WHEN 1 THEN 'Trgovina ' WHEN 2 THEN 'Mizarstvo '
                   WHEN 3 THEN 'Prevozi ' ELSE 'Svetovanje ' END) || printf('%03d', i) ||
       (CASE i % 3 WHEN 0 THEN ' d.o.o.' WHEN 1 THEN ' s.p.' ELSE ' d.d.' END),
       printf('SI%08d', 10000000 + i * 7919 % 89999999), printf('Glavna cesta %d', i % 97 + 1), town.post, town.name,
       printf('SI56 %04d %04d %04d %03d', 1000 + i % 9000, i * 37 % 10000, i * 53 % 10000, i % 1000)
FROM n JOIN town ON town.k = n.i % 8;

-- 2,998 more invoices over the year 2024, each with one to three lines.
WITH RECURSIVE n(i) AS (SELECT 3 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
INSERT INTO invoice (id, number, partner_id, issued, due, reference, status_id)
SELECT i, printf('2024-%04d', i), 1 + (i * 17) % 300,
       strftime('%Y%m%d', '2024-01-01', printf('+%d days', i * 365 / 3000)),
       strftime('%Y%m%d', '2024-01-31', printf('+%d days', i * 365 / 3000)),
       printf('SI00 2024-%04d', i), 1 + i % 4
FROM n;
WITH RECURSIVE n(i) AS (SELECT 3 UNION ALL SELECT i + 1 FROM n WHERE i < 3000),
k(j) AS (VALUES (0), (1), (2))
INSERT INTO invoice_line (invoice_id, item_id, quantity, price)
SELECT n.i, 1 + (n.i + k.j) % 3, 1 + (n.i * 7 + k.j * 3) % 50,
       CASE (n.i + k.j) % 3 WHEN 0 THEN 0.12 WHEN 1 THEN 0.95 ELSE 45.00 END
FROM n JOIN k ON k.j <= n.i % 3;

-- 500 payment orders to the partners.
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500)
INSERT INTO payment_order (id, number, partner_id, recipient_name, recipient_iban, amount, purpose_code, purpose,
                           reference, paid_on, status_id)
SELECT n.i, printf('PN-2024-%04d', n.i), p.id, p.name, p.iban, ROUND(50 + (n.i * 7919) % 500000 / 100.0, 2),
       CASE n.i % 4 WHEN 0 THEN 'SUPP' WHEN 1 THEN 'SALA' WHEN 2 THEN 'TAXS' ELSE 'OTHR' END,
       printf('Plačilo računa 2024-%04d', n.i), printf('SI00 2024-%04d', n.i),
       strftime('%Y%m%d', '2024-01-05', printf('+%d days', n.i * 360 / 500)), 5 + n.i % 3
FROM n JOIN partner p ON p.id = 1 + (n.i * 13) % 300;

-- The navigator texts name the buttons a grid shows.
UPDATE ksView SET NavigatorButtons = 'First;Prior;Next;Last;Insert;Delete;Edit;Refresh' WHERE NavigatorButtons = 'FPNLIDER';
UPDATE ksView SET NavigatorButtons = 'First;Prior;Next;Last;Refresh' WHERE NavigatorButtons = 'FPNL';
UPDATE ksScreenViewLayout SET NavigatorButtons = 'First;Prior;Next;Last;Insert;Delete;Edit;Refresh'
    WHERE NavigatorButtons = 'FPNLIDER';

-- A layout lays its view-level columns over its view's row, each into the view column of its name: the view
-- table has every column a layout row carries (the printed totals' texts, and the system and owner markers,
-- which a view leaves empty).
ALTER TABLE ksView ADD COLUMN Print_SummaryText VARCHAR(100);
ALTER TABLE ksView ADD COLUMN Print_GroupByFooterText VARCHAR(100);
ALTER TABLE ksView ADD COLUMN IsSystem CHAR(1);
ALTER TABLE ksView ADD COLUMN kusUserId INTEGER;
UPDATE dv_metadata_table SET structure_version = structure_version + 1 WHERE name = 'ksView';
