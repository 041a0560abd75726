#pragma once

// The benchmarks' log-in to a stand-in server on this machine: the demo user's session on the data
// module, then its metadata, as the program's log-in leaves them.

#include "Client/session/TksDM.h"
#include "Client/session/kSessionLogin.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLDocument.h"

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
