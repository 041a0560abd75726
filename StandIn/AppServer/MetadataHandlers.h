#pragma once

#include <QString>

struct sqlite3;

// The metadata the client caches: 21 tables, each with a structure version, rows stamped with a row version
// on every change and deletions kept as tombstones. Request type 26 answers from them.

// RegisterMetadataHandlers (AppServer.h) registers the synchronisation, request type 26.

// For the log-in reply: the structure version of every cached table, one "name=version" line each, each
// followed by CR LF (SubDetailViewSelectedRows).
QString MetadataVersionText(sqlite3 *db);
// For the log-in reply's user variables: the highest row version as 16 hexadecimal digits and the time the
// roles were last recalculated (the values of "§MAX_kRowVersion§" and "§RolesModified§").
QString MetadataMaxRowVersionHex(sqlite3 *db);
QString MetadataRolesModified(sqlite3 *db);
// Both lines, "§MAX_kRowVersion§=..." and "§RolesModified§=...", each followed by CR LF.
QString MetadataUserVariableLines(sqlite3 *db);
