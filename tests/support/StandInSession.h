#pragma once

// A data module logged in to a stand-in application server that runs inside the test process: over HTTP
// (the gateway on a free loopback port, with the server object at hand for its database and handlers) or
// over the "DLL" connection (the server library loaded from the folder that stands in for the program's).
//
// Header only, so a test folder needs no extra library of the support folder. A test folder that uses it
// links   dv_client dv_appserver_core CURL::libcurl Qt6::Widgets ${CMAKE_DL_LIBS}
// and, for the "DLL" connection, adds to its CMakeLists.txt
//   add_dependencies(<its test target> dv_appserver)
//   target_compile_definitions(<its test target> PRIVATE DV_SERVER_LIBRARY="$<TARGET_FILE:dv_appserver>")

#include "Client/session/TksDM.h"
#include "Client/transport/TDCOMConnection.h"
#include "Client/session/kSessionLogin.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/ui/ScriptedDialogService.h"
#include "Platform/xml/XMLDocument.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/Gateway.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

enum class TStandInConnection { Http, Dll };

// The stand-in's demo user and the key text both sides read for the enciphered password.
inline const QString kStandInUser = QStringLiteral("demo");
inline const QString kStandInPassword = QStringLiteral("demo");
inline const QByteArray kStandInCipherKey = "stand-in session test key";
// The SQL names the stand-in answers with.
inline const QString kStandInSqlServer = QStringLiteral("localhost");
inline const QString kStandInDatabase = QStringLiteral("SorvelDemo");

// The stand-in server library, or "" when the test folder does not name it.
inline QString StandInServerLibrary()
{
#ifdef DV_SERVER_LIBRARY
    return QStringLiteral(DV_SERVER_LIBRARY);
#else
    return qEnvironmentVariable("DV_SERVER_LIBRARY");
#endif
}

// The loaded server library creates its server once per process, on a database named when it starts;
// that database lives as long as the process (sessions of earlier tests stay in it).
inline QString StandInLibraryDatabase()
{
    // Outside any test's own temporary folder: it outlives the test that first asks for it.
    static QTemporaryDir dir(qEnvironmentVariable("DV_TEST_PROCESS_TMP", QDir::tempPath()) + QStringLiteral("/dvtest-dll-XXXXXX"));
    return dir.filePath(QStringLiteral("library.db"));
}

// Names that database to the library before its first server object exists.
inline void UseStandInLibraryDatabase()
{
    if (!qEnvironmentVariableIsSet("DV_APPSERVER_DB"))
        qputenv("DV_APPSERVER_DB", QFile::encodeName(StandInLibraryDatabase()));
}

class StandInSessionTest : public TempEnvTest
{
protected:
    StandInSessionTest()
    {
        env.SetEnv("DV_STRING_CIPHER_KEY", kStandInCipherKey);
        env.SetEnv("DV_REGISTRY_MACHINE_DIR", QFile::encodeName(env.Path(QStringLiteral("machine"))));
        // Any dialog the test did not script is a failure of the test, not a hang.
        dialogs.SetFailureHandler([](const QString &message) { ADD_FAILURE() << message.toStdString(); });
    }

    ~StandInSessionTest() override
    {
        // The data module logs off through the server, so it goes first.
        dm.reset();
        if (gateway)
            gateway->Stop();
    }

    // The in-process server and its gateway on 127.0.0.1, on a fresh database.
    void StartServer()
    {
        server = std::make_unique<TAppServer>(env.Path(QStringLiteral("appserver.db")));
        gateway = std::make_unique<TGateway>(*server);
        port = gateway->Listen(QStringLiteral("127.0.0.1"), 0);
        ASSERT_GT(port, 0);
        gateway->Start();
    }

    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/scripts/httpsrvr.dll").arg(port); }

    // A data module pointed at the server (the HTTP one is started when it is not running).
    TksDM &NewDataModule(TStandInConnection connection = TStandInConnection::Http)
    {
        dm.reset();
        dm = std::make_unique<TksDM>();
        // As a connection profile names them: the logs and the user's values lie under these.
        dm->SQLServerName = kStandInSqlServer;
        dm->PlainSQLServerName = kStandInSqlServer;
        dm->SQLDatabaseName = kStandInDatabase;
        if (connection == TStandInConnection::Http) {
            if (!gateway)
                StartServer();
            UseServerAddress(*dm, Url());
            dm->WebConnection->InternetTimeout = 10;
        } else {
            const QString library = StandInServerLibrary();
            EXPECT_FALSE(library.isEmpty()) << "the test folder does not name DV_SERVER_LIBRARY";
            UseStandInLibraryDatabase();
            dm->DCOMConnection->ProgramFolder = QFileInfo(library).absolutePath();
            UseServerAddress(*dm, QStringLiteral("dll:") + QFileInfo(library).fileName());
        }
        return *dm;
    }

    // Logs the data module in; true with the session taken from the reply.
    TLoginResult LogIn(const QString &user = kStandInUser, const QString &password = kStandInPassword,
                       bool silent = true)
    {
        TLoginInput input;
        input.UserName = user;
        input.Password = password;
        return LogInToServer(*dm, loginDoc, input, silent);
    }

    // A data module of that connection, logged in as the demo user.
    TksDM &LoggedIn(TStandInConnection connection = TStandInConnection::Http)
    {
        NewDataModule(connection);
        const TLoginResult result = LogIn();
        EXPECT_TRUE(result.Ok) << result.ErrorText.toStdString();
        return *dm;
    }

    // A data module logged in as that user and created as the log-in form leaves it: its local tables
    // synchronised and opened.
    TksDM &CreatedSession(const QString &user = kStandInUser, bool forceRefresh = false)
    {
        NewDataModule();
        const TLoginResult result = LogIn(user);
        EXPECT_TRUE(result.Ok) << result.ErrorText.toStdString();
        dm->DoOnCreate(nullptr);
        EXPECT_TRUE(dm->DoAfterCreate(forceRefresh, nullptr));
        return *dm;
    }

    // How many documents of that request type the server has received.
    int ReceivedCount(int requestType)
    {
        std::lock_guard guard(server->Lock());
        int n = 0;
        for (const TReceivedDocument &d : server->Scenarios().Received())
            n += d.RequestType == requestType ? 1 : 0;
        return n;
    }

    // One statement on the server's database, under the server's lock.
    void Sql(const char *sql)
    {
        std::lock_guard guard(server->Lock());
        char *error = nullptr;
        const int rc = sqlite3_exec(server->Db(), sql, nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << " in " << sql;
        sqlite3_free(error);
    }

    // The first column of the first row of a query with one integer parameter, under the server's lock;
    // "" when no row.
    QString QueryText(const char *sql, int parameter)
    {
        std::lock_guard guard(server->Lock());
        sqlite3_stmt *st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(server->Db(), sql, -1, &st, nullptr), SQLITE_OK) << sql;
        sqlite3_bind_int(st, 1, parameter);
        const QString out = sqlite3_step(st) == SQLITE_ROW
                                    ? QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)))
                                    : QString();
        sqlite3_finalize(st);
        return out;
    }

    // The data module's repeated log-in, as the form would make it with the demo user; counts each one.
    void CountRepeatedLogIns(int &count)
    {
        TksDM &m = *dm;
        m.RepeatLoginForm = [&m, &count] {
            ++count;
            TXMLDocument doc;
            TLoginInput input;
            input.UserName = kStandInUser;
            input.Password = kStandInPassword;
            input.Repeated = true;
            return LogInToServer(m, doc, input, true).Ok;
        };
    }

    TScriptedDialogService dialogs;
    std::unique_ptr<TAppServer> server;
    std::unique_ptr<TGateway> gateway;
    int port = 0;
    TXMLDocument loginDoc;
    std::unique_ptr<TksDM> dm;
};
