-- The newer server's sessions see the XML-based screen of partners and their invoices (screen 44) in the
-- program tree, under "Poslovanje"; the application server's sessions do not (they cannot reach the newer
-- server's grid actions).
ALTER TABLE dv_prog_tree ADD COLUMN NewerServerOnly CHAR(1);
INSERT INTO dv_prog_tree (ksProgTreeId, Parent_ksProgTreeId, FOrder, Caption, CaptionUSA, ksDMxId, ksScreenId,
                          ksProgramModuleId, IsLeaf, URL, ksFormId, RootPositionId, kusUserId, NewerServerOnly) VALUES
    (244, 200, 44, 'Partnerji in računi (XML)', 'Partners and invoices (XML)', 44, 44, 11, '1', NULL, NULL, NULL, NULL, '1');
