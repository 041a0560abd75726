-- The print options of views that list tables read; the partners print fitted to the page's width, with
-- a line under every partner.
ALTER TABLE ksView ADD COLUMN Print_FitToPage CHAR(1);
ALTER TABLE ksView ADD COLUMN Print_LinesBetween CHAR(1);
ALTER TABLE ksView ADD COLUMN Print_ColumnHeader CHAR(1);
ALTER TABLE ksView ADD COLUMN Print_SerialNumber CHAR(1);
ALTER TABLE ksView ADD COLUMN Print_AutoStrechDisabled CHAR(1);
ALTER TABLE ksView ADD COLUMN Print_SumBorder CHAR(1);
ALTER TABLE ksView ADD COLUMN Print_NoBorder CHAR(1);
ALTER TABLE ksView ADD COLUMN Print_FontName VARCHAR(50);
ALTER TABLE ksView ADD COLUMN Print_FontSize VARCHAR(5);
UPDATE ksView SET Print_FitToPage = '3', Print_LinesBetween = '1' WHERE ksViewId = 1;
