-- The table printouts' reports. The language's default reports: the one for plain rows can be mailed
-- (SendByEmail 2), so a grid's mail menu offers its table printout; the one for grouped rows cannot, so a
-- grouped layout's mail menu does not. They belong to no view and are listed in no menu of their own.
-- A layout's default report: "Vsi računi" prints "Račun" as its table printout and lists it first; it
-- cannot be mailed, so that layout's mail menu has no table printout either.
ALTER TABLE ksLayout ADD COLUMN Default_ksReportId INTEGER;
UPDATE dv_metadata_table SET structure_version = structure_version + 1 WHERE name = 'ksLayout';
INSERT INTO ksReport (ksReportId, ksViewId, Code, Caption, FOrder, SystemReport, ReportType, Visible, SendByEmail,
                      GenerateDocument, DirectPrintUnavailable, ExcelFormPrint, DataSourceType, Landscape, NoOfCopies,
                      ksImageIndexId) VALUES
    (1091, NULL, 'DEFAULT_REPORT_RV_SVN', 'Izpis tabele', 1, '1', '8', '0', '2', '0', '0', '0', '2', '0', 1, 3),
    (1092, NULL, 'DEFAULT_REPORT_SVN', 'Izpis skupin', 2, '1', '0', '0', '0', '0', '0', '0', '2', '0', 1, 3);
UPDATE ksLayout SET Default_ksReportId = 1 WHERE ksLayoutId = 4;
