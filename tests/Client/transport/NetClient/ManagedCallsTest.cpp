// The wrappers of single managed-library operations: the result convention, the trimmed thumbprints,
// the fetch's outputs, and the syntax editor's completion metadata from the stand-in server.

#include "Client/session/kNetClientCalls.h"
#include "Client/transport/TNetDataSet.h"
#include "Platform/data/ClientDataSet.h"
#include "NetClientSupport.h"
#include "tests/support/StandInSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Replaces the short-lived bridge to the managed library with one that talks to a recording fake,
// so the tests can see the arguments that were passed and choose the library's answer.
class ManagedCalls : public StandInSessionTest
{
protected:
    ManagedCalls()
    {
        fake = new TRecordingClient;
        // Runs for each bridge the wrappers ask for. All bridges share the one fake, so its
        // recorded calls outlive them, and made counts how many were built.
        SetShortLivedNetClientFactory([this] {
            auto client = std::make_unique<TNetClient>(nullptr, QString());
            fake->AddRef(); // the bridge releases its reference when it goes; the test keeps one
            client->ConnectTo(TQlPtr<INetClient>(fake, nullptr, false));
            ++made;
            return client;
        });
    }
    ~ManagedCalls() override
    {
        // The factory captures this fixture and uses the fake, so it is taken out before the
        // fake's last reference is released.
        SetShortLivedNetClientFactory({});
        fake->Release();
    }

    TRecordingClient *fake = nullptr;
    int made = 0;
};

TEST_F(ManagedCalls, ResultsAreOkOrTheLibrarysErrorText)
{
    QString result;
    // Results are set by operation number: 6 signs, 16 sends, 17 fetches and 18 confirms. An empty
    // text from the library means success, which the wrapper turns into "OK".
    fake->results[6] = QString();
    NetClientSignPdf(QStringLiteral("in.pdf"), QStringLiteral("out.pdf"), QStringLiteral("  AB 12  "), true, 2, 0xFF, result);
    EXPECT_EQ(result, QStringLiteral("OK")); // even though nothing was written: callers check the file
    // Only the outer blanks go; the one inside the thumbprint stays. Values counts from zero, so
    // this is the third argument.
    EXPECT_EQ(fake->Last(6)->Values[2].ToString(), QStringLiteral("AB 12"));

    fake->results[16] = QStringLiteral("Service refused the package");
    NetClientSendB2BPackage(QStringLiteral("https://b2b"), QStringLiteral("f.xml"), QStringLiteral("SA"), QStringLiteral("u1"), true,
                            false, true, QStringLiteral(" user "), QStringLiteral(" app "), result);
    EXPECT_EQ(result, QStringLiteral("Service refused the package"));
    const TRecordedCall *send = fake->Last(16);
    EXPECT_EQ(send->Values[4].ToString(), QStringLiteral("user"));
    EXPECT_EQ(send->Values[5].ToString(), QStringLiteral(" app ")); // the application's thumbprint goes as given

    fake->results[18] = QString();
    NetClientConfirmB2BPackage(QStringLiteral("https://b2b"), QStringLiteral("u1"), QStringLiteral("\tuser\t"), result);
    EXPECT_EQ(result, QStringLiteral("OK"));
    EXPECT_EQ(fake->Last(18)->Values[2].ToString(), QStringLiteral("user"));

    // No package waiting: the outputs are what the library gives back.
    fake->results[17] = QString();
    // The old contents show that the outputs are really overwritten, even when no package was
    // waiting.
    QString fileName = QStringLiteral("stale"), uniqueId = QStringLiteral("stale");
    int rest = -5;
    NetClientGetB2BPackage(QStringLiteral("https://b2b"), QStringLiteral("SA"), true, true, false, QStringLiteral(" u "),
                           QStringLiteral("a"), fileName, uniqueId, rest, result);
    EXPECT_EQ(result, QStringLiteral("OK"));
    // The fake's outputs carry the parameter's place counted from one: fileName is the eighth,
    // uniqueId the ninth and rest the tenth.
    EXPECT_EQ(fileName, QStringLiteral("out:8"));
    EXPECT_EQ(uniqueId, QStringLiteral("out:9"));
    EXPECT_EQ(rest, 10);
    EXPECT_EQ(made, 4); // one short-lived bridge per call
}

TEST_F(ManagedCalls, ALibraryThatCannotBeLoaded)
{
    // Points the bridge at a folder without a library, so loading it fails inside the wrapper.
    SetShortLivedNetClientFactory([this] { return std::make_unique<TNetClient>(nullptr, env.Path(QStringLiteral("no-library"))); });
    QString result = QStringLiteral("stale");
    // The exception reaches the caller, but result was cleared before the load, so no text of an
    // earlier call is mistaken for this one's.
    EXPECT_THROW(NetClientSignPdf(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("t"), false, 0, 0, result), Exception);
    EXPECT_EQ(result, QString());

    // The answer is queued first because the message box opens inside the next call. Unlike
    // signing, the editor reports the failure to the user and does not throw.
    dialogs.AnswerMessageBox(IDOK);
    OpenSyntaxEditor(0, QStringLiteral("select 1"), false, 12, false, result);
    EXPECT_EQ(result, QString());
    EXPECT_TRUE(dialogs.Last().Text.startsWith(QLatin1String("Napaka pri odpiranju zunanjega urejevalnika: \r\n")))
            << dialogs.Last().Text.toStdString();
}

TEST_F(ManagedCalls, TheEditorsMetadataComesWithRequest159)
{
    TksDM &m = LoggedIn();
    // File names are appended to this path directly, so it has to end in a slash, and the folder
    // is created before the editor writes to it.
    m.LocalTablesPath = env.Path(QStringLiteral("meta/"));
    QDir().mkpath(m.LocalTablesPath);
    // Operation 4 is the editor; its result is the edited text and is passed on unchanged, without
    // the "OK" convention.
    fake->results[4] = QStringLiteral("select 2");
    QString result;
    OpenSyntaxEditor(0, QStringLiteral("select 1"), true, 12, false, result);
    EXPECT_EQ(result, QStringLiteral("select 2"));
    EXPECT_EQ(fake->Last(4)->Values[2].ToString(), m.LocalTablesPath + QStringLiteral("_ksView.is"));

    QFile versions(m.LocalTablesPath + QStringLiteral("QuellithIRowVersions.txt"));
    ASSERT_TRUE(versions.open(QIODevice::ReadOnly));
    // "a;b;c;" splits into four parts, the last one empty, hence 4 for three versions.
    const QList<QByteArray> parts = versions.readAll().trimmed().split(';');
    versions.close();
    ASSERT_EQ(parts.size(), 4) << "three versions, each followed by \";\"";
    EXPECT_FALSE(parts[0].isEmpty());
    // The modification times are kept for the comparison after the second opening.
    std::map<QString, QDateTime> written;
    for (const char *name : {"_ksView.dt", "_ksViewSpec.dt", "_ksVariable.dt"}) {
        const QFileInfo file(m.LocalTablesPath + QLatin1String(name));
        EXPECT_TRUE(file.exists() && file.size() > 0) << name;
        written[QLatin1String(name)] = file.lastModified();
    }

    // Each is a table file the library's data set reads: the server's whole table with its columns.
    {
        // The real library, not the fake, so the files are checked by the reader they are meant
        // for.
        TNetClient library(nullptr, QuellithDir());
        TNetDataSet *table = library.CreateNetDataSet();
        const struct
        {
            const char *File, *Column;
        } tables[] = {{"_ksView.dt", "MasterTable"}, {"_ksViewSpec.dt", "SQLFieldName"}, {"_ksVariable.dt", "Code"}};
        for (const auto &t : tables) {
            table->LoadFromFile(m.LocalTablesPath + QLatin1String(t.File));
            EXPECT_GT(table->RecordCount(), 0) << t.File;
            EXPECT_NO_THROW(table->FieldByName(QLatin1String(t.Column))) << t.File;
        }
        table->LoadFromFile(m.LocalTablesPath + QStringLiteral("_ksVariable.dt"));
        // Moves to the row with this code, from which the value is then read; a failed search ends
        // the test before a wrong row is compared.
        ASSERT_TRUE(table->DoLocate(QStringLiteral("Code"), QStringLiteral("WebAppApplication"), QString()));
        EXPECT_EQ(table->FieldByName(QStringLiteral("FValue"))->AsString(), QStringLiteral("SorvelWeb"));

        // A file cut short fails with a message and leaves no table.
        QFile whole(m.LocalTablesPath + QStringLiteral("_ksView.dt"));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        // Drops the last 40 bytes, so the start of the file is still valid and the damage shows
        // only towards its end.
        const QString cut = env.WriteFile(QStringLiteral("cut.dt"), whole.readAll().chopped(40));
        // A plain try block, since the message of the exception is checked as well as its type.
        try {
            table->LoadFromFile(cut);
            ADD_FAILURE() << "a truncated table file loaded";
        } catch (const Exception &e) {
            EXPECT_FALSE(e.Message().isEmpty());
        }
        // The table held _ksVariable.dt before, so zero fields means that the failed load also
        // dropped the earlier contents.
        EXPECT_EQ(table->FieldCount(), 0);
    }

    // With the versions sent back the server sends nothing new, and the files stay as they were.
    OpenSyntaxEditor(0, QStringLiteral("select 1"), true, 12, false, result);
    // An unchanged time shows that the file was not written again, not even with the same
    // contents.
    for (const auto &[name, stamp] : written)
        EXPECT_EQ(QFileInfo(m.LocalTablesPath + name).lastModified(), stamp) << name.toStdString();
    // Without Syntax the editor opens at once.
    const size_t calls = fake->calls.size();
    // With the syntax argument false there is one more library call, the editor itself.
    OpenSyntaxEditor(2, QStringLiteral("x"), false, 12, true, result);
    EXPECT_EQ(fake->calls.size(), calls + 1);
}

} // namespace
