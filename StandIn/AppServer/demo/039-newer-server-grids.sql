-- The newer server's grids: their views and the contexts the server keeps for them.
CREATE TABLE IF NOT EXISTS ns_grid (
    GridId VARCHAR(36) PRIMARY KEY,
    ksViewId INTEGER NOT NULL,
    Context TEXT,
    Failure VARCHAR(200)
);
INSERT INTO ns_grid (GridId, ksViewId, Context, Failure) VALUES
    ('039-partnerji', 1, '<Context><Filter FieldName="Naziv" FilterType="0" Caption="Naziv" Value="" Negation="0" Visible="1" Enabled="1"/></Context>', NULL),
    ('039-odpoved', 1, '', 'Mreža ni na voljo');
