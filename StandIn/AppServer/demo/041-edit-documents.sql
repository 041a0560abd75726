-- Record edit forms: the fields that carry whole documents on one demo view "Dokumenti" (its record 1):
-- rich text with its toolbar and a compact one, a document and a stored XML document, an XML field shown
-- as its text (its script never runs), an HTML field and the PDF viewer of a document.

INSERT OR IGNORE INTO ksSfk (ksSfkId, Code, Caption, TextLength, LinkedToTable, SortList, KeyValueNotAlwaysExists) VALUES
    (7, 'TEXT', 'Obogateno besedilo', 4000, '0', '0', '0'),
    (2048, 'TEXT', 'Obogateno besedilo, strnjeno', 4000, '0', '0', '0'),
    (2024, 'TEXT', 'Dokument', 4000, '0', '0', '0'),
    (2060, 'TEXT', 'Dokument XML, strnjen', 4000, '0', '0', '0'),
    (2065, 'INTEGER', 'Dokument PDF', 10, '0', '0', '0'),
    (2022, 'BLOB', 'Vsebina XML', 0, '0', '0', '0'),
    (3200, 'TEXT', 'Besedilo HTML', 4000, '0', '0', '0');

INSERT INTO ksView (ksViewId, ksProgramModuleId, Code, Caption, MasterTable, TableType, DisplayType, PrimaryIndexFields, CaptionFields, CodeField, IsFixedSQL, EditButtons, EditTitle, EditInsertTitle, NavigatorButtons, EditMinWidth, EditMinHeight) VALUES
    (4101, 15, 'DOKUMENTI', 'Dokumenti', 'demo_documents', '1', '0', 'Id', 'Naziv', 'Naziv', '0', 'IEDC', 'Dokumenti {Naziv}', 'Novi dokumenti', 'FPNLIDER', 900, 640);
INSERT INTO ksEditTab (ksEditTabId, ksViewId, Code, Caption, FOrder, GridStyle, Visible, TabOnDemand, GridVisible, ShowSimpleFilter, DefaultReportAvail, UpdateMasterCalcFields) VALUES
    (4101, 4101, 'DOKUMENTI', 'Dokumenti', 1, '0', '1', '0', '0', '0', '0', '0');
INSERT INTO ksViewSpec (ksViewSpecId, ksViewId, FieldName, SQLFieldName, FOrder, EditOrder, RequiredForLoad, Caption, DisplayLabel, EditDisplayLabel, ksSfkId, ksEditTabId, DisplayWidth, EditDisplayWidth, EditVisible, IsKey, InsertLine, Description, EditEnabled, PickValues, PickList, MemoLines, Visible, VisibleAllowed, ReadOnlyField) VALUES
    (410100, 4101, 'Id', 'Id', 10, 10, '1', 'Id', 'Id', 'Id', 2, 4101, 6, '6', '0', '1', NULL, NULL, NULL, NULL, NULL, NULL, '0', '1', '0'),
    (410108, 4101, 'Naziv', 'Naziv', 20, 20, '1', 'Naziv', 'Naziv', 'Naziv', 1, 4101, 30, '30', '1', '0', NULL, NULL, '1', NULL, NULL, NULL, '1', '1', '0'),
    (410101, 4101, 'Besedilo', 'Besedilo', 200, 200, '1', 'Besedilo', 'Besedilo', 'Besedilo', 7, 4101, 60, '60', '1', '0', NULL, NULL, '1', NULL, NULL, '4', '0', '1', '0'),
    (410102, 4101, 'Povzetek', 'Povzetek', 210, 210, '1', 'Povzetek', 'Povzetek', 'Povzetek', 2048, 4101, 56, '56', '1', '0', NULL, 'Uredi ga gumb desno.', '1', NULL, NULL, '2', '0', '1', '0'),
    (410103, 4101, 'Dokument', 'Dokument', 220, 220, '1', 'Dokument', 'Dokument', 'Dokument', 2024, 4101, 60, '60', '1', '0', 'Dokumenti', NULL, '1', NULL, NULL, '3', '0', '1', '0'),
    (410104, 4101, 'DokumentXml', 'DokumentXml', 230, 230, '1', 'Dokument XML', 'Dokument XML', 'Dokument XML', 2060, 4101, 56, '56', '1', '0', NULL, NULL, '1', NULL, NULL, '2', '0', '1', '0'),
    (410105, 4101, 'Vsebina', 'Vsebina', 240, 240, '1', 'Vsebina XML', 'Vsebina XML', 'Vsebina XML', 2022, 4101, 60, '60', '1', '0', 'NEWCOLUMN!Pregledovalniki', NULL, NULL, NULL, NULL, '4', '0', '1', '0'),
    (410106, 4101, 'Html', 'Html', 250, 250, '1', 'Besedilo HTML', 'Besedilo HTML', 'Besedilo HTML', 3200, 4101, 60, '60', '1', '0', NULL, NULL, NULL, NULL, NULL, '4', '0', '1', '0'),
    (410107, 4101, 'DokumentPdf', 'DokumentPdf', 260, 260, '1', 'Dokument PDF', 'Dokument PDF', 'Dokument PDF', 2065, 4101, 60, '60', '1', '0', NULL, NULL, NULL, NULL, NULL, '5', '0', '1', '0');

CREATE TABLE demo_documents (
    id INTEGER PRIMARY KEY, naziv TEXT, besedilo TEXT, povzetek TEXT, dokument TEXT, dokument_xml TEXT, vsebina BLOB,
    html TEXT, dokument_pdf INTEGER
);
INSERT INTO demo_documents VALUES
    (1, 'Pogodba s Kovinarstvom Kranj',
     '{\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0\fs20 Pogoji poslovanja: {\b pla\u269?ilo v 30 dneh}, dobava {\i franko} skladi\u353?\u269?e.\par Reklamacije sprejemamo pisno.}',
     '{\rtf1\ansi Kratek povzetek pogodbe.}',
     '{\rtf1\ansi{\fonttbl{\f0 Times New Roman;}}\f0\fs24 {\b Pogodba o sodelovanju}\par Stranki se dogovorita o dobavi blaga po ceniku.}',
     '<?xml version="1.0" encoding="UTF-8"?><dokument><odstavek>Zapisnik sestanka</odstavek></dokument>',
     CAST('<?xml version="1.0" encoding="UTF-8"?>
<narocilo stevilka="2024-0042">
  <postavka artikel="Vijak M8" kolicina="100"/>
  <script>alert("ne izvede se")</script>
</narocilo>' AS BLOB),
     '<html><body><p><b>Obvestilo</b> strankam: <i>poslovni čas</i> od 8. do 16. ure.</p></body></html>',
     1);
INSERT INTO dv_view_query (ksViewId, sql) VALUES
    (4101, 'SELECT id AS Id, naziv AS Naziv, besedilo AS Besedilo, povzetek AS Povzetek, dokument AS Dokument,
             dokument_xml AS DokumentXml, vsebina AS Vsebina, html AS Html, dokument_pdf AS DokumentPdf FROM demo_documents');

-- The view's screen under "Pripomočki", beside "Nastavitve".
INSERT INTO ksDMx (ksDMxId, ksProgramModuleId, Code, Caption, Description, ksImageIndexId, FOrder) VALUES
    (4101, 15, 'DOKUMENTI', 'Dokumenti', 'Obogateno besedilo, dokumenti, XML, HTML in PDF na enem obrazcu', 5, 11);
INSERT INTO ksScreen (ksScreenId, ksDMxId, ksProgramModuleId, Code, Caption, Hint, ksImageIndexId, XMLBasedScreen) VALUES
    (4101, 4101, 15, 'DOKUMENTI', 'Dokumenti', 'Obogateno besedilo, dokumenti, XML, HTML in PDF na enem obrazcu', 5, '0');
INSERT INTO ksScreenView (ksScreenViewId, ksScreenId, Master_ksScreenViewId, ksViewId, ksLayoutId, Detail_ksViewId, Detail_ksLayoutId, Caption, FOrder, ScreenViewType, isDetail, isSubDetail, DisplayType, Visible, MasterConnections, FrameMinimized, VisConstraintFields, ShowTabWhenAlone) VALUES
    (4101, 4101, NULL, 4101, NULL, NULL, NULL, 'Dokumenti', 1, '0', '0', '0', '0', '1', NULL, '0', NULL, '1');
INSERT INTO dv_prog_tree (ksProgTreeId, Parent_ksProgTreeId, FOrder, Caption, CaptionUSA, ksDMxId, ksScreenId, ksProgramModuleId, IsLeaf, URL, ksFormId, RootPositionId, kusUserId) VALUES
    (4101, 300, 10, 'Dokumenti', 'Documents', 4101, 4101, 15, '1', NULL, NULL, NULL, NULL);

-- The payment reference's model combo wide enough for a model of four letters beside its drop-down button.
UPDATE ksSfk SET KeyLength = 6 WHERE ksSfkId = 2109;
