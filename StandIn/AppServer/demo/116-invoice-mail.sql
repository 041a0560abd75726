-- The invoice mailed from the record menu is the current row's: "Pošlji račun po e-pošti" gets the chosen
-- invoice's number, its partner's address and its PDF from the server (the markers of dv_activity_download),
-- and the mail menu's "Račun" (as its PDF) and "Račun v sporočilu" (as its body) go to the partner's address.
UPDATE dv_activity_download
   SET FileName = 'Račun [Stevilka].pdf', FileContent = '[PDF]', EMail = '[EMail]', EMailSubject = 'Račun [Stevilka]',
       EMailBody = 'Pozdravljeni,

v prilogi vam pošiljamo račun [Stevilka].

Lep pozdrav,
Sorvel d.o.o.'
 WHERE ksObjectActivityId = 692;
UPDATE ksReport SET SendByEmail = '2', MailAddressField = '[Email]' WHERE ksReportId = 1;
UPDATE ksReport SET MailAddressField = '[Email]', ReportFileNameField = 'Račun [Stevilka]' WHERE ksReportId = 95;
INSERT INTO dv_print_field (ksReportId, FOrder, FieldName, DataType, sql) VALUES
    (1, 10, 'Email', 1, 'SELECT lower(p.code) || ''@example.com'' FROM invoice i JOIN partner p ON p.id = i.partner_id WHERE i.id = ?1'),
    (95, 10, 'Email', 1, 'SELECT lower(p.code) || ''@example.com'' FROM invoice i JOIN partner p ON p.id = i.partner_id WHERE i.id = ?1');
-- "Račun v sporočilu" marks its summary present in Summary_Plain, so its body is read from Summary: the
-- rich-view document goes there too.
UPDATE ksReport SET Summary = RT_Summary WHERE ksReportId = 95;
