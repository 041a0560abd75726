-- A screen of six views side by side on tabs ("Zavihki poslovanja" under "Poslovanje"): when the window is
-- too narrow for them in one row, the tabs stand in rows.
INSERT INTO ksDMx (ksDMxId, ksProgramModuleId, Code, Caption, Description, ksImageIndexId, FOrder) VALUES
    (2710, 11, 'ZAVIHKI', 'Zavihki poslovanja', 'Šest pogledov na zavihkih', 3, 27);
INSERT INTO ksScreen (ksScreenId, ksDMxId, ksProgramModuleId, Code, Caption, Hint, ksImageIndexId, XMLBasedScreen) VALUES
    (2710, 2710, 11, 'ZAVIHKI', 'Zavihki poslovanja', 'Šest pogledov na zavihkih', 3, '0');
INSERT INTO ksScreenView (ksScreenViewId, ksScreenId, Master_ksScreenViewId, ksViewId, ksLayoutId, Detail_ksViewId, Detail_ksLayoutId, Caption, FOrder, ScreenViewType, isDetail, isSubDetail, DisplayType, Visible, MasterConnections, FrameMinimized, VisConstraintFields, ShowTabWhenAlone) VALUES
    (2711, 2710, NULL, 1, 1, NULL, NULL, 'Partnerji', 1, '0', '0', '0', '0', '1', NULL, '0', NULL, '0'),
    (2712, 2710, NULL, 30, 4, NULL, NULL, 'Izdani računi', 2, '0', '0', '0', '0', '1', NULL, '0', NULL, '0'),
    (2713, 2710, NULL, 5, 6, NULL, NULL, 'Plačilni nalogi', 3, '0', '0', '0', '0', '1', NULL, '0', NULL, '0'),
    (2714, 2710, NULL, 2, 5, NULL, NULL, 'Cenik artiklov', 4, '0', '0', '0', '0', '1', NULL, '0', NULL, '0'),
    (2715, 2710, NULL, 1, 7, NULL, NULL, 'Moji partnerji', 5, '0', '0', '0', '0', '1', NULL, '0', NULL, '0'),
    (2716, 2710, NULL, 30, 2703, NULL, NULL, 'Računi po statusu', 6, '0', '0', '0', '0', '1', NULL, '0', NULL, '0');
INSERT INTO dv_prog_tree (ksProgTreeId, Parent_ksProgTreeId, FOrder, Caption, CaptionUSA, ksDMxId, ksScreenId, ksProgramModuleId, IsLeaf, URL, ksFormId, RootPositionId, kusUserId) VALUES
    (2710, 200, 5, 'Zavihki poslovanja', 'Business tabs', 2710, 2710, 11, '1', NULL, NULL, NULL, NULL);
