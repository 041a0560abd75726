#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Files the client fetches from the server to install, run or load them. Each is a signed file: it
// reaches its name only by rename after its code signature has been checked, so nothing partial or
// unchecked is ever left under that name.

// Fetches the server's file (TksDM::GetFileFromServer) into localFile + ".part", checks its signature
// against the trusted publishers and renames it to localFile: the signed file itself when keepSigned
// (a package the installer checks again), else the content it carries. An existing localFile is replaced.
// A bad signature deletes the download and raises ECodeSignature naming the file; a failed fetch raises.
// publishers empty: the trusted publishers (TrustedPublishers).
void FetchSignedServerFile(const QString &serverFile, const QString &localFile, bool keepSigned,
                           const QList<QByteArray> &publishers = {});
class TWaitMessage;
// The wait window of an installation (851), when the program has windows; none otherwise.
TWaitMessage *OpenInstallWaitMessage();

