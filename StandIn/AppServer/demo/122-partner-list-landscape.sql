-- "Seznam partnerjev" prints its eight columns across an A4 page laid sideways: upright, the report's
-- fitting to the page squeezed them until "Pošta" broke inside the word and the accounts onto a second line.
UPDATE ksReport SET Landscape = '1' WHERE ksReportId = 3;
