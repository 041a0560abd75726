-- Record edit forms: lists, combos, check boxes, radio groups, lookups and the payment reference on one
-- demo view "Nastavitve" (its record 1), with a header tab, a tab reached by its "Uredi" button (the kind-21
-- field names the tab's code in PickValues and follows the tab's fields in edit order, or it hides), and the
-- status lookup the invoices and payment orders show.
-- The warehouse kind 3304 lists its pick values, or the rows of a local list file "_Sfk_3304.is" in the
-- offline tables' folder when there is one.

-- The kinds the demo had not used yet; a kind's code gives the stand-in its column type.
INSERT OR IGNORE INTO ksSfk (ksSfkId, Code, Caption, TableName, KeyField, AliasField, CaptionFields, KeyLength, TextLength, ksViewId, LinkedToTable, EditMask, PickList, PickValues, SortList, KeyValueNotAlwaysExists) VALUES
    (4, 'TEXT', 'Izbira s seznama', NULL, NULL, NULL, NULL, NULL, 20, NULL, '0', NULL, NULL, NULL, '0', '0'),
    (384, 'TEXT', 'Izbira s seznama brez spremenljivk', NULL, NULL, NULL, NULL, NULL, 20, NULL, '0', NULL, NULL, NULL, '0', '0'),
    (29, 'TEXT', 'Pisava', NULL, NULL, NULL, NULL, NULL, 40, NULL, '0', NULL, NULL, NULL, '0', '0'),
    (10, 'TEXT', 'Izbirni gumbi', NULL, NULL, NULL, NULL, NULL, 10, NULL, '0', NULL, NULL, NULL, '0', '0'),
    (13, 'TEXT', 'Izbirni gumbi v dveh stolpcih', NULL, NULL, NULL, NULL, NULL, 10, NULL, '0', NULL, 'Majhna;Srednja;Velika;Zelo velika', 'S;M;L;XL', '0', '0'),
    (9, 'TEXT', 'Potrditveno polje', NULL, NULL, NULL, NULL, NULL, 1, NULL, '0', NULL, NULL, NULL, '0', '0'),
    (2004, 'TEXT', 'Potrditveno polje z napisom za njim', NULL, NULL, NULL, NULL, NULL, 1, NULL, '0', NULL, NULL, NULL, '0', '0'),
    (46, 'TEXT', 'Potrditveno polje, ki ostane vključeno', NULL, NULL, NULL, NULL, NULL, 1, NULL, '0', NULL, NULL, NULL, '0', '0'),
    (69, 'TEXT', 'Logična vrednost', NULL, NULL, NULL, NULL, NULL, 5, NULL, '0', NULL, NULL, NULL, '0', '0'),
    (2109, 'TEXT', 'Sklic plačila', NULL, NULL, NULL, NULL, 4, 22, NULL, '0', NULL, NULL, 'SI00;SI12;SI99;RF;TX', '0', '0'),
    (3301, 'INTEGER', 'Artikel s seznama', 'item', 'ArtikelId', 'Sifra', 'Naziv', 6, 30, 2, '2', NULL, NULL, NULL, '1', '0'),
    (3302, 'TEXT', 'Država', 'country', 'Koda', 'Koda', 'Naziv', 4, 30, NULL, '3', NULL, NULL, NULL, '0', '0'),
    (3303, 'INTEGER', 'Partner brez gumbov', 'partner', 'PartnerId', 'Sifra', 'Sifra;Naziv', 10, 40, 1, '5', NULL, NULL, NULL, '0', '0'),
    (3304, 'TEXT', 'Skladišče', NULL, 'Id', 'Sifra', 'Naziv', 4, 30, NULL, '0', NULL, 'Glavno skladišče;Prodajalna', 'GL;PR', '0', '0');

-- Kind 4 is a list of the field's own values: the amounts that had it get a money kind of their own.
INSERT INTO ksSfk (ksSfkId, Code, Caption, TableName, KeyField, AliasField, CaptionFields, KeyLength, TextLength, ksViewId, LinkedToTable, EditMask, PickList, PickValues, SortList, KeyValueNotAlwaysExists) VALUES
    (33, 'MONEY', 'Znesek', NULL, NULL, NULL, NULL, NULL, 15, NULL, '0', NULL, NULL, NULL, '0', '0');
UPDATE ksViewSpec SET ksSfkId = 33 WHERE ksSfkId = 4;
UPDATE ksSfk SET Code = 'TEXT', Caption = 'Izbira s seznama', TextLength = 20 WHERE ksSfkId = 4;

-- The models of a payment reference, each with its own mask.
INSERT INTO ksVariable (ksVariableId, Code, Caption, ValidSince, ValidThru, ksSfkId, FValue, DateValue, ImageValue) VALUES
    (3301, 'PaymentReferenceMask', 'Maska sklica SI', NULL, NULL, 1, '99999999-9999;0; ', NULL, NULL),
    (3302, 'RFPaymentReferenceMask', 'Maska sklica RF', NULL, NULL, 1, '99aaaaaaaaaaaaaaaaaaaaa;0; ', NULL, NULL),
    (3303, 'TXPaymentReferenceMask', 'Maska sklica TX', NULL, NULL, 1, 'aaaaaaaaaaaaaaaaaaaaa;0; ', NULL, NULL);

-- Where the server finds the records of the new lookups, and of the invoice's status.
CREATE TABLE country (code TEXT PRIMARY KEY, name TEXT);
INSERT INTO country VALUES ('SI', 'Slovenija'), ('HR', 'Hrvaška'), ('AT', 'Avstrija'), ('IT', 'Italija');
INSERT OR IGNORE INTO dv_lookup_source (ksSfkId, table_name, key_column, alias_column, caption_column) VALUES
    (1003, 'ksObjectStatus', 'ksObjectStatusId', 'Code', 'Caption'),
    (3301, 'item', 'id', 'code', 'name'),
    (3302, 'country', 'code', 'code', 'name'),
    (3303, 'partner', 'id', 'code', 'name');

INSERT INTO ksView (ksViewId, ksProgramModuleId, Code, Caption, MasterTable, TableType, DisplayType, PrimaryIndexFields, CaptionFields, CodeField, IsFixedSQL, EditButtons, EditTitle, EditInsertTitle, NavigatorButtons, EditMinWidth, EditMinHeight) VALUES
    (3301, 15, 'NASTAVITVE', 'Nastavitve', 'demo_settings', '1', '0', 'Id', 'Naziv', 'Naziv', '0', 'IEDC', 'Nastavitve {Naziv}', 'Nove nastavitve', 'FPNLIDER', 720, 520);
INSERT INTO ksEditTab (ksEditTabId, ksViewId, Code, Caption, FOrder, GridStyle, Visible, TabOnDemand, GridVisible, ShowSimpleFilter, DefaultReportAvail, UpdateMasterCalcFields) VALUES
    (3301, 3301, 'GLAVA', 'Glava', 1, '6', '1', '0', '0', '0', '0', '0'),
    (3302, 3301, 'IZBIRE', 'Izbire', 2, '0', '1', '0', '0', '0', '0', '0'),
    (3303, 3301, 'POVEZAVE', 'Povezave', 3, '0', '1', '0', '0', '0', '0', '0'),
    (3304, 3301, 'PODROBNOSTI', 'Podrobnosti', 4, '0', '1', '1', '0', '0', '0', '0');
INSERT INTO ksViewSpec (ksViewSpecId, ksViewId, FieldName, SQLFieldName, FOrder, EditOrder, RequiredForLoad, Caption, DisplayLabel, EditDisplayLabel, ksSfkId, ksEditTabId, DisplayWidth, EditDisplayWidth, EditVisible, IsKey, InsertLine, Description, EditEnabled, PickValues, PickList, MemoLines) VALUES
    (330101, 3301, 'Id', 'Id', 10, 10, '1', 'Id', 'Id', 'Id', 2, 3302, 6, '6', '0', '1', NULL, NULL, NULL, NULL, NULL, NULL),
    (330102, 3301, 'Naziv', 'Naziv', 20, 20, '1', 'Naziv', 'Naziv', 'Naziv', 1, 3301, 30, '30', '1', '0', NULL, NULL, '1', NULL, NULL, NULL),
    (330103, 3301, 'Jezik', 'Jezik', 30, 30, '1', 'Jezik', 'Jezik', 'Jezik', 4, 3302, 20, '20', '1', '0', 'Seznami', NULL, '1', 'SVN;USA', 'Slovenščina;English', NULL),
    (330104, 3301, 'Raven', 'Raven', 40, 40, '1', 'Raven', 'Raven', 'Raven', 384, 3302, 20, '20', '1', '0', NULL, 'Besedila seznama ostanejo, kot so napisana.', '1', 'A;B', 'Osnovna;Razširjena §NAZIV_ORGANIZACIJE§', NULL),
    (330105, 3301, 'Pisava', 'Pisava', 50, 50, '1', 'Pisava', 'Pisava', 'Pisava', 29, 3302, 30, '30', '1', '0', NULL, NULL, '1', NULL, NULL, NULL),
    (330106, 3301, 'EnotaMere', 'EnotaMere', 60, 60, '1', 'Enota mere', 'Enota mere', 'Enota mere', 1005, 3302, 20, '20', '1', '0', NULL, NULL, '1', NULL, NULL, NULL),
    (330107, 3301, 'Nacin', 'Nacin', 70, 70, '1', 'Način', 'Način', 'Način', 10, 3302, 20, '20', '1', '0', 'Izbirni gumbi', NULL, '1', '1;2;3', 'Ročno;Samodejno;Nikoli', NULL),
    (330108, 3301, 'Velikost', 'Velikost', 80, 80, '1', 'Velikost', 'Velikost', 'Velikost', 13, 3302, 20, '20', '1', '0', NULL, NULL, '1', NULL, NULL, NULL),
    (330109, 3301, 'Aktiven', 'Aktiven', 90, 90, '1', 'Aktiven', 'Aktiven', 'Aktiven', 9, 3302, 2, '2', '1', '0', 'NEWCOLUMN!Potrditvena polja', NULL, '1', 'N;D', NULL, NULL),
    (330110, 3301, 'Obvescanje', 'Obvescanje', 100, 100, '1', 'Obveščanje po e-pošti', 'Obveščanje po e-pošti', 'Obveščanje po e-pošti', 2004, 3302, 2, '2', '1', '0', NULL, NULL, '1', NULL, NULL, NULL),
    (330111, 3301, 'Zaklenjeno', 'Zaklenjeno', 110, 110, '1', 'Zaklenjeno', 'Zaklenjeno', 'Zaklenjeno', 46, 3302, 2, '2', '1', '0', NULL, 'Vključenega ni mogoče izključiti.', '1', NULL, NULL, NULL),
    (330112, 3301, 'Logicno', 'Logicno', 120, 120, '1', 'Logično', 'Logično', 'Logično', 69, 3302, 2, '2', '1', '0', NULL, NULL, '1', NULL, NULL, NULL),
    (330113, 3301, 'Sklic', 'Sklic', 130, 130, '1', 'Sklic', 'Sklic', 'Sklic', 2109, 3302, 26, '26', '1', '0', 'Plačilo', NULL, '1', NULL, NULL, NULL),
    (330114, 3301, 'PartnerId', 'PartnerId', 140, 140, '1', 'Partner', 'Partner', 'Partner', 1001, 3303, 10, '10', '1', '0', 'Povezave', NULL, '1', NULL, NULL, NULL),
    (330115, 3301, 'ArtikelId', 'ArtikelId', 150, 150, '1', 'Artikel', 'Artikel', 'Artikel', 3301, 3303, 10, '10', '1', '0', NULL, NULL, '1', NULL, NULL, NULL),
    (330116, 3301, 'Drzava', 'Drzava', 160, 160, '1', 'Država', 'Država', 'Država', 3302, 3303, 10, '10', '1', '0', NULL, 'Brez gumba za urejanje.', '1', NULL, NULL, NULL),
    (330117, 3301, 'Placnik', 'Placnik', 170, 170, '1', 'Plačnik', 'Plačnik', 'Plačnik', 3303, 3303, 10, '10', '1', '0', NULL, 'Brez gumbov.', '1', NULL, NULL, NULL),
    (330120, 3301, 'Skladisce', 'Skladisce', 175, 175, '1', 'Skladišče', 'Skladišče', 'Skladišče', 3304, 3303, 20, '20', '1', '0', NULL, 'Seznam iz krajevne datoteke "_Sfk_3304.is", brez nje iz vrste polja.', '1', NULL, NULL, NULL),
    (330118, 3301, 'Dodatno', 'Dodatno', 180, 180, '1', 'Podrobnosti', 'Podrobnosti', 'Podrobnosti', 21, 3303, 30, '30', '1', '0', NULL, NULL, NULL, 'PODROBNOSTI', NULL, '1'),
    (330119, 3301, 'Opomba', 'Opomba', 190, 178, '1', 'Opomba', 'Opomba', 'Opomba', 2056, 3304, 40, '40', '1', '0', NULL, NULL, '1', NULL, NULL, '3');

CREATE TABLE demo_settings (
    id INTEGER PRIMARY KEY, naziv TEXT, jezik TEXT, raven TEXT, pisava TEXT, enota TEXT, nacin TEXT, velikost TEXT,
    aktiven TEXT, obvescanje TEXT, zaklenjeno TEXT, logicno TEXT, sklic TEXT, partner_id INTEGER, artikel_id INTEGER,
    drzava TEXT, placnik INTEGER, opomba TEXT, skladisce TEXT
);
INSERT INTO demo_settings VALUES
    (1, 'Nastavitve podjetja', 'SVN', 'B', 'DejaVu Sans', 'kg', '2', 'L', 'D', '1', '1', 'True', 'SI1212345-2024', 1, 2,
     'SI', 2, 'Opomba na zavihku, ki se odpre z gumbom "Uredi".', 'PR');
INSERT INTO dv_view_query (ksViewId, sql) VALUES
    (3301, 'SELECT id AS Id, naziv AS Naziv, jezik AS Jezik, raven AS Raven, pisava AS Pisava, enota AS EnotaMere,
             nacin AS Nacin, velikost AS Velikost, aktiven AS Aktiven, obvescanje AS Obvescanje, zaklenjeno AS Zaklenjeno,
             logicno AS Logicno, sklic AS Sklic, partner_id AS PartnerId, artikel_id AS ArtikelId, drzava AS Drzava,
             placnik AS Placnik, '''' AS Dodatno, opomba AS Opomba, skladisce AS Skladisce FROM demo_settings');

-- The view's screen under "Pripomočki", beside "Vrste polj".
UPDATE ksViewSpec SET Visible = CASE WHEN FieldName IN ('Naziv', 'Jezik', 'Sklic') THEN '1' ELSE '0' END,
                      VisibleAllowed = '1', ReadOnlyField = '0'
    WHERE ksViewId = 3301;
INSERT INTO ksDMx (ksDMxId, ksProgramModuleId, Code, Caption, Description, ksImageIndexId, FOrder) VALUES
    (3301, 15, 'NASTAVITVE', 'Nastavitve', 'Seznami, potrditvena polja in povezave na enem obrazcu', 5, 10);
INSERT INTO ksScreen (ksScreenId, ksDMxId, ksProgramModuleId, Code, Caption, Hint, ksImageIndexId, XMLBasedScreen) VALUES
    (3301, 3301, 15, 'NASTAVITVE', 'Nastavitve', 'Seznami, potrditvena polja in povezave na enem obrazcu', 5, '0');
INSERT INTO ksScreenView (ksScreenViewId, ksScreenId, Master_ksScreenViewId, ksViewId, ksLayoutId, Detail_ksViewId, Detail_ksLayoutId, Caption, FOrder, ScreenViewType, isDetail, isSubDetail, DisplayType, Visible, MasterConnections, FrameMinimized, VisConstraintFields, ShowTabWhenAlone) VALUES
    (3301, 3301, NULL, 3301, NULL, NULL, NULL, 'Nastavitve', 1, '0', '0', '0', '0', '1', NULL, '0', NULL, '1');
INSERT INTO dv_prog_tree (ksProgTreeId, Parent_ksProgTreeId, FOrder, Caption, CaptionUSA, ksDMxId, ksScreenId, ksProgramModuleId, IsLeaf, URL, ksFormId, RootPositionId, kusUserId) VALUES
    (3301, 300, 9, 'Nastavitve', 'Settings', 3301, 3301, 15, '1', NULL, NULL, NULL, NULL);
