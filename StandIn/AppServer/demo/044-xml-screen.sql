-- An XML-based screen for sessions on the newer server: "Partnerji in računi (XML)" shows the partners over
-- their invoices, both grids of the newer server. Its tabs and their grid contexts come from the newer
-- server's screen answer ("getScreen"), the rows from its grid answers ("getGrid"). The invoices' context
-- takes the partner's id from the master grid's current row (FilterType 1, Source).
ALTER TABLE ns_grid ADD COLUMN ksScreenViewId INTEGER;
-- The table and key column a grid's "deleteRecords" removes its rows from.
ALTER TABLE ns_grid ADD COLUMN DeleteTable VARCHAR(50);
ALTER TABLE ns_grid ADD COLUMN DeleteKey VARCHAR(50);
UPDATE ns_grid SET DeleteTable = 'partner', DeleteKey = 'id' WHERE GridId = '039-partnerji';

INSERT INTO ksDMx (ksDMxId, ksProgramModuleId, Code, Caption, Description, ksImageIndexId, FOrder) VALUES
    (44, 11, 'PARTNERJI_RACUNI_XML', 'Partnerji in računi (XML)', 'Partnerji z računi na novejšem strežniku', 1, 9);
INSERT INTO ksScreen (ksScreenId, ksDMxId, ksProgramModuleId, Code, Caption, Hint, ksImageIndexId, XMLBasedScreen) VALUES
    (44, 44, 11, 'PARTNERJI_RACUNI_XML', 'Partnerji in računi (XML)', 'Partnerji in njihovi računi', 1, '1');
INSERT INTO ksScreenView (ksScreenViewId, ksScreenId, Master_ksScreenViewId, ksViewId, ksLayoutId, Detail_ksViewId,
                          Detail_ksLayoutId, Caption, FOrder, ScreenViewType, isDetail, isSubDetail, DisplayType,
                          Visible, MasterConnections, FrameMinimized, AlwaysShowOnLayer, AlwaysShowDetailTabs,
                          VisConstraintFields, ShowTabWhenAlone, DetailsFrom_ksScreenViewId) VALUES
    (440, 44, NULL, 1, NULL, NULL, NULL, 'Partnerji', 1, '0', '0', '0', '0', '1', NULL, '0', NULL, NULL, NULL, '0', NULL),
    (441, 44, 440, NULL, NULL, 30, NULL, 'Računi', 2, '0', '1', '0', '0', '1', 'PartnerId=PartnerId', '0', NULL, NULL,
     NULL, '1', NULL);
INSERT INTO ns_grid (GridId, ksViewId, Context, Failure, ksScreenViewId, DeleteTable, DeleteKey) VALUES
    ('044-partnerji', 1,
     '<Context><Filter FieldName="Kraj" FilterType="0" Caption="Kraj" Value="" Negation="0" Visible="1" Enabled="1"/></Context>',
     NULL, 440, 'partner', 'id'),
    ('044-racuni', 30,
     '<Context><Filter FieldName="PartnerId" FilterType="1" Source="PartnerId" Caption="Partner" Visible="0" Enabled="0"/></Context>',
     NULL, 441, 'invoice', 'id');

-- Node 244 of the program tree (061-newer-server-node.sql) opens it for the sessions on the newer server.
INSERT INTO ksVariable (ksVariableId, Code, Caption, ValidSince, ValidThru, ksSfkId, FValue, DateValue, ImageValue) VALUES
    (976, 'SQLCLRAssemblyEnabled', 'Zasloni novejšega strežnika', NULL, NULL, 1, '1', NULL, NULL);
