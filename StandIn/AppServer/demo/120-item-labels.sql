-- "Nalepke artiklov" prints a label per item of the grid (its data set), not the current row's print request;
-- the label sheet reads each item's code from the data set's "Barcode" field, which the grid does not show.
UPDATE ksReport SET DataSourceType = '2' WHERE ksReportId = 996;
UPDATE dv_view_query SET sql = 'SELECT id AS ArtikelId, code AS Sifra, name AS Naziv, unit AS EnotaMere, price AS Cena,
             vat_rate AS StopnjaDDV, code AS Barcode FROM item' WHERE ksViewId = 2;
INSERT INTO ksViewSpec (ksViewSpecId, ksViewId, FieldName, SQLFieldName, FOrder, EditOrder, RequiredForLoad, Caption,
                        DisplayLabel, EditDisplayLabel, ksSfkId, ksEditTabId, DisplayWidth, Visible, VisibleAllowed,
                        IsKey, ReadOnlyField, EditVisible)
    VALUES (9960, 2, 'Barcode', 'code', 70, 70, '1', 'Črtna koda', 'Črtna koda', 'Črtna koda', 1, 3, 8, '0', '0',
            '0', '1', '0');
