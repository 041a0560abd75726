-- Record edit forms: the fields that carry whole documents on the demo view "Nastavitve" (its tab
-- "Dokumenti"): rich text with its toolbar and a compact one, a document and a stored XML document, the
-- PDF viewer of a document, an XML field shown as text and an HTML field.

INSERT OR IGNORE INTO ksSfk (ksSfkId, Code, Caption, TextLength, LinkedToTable, SortList, KeyValueNotAlwaysExists) VALUES
    (7, 'TEXT', 'Obogateno besedilo', 4000, '0', '0', '0'),
    (2048, 'TEXT', 'Obogateno besedilo, strnjeno', 4000, '0', '0', '0'),
    (2024, 'TEXT', 'Dokument', 4000, '0', '0', '0'),
    (2060, 'TEXT', 'Dokument XML, strnjen', 4000, '0', '0', '0'),
    (2065, 'INTEGER', 'Dokument PDF', 10, '0', '0', '0'),
    (2022, 'BLOB', 'Vsebina XML', 0, '0', '0', '0'),
    (3200, 'TEXT', 'Besedilo HTML', 4000, '0', '0', '0');

INSERT INTO ksEditTab (ksEditTabId, ksViewId, Code, Caption, FOrder, GridStyle, Visible, TabOnDemand, GridVisible, ShowSimpleFilter, DefaultReportAvail, UpdateMasterCalcFields) VALUES
    (4101, 3301, 'DOKUMENTI', 'Dokumenti', 5, '0', '1', '0', '0', '0', '0', '0');
INSERT INTO ksViewSpec (ksViewSpecId, ksViewId, FieldName, SQLFieldName, FOrder, EditOrder, RequiredForLoad, Caption, DisplayLabel, EditDisplayLabel, ksSfkId, ksEditTabId, DisplayWidth, EditDisplayWidth, EditVisible, IsKey, InsertLine, Description, EditEnabled, PickValues, PickList, MemoLines, Visible, VisibleAllowed, ReadOnlyField) VALUES
    (410101, 3301, 'Besedilo', 'Besedilo', 200, 200, '1', 'Besedilo', 'Besedilo', 'Besedilo', 7, 4101, 60, '60', '1', '0', 'Besedila', NULL, '1', NULL, NULL, '4', '0', '1', '0'),
    (410102, 3301, 'Povzetek', 'Povzetek', 210, 210, '1', 'Povzetek', 'Povzetek', 'Povzetek', 2048, 4101, 56, '56', '1', '0', NULL, 'Uredi ga gumb desno.', '1', NULL, NULL, '2', '0', '1', '0'),
    (410103, 3301, 'Dokument', 'Dokument', 220, 220, '1', 'Dokument', 'Dokument', 'Dokument', 2024, 4101, 60, '60', '1', '0', 'Dokumenti', NULL, '1', NULL, NULL, '3', '0', '1', '0'),
    (410104, 3301, 'DokumentXml', 'DokumentXml', 230, 230, '1', 'Dokument XML', 'Dokument XML', 'Dokument XML', 2060, 4101, 56, '56', '1', '0', NULL, NULL, '1', NULL, NULL, '2', '0', '1', '0'),
    (410105, 3301, 'Vsebina', 'Vsebina', 240, 240, '1', 'Vsebina XML', 'Vsebina XML', 'Vsebina XML', 2022, 4101, 60, '60', '1', '0', 'NEWCOLUMN!Pregledovalniki', NULL, NULL, NULL, NULL, '4', '0', '1', '0'),
    (410106, 3301, 'Html', 'Html', 250, 250, '1', 'Besedilo HTML', 'Besedilo HTML', 'Besedilo HTML', 3200, 4101, 60, '60', '1', '0', NULL, NULL, NULL, NULL, NULL, '4', '0', '1', '0'),
    (410107, 3301, 'DokumentPdf', 'DokumentPdf', 260, 260, '1', 'Dokument PDF', 'Dokument PDF', 'Dokument PDF', 2065, 4101, 60, '60', '1', '0', NULL, NULL, NULL, NULL, NULL, '5', '0', '1', '0');

ALTER TABLE demo_settings ADD COLUMN besedilo TEXT;
ALTER TABLE demo_settings ADD COLUMN povzetek TEXT;
ALTER TABLE demo_settings ADD COLUMN dokument TEXT;
ALTER TABLE demo_settings ADD COLUMN dokument_xml TEXT;
ALTER TABLE demo_settings ADD COLUMN vsebina BLOB;
ALTER TABLE demo_settings ADD COLUMN html TEXT;
ALTER TABLE demo_settings ADD COLUMN dokument_pdf INTEGER;
UPDATE demo_settings SET
    besedilo = '{\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0\fs20 Pogoji poslovanja: {\b pla\u269?ilo v 30 dneh}, dobava {\i franko} skladi\u353?\u269?e.\par Reklamacije sprejemamo pisno.}',
    povzetek = '{\rtf1\ansi Kratek povzetek pogodbe.}',
    dokument = '{\rtf1\ansi{\fonttbl{\f0 Times New Roman;}}\f0\fs24 {\b Pogodba o sodelovanju}\par Stranki se dogovorita o dobavi blaga po ceniku.}',
    dokument_xml = '<?xml version="1.0" encoding="UTF-8"?><dokument><odstavek>Zapisnik sestanka</odstavek></dokument>',
    vsebina = CAST('<?xml version="1.0" encoding="UTF-8"?>
<narocilo stevilka="2024-0042">
  <postavka artikel="Vijak M8" kolicina="100"/>
  <script>alert("ne izvede se")</script>
</narocilo>' AS BLOB),
    html = '<html><body><p><b>Obvestilo</b> strankam: <i>poslovni čas</i> od 8. do 16. ure.</p></body></html>',
    dokument_pdf = 1
    WHERE id = 1;
UPDATE dv_view_query SET sql = replace(sql, ' FROM demo_settings',
        ', besedilo AS Besedilo, povzetek AS Povzetek, dokument AS Dokument, dokument_xml AS DokumentXml,
         vsebina AS Vsebina, html AS Html, dokument_pdf AS DokumentPdf FROM demo_settings')
    WHERE ksViewId = 3301;
