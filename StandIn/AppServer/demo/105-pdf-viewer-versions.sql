-- The PDF viewer's versions, documents and files (request 154). A document groups its versions; the first
-- invoice's invoice document has two versions, the newer one three pages long with a comment that links
-- back to the invoice and the system's own layer "dv" (hidden in the file, shown by the viewer), and the
-- invoice has a delivery note as a second document and a price list as a further file. The documents
-- form's PDF field shows version 1.
ALTER TABLE dv_viewer_document ADD COLUMN document_id INTEGER;
ALTER TABLE dv_viewer_document ADD COLUMN document_caption TEXT;
ALTER TABLE dv_viewer_document ADD COLUMN version_caption TEXT;
ALTER TABLE dv_viewer_document ADD COLUMN file_name TEXT;
ALTER TABLE dv_viewer_document ADD COLUMN print_allowed INTEGER NOT NULL DEFAULT 1;
-- who signed the version and when; empty: not signed
ALTER TABLE dv_viewer_document ADD COLUMN signature TEXT NOT NULL DEFAULT '';
ALTER TABLE dv_viewer_document ADD COLUMN pages INTEGER NOT NULL DEFAULT 1;
-- the first page's comment ("dv:" link) and the text of the layer "dv"
ALTER TABLE dv_viewer_document ADD COLUMN comment TEXT NOT NULL DEFAULT '';
ALTER TABLE dv_viewer_document ADD COLUMN layer_text TEXT NOT NULL DEFAULT '';

UPDATE dv_viewer_document SET document_id = id, document_caption = 'Račun', version_caption = 'Verzija 1',
    file_name = 'Racun-' || position_id || '.pdf';

UPDATE dv_viewer_document SET version_caption = 'Verzija 2 (podpisana)', pages = 3,
    signature = 'Podpisal: Ana Novak, 16.01.2024 09:12',
    comment = 'dv:Sorvel?ActionType=1&ViewId=30&PositionId=1',
    layer_text = 'PREJETO 16.01.2024'
WHERE id = 3801;
INSERT INTO dv_viewer_document (id, view_id, position_id, is_current, title, body, document_id, document_caption,
                                version_caption, file_name, print_allowed)
VALUES
    (10501, 30, 1, 0, 'Račun 2024-0001 (osnutek)', 'Osnutek računa, ki ga je zamenjala podpisana verzija.', 3801,
     'Račun', 'Verzija 1 (osnutek)', 'Racun-1-osnutek.pdf', 0),
    (10502, 30, 1, 0, 'Dobavnica 2024-0001', 'Dobavljeno blago po racunu 2024-0001.' || char(10) ||
     'Prevzel: Kovinarstvo Kranj d.o.o.', 10502, 'Dobavnica', 'Verzija 1', 'Dobavnica-1.pdf', 1),
    (1, 4101, 1, 1, 'Pogodba s Kovinarstvom Kranj', 'Podpisana pogodba o sodelovanju.', 1, 'Pogodba', 'Verzija 1',
     'Pogodba-1.pdf', 1);

CREATE TABLE dv_viewer_file (
    id INTEGER PRIMARY KEY,
    view_id INTEGER NOT NULL,
    position_id INTEGER NOT NULL,
    name TEXT NOT NULL,
    title TEXT NOT NULL,
    body TEXT NOT NULL
);
INSERT INTO dv_viewer_file (id, view_id, position_id, name, title, body) VALUES
    (10501, 30, 1, 'Cenik-2024.pdf', 'Cenik 2024', 'Vijaki M8: 0,12 EUR' || char(10) || 'Matice M8: 0,05 EUR');
