-- Which reports the invoices' tabs offer. "Izdani računi" every report of the view (AvailableReports 1).
-- "Računi z obrazcem" none of its own (0): its layout's default report, then the reports it takes from the
-- partners' invoices. The partners' invoices list their own reports (2) and take more from "Računi z
-- obrazcem", which points back to them: the walk stops there. The partners' invoices also print with their
-- items (DefaultReportAvail 2).
ALTER TABLE ksScreenView ADD COLUMN ReportsFrom_ksScreenViewId INTEGER;
UPDATE dv_metadata_table SET structure_version = structure_version + 1 WHERE name = 'ksScreenView';
UPDATE ksScreenView SET AvailableReports = '1' WHERE ksScreenViewId = 4;
UPDATE ksScreenView SET AvailableReports = '0', ReportsFrom_ksScreenViewId = 261 WHERE ksScreenViewId = 710;
UPDATE ksScreenView SET AvailableReports = '2', ReportsFrom_ksScreenViewId = 710, DefaultReportAvail = '2'
 WHERE ksScreenViewId = 261;
INSERT INTO ksScreenViewReport (ksScreenViewReportId, ksScreenViewId, ksReportId, FOrder, DefaultReport) VALUES
    (1101, 261, 108, 1, '0'), (1102, 261, 110, 2, '0'), (1103, 261, 109, 3, '0');
