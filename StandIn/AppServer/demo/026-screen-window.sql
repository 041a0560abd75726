-- The screen window with all its levels: "Partnerji in računi" shows the partners over their invoices over
-- each invoice's lines. Partners in Ljubljana get a second detail tab with their payment orders (a
-- visibility condition on the partner row); the lines are the invoice's lone subdetail tab, shown without
-- its tab row; a note beside the three levels is a right tab that starts folded; the partner's screen view
-- also takes the detail tabs of the overview's partners (DetailsFrom_ksScreenViewId). Program module 2 is
-- at structure 2.52, so AlwaysShowDetailTabs is read.

-- A detail screen view names its view and layout in Detail_ksViewId and Detail_ksLayoutId.
UPDATE ksScreenView SET Detail_ksViewId = ksViewId, Detail_ksLayoutId = ksLayoutId
    WHERE Master_ksScreenViewId IS NOT NULL AND Detail_ksViewId IS NULL;

INSERT INTO ksDMx (ksDMxId, ksProgramModuleId, Code, Caption, Description, ksImageIndexId, FOrder) VALUES
    (26, 11, 'PARTNERJI_RACUNI', 'Partnerji in računi', 'Partnerji z računi in postavkami', 1, 8);
INSERT INTO ksScreen (ksScreenId, ksDMxId, ksProgramModuleId, Code, Caption, Hint, ksImageIndexId, XMLBasedScreen) VALUES
    (26, 26, 11, 'PARTNERJI_RACUNI', 'Partnerji in računi', 'Partnerji, njihovi računi in postavke', 1, '0');
INSERT INTO ksScreenView (ksScreenViewId, ksScreenId, Master_ksScreenViewId, ksViewId, ksLayoutId, Detail_ksViewId,
                          Detail_ksLayoutId, Caption, FOrder, ScreenViewType, isDetail, isSubDetail, DisplayType,
                          Visible, MasterConnections, FrameMinimized, AlwaysShowOnLayer, AlwaysShowDetailTabs,
                          VisConstraintFields, ShowTabWhenAlone, DetailsFrom_ksScreenViewId) VALUES
    (260, 26, NULL, 1, 1, NULL, NULL, 'Partnerji', 1, '0', '0', '0', '0', '1', NULL, '0', NULL, '1', NULL, '0', 30),
    (261, 26, 260, NULL, NULL, 30, 4, 'Računi', 2, '0', '1', '0', '0', '1', 'PartnerId=PartnerId', '0', NULL, NULL,
     NULL, '1', NULL),
    (262, 26, 260, NULL, NULL, 5, 6, 'Plačilni nalogi', 3, '0', '1', '0', '0', '1', 'PartnerId=PartnerId', '0', NULL,
     NULL, 'Kraj=Ljubljana', '1', NULL),
    (263, 26, 261, NULL, NULL, 4, NULL, 'Postavke', 4, '0', '0', '1', '0', '1', 'RacunId=RacunId', '0', NULL, NULL,
     NULL, '0', NULL),
    (264, 26, 260, NULL, NULL, NULL, NULL, 'Opomba', 5, '1', '0', '0', '0', '1', 'Partner $Naziv$, $Kraj$', '1', '4',
     NULL, NULL, NULL, NULL);

-- The node under "Poslovanje".
INSERT INTO dv_prog_tree (ksProgTreeId, Parent_ksProgTreeId, FOrder, Caption, CaptionUSA, ksDMxId, ksScreenId,
                          ksProgramModuleId, IsLeaf, URL, ksFormId, RootPositionId, kusUserId) VALUES
    (204, 200, 4, 'Partnerji in računi', 'Partners and invoices', 26, 26, 11, '1', NULL, NULL, NULL, NULL);

-- The invoices of this screen offer their activities for the rows they fit.
INSERT INTO ksScreenViewObjAct (ksScreenViewObjActId, ksScreenViewId, ksObjectActivityId, FOrder, ShowOnView) VALUES
    (260, 261, 1, 1, '1'),
    (261, 261, 2, 2, '1'),
    (262, 261, 3, 3, '1');
