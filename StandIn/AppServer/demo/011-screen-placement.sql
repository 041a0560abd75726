-- Screen placement: a business overview with several master views (one shown only when a server variable
-- allows it, layouts of each display type for the chooser), a screen whose single view keeps its tab, a
-- server-file node and a web-page node whose page this server serves itself.

-- Layouts say how a chooser shows them: 0 a grid, 1 and 2 list-like displays.
ALTER TABLE ksLayout ADD COLUMN DisplayType CHAR(1);
UPDATE dv_metadata_table SET structure_version = structure_version + 1 WHERE name = 'ksLayout';

-- "1" shows the archive's master view of the overview.
INSERT INTO ksVariable (ksVariableId, Code, Caption, ValidSince, ValidThru, ksSfkId, FValue, DateValue, ImageValue) VALUES
    (40, 'PREGLED_ARHIV', 'Pregled poslovanja z arhivom', NULL, NULL, 1, '0', NULL, NULL);

INSERT INTO ksLayout (ksLayoutId, ksViewId, Code, Caption, Print_Caption, IsDefault, IsSystem, kusUserId, ApplyFilterValues, Print_Landscape, DisplayType) VALUES
    (20, 1, 'PREGLED_PARTNERJI', 'Partnerji v mreži', 'Partnerji', '1', '1', NULL, '0', '0', '0'),
    (21, 30, 'PREGLED_RACUNI', 'Računi na seznamu', 'Računi', '1', '1', NULL, '0', '0', '2'),
    (22, 5, 'PREGLED_NALOGI', 'Nalogi na kartici', 'Plačilni nalogi', '1', '1', NULL, '0', '0', '1'),
    (23, 2, 'PREGLED_ARTIKLI', 'Artikli v arhivu', 'Artikli', '1', '1', NULL, '0', '0', '0');

INSERT INTO ksDMx (ksDMxId, ksProgramModuleId, Code, Caption, Description, ksImageIndexId, FOrder) VALUES
    (15, 11, 'PREGLED', 'Pregled poslovanja', 'Partnerji, računi in nalogi na enem mestu', 3, 5),
    (16, 15, 'CENIK', 'Cenik', 'Cenik artiklov', 2, 6);
INSERT INTO ksScreen (ksScreenId, ksDMxId, ksProgramModuleId, Code, Caption, Hint, ksImageIndexId, XMLBasedScreen) VALUES
    (15, 15, 11, 'PREGLED', 'Pregled poslovanja', 'Partnerji, računi in nalogi', 3, '0'),
    (16, 16, 15, 'CENIK', 'Cenik', 'Cenik artiklov', 2, '0');
INSERT INTO ksScreenView (ksScreenViewId, ksScreenId, Master_ksScreenViewId, ksViewId, ksLayoutId, Detail_ksViewId, Detail_ksLayoutId, Caption, FOrder, ScreenViewType, isDetail, isSubDetail, DisplayType, Visible, MasterConnections, FrameMinimized, VisConstraintFields, ShowTabWhenAlone) VALUES
    (30, 15, NULL, 1, 20, NULL, NULL, 'Partnerji', 1, '0', '0', '0', '0', '1', NULL, '0', NULL, '0'),
    (31, 15, NULL, 30, 21, NULL, NULL, 'Izdani računi', 2, '1', '0', '0', '2', '1', NULL, '0', NULL, '0'),
    (32, 15, NULL, 5, 22, NULL, NULL, 'Plačilni nalogi', 3, '0', '0', '0', '1', '1', NULL, '1', NULL, '0'),
    (33, 15, NULL, 2, 23, NULL, NULL, 'Arhiv artiklov', 4, '0', '0', '0', '0', '1', NULL, '0', '§PREGLED_ARHIV§=1', '0'),
    (34, 15, 30, 6, NULL, NULL, NULL, 'Računi partnerja', 5, '0', '1', '0', '0', '1', 'PartnerId=PartnerId', '0', NULL, '1'),
    (35, 16, NULL, 2, 5, NULL, NULL, 'Cenik', 1, '0', '0', '0', '0', '1', NULL, '0', NULL, '1');

INSERT INTO dv_prog_tree (ksProgTreeId, Parent_ksProgTreeId, FOrder, Caption, CaptionUSA, ksDMxId, ksScreenId, ksProgramModuleId, IsLeaf, URL, ksFormId, RootPositionId, kusUserId) VALUES
    (203, 200, 3, 'Pregled poslovanja', 'Business overview', 15, 15, 11, '1', NULL, NULL, NULL, NULL),
    (310, 300, 6, 'Navodila za delo', 'Working instructions', 1, NULL, 2, '1', 'SERVERFILE:navodila.txt', NULL, NULL, NULL),
    (311, 300, 7, 'Novice podjetja', 'Company news', 1, NULL, 2, '1', '%APIPREFIX%pages/novice.html', NULL, NULL, NULL);

-- The activity that links on files run when they name none (files dropped on the main window).
INSERT INTO ksObjectActivity (ksObjectActivityId, ksObjectId, ksViewId, Code, Caption, Hint, FOrder, ksActivityId) VALUES
    (3309, NULL, NULL, 'DATOTEKE', 'Shrani datoteke v dokumente', 'Datoteke se shranijo med dokumente', 1, 1);

-- The pages the server hands out at /scripts/pages/<name>.
CREATE TABLE dv_web_page (
    name TEXT PRIMARY KEY,
    content TEXT NOT NULL
);
INSERT INTO dv_web_page (name, content) VALUES
    ('novice.html', '<!DOCTYPE html><html lang="sl"><head><meta charset="utf-8"><title>Novice podjetja</title>
<style>body{font-family:sans-serif;margin:2em;color:#234}h1{color:#2a6f97}li{margin:.4em 0}</style></head>
<body><h1>Novice podjetja Sorvel d.o.o.</h1><ul>
<li>Plačilni nalogi za december so pripravljeni za pošiljanje.</li>
<li>Novi cenik artiklov velja od 1. januarja.</li>
<li>Letni popis zalog bo 30. decembra.</li></ul></body></html>');

-- English texts of the new tree nodes come with the tree; the screens' captions in English.
INSERT OR IGNORE INTO ksLocalization (ksLocalizationId, LanguageCode, LocaleValue) VALUES
    (602, 'USA', 'Getting the file ...');
