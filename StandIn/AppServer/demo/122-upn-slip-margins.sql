-- The UPN slip fills the width of the pre-printed form: its texts reach 196 mm from the form's left edge,
-- past the 190 mm that page margins of 10 mm leave. Its report prints with margins of 5 mm at the sides.
UPDATE ksReport SET LeftMargin = 5, RightMargin = 5 WHERE ksReportId = 4;
