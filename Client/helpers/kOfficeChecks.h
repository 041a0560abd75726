#pragma once

class QObject;

#include <QString>
#include <QStringList>

// The user's office programs, workbook conversion and mail composing.

// Whether a program for Word (Excel) documents is registered: the class "Word.Application"
// ("Excel.Application") in the registry store's classes tree, else the desktop's default program for the
// OOXML word-processing (spreadsheet) type.
bool IsWordInstalled();
bool IsExcelInstalled();

// The first sheet of a workbook (.xlsx, or legacy .xls) as comma-separated values (RFC 4180) in the
// system's code page, lines ended by CR LF. Raises Exception.
void ConvertExcelFileToCsv(const QString &sourceFile, const QString &targetFile);

// Opens the desktop's mail program with a new mail: recipient, subject, body, attachments (may be
// empty), ";"-separated copy and blind-copy lists. Raises Exception.
void ComposeMail(const QString &recipient, const QString &subject, const QString &body, const QStringList *attachments,
                 const QString &cc, const QString &bcc);
// A mail through the local mail program (or the program's own compose window) whose HTML body is the link
// and whose plain body is the caption and the link in angle brackets; the caption is the subject too.
void SendLinkByMail(QObject *owner, const QString &link, const QString &caption);
