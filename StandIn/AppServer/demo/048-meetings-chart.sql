-- "Sestanki in grafikon" under "Pripomočki": the week's meetings in the scheduler (display 6, the
-- layout's scheduler settings name the FROM/TO, summary, description and colour columns) and the issued
-- invoices' sums by month as a chart (display 7, the layout's chart settings). The meetings are made for
-- the week the demo database is seeded in, so that the scheduler opens on them; the scheduler shows the
-- Slovenian calendar's holidays of last year, this year and next year as its special days (157).

CREATE TABLE demo_meeting (
    id INTEGER PRIMARY KEY,
    starts TEXT NOT NULL,
    ends TEXT NOT NULL,
    title TEXT NOT NULL,
    notes TEXT NOT NULL,
    room TEXT NOT NULL,
    colour TEXT NOT NULL
);
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9),
     week(monday) AS (SELECT date('now', '-6 days', 'weekday 1'))
INSERT INTO demo_meeting (id, starts, ends, title, notes, room, colour)
    SELECT 4400 + i,
           strftime('%Y%m%d', monday, (i / 2) || ' days') || printf(' %02d:00', 8 + (i % 2) * 4),
           strftime('%Y%m%d', monday, (i / 2) || ' days') || printf(' %02d:30', 9 + (i % 2) * 4),
           CASE i % 5 WHEN 0 THEN 'Kolegij' WHEN 1 THEN 'Pregled računov' WHEN 2 THEN 'Sestanek s Kovinarstvom Kranj'
                      WHEN 3 THEN 'Plačilni nalogi' ELSE 'Načrt nabave' END,
           'Sejna soba ali pisarna, kot piše v vabilu.',
           CASE i % 2 WHEN 0 THEN 'Sejna soba' ELSE 'Pisarna 2' END,
           CASE i % 3 WHEN 0 THEN '$00F0D8B0' WHEN 1 THEN '$00B0E0C0' ELSE '$00C0C0F0' END
    FROM n, week;

INSERT INTO ksView (ksViewId, ksProgramModuleId, Code, Caption, MasterTable, TableType, DisplayType, PrimaryIndexFields, CaptionFields, CodeField, IsFixedSQL, EditButtons, EditTitle, EditInsertTitle, NavigatorButtons, EditMinWidth, EditMinHeight) VALUES
    (4401, 15, 'SESTANKI', 'Sestanki', 'demo_meeting', '1', '6', 'Id', 'Naslov', 'Naslov', '0', 'IEDC', 'Sestanek {Naslov}', 'Nov sestanek', 'FPNLIDER', 600, 400),
    (4402, 15, 'RACUNI_PO_MESECIH', 'Računi po mesecih', 'invoice', '1', '7', 'Mesec', 'Mesec', 'Mesec', '0', '', 'Mesec {Mesec}', '', 'R', 600, 400);
INSERT INTO ksViewSpec (ksViewSpecId, ksViewId, FieldName, SQLFieldName, FOrder, EditOrder, RequiredForLoad, Caption, DisplayLabel, EditDisplayLabel, ksSfkId, DisplayWidth, Visible, VisibleAllowed, IsKey, ReadOnlyField) VALUES
    (440100, 4401, 'Id', 'Id', 10, 10, '1', 'Id', 'Id', 'Id', 2, 6, '0', '1', '1', '1'),
    (440101, 4401, 'Od', 'Od', 20, 20, '1', 'Od', 'Od', 'Od', 24, 16, '1', '1', '0', '0'),
    (440102, 4401, 'Do', 'Do', 30, 30, '1', 'Do', 'Do', 'Do', 24, 16, '1', '1', '0', '0'),
    (440103, 4401, 'Naslov', 'Naslov', 40, 40, '1', 'Naslov', 'Naslov', 'Naslov', 1, 30, '1', '1', '0', '0'),
    (440104, 4401, 'Opis', 'Opis', 50, 50, '1', 'Opis', 'Opis', 'Opis', 1, 40, '1', '1', '0', '0'),
    (440105, 4401, 'Soba', 'Soba', 60, 60, '1', 'Soba', 'Soba', 'Soba', 1, 16, '1', '1', '0', '0'),
    (440106, 4401, 'Barva', 'Barva', 70, 70, '1', 'Barva', 'Barva', 'Barva', 1, 10, '0', '1', '0', '0'),
    (440200, 4402, 'Mesec', 'Mesec', 10, 10, '1', 'Mesec', 'Mesec', 'Mesec', 1, 8, '1', '1', '1', '1'),
    (440201, 4402, 'Znesek', 'Znesek', 20, 20, '1', 'Znesek', 'Znesek', 'Znesek', 4, 14, '1', '1', '0', '1');
INSERT INTO dv_view_query (ksViewId, sql) VALUES
    (4401, 'SELECT id AS Id, starts AS Od, ends AS Do, title AS Naslov, notes AS Opis, room AS Soba, colour AS Barva
             FROM demo_meeting'),
    (4402, 'SELECT substr(i.issued, 1, 4) || ''-'' || substr(i.issued, 5, 2) AS Mesec,
             ROUND(COALESCE(SUM(l.quantity * l.price), 0), 2) AS Znesek
             FROM invoice i LEFT JOIN invoice_line l ON l.invoice_id = i.id
             GROUP BY substr(i.issued, 1, 6)');

-- A layout's display type is the view's while it is applied.
INSERT INTO ksLayout (ksLayoutId, ksViewId, Code, Caption, Print_Caption, IsDefault, IsSystem, kusUserId, ApplyFilterValues, Print_Landscape, DisplayType, SchedulerSettings) VALUES
    (4401, 4401, 'SESTANKI_TEDEN', 'Sestanki v tednu', 'Sestanki', '1', '1', NULL, '0', '0', '6',
     'FROM_COLUMN=Od' || char(10) || 'TO_COLUMN=Do' || char(10) || 'SUMMARY_COLUMN=Naslov' || char(10) ||
     'DESCRIPTION_COLUMN=Opis' || char(10) || 'COLOR_COLUMN=Barva' || char(10) || 'DEFAULT_VIEW=Week' || char(10) ||
     'CALENDAR_CODE=SI' || char(10) || 'CURRENT_DATE=' || strftime('%Y%m%d', 'now')),
    (4402, 4402, 'RACUNI_PO_MESECIH', 'Vsote po mesecih', 'Računi po mesecih', '1', '1', NULL, '0', '0', '7',
     'LabelColumn=Mesec' || char(10) || 'Series=Znesek' || char(10) || 'SeriesColor=$00B48246' || char(10) ||
     'Title=Vsote izdanih računov po mesecih');

INSERT INTO ksDMx (ksDMxId, ksProgramModuleId, Code, Caption, Description, ksImageIndexId, FOrder) VALUES
    (4401, 15, 'SESTANKI', 'Sestanki in grafikon', 'Sestanki v tednu in vsote računov po mesecih', 5, 12);
INSERT INTO ksScreen (ksScreenId, ksDMxId, ksProgramModuleId, Code, Caption, Hint, ksImageIndexId, XMLBasedScreen) VALUES
    (4401, 4401, 15, 'SESTANKI', 'Sestanki in grafikon', 'Sestanki v tednu in vsote računov po mesecih', 5, '0');
INSERT INTO ksScreenView (ksScreenViewId, ksScreenId, Master_ksScreenViewId, ksViewId, ksLayoutId, Detail_ksViewId, Detail_ksLayoutId, Caption, FOrder, ScreenViewType, isDetail, isSubDetail, DisplayType, Visible, MasterConnections, FrameMinimized, AlwaysShowOnLayer, ShowTabWhenAlone) VALUES
    (4401, 4401, NULL, 4401, 4401, NULL, NULL, 'Sestanki', 1, '0', '0', '0', '6', '1', NULL, '0', NULL, '1'),
    (4402, 4401, NULL, 4402, 4402, NULL, NULL, 'Računi po mesecih', 2, '0', '0', '0', '7', '1', NULL, '0', NULL, '1');
INSERT INTO dv_prog_tree (ksProgTreeId, Parent_ksProgTreeId, FOrder, Caption, CaptionUSA, ksDMxId, ksScreenId, ksProgramModuleId, IsLeaf, URL, ksFormId, RootPositionId, kusUserId) VALUES
    (4401, 300, 12, 'Sestanki in grafikon', 'Meetings and chart', 4401, 4401, 15, '1', NULL, NULL, NULL, NULL);

WITH years(y) AS (SELECT CAST(strftime('%Y', 'now') AS INTEGER) - 1 UNION ALL SELECT y + 1 FROM years
                  WHERE y < CAST(strftime('%Y', 'now') AS INTEGER) + 1),
     holidays(md, caption) AS (VALUES ('0101', 'Novo leto'), ('0208', 'Prešernov dan'), ('0427', 'Dan upora proti okupatorju'),
                                      ('0501', 'Praznik dela'), ('0625', 'Dan državnosti'), ('0815', 'Marijino vnebovzetje'),
                                      ('1031', 'Dan reformacije'), ('1101', 'Dan spomina na mrtve'), ('1225', 'Božič'),
                                      ('1226', 'Dan samostojnosti in enotnosti'))
INSERT OR IGNORE INTO dv_special_day (calendar, day, caption, color)
    SELECT 'SI', y || md, caption, '$00C0C0FF' FROM years, holidays;

-- The layouts list their columns, as every demo layout does (the keys and the colour stay hidden).
UPDATE ksLayout SET Diff_DisplayLabel = (
    SELECT group_concat(FieldName || '=' || DisplayLabel, char(10)) FROM (
        SELECT s.FieldName, s.DisplayLabel FROM ksViewSpec s
        WHERE s.ksViewId = ksLayout.ksViewId AND s.Visible = '1' ORDER BY s.FOrder, s.ksViewSpecId)),
    Diff_DisplayWidth = (
    SELECT group_concat(FieldName || '=' || DisplayWidth, char(10)) FROM (
        SELECT s.FieldName, s.DisplayWidth FROM ksViewSpec s
        WHERE s.ksViewId = ksLayout.ksViewId AND s.Visible = '1' ORDER BY s.FOrder, s.ksViewSpecId))
WHERE ksLayoutId IN (4401, 4402);
