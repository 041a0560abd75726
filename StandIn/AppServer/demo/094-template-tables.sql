-- The invoice's rich-text report (6) prints its lines as template tables: the print request's answer
-- carries, per printed invoice, a packet of its lines (view 4) and one of its lines grouped by item group
-- (view 940, a grouping display with its group header, footer and total rows, and its layout 940), the report
-- parameter "PrikaziPopust" and the invoice's print fields. Each query takes the print id as ?1.
CREATE TABLE dv_print_table (ksReportId INTEGER NOT NULL, FOrder INTEGER NOT NULL, FieldName TEXT NOT NULL,
                             ksViewId INTEGER NOT NULL, ksLayoutId INTEGER NOT NULL, DisplayType INTEGER NOT NULL,
                             GroupFields TEXT, SumFields TEXT, sql TEXT NOT NULL, PRIMARY KEY (ksReportId, FOrder));
CREATE TABLE dv_print_param (ksReportId INTEGER NOT NULL, FieldName TEXT NOT NULL, Value TEXT NOT NULL);
CREATE TABLE dv_print_field (ksReportId INTEGER NOT NULL, FOrder INTEGER NOT NULL, FieldName TEXT NOT NULL,
                             DataType INTEGER NOT NULL, sql TEXT NOT NULL);
INSERT INTO dv_print_table (ksReportId, FOrder, FieldName, ksViewId, ksLayoutId, DisplayType, GroupFields, SumFields, sql) VALUES
    (6, 1, 'Postavke', 4, -1, 0, NULL, NULL,
     'SELECT l.id AS PostavkaId, l.invoice_id AS RacunId, l.item_id AS ArtikelId, t.name AS NazivArtikla,
             l.quantity AS Kolicina, l.price AS Cena, ROUND(l.quantity * l.price, 2) AS Vrednost
        FROM invoice_line l JOIN item t ON t.id = l.item_id WHERE l.invoice_id = ?1 ORDER BY l.id'),
    (6, 2, 'PostavkePoSkupinah', 940, 940, 3, 'Skupina', 'Vrednost',
     'SELECT CASE WHEN t.code LIKE ''S%'' THEN ''Storitve'' ELSE ''Blago'' END AS Skupina, l.id AS PostavkaId,
             l.invoice_id AS RacunId, t.name AS NazivArtikla, l.quantity AS Kolicina, l.price AS Cena,
             ROUND(l.quantity * l.price, 2) AS Vrednost
        FROM invoice_line l JOIN item t ON t.id = l.item_id WHERE l.invoice_id = ?1 ORDER BY Skupina, l.id');
INSERT INTO dv_print_param (ksReportId, FieldName, Value) VALUES (6, 'PrikaziPopust', '1');
INSERT INTO dv_print_field (ksReportId, FOrder, FieldName, DataType, sql) VALUES
    (6, 1, 'Stevilka', 1, 'SELECT number FROM invoice WHERE id = ?1'),
    (6, 2, 'Partner', 1, 'SELECT p.name FROM invoice i JOIN partner p ON p.id = i.partner_id WHERE i.id = ?1'),
    (6, 3, 'Znesek', 3, 'SELECT printf(''%.2f'', SUM(quantity * price)) FROM invoice_line WHERE invoice_id = ?1');
-- The lines grouped by item group: the lines' view with a group field, printed only.
INSERT INTO ksView (ksViewId, ksProgramModuleId, Code, Caption, MasterTable, TableType, DisplayType, PrimaryIndexFields,
                    CaptionFields, CodeField, IsFixedSQL, SortFieldActive, SortFieldDescending) VALUES
    (940, 11, 'RACUN_POSTAVKA_SKUPINE', 'Postavke po skupinah', 'invoice_line', '1', '3', 'PostavkaId', 'NazivArtikla',
     NULL, '0', 'PostavkaId', '0');
CREATE TEMP TABLE dv_grouped_lines_spec AS SELECT * FROM ksViewSpec WHERE ksViewId = 4;
UPDATE dv_grouped_lines_spec SET ksViewSpecId = ksViewSpecId + 9400, ksViewId = 940, ksEditTabId = NULL;
INSERT INTO ksViewSpec SELECT * FROM dv_grouped_lines_spec;
DROP TABLE dv_grouped_lines_spec;
UPDATE ksViewSpec SET Visible = '0' WHERE ksViewId = 940 AND FieldName = 'ArtikelId';
INSERT INTO ksViewSpec (ksViewSpecId, ksViewId, FieldName, SQLFieldName, FOrder, Caption, DisplayLabel, ksSfkId, DisplayWidth,
                        Visible, FSum, FGroupBy) VALUES
    (9490, 940, 'Skupina', 'Skupina', 5, 'Skupina', 'Skupina artiklov', 1, 20, '0', '0', '1');
INSERT INTO ksLayout (ksLayoutId, ksViewId, Code, Caption, Print_Caption, IsDefault, IsSystem, kusUserId, ApplyFilterValues,
                      Print_Landscape, DisplayType, Diff_FSum, Diff_FGroupBy, Diff_DisplayLabel) VALUES
    (940, 940, 'PO_SKUPINAH', 'Po skupinah artiklov', 'Postavke po skupinah', '0', '0', NULL, '0', '0', '3', 'Vrednost=1',
     'Skupina=1', 'NazivArtikla=Naziv artikla
Kolicina=Količina
Vrednost=Vrednost');
