#pragma once

#include <QString>
#include <QtGlobal>

typedef struct sqlite3 sqlite3;
class THandlerRegistry;
class TRequestContext;

// The language of the request's user ("SVN", "USA", ...).
QString SessionLanguage(TRequestContext &ctx);
// The user's rights (dv_user): an administrator's, and the right to translate the metadata's texts,
// which administrators have too.
bool UserIsAdmin(sqlite3 *db, qint64 userId);
bool UserMayTranslate(sqlite3 *db, qint64 userId);

// Registers the translation of a metadata value (139) and the server-side test of a condition (169).
void RegisterSessionServiceHandlers(THandlerRegistry &registry);
// The fault switch of the tests: request types listed in dv_meta's "failing_request_types" answer with a
// level-1 error.
void CheckFaultSwitch(TRequestContext &ctx);
