-- Opening edit forms. The item groups' tree asks, for a new group, whether it is a group or an item
-- (the leaf field's pick list); the partners' short view is answered with the partner's own form.
UPDATE ksViewSpec SET PickList = 'Skupina;Artikel', PickValues = '0;1', DefaultValue = '0', WizardInput = '4'
    WHERE ksViewSpecId = 214;

INSERT INTO ksView (ksViewId, ksProgramModuleId, Code, Caption, MasterTable, TableType, DisplayType, PrimaryIndexFields,
                    CaptionFields, CodeField, NavigatorButtons) VALUES
    (4001, 15, 'PARTNER_KRATKO', 'Partnerji (kratko)', 'partner', '1', '0', 'PartnerId', 'Sifra;Naziv', 'Sifra',
     'FPNLR');
CREATE TABLE dv_edit_view_switch (ksViewId INTEGER PRIMARY KEY, answer_ksViewId INTEGER NOT NULL);
INSERT INTO dv_edit_view_switch (ksViewId, answer_ksViewId) VALUES (4001, 1);

