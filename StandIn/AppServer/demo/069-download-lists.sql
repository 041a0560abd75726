-- The invoices' activities whose replies hand the client files (the download list), in the record menu: the
-- invoice as a PDF opened in the desktop's PDF program (type 4, stored in the client data folder), the
-- year's invoices as a zip offered in the save dialog and unpacked into a folder beside it (type 3,
-- "unzip"), and the invoice mailed as an attachment (type 1: the compose window, then the demo's mail
-- sink). Each item of dv_activity_download goes into the reply of its activity, in item_order.
CREATE TABLE dv_activity_download (
    ksObjectActivityId INTEGER NOT NULL,
    item_order INTEGER NOT NULL,
    SendType INTEGER NOT NULL,
    FileName TEXT NOT NULL DEFAULT '',
    FileContent TEXT NOT NULL DEFAULT '',
    PGP TEXT NOT NULL DEFAULT '0',
    PGP_KeyId TEXT NOT NULL DEFAULT '',
    PGP_Our_KeyId TEXT NOT NULL DEFAULT '',
    Path TEXT NOT NULL DEFAULT '',
    EMail TEXT NOT NULL DEFAULT '',
    EMailSubject TEXT NOT NULL DEFAULT '',
    EMailBody TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (ksObjectActivityId, item_order)
);

INSERT INTO ksObjectActivity (ksObjectActivityId, ksObjectId, ksViewId, Code, Caption, Hint, FOrder, ksActivityId,
                              DoBeforeExecute, DoAfterExecute, ShowOnEdit, ShowOnEditView, ShowOnView, ksImageIndexId,
                              SupportsFourEyesPrinciple) VALUES
    (690, 1, 30, 'ODPRI_PDF', 'Odpri račun (PDF)', 'Račun v programu za datoteke PDF', 30, 30, '0', '0', '0', '0',
     '2', 8, '0'),
    (691, 1, 30, 'SHRANI_ZIP', 'Shrani račune leta (ZIP)', 'Računi leta kot zip, razpakirani v izbrano mapo', 31, 30,
     '0', '0', '0', '0', '2', 8, '0'),
    (692, 1, 30, 'POSLJI_RACUN', 'Pošlji račun po e-pošti', 'Račun kot priloga sporočila partnerju', 32, 30, '0', '0',
     '0', '0', '2', 8, '0');
INSERT INTO ksScreenViewObjAct (ksScreenViewObjActId, ksScreenViewId, ksObjectActivityId, FOrder, ShowOnView) VALUES
    (690, 4, 690, 30, '2'), (691, 4, 691, 31, '2'), (692, 4, 692, 32, '2');

INSERT INTO dv_activity_download (ksObjectActivityId, item_order, SendType, FileName, FileContent, PGP_KeyId, EMail,
                                  EMailSubject, EMailBody) VALUES
    (690, 1, 4, 'Račun 2024-0001.pdf',
     'JVBERi0xLjQKMSAwIG9iago8PCAvVHlwZSAvQ2F0YWxvZyAvUGFnZXMgMiAwIFIgPj4KZW5kb2JqCjIgMCBvYmoKPDwgL1R5cGUgL1BhZ2VzIC9LaWRzIFszIDAgUl0gL0NvdW50IDEgPj4KZW5kb2JqCjMgMCBvYmoKPDwgL1R5cGUgL1BhZ2UgL1BhcmVudCAyIDAgUiAvTWVkaWFCb3ggWzAgMCA1OTUgODQyXSAvUmVzb3VyY2VzIDw8IC9Gb250IDw8IC9GMSA0IDAgUiA+PiA+PiAvQ29udGVudHMgNSAwIFIgPj4KZW5kb2JqCjQgMCBvYmoKPDwgL1R5cGUgL0ZvbnQgL1N1YnR5cGUgL1R5cGUxIC9CYXNlRm9udCAvSGVsdmV0aWNhIC9FbmNvZGluZyAvV2luQW5zaUVuY29kaW5nID4+CmVuZG9iago1IDAgb2JqCjw8IC9MZW5ndGggMTU5ID4+CnN0cmVhbQpCVCAvRjEgMTQgVGYgNzIgNzcwIFRkIDE4IFRMIChTb3J2ZWwgZC5vLm8uKSAnIChSYWN1biAyMDI0LTAwMDEpICcgKEt1cGVjOiBLb3ZpbmFyc3R2byBLcmFuaiBkLm8uby4pICcgKFpuZXNlazogMS4yMjAsMDAgRVVSKSAnIChSb2sgcGxhY2lsYTogMTQuIDIuIDIwMjQpICcgRVQKZW5kc3RyZWFtCmVuZG9iagp4cmVmCjAgNgowMDAwMDAwMDAwIDY1NTM1IGYgCjAwMDAwMDAwMDkgMDAwMDAgbiAKMDAwMDAwMDA1OCAwMDAwMCBuIAowMDAwMDAwMTE1IDAwMDAwIG4gCjAwMDAwMDAyNDEgMDAwMDAgbiAKMDAwMDAwMDMzOCAwMDAwMCBuIAp0cmFpbGVyCjw8IC9TaXplIDYgL1Jvb3QgMSAwIFIgPj4Kc3RhcnR4cmVmCjU0OAolJUVPRgo=',
     '', '', '', ''),
    (691, 1, 3, 'racuni-2024.zip',
     'UEsDBBQAAAAIAE4hkV2SSYd8YgAAAG8AAAAPAAAAcmFjdW5pLTIwMjQuY3N2Cy5JLcvMyU60DkgsKslLLbKOykstTs3m5TIyMDLRNTAwMLT2zi/LzEssKi4py1fwLkrMy1JI0csHQmtDIyMDHQMDhFoj65CidLBqhSM9qUmpOZnJiUDFKXrWJhYGOqZAlQBQSwMEFAAAAAgATiGRXYK/pzAxAAAALwAAAAsAAABwcmViZXJpLnR4dAtOrcpLzFUoSjzSW5qXX6aQk1qSqGBkYGSikFmlkJKam69QXFKUenRfXmZ2oh4vFwBQSwECFAMUAAAACABOIZFdkkmHfGIAAABvAAAADwAAAAAAAAAAAAAAgAEAAAAAcmFjdW5pLTIwMjQuY3N2UEsBAhQDFAAAAAgATiGRXYK/pzAxAAAALwAAAAsAAAAAAAAAAAAAAIABjwAAAHByZWJlcmkudHh0UEsFBgAAAAACAAIAdgAAAOkAAAAAAA==',
     'unzip', '', '', ''),
    (692, 1, 1, 'Račun 2024-0001.pdf',
     'JVBERi0xLjQKMSAwIG9iago8PCAvVHlwZSAvQ2F0YWxvZyAvUGFnZXMgMiAwIFIgPj4KZW5kb2JqCjIgMCBvYmoKPDwgL1R5cGUgL1BhZ2VzIC9LaWRzIFszIDAgUl0gL0NvdW50IDEgPj4KZW5kb2JqCjMgMCBvYmoKPDwgL1R5cGUgL1BhZ2UgL1BhcmVudCAyIDAgUiAvTWVkaWFCb3ggWzAgMCA1OTUgODQyXSAvUmVzb3VyY2VzIDw8IC9Gb250IDw8IC9GMSA0IDAgUiA+PiA+PiAvQ29udGVudHMgNSAwIFIgPj4KZW5kb2JqCjQgMCBvYmoKPDwgL1R5cGUgL0ZvbnQgL1N1YnR5cGUgL1R5cGUxIC9CYXNlRm9udCAvSGVsdmV0aWNhIC9FbmNvZGluZyAvV2luQW5zaUVuY29kaW5nID4+CmVuZG9iago1IDAgb2JqCjw8IC9MZW5ndGggMTU5ID4+CnN0cmVhbQpCVCAvRjEgMTQgVGYgNzIgNzcwIFRkIDE4IFRMIChTb3J2ZWwgZC5vLm8uKSAnIChSYWN1biAyMDI0LTAwMDEpICcgKEt1cGVjOiBLb3ZpbmFyc3R2byBLcmFuaiBkLm8uby4pICcgKFpuZXNlazogMS4yMjAsMDAgRVVSKSAnIChSb2sgcGxhY2lsYTogMTQuIDIuIDIwMjQpICcgRVQKZW5kc3RyZWFtCmVuZG9iagp4cmVmCjAgNgowMDAwMDAwMDAwIDY1NTM1IGYgCjAwMDAwMDAwMDkgMDAwMDAgbiAKMDAwMDAwMDA1OCAwMDAwMCBuIAowMDAwMDAwMTE1IDAwMDAwIG4gCjAwMDAwMDAyNDEgMDAwMDAgbiAKMDAwMDAwMDMzOCAwMDAwMCBuIAp0cmFpbGVyCjw8IC9TaXplIDYgL1Jvb3QgMSAwIFIgPj4Kc3RhcnR4cmVmCjU0OAolJUVPRgo=',
     '', 'racunovodstvo@kovinarstvo-kranj.si', 'Račun 2024-0001',
     'Pozdravljeni,

v prilogi vam pošiljamo račun 2024-0001.

Lep pozdrav,
Sorvel d.o.o.');
