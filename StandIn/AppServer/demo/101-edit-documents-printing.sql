-- Documents and printing from the record edit form: a partner's contract made as a Word document (a
-- document report kept checked out to the user, so that it lands in the documents folder and carries the
-- document's custom properties), an attachment that hands over a stored PDF of a draft invoice (an issued
-- invoice's documents are locked), and an invoice that only the server prints and that may be mailed.
ALTER TABLE dv_document_switch ADD COLUMN client_data TEXT;
-- What the server hands over with a document of a report (119 generate, 120 attach), in item_order.
CREATE TABLE dv_document_download (
    ksReportId INTEGER NOT NULL,
    request_type INTEGER NOT NULL,
    item_order INTEGER NOT NULL,
    SendType INTEGER NOT NULL,
    FileName TEXT NOT NULL DEFAULT '',
    FileContent TEXT NOT NULL DEFAULT '',
    Path TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (ksReportId, request_type, item_order)
);

INSERT INTO ksReport (ksReportId, ksViewId, Code, Caption, FOrder, SystemReport, ReportType, Visible, SendByEmail,
                      GenerateDocument, DirectPrintUnavailable, ExcelFormPrint, DataSourceType, Landscape, NoOfCopies,
                      ksImageIndexId) VALUES
    (1010, 1, 'POGODBA', 'Pogodba s partnerjem', 2, '0', '6', '1', '0', '1', '0', '0', '1', '0', 1, 3),
    (1011, 30, 'PRILOGA', 'Podpisan račun (PDF)', 6, '0', '1', '1', '0', '1', '0', '3', '1', '0', 1, 3),
    (1012, 30, 'RACUN_STREZNIK_TISK', 'Račun (tiskalnik strežnika)', 7, '0', '1', '1', '1', '0', '2', '0', '1', '0', 1,
     3);
INSERT INTO dv_document_switch (ksReportId, file_name, checked_out, temporary, client_data) VALUES
    (1010, 'Pogodba.docx', 1, 0, 'Pogodba=1'),
    (1011, 'Podpisan racun.pdf', 0, 1, NULL);
INSERT INTO dv_document_download (ksReportId, request_type, item_order, SendType, FileName, FileContent, Path) VALUES
    (1011, 120, 1, 4, 'Podpisan račun.pdf',
     'JVBERi0xLjQKMSAwIG9iago8PCAvVHlwZSAvQ2F0YWxvZyAvUGFnZXMgMiAwIFIgPj4KZW5kb2JqCjIgMCBvYmoKPDwgL1R5cGUgL1BhZ2VzIC9LaWRzIFszIDAgUl0gL0NvdW50IDEgPj4KZW5kb2JqCjMgMCBvYmoKPDwgL1R5cGUgL1BhZ2UgL1BhcmVudCAyIDAgUiAvTWVkaWFCb3ggWzAgMCA1OTUgODQyXSAvUmVzb3VyY2VzIDw8IC9Gb250IDw8IC9GMSA0IDAgUiA+PiA+PiAvQ29udGVudHMgNSAwIFIgPj4KZW5kb2JqCjQgMCBvYmoKPDwgL1R5cGUgL0ZvbnQgL1N1YnR5cGUgL1R5cGUxIC9CYXNlRm9udCAvSGVsdmV0aWNhIC9FbmNvZGluZyAvV2luQW5zaUVuY29kaW5nID4+CmVuZG9iago1IDAgb2JqCjw8IC9MZW5ndGggMTU5ID4+CnN0cmVhbQpCVCAvRjEgMTQgVGYgNzIgNzcwIFRkIDE4IFRMIChTb3J2ZWwgZC5vLm8uKSAnIChSYWN1biAyMDI0LTAwMDEpICcgKEt1cGVjOiBLb3ZpbmFyc3R2byBLcmFuaiBkLm8uby4pICcgKFpuZXNlazogMS4yMjAsMDAgRVVSKSAnIChSb2sgcGxhY2lsYTogMTQuIDIuIDIwMjQpICcgRVQKZW5kc3RyZWFtCmVuZG9iagp4cmVmCjAgNgowMDAwMDAwMDAwIDY1NTM1IGYgCjAwMDAwMDAwMDkgMDAwMDAgbiAKMDAwMDAwMDA1OCAwMDAwMCBuIAowMDAwMDAwMTE1IDAwMDAwIG4gCjAwMDAwMDAyNDEgMDAwMDAgbiAKMDAwMDAwMDMzOCAwMDAwMCBuIAp0cmFpbGVyCjw8IC9TaXplIDYgL1Jvb3QgMSAwIFIgPj4Kc3RhcnR4cmVmCjU0OAolJUVPRgo=',
     '%MYDOCSPATH%dv\%DATABASENAME%\');
