#pragma once

#include <QString>

class QLabel;
class TksDM;

// Program files the client fetches from the server into the program's folder.

// Ensures that FileName (relative to the program's folder; a leading ".\" or "./" is dropped) exists there:
// a missing file is fetched from the server as a signed file and takes its name only after its signature
// was checked. With CheckSysDir a copy in the system's library folders counts too. Without
// HasAppPathRights a warning (1606) is raised before anything is fetched; the wait text 644 shows in
// MessageLabel meanwhile. DoRegSvr32 only logs: libraries come as packages here and register nothing.
// programFolder empty: the program's own folder.
void GetMissingFileFromServer(TksDM &dm, const QString &FileName, bool HasAppPathRights, QLabel *MessageLabel,
                              bool CheckSysDir, bool DoRegSvr32, const QString &programFolder = QString());
