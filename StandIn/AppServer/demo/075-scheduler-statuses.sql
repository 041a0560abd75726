-- The meetings carry a status (1 to 10, drawn as the stripe of the appointment) and two special days of
-- their own week; a second layout shows them in the calendar views with own drawing, from 7 to 18 h. The
-- issued invoices get a second chart layout: a pie of turnover per partner whose slices select the row.

ALTER TABLE demo_meeting ADD COLUMN status INTEGER NOT NULL DEFAULT 1;
UPDATE demo_meeting SET status = (id % 10) + 1;

INSERT INTO ksViewSpec (ksViewSpecId, ksViewId, FieldName, SQLFieldName, FOrder, EditOrder, RequiredForLoad, Caption, DisplayLabel, EditDisplayLabel, ksSfkId, DisplayWidth, Visible, VisibleAllowed, IsKey, ReadOnlyField) VALUES
    (440107, 4401, 'Status', 'Status', 80, 80, '1', 'Status', 'Status', 'Status', 2, 4, '0', '1', '0', '1');
UPDATE dv_view_query SET sql =
    'SELECT id AS Id, starts AS Od, ends AS Do, title AS Naslov, notes AS Opis, room AS Soba, colour AS Barva,
            status AS Status FROM demo_meeting'
WHERE ksViewId = 4401;

UPDATE ksLayout SET SchedulerSettings = SchedulerSettings || char(10) || 'STATUS_TYPE_ID=Status' || char(10) ||
    'CUSTOM_DRAWING=1' || char(10) || 'AVAILABLE_VIEWS=HOUR;DAY;WEEK;MONTH'
WHERE ksLayoutId = 4401;

INSERT INTO ksLayout (ksLayoutId, ksViewId, Code, Caption, Print_Caption, IsDefault, IsSystem, kusUserId, ApplyFilterValues, Print_Landscape, DisplayType, SchedulerSettings, Diff_DisplayLabel, Diff_DisplayWidth)
    SELECT 7501, 4401, 'SESTANKI_KOLEDAR', 'Sestanki v koledarju', 'Sestanki', '0', '1', NULL, '0', '0', '6',
           'FROM_COLUMN=Od' || char(10) || 'TO_COLUMN=Do' || char(10) || 'SUMMARY_COLUMN=Naslov' || char(10) ||
           'DESCRIPTION_COLUMN=Opis' || char(10) || 'COLOR_COLUMN=Barva' || char(10) || 'STATUS_TYPE_ID=Status' || char(10) ||
           'DEFAULT_VIEW=WEEKVIEW' || char(10) || 'AVAILABLE_VIEWS=DAYVIEW;WEEKVIEW;MONTHVIEW' || char(10) ||
           'CUSTOM_DRAWING=1' || char(10) || 'MIN_HOURS=7' || char(10) || 'MAX_HOURS=18' || char(10) ||
           'CALENDAR_CODE=SI' || char(10) || 'CURRENT_DATE=' || strftime('%Y%m%d', 'now'),
           Diff_DisplayLabel, Diff_DisplayWidth
    FROM ksLayout WHERE ksLayoutId = 4401;

-- Two days of the meetings' week are marked: Tuesday and Thursday.
INSERT OR IGNORE INTO dv_special_day (calendar, day, caption, color)
    SELECT 'SI', strftime('%Y%m%d', date('now', '-6 days', 'weekday 1'), '+1 days'), 'Revizija blagajne', '11599871';
INSERT OR IGNORE INTO dv_special_day (calendar, day, caption, color)
    SELECT 'SI', strftime('%Y%m%d', date('now', '-6 days', 'weekday 1'), '+3 days'), 'Inventura skladišča', '13434828';

INSERT INTO ksLayout (ksLayoutId, ksViewId, Code, Caption, Print_Caption, IsDefault, IsSystem, kusUserId, ApplyFilterValues, Print_Landscape, DisplayType, SchedulerSettings, Diff_DisplayLabel, Diff_DisplayWidth)
    SELECT 7502, 30, 'PROMET_PO_PARTNERJIH', 'Promet po partnerjih', 'Promet po partnerjih', '0', '1', NULL, '0', '0', '7',
           'ChartType=1' || char(10) || 'LabelColumn=NazivPartnerja' || char(10) || 'Series=Znesek' || char(10) ||
           'Selectable=1' || char(10) || 'Title=Promet po partnerjih',
           (SELECT group_concat(FieldName || '=' || DisplayLabel, char(10)) FROM (
                SELECT s.FieldName, s.DisplayLabel FROM ksViewSpec s WHERE s.ksViewId = 30 AND s.Visible = '1'
                ORDER BY s.FOrder, s.ksViewSpecId)),
           (SELECT group_concat(FieldName || '=' || DisplayWidth, char(10)) FROM (
                SELECT s.FieldName, s.DisplayWidth FROM ksViewSpec s WHERE s.ksViewId = 30 AND s.Visible = '1'
                ORDER BY s.FOrder, s.ksViewSpecId));
