-- Content fields on the partners' own view "Priloge partnerjev": the partner's photo (a JPEG field whose
-- pop-up takes a picture from a file or the clipboard) and a confirmation received as a signed XML document
-- (a memo whose pop-up offers the signature check and opens the signature window).
INSERT OR IGNORE INTO ksSfk (ksSfkId, Code, Caption, TextLength, LinkedToTable, SortList, KeyValueNotAlwaysExists) VALUES
    (2001, 'BLOB', 'Slika JPEG', 0, '0', '0', '0'),
    (89, 'TEXT', 'Besedilo v stalni pisavi', 1000, '0', '0', '0');

ALTER TABLE partner ADD COLUMN photo BLOB;
ALTER TABLE partner ADD COLUMN confirmation TEXT;
UPDATE partner SET confirmation = '<PPRendal2 xmlns:ds="http://www.w3.org/2000/09/xmldsig#" Id="potrdilo">
  <Potrdilo><Partner>' || code || '</Partner><Datum>2026-12-01</Datum><Besedilo>Potrjujemo prejem pogodbe.</Besedilo></Potrdilo>
  <ds:Signature Id="podpis"><ds:SignedInfo><ds:CanonicalizationMethod Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/>
    <ds:SignatureMethod Algorithm="http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"/>
    <ds:Reference URI="#potrdilo"><ds:DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/>
      <ds:DigestValue>AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=</ds:DigestValue></ds:Reference></ds:SignedInfo>
    <ds:SignatureValue>AAAA</ds:SignatureValue></ds:Signature>
</PPRendal2>' WHERE id = 1;

INSERT INTO ksView (ksViewId, ksProgramModuleId, Code, Caption, MasterTable, TableType, DisplayType, PrimaryIndexFields, CaptionFields, CodeField, IsFixedSQL, EditButtons, EditTitle, EditInsertTitle, NavigatorButtons, EditMinWidth, EditMinHeight) VALUES
    (10301, 15, 'PARTNER_PRILOGE', 'Priloge partnerjev', 'partner', '1', '0', 'PartnerId', 'Naziv', 'Sifra', '0', 'E', 'Priloge partnerja {Naziv}', NULL, 'FPNLER', 640, 520);
INSERT INTO ksEditTab (ksEditTabId, ksViewId, Code, Caption, FOrder, GridStyle, Visible, TabOnDemand, GridVisible, ShowSimpleFilter, DefaultReportAvail, UpdateMasterCalcFields) VALUES
    (10301, 10301, 'PRILOGE', 'Priloge', 1, '0', '1', '0', '0', '0', '0', '0');
INSERT INTO ksViewSpec (ksViewSpecId, ksViewId, FieldName, SQLFieldName, FOrder, EditOrder, RequiredForLoad, Caption, DisplayLabel, EditDisplayLabel, ksSfkId, ksEditTabId, DisplayWidth, EditDisplayWidth, EditVisible, IsKey, InsertLine, Description, EditEnabled, PickValues, PickList, MemoLines, Visible, VisibleAllowed, ReadOnlyField) VALUES
    (1030100, 10301, 'PartnerId', 'PartnerId', 10, 10, '1', 'Id', 'Id', 'Id', 2, 10301, 6, '6', '0', '1', NULL, NULL, NULL, NULL, NULL, NULL, '0', '1', '1'),
    (1030101, 10301, 'Sifra', 'Sifra', 20, 20, '1', 'Šifra', 'Šifra', 'Šifra', 1, 10301, 8, '8', '1', '0', NULL, NULL, '0', NULL, NULL, NULL, '1', '1', '1'),
    (1030102, 10301, 'Naziv', 'Naziv', 30, 30, '1', 'Naziv', 'Naziv', 'Naziv', 1, 10301, 40, '40', '1', '0', NULL, NULL, '0', NULL, NULL, NULL, '1', '1', '1'),
    (1030103, 10301, 'Fotografija', 'Fotografija', 40, 40, '1', 'Fotografija', 'Fotografija', 'Fotografija', 2001, 10301, 24, '24', '1', '0', NULL,
     'Desni klik: prilepi sliko ali jo vstavi iz datoteke.', '1', NULL, NULL, '8', '0', '1', '0'),
    (1030104, 10301, 'Potrdilo', 'Potrdilo', 50, 50, '1', 'Podpisano potrdilo', 'Podpisano potrdilo', 'Podpisano potrdilo', 89, 10301, 60, '60', '1', '0', NULL,
     'Desni klik: preveri digitalni podpis.', '0', NULL, NULL, '6', '0', '1', '1');
INSERT INTO dv_view_query (ksViewId, sql) VALUES
    (10301, 'SELECT id AS PartnerId, code AS Sifra, name AS Naziv, photo AS Fotografija, confirmation AS Potrdilo FROM partner');
INSERT INTO dv_view_table_column (ksViewId, SQLFieldName, column_name) VALUES (10301, 'Fotografija', 'photo');

-- The view's screen under "Pripomočki".
INSERT INTO ksDMx (ksDMxId, ksProgramModuleId, Code, Caption, Description, ksImageIndexId, FOrder) VALUES
    (10301, 15, 'PARTNER_PRILOGE', 'Priloge partnerjev', 'Fotografija in podpisano potrdilo partnerja', 5, 20);
INSERT INTO ksScreen (ksScreenId, ksDMxId, ksProgramModuleId, Code, Caption, Hint, ksImageIndexId, XMLBasedScreen) VALUES
    (10301, 10301, 15, 'PARTNER_PRILOGE', 'Priloge partnerjev', 'Fotografija in podpisano potrdilo partnerja', 5, '0');
INSERT INTO ksScreenView (ksScreenViewId, ksScreenId, Master_ksScreenViewId, ksViewId, ksLayoutId, Detail_ksViewId, Detail_ksLayoutId, Caption, FOrder, ScreenViewType, isDetail, isSubDetail, DisplayType, Visible, MasterConnections, FrameMinimized, VisConstraintFields, ShowTabWhenAlone) VALUES
    (10301, 10301, NULL, 10301, NULL, NULL, NULL, 'Priloge partnerjev', 1, '0', '0', '0', '0', '1', NULL, '0', NULL, '1');
INSERT INTO dv_prog_tree (ksProgTreeId, Parent_ksProgTreeId, FOrder, Caption, CaptionUSA, ksDMxId, ksScreenId, ksProgramModuleId, IsLeaf, URL, ksFormId, RootPositionId, kusUserId) VALUES
    (10301, 300, 20, 'Priloge partnerjev', 'Partner attachments', 10301, 10301, 15, '1', NULL, NULL, NULL, NULL);
