#pragma once

// The benchmarks' log-in to a stand-in server on this machine: the demo user's session on the data
// module, then its metadata, as the program's log-in leaves them.

#include "Client/session/TksDM.h"
#include "Client/session/kSessionLogin.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLDocument.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

inline void LogInToStandIn(TksDM &dm, TXMLDocument &loginDoc, int port)
{
    dm.SQLServerName = dm.PlainSQLServerName = QStringLiteral("localhost");
    dm.SQLDatabaseName = QStringLiteral("SorvelDemo");
    UseServerAddress(dm, QStringLiteral("http://127.0.0.1:%1/scripts/httpsrvr.dll").arg(port));
    TLoginInput input;
    input.UserName = QStringLiteral("demo");
    input.Password = QStringLiteral("demo");
    if (!LogInToServer(dm, loginDoc, input, true).Ok)
        throw Exception(QStringLiteral("The log-in failed"));
    dm.DoOnCreate(nullptr);
    if (!dm.DoAfterCreate(false, nullptr))
        throw Exception(QStringLiteral("The metadata did not come"));
}

// The session's folders and registry in the benchmark's own temporary folder, and the string cipher's key.
inline void UseBenchFolders(const QTemporaryDir &dir, const char *cipherKey)
{
    qputenv("DV_STRING_CIPHER_KEY", cipherKey);
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("DV_REGISTRY_MACHINE_DIR", QFile::encodeName(dir.filePath(QStringLiteral("machine"))));
}

// One statement on the stand-in's database; raises with SQLite's message.
inline void ExecOnStandIn(sqlite3 *db, const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : "SQLite error");
        sqlite3_free(error);
        throw Exception(message);
    }
}
