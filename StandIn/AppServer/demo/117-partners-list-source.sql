-- "Seznam partnerjev" prints the grid's rows (its data set): the report menus give it the grid's data, not
-- the current row's print request.
UPDATE ksReport SET DataSourceType = '2' WHERE ksReportId = 3;
