-- The document editor's check-in and unlock (the editor's "Vloži (odkleni)"): document activities on the
-- document versions (view 710). What they were given is recorded in dv_document_activity_run (the
-- document and its printout, "#"-joined) and a receipt goes back.
INSERT INTO ksObjectActivity (ksObjectActivityId, ksObjectId, ksViewId, Code, Caption, Hint, FOrder, ksActivityId) VALUES
    (1022, NULL, 710, 'VLOZI', 'Vloži dokument', 'Dokument in njegov izpis se vložita v verzijo dokumenta', 1, 1),
    (3911, NULL, 710, 'ODKLENI', 'Odkleni dokument', 'Verzija dokumenta se odklene brez sprememb', 2, 1);
INSERT INTO dv_document_activity (ksObjectActivityId, receipt) VALUES
    (1022, 'potrdilo-vlozitve'),
    (3911, 'potrdilo-odklepa');

-- The invoices' documents print through a template report of their own, the one they are made from: a
-- stored document is printed as it stands, filled with the invoice's fields and lines. Not on the print menu.
INSERT INTO ksReport (ksReportId, ksViewId, Code, Caption, FOrder, SystemReport, ReportType, Visible, SendByEmail,
                      GenerateDocument, DirectPrintUnavailable, ExcelFormPrint, DataSourceType, Landscape, NoOfCopies,
                      ksImageIndexId, PaperSize, LeftMargin, RightMargin, TopMargin, BottomMargin, RT_Summary) VALUES
    (1120, 30, 'RACUN_DOKUMENT', 'Račun (dokument)', 90, '0', '8', '0', '0', '0', '0', '0', '1', '0', 1, 3, 'A4', 20, 20,
     15, 15,
     CAST('<?xml version="1.0" encoding="UTF-8"?><rvxml><style><font name="Normal" fontname="Arial" size="10"/><para name="Levo"/></style><document><text>Račun §field:Stevilka§ za §field:Partner§</text><text>§table:Postavke§</text><text>Znesek za plačilo: §field:Znesek§ EUR</text></document></rvxml>' AS BLOB));
INSERT INTO dv_print_field (ksReportId, FOrder, FieldName, DataType, sql, FieldAlias)
    SELECT 1120, FOrder, FieldName, DataType, sql, FieldAlias FROM dv_print_field WHERE ksReportId = 6;
INSERT INTO dv_print_table (ksReportId, FOrder, FieldName, ksViewId, ksLayoutId, DisplayType, GroupFields, SumFields, sql)
    SELECT 1120, FOrder, FieldName, ksViewId, ksLayoutId, DisplayType, GroupFields, SumFields, sql FROM dv_print_table
     WHERE ksReportId = 6;
-- Printed on the letterhead paper as the invoice's own report is: without header, footer and footer layer.
UPDATE ksReport SET (RV_FirstPageHeader_Print, RV_Header_Print, RV_Body_Print, RV_Footer_Print,
                     RV_FirstPageFooter_Print, RV_SecondPageFooter_Print, RV_LayerHeader_Print, RV_LayerFooter_Print) =
    (SELECT RV_FirstPageHeader_Print, RV_Header_Print, RV_Body_Print, RV_Footer_Print, RV_FirstPageFooter_Print,
            RV_SecondPageFooter_Print, RV_LayerHeader_Print, RV_LayerFooter_Print FROM ksReport WHERE ksReportId = 6)
 WHERE ksReportId = 1120;
UPDATE kdsDocumentVersion SET ksReportId = 1120 WHERE kdsDocumentVersionId = 501;
