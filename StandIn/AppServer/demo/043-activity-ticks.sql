-- Ticks and further activities on the invoices: an invoice line is received by ticking it on the screen
-- (the tick runs "Prevzemi postavko", which the server carries out: the received quantity is the line's
-- quantity, ticked again it is taken back); a second tick marks a line, on the screen and on the invoice's
-- form, and its rules fill the marked quantity, or set it back to 0 when the tick goes; the invoices edit their
-- partner, preview the invoice document and open the preview of the view's reports from a button.
ALTER TABLE invoice_line ADD COLUMN received REAL;

UPDATE dv_view_query SET sql =
    'SELECT l.id AS PostavkaId, l.invoice_id AS RacunId, l.item_id AS ArtikelId, t.name AS NazivArtikla,
         l.quantity AS Kolicina, l.price AS Cena, ROUND(l.quantity * l.price, 2) AS Vrednost,
         CASE WHEN l.received IS NULL THEN ''0'' ELSE ''1'' END AS Prevzeto, l.received AS PrevzetaKolicina,
         ''0'' AS Oznaceno, CAST(NULL AS REAL) AS OznacenaKolicina
     FROM invoice_line l JOIN item t ON t.id = l.item_id'
    WHERE ksViewId = 4;

INSERT INTO ksObject (ksObjectId, ksViewId, Code, Caption, ksImageIndexId, EditButtons) VALUES
    (3, 4, 'POSTAVKA_RACUNA', 'Postavka računa', 3, 'IEDC');

INSERT INTO ksObjectActivity (ksObjectActivityId, ksObjectId, ksViewId, Code, Caption, Hint, FOrder, ksActivityId,
                              DoBeforeExecute, DoAfterExecute, ShowOnEdit, ShowOnEditView, ShowOnView, ksImageIndexId,
                              SupportsFourEyesPrinciple, RunAs_ksViewId, RunAs_PositionField, RunAs_ActionCode) VALUES
    (348, 1, 30, 'UREDI_PARTNERJA', 'Uredi partnerja', 'Partner računa v svojem oknu', 13, 7, '0', '0', '0', '0',
     '2', 1, '0', 1, 'PartnerId', NULL),
    (349, 1, 30, 'PREDOGLED_RACUNA', 'Predogled računa', 'Dokument računa na zaslonu', 14, 14, '0', '0', '0', '0',
     '1', 8, '0', NULL, NULL, '6'),
    (350, 1, 30, 'PREDOGLED', 'Predogled', 'Predogled izpisov računov', 15, 23, '0', '0', '0', '0', '1', 8, '0',
     NULL, NULL, NULL),
    (351, 3, 4, 'PREVZEMI', 'Prevzemi postavko', 'Prevzeta količina postavke je njena količina', 1, 1, '0', '1',
     '1', '0', '0', 4, '0', NULL, NULL, NULL);
INSERT INTO ksScreenViewObjAct (ksScreenViewObjActId, ksScreenViewId, ksObjectActivityId, FOrder, ShowOnView) VALUES
    (348, 4, 348, 13, '2'), (349, 4, 349, 14, '1'), (350, 4, 350, 15, '1');

-- The lines' tick columns: on the screen ("2") the received tick runs its activity; on the screen and the
-- edit form ("3") the marked tick fills the marked quantity from the line's quantity.
INSERT INTO ksViewSpec (ksViewSpecId, ksViewId, FieldName, SQLFieldName, FOrder, EditOrder, RequiredForLoad, Caption,
                        DisplayLabel, EditDisplayLabel, ksSfkId, ksEditTabId, DisplayWidth, Visible, VisibleAllowed,
                        IsKey, ReadOnlyField, DisplayFormat, EditFormat, FSum, FGroupBy, IsFilter, FilterVisible,
                        FilterEnabled, GridEditAllowed, Execute_ksObjectActivityId, EditSetNullFields) VALUES
    (430, 4, 'Prevzeto', 'Prevzeto', 80, 80, '0', 'Prevzeto', 'Prevzeto', 'Prevzeto', 9, 6, 9, '1', '1', '0', '0',
     NULL, NULL, '0', '0', '0', '0', '0', '2', 351, NULL),
    (431, 4, 'PrevzetaKolicina', 'PrevzetaKolicina', 90, 90, '0', 'Prevzeta količina', 'Prevzeta količina',
     'Prevzeta količina', 5, 6, 17, '1', '1', '0', '1', '#,##0.###', '#,##0.###', '0', '0', '0', '0', '0', '0', NULL,
     NULL),
    (432, 4, 'Oznaceno', 'Oznaceno', 100, 100, '0', 'Označeno', 'Označeno', 'Označeno', 9, 6, 9, '1', '1', '0', '0',
     NULL, NULL, '0', '0', '0', '0', '0', '3', NULL, 'OznacenaKolicina=[Kolicina]'),
    (433, 4, 'OznacenaKolicina', 'OznacenaKolicina', 110, 110, '0', 'Označena količina', 'Označena količina',
     'Označena količina', 5, 6, 17, '1', '1', '0', '1', '#,##0.###', '#,##0.###', '0', '0', '0', '0', '0', '0', NULL,
     NULL);
