/*
 * Checks what the client writes to ClientRequest.log and the timing table ClientRequest.csv, and
 * which message boxes go with it. Small helpers read the files back as lines or as whole text, and
 * the fixture supplies the server, the data module and the scripted dialogs. One group of tests
 * follows requests in debug mode and searches the logs for passwords; another raises exceptions
 * along different routes and compares the box with the log entry. Answers to boxes are queued
 * before the call that opens them, and lines already in the log are counted first, so that a case
 * sees just its own.
 */
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kLocalization.h"
#include "Client/transport/kAppExceptionHandler.h"
#include "Client/transport/kUiErrorHandler.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/ExitVeto.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/FormatSettings.h"
#include "Platform/ui/ExitVeto.h"
#include "tests/support/StandInSession.h"

#include <QAction>
#include <QCoreApplication>
#include <QPushButton>
#include <QEvent>
#include <QFile>
#include <QRegularExpression>

#include <openssl/evp.h>
#include <sqlite3.h>

#include <csignal>

namespace {

// Splits at CRLF and drops the empty piece after the final line end, while empty lines inside the
// file stay: "A", an empty line and "B" come back as three entries. A file that cannot be opened
// gives an empty list, the same as an empty file.
QStringList ReadLines(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The messages of ClientRequest.log, without their time stamps.
QStringList LogMessages(TksDM &m)
{
    // Matches a stamp such as "05.03.2024 10:00:00.000 " with its trailing blank, 24 characters in
    // all. The timing table writes its stamps in another form, year first, so this pattern does
    // not fit it.
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
    QStringList out;
    for (const QString &line : ReadLines(m.ClientLogFolder() + QStringLiteral("ClientRequest.log"))) {
        const QRegularExpressionMatch match = stamp.match(line);
        // A line without a stamp continues the entry before it, as the frames of a stack trace do.
        // It gets two blanks in front, so that tests can tell it from a message.
        out << (match.hasMatch() ? line.mid(match.capturedLength()) : QStringLiteral("  ") + line);
    }
    return out;
}

// Gives an empty string when the log cannot be opened. A test that looks for the absence of
// something must therefore also check that an expected entry is there.
QString WholeLog(TksDM &m)
{
    QFile f(m.ClientLogFolder() + QStringLiteral("ClientRequest.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A user of the test's own with a password of its own, so that a log can be searched for it.
void AddUser(sqlite3 *db, const QString &name, const QString &password)
{
    // A fixed salt makes the stored hash the same on each run.
    const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QByteArray utf8 = password.toUtf8();
    unsigned char hash[32];
    // The parameters have to agree with the server's own check, or the log-in as this user would
    // fail: PBKDF2 with SHA-256, 10000 rounds and 32 bytes of output. Salt and hash are stored as
    // hex text, so the 32 bytes become 64 digits.
    PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                      int(salt.size()), 10000, EVP_sha256(), 32, hash);
    const QByteArray sql = QStringLiteral("INSERT INTO dv_user (user_name, full_name, password_salt, password_hash) "
                                          "VALUES ('%1', 'Test', '%2', '%3')")
                                   .arg(name, QString::fromLatin1(salt.toHex()),
                                        QString::fromLatin1(QByteArray(reinterpret_cast<char *>(hash), 32).toHex()))
                                   .toUtf8();
    ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
}

class ClientLogsTest : public StandInSessionTest
{
protected:
    // The clock is global and a test here replaces it with a lambda over its own local variable,
    // so it must be put back before the next test asks for the time.
    void TearDown() override { SetClock(nullptr); }
};

} // namespace

TEST_F(ClientLogsTest, TracePointsOfOneExchangeInOrder)
{
    StartServer();
    // An empty handler is enough for the server to answer request 122 without an error; the test
    // is about the trace, not the reply.
    server->Handlers().Register(122, [](TRequestContext &) {});
    NewDataModule();
    dm->DebugMode = true; // the log-in request asks for it, the reply keeps it on
    ASSERT_TRUE(LogIn().Ok);
    ASSERT_TRUE(dm->DebugMode);
    dm->SetToWorkRequest(122, -1, -1);
    ASSERT_TRUE(dm->DoServerRequest(dm->WorkRequest));

    QStringList messages = LogMessages(*dm);
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.first(), QStringLiteral("Začetek - prijava"));
    // The log-in has already written its own entries, so the trace is cut from the last start of
    // request 122 onwards.
    const qsizetype from = messages.lastIndexOf(QStringLiteral("Server request 122"));
    ASSERT_GE(from, 0);
    QStringList trace;
    for (qsizetype i = from; i < messages.size(); ++i)
        if (!messages[i].startsWith(QLatin1String("kHandleErrors:")))
            trace << messages[i];
    // The lists are compared as a whole, so an extra, missing or moved trace point fails the test.
    // The entries from ZAČETEK SERVER INFO to KONEC SERVER INFO lie inside those of
    // ExecServerRequest, which in turn lie inside the request's first and last line.
    const QStringList expected = {
            QStringLiteral("Server request 122"),
            QStringLiteral("ExecServerRequest"),
            QStringLiteral("ZAČETEK SERVER INFO"),
            QStringLiteral("ActiveConnection.Open"),
            QStringLiteral("DecodeRequest"),
            QStringLiteral("Msg = 0"),
            QStringLiteral("ReloadXMLRequest"),
            QStringLiteral("Msg = DECODE_ERR_DATA_NOT_CRYPTED"),
            QStringLiteral("DoSign"),
            QStringLiteral("Request.Body.kuaRequestTypeId <> REQUEST_TYPE_LOGIN) and"),
            QStringLiteral("ClientTimeLog"),
            QStringLiteral("KONEC SERVER INFO"),
            QStringLiteral("Finished ExecServerRequest"),
            QStringLiteral("kHandleError"),
            QStringLiteral("Errors handled ok"),
            QStringLiteral("Finished server request"),
    };
    EXPECT_EQ(trace, expected);

    // The timing table: the log-in started it anew, each operation is a start line after an empty line
    // and an end line with two durations.
    const QStringList csv = ReadLines(dm->ClientLogFolder() + QStringLiteral("ClientRequest.csv"));
    // The stamp of the timing table: year, month and day parted by blanks, then the time with
    // milliseconds and the column separator.
    const QString ts = QStringLiteral("\\d{4} \\d\\d \\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3};");
    const QStringList patterns = {
            QStringLiteral("Date and time;Operation;Operation msec;Overall msec"),
            ts + QStringLiteral("START;0;0"),
            QString(),
            ts + QStringLiteral("ZAČETEK LOGIN;0;0"),
            ts + QStringLiteral("KONEC LOGIN;\\d+;\\d+"),
            QString(),
            ts + QStringLiteral("ZAČETEK SERVER INFO;0;0"),
            ts + QStringLiteral("KONEC SERVER INFO;\\d+;\\d+"),
    };
    // Must be fatal, because the loop uses one index for both lists.
    ASSERT_EQ(csv.size(), patterns.size()) << csv.join(QLatin1Char('\n')).toStdString();
    // The anchors are needed for the empty patterns: without them an empty pattern would match
    // whatever the line holds, with them it accepts just an empty line.
    for (int i = 0; i < csv.size(); ++i)
        EXPECT_TRUE(QRegularExpression(QLatin1Char('^') + patterns[i] + QLatin1Char('$')).match(csv[i]).hasMatch())
                << csv[i].toStdString();
    dm->DebugMode = false;
}

TEST_F(ClientLogsTest, TimingLinesMeasureFromTheStartAndTheLastEntry)
{
    TksDM &m = NewDataModule();
    m.DebugMode = true;
    TDateTime now = EncodeDateTime(2024, 3, 5, 10, 0, 0, 0);
    // The clock reads the local variable by reference, so moving "now" forward moves the time that
    // the log sees.
    SetClock([&] { return now; });
    const QString file = env.Path(QStringLiteral("times.csv"));
    // The number chooses the kind of entry: 0 begins the file with its heading, 1 begins a new
    // measurement after an empty line, and 2 adds an entry to the running measurement.
    m._ClientTimeLog(QStringLiteral("A"), 0, file);
    now = IncMilliSecond(now, 100);
    m._ClientTimeLog(QStringLiteral("B"), 1, file);
    now = IncMilliSecond(now, 250);
    m._ClientTimeLog(QStringLiteral("C"), 2, file);
    now = IncMilliSecond(now, 40);
    m._ClientTimeLog(QStringLiteral("D"), 2, file);
    // B starts a new measurement, so the 100 ms after A are not counted. C comes 250 ms after B,
    // giving 250;250. D comes 40 ms after C, giving 40 since the last entry and 250 + 40 = 290
    // since the start.
    EXPECT_EQ(ReadLines(file), QStringList({QStringLiteral("Date and time;Operation;Operation msec;Overall msec"),
                                            QStringLiteral("2024 03 05 10:00:00.000;A;0;0"), QString(),
                                            QStringLiteral("2024 03 05 10:00:00.100;B;0;0"),
                                            QStringLiteral("2024 03 05 10:00:00.350;C;250;250"),
                                            QStringLiteral("2024 03 05 10:00:00.390;D;40;290")}));
    // each timing entry is also a log entry; with debug mode off neither log is written
    EXPECT_EQ(LogMessages(m), QStringList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                           QStringLiteral("D")}));
    m.DebugMode = false;
    m._ClientTimeLog(QStringLiteral("E"), 2, file);
    m._ClientLog(QStringLiteral("F"));
    // Still the six lines from before: heading, A, the empty line, B, C and D. The log likewise
    // stays at its four messages.
    EXPECT_EQ(ReadLines(file).size(), 6);
    EXPECT_EQ(LogMessages(m).size(), 4);
    // forced entries are written anyway; a stack trace goes on the lines after the message
    m._ClientLog(QStringLiteral("G"), false, true, QStringLiteral("frame 1\r\nframe 2"));
    EXPECT_EQ(LogMessages(m).mid(4), QStringList({QStringLiteral("G"), QStringLiteral("  frame 1"),
                                                 QStringLiteral("  frame 2")}));
}

TEST_F(ClientLogsTest, NoPasswordReachesALog)
{
    StartServer();
    // The password holds a word found nowhere else in the session, so the search below can use
    // just "Skrivnost" and also catch a part of it.
    AddUser(server->Db(), QStringLiteral("maja"), QStringLiteral("Skrivnost-42"));
    NewDataModule();
    dm->DebugMode = true;
    // A reply that cannot be read is logged whole (forced), and shown: the log-in reply carries the
    // enciphered password back.
    gateway->Fault = TGatewayFault::BrokenReply;
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_FALSE(LogIn(QStringLiteral("maja"), QStringLiteral("Skrivnost-42")).Ok);
    // Taken now, because the second log-in sets the password again. The loop at the end searches
    // for this value as well as the later one.
    const QString cipher = dm->Password;
    ASSERT_FALSE(cipher.isEmpty());
    EXPECT_TRUE(dialogs.Last().Text.startsWith(QStringLiteral("Pri branju odgovora strežnika je prišlo do napake:")))
            << dialogs.Last().Text.toStdString();
    EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("<LoginPassword>***</LoginPassword>")));
    EXPECT_FALSE(dialogs.Last().Text.contains(cipher));
    // Read before the next log-in, which would replace the contents.
    const QString failedLog = WholeLog(*dm);
    // Without this entry in the log, finding no password there would prove nothing, so its absence
    // ends the test.
    ASSERT_TRUE(failedLog.contains(QStringLiteral("Error occurred while reading server response:")))
            << failedLog.toStdString();
    EXPECT_TRUE(failedLog.contains(QStringLiteral("<LoginPassword>***</LoginPassword>")));
    gateway->Fault = TGatewayFault::None;
    // a whole session in debug mode (the log-in starts the log anew)
    ASSERT_TRUE(LogIn(QStringLiteral("maja"), QStringLiteral("Skrivnost-42")).Ok);
    // Adds an exchange with data in both directions to the session, besides the log-in, so that
    // the log searched below covers an ordinary request too.
    dm->SetToWorkRequest(52, -1, -1);
    dm->WorkRequest.Body().Set_ServerData(QStringLiteral("dv_RepeatOnce"));
    dm->WorkRequest.Body().Set_ClientData(QStringLiteral("x"));
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_TRUE(dm->DoServerRequest(dm->WorkRequest));
    dm->DebugMode = false;
    const QString sessionLog = WholeLog(*dm);
    EXPECT_TRUE(sessionLog.contains(QStringLiteral("Finished server request")));
    // Both logs are searched for the plain password and for its enciphered form from either
    // log-in.
    for (const QString &log : {failedLog, sessionLog}) {
        EXPECT_FALSE(log.contains(QStringLiteral("Skrivnost")));
        EXPECT_FALSE(log.contains(cipher));
        EXPECT_FALSE(log.contains(dm->Password));
    }
}

TEST_F(ClientLogsTest, LogFilesOutliveTheSession)
{
    TksDM &m = NewDataModule();
    m.DebugMode = true;
    ASSERT_TRUE(LogIn().Ok);
    // The path is copied, because the data module that "m" refers to is gone after the reset
    // below.
    const QString folder = m.ClientLogFolder();
    // Set once more after the log-in, since the reply also has a say in debug mode and the log-off
    // has to be traced.
    m.DebugMode = true;
    dm.reset(); // logs off, in debug mode
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("ClientRequest.log")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("ClientRequest.csv")));
    // Read after the log-off, so its last line belongs to the log-off request. This copy is what
    // the files must still equal after a whole session without debug mode.
    const QStringList before = ReadLines(folder + QStringLiteral("ClientRequest.log"));
    EXPECT_TRUE(before.last().endsWith(QStringLiteral("Finished server request")));
    // a new data module without debug mode leaves them as they are
    NewDataModule();
    ASSERT_TRUE(LogIn().Ok);
    dm.reset();
    EXPECT_EQ(ReadLines(folder + QStringLiteral("ClientRequest.log")), before);
}

TEST_F(ClientLogsTest, UnhandledExceptionsAreLoggedAndShown)
{
    TksDM &m = NewDataModule();
    // Nothing in this test installs the handler itself; it has to be in place once the data module
    // exists.
    ASSERT_TRUE(HasAppExceptionHandler());
    const struct
    {
        std::function<void()> raise;
        // The log keeps the text as it was thrown, including the !MSGTYPE_WARNING! mark, while the
        // box drops the mark and turns it into the warning icon. Abort() is a silent exception:
        // neither log nor box.
        QString logged;  // "" when nothing is logged
        QString shown;
        TMessageIcon icon;
    } cases[] = {
            {[] { throw Exception(QStringLiteral("Zapis je zaklenjen.")); }, QStringLiteral("Zapis je zaklenjen."),
             QStringLiteral("Zapis je zaklenjen."), TMessageIcon::Error},
            {[] { throw Exception(QStringLiteral("!MSGTYPE_WARNING!Preverite datum.")); },
             QStringLiteral("!MSGTYPE_WARNING!Preverite datum."), QStringLiteral("Preverite datum."), TMessageIcon::Warning},
            {[] { throw std::runtime_error("disk full"); }, QStringLiteral("disk full"), QStringLiteral("disk full"),
             TMessageIcon::Error},
            {[] { Abort(); }, QString(), QString(), TMessageIcon::None},
    };
    // Left an event handler: logged and shown (a control's own guard: FailingGuardedActionShowsItsBoxAndIsLogged).
    for (const auto &c : cases) {
        SCOPED_TRACE(c.logged.toStdString());
        dialogs.ClearShown();
        // The log grows over the cases, so the lines present before the case are counted and
        // skipped afterwards.
        const int linesBefore = int(LogMessages(m).size());
        if (!c.shown.isEmpty())
            dialogs.AnswerMessageBox(IDOK);
        QObject receiver;
        // an exception that leaves an event handler counts as handled
        EXPECT_TRUE(DeliverGuarded(&receiver, [&]() -> bool {
            // This throws in all four cases, so the return after it merely satisfies the lambda's
            // type. The true that the test expects comes from the guard, which counts the
            // exception as handled.
            c.raise();
            return false;
        }));
        const QStringList lines = LogMessages(m).mid(linesBefore);
        if (c.logged.isEmpty()) {
            EXPECT_TRUE(lines.isEmpty());
            EXPECT_TRUE(dialogs.Shown().empty());
            continue;
        }
        // Must be fatal, as the first two lines are read next. The second one starts with two
        // blanks because LogMessages marks lines without a stamp that way.
        ASSERT_GE(lines.size(), 2); // the message and at least one frame of the stack
        EXPECT_EQ(lines.first(), QStringLiteral("Unhandled exception: ") + c.logged);
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("  ")));
        ASSERT_EQ(dialogs.Shown().size(), 1u);
        EXPECT_EQ(dialogs.Last().Text, c.shown);
        EXPECT_EQ(dialogs.Last().Icon, c.icon);
    }
}

// A control's handler that fails: the box says what failed, why and what to do, in the session's language,
// and the log has it; before the data module exists the box still comes.
TEST_F(ClientLogsTest, FailingGuardedActionShowsItsBoxAndIsLogged)
{
    // Installs handlers that are shared by the whole process; they are taken out again at the end
    // of the test.
    InstallUiErrorHandler();
    // The captions test the handling of "&" in the message: a single one marks the shortcut key
    // and disappears, giving "Izvoz v CSV", while a doubled one stands for a real "&", giving
    // "Pošlji &e-pošto".
    QAction exportAction(QStringLiteral("Izvoz v &CSV"));
    QPushButton mailButton(QStringLiteral("Pošlji &&e-pošto"));
    const struct
    {
        // Without a source the message leaves out the name of the action. The thrown 42 of that
        // case carries no text, so the line with the reason is missing too.
        const QObject *source;
        QString language;
        std::function<void()> raise;
        QString shown; // "" when nothing is shown
        TMessageIcon icon;
    } cases[] = {
            {&exportAction, QStringLiteral("SVN"), [] { throw Exception(QStringLiteral("Disk je poln.")); },
             QStringLiteral("Dejanje \"Izvoz v CSV\" ni uspelo.\nVzrok: Disk je poln.\n\nOdpravite vzrok in poskusite "
                            "znova. Če se napaka ponavlja, jo sporočite skrbniku sistema."),
             TMessageIcon::Error},
            {&mailButton, QStringLiteral("ENG"), [] { throw std::runtime_error("connection refused"); },
             QStringLiteral("The action \"Pošlji &e-pošto\" failed.\nReason: connection refused\n\nRemove the cause and "
                            "try again. If the error persists, report it to your system administrator."),
             TMessageIcon::Error},
            {nullptr, QStringLiteral("SVN"), [] { throw 42; },
             QStringLiteral("Dejanje ni uspelo.\n\nOdpravite vzrok in poskusite znova. Če se napaka ponavlja, jo "
                            "sporočite skrbniku sistema."),
             TMessageIcon::Error},
            // a notice the server raised on purpose stands as it is
            {&exportAction, QStringLiteral("SVN"), [] { throw Exception(QStringLiteral("!MSGTYPE_WARNING!Ni vrstic.")); },
             QStringLiteral("Ni vrstic."), TMessageIcon::Warning},
            {&exportAction, QStringLiteral("SVN"), [] { Abort(); }, QString(), TMessageIcon::None},
    };
    // The language is global as well, so it is remembered here and restored after the loops.
    const QString language = LocalizationSourceLanguage();
    // The round without a data module has to come first, because the one made in the second round
    // stays until the test ends.
    for (bool withDataModule : {false, true}) {
        if (withDataModule)
            NewDataModule();
        for (const auto &c : cases) {
            SCOPED_TRACE(c.shown.toStdString() + (withDataModule ? " (data module)" : ""));
            SetLocalizationSource(c.language, nullptr);
            dialogs.ClearShown();
            const int linesBefore = withDataModule ? int(LogMessages(*dm).size()) : 0;
            if (!c.shown.isEmpty())
                dialogs.AnswerMessageBox(IDOK);
            // The guard must catch whatever is thrown, including a plain int; an exception that
            // got past it would end the test here.
            TGridFrame::RunGuarded(c.source, c.raise);
            if (c.shown.isEmpty()) {
                EXPECT_TRUE(dialogs.Shown().empty());
                continue;
            }
            ASSERT_EQ(dialogs.Shown().size(), 1u);
            EXPECT_EQ(dialogs.Last().Text, c.shown);
            EXPECT_EQ(dialogs.Last().Icon, c.icon);
            // Before the data module exists there is no log folder to read, so that round checks
            // the box alone.
            if (withDataModule) {
                const QStringList lines = LogMessages(*dm).mid(linesBefore);
                ASSERT_FALSE(lines.isEmpty());
                EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Unhandled exception: "))) << lines.first().toStdString();
            }
        }
    }
    // Undoes the global changes, so that later tests find the language from before and no
    // handlers.
    SetLocalizationSource(language, nullptr);
    SetUiErrorHandler(nullptr);
    SetScopeGuardFailureHandler(nullptr);
}

TEST_F(ClientLogsTest, MaskEditFailureAsksToCorrect)
{
    TksDM &m = NewDataModule();
    // AppException gets no sender here, so this text is what tells it that a mask was not filled
    // in. The two blanks in the middle belong to it.
    const QString maskError = QStringLiteral("Invalid input value.  Use escape key to abandon changes");
    const struct
    {
        QString text;
        // The mask asks for three digits. "123" fills it, so nothing is asked. "12" is too short:
        // OK leaves the text for correction, Cancel brings back the old value. With blanks alone
        // Cancel clears the edit instead.
        int answer; // 0: no question expected
        QString outcome;
    } cases[] = {
            {QStringLiteral("123"), 0, QStringLiteral("kept")},
            {QStringLiteral("12"), IDOK, QStringLiteral("kept")},
            {QStringLiteral("12"), IDCANCEL, QStringLiteral("reverted")},
            {QStringLiteral("   "), IDCANCEL, QStringLiteral("cleared")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Stands for neither callback having run, which is what the full text and the answer OK
        // must lead to.
        QString outcome = QStringLiteral("kept");
        // Plays the part of the active edit: it fills in the description of the failure and
        // returns true to say that there is one. It holds references to this round's variables, so
        // it is replaced in each round and removed after the loop.
        m.ActiveMaskedEdit = [&](TksDM::TMaskedEditFailure &f) {
            f.EditMask = QStringLiteral("000;0;_");
            f.Text = c.text;
            f.FieldCaption = QStringLiteral("Šifra");
            f.ClearUnmodified = [&] { outcome = QStringLiteral("cleared"); };
            f.RevertToOld = [&] { outcome = QStringLiteral("reverted"); };
            return true;
        };
        dialogs.ClearShown();
        if (c.answer)
            dialogs.AnswerMessageBox(c.answer);
        m.AppException(nullptr, Exception(maskError));
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(dialogs.Shown().size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(dialogs.Last().Text,
                      QStringLiteral("Dolžina polja ni pravilna. Želite popraviti vnešeno vrednost?"));
        }
    }
    // no masked edit active: nothing at all, not even a log line
    m.ActiveMaskedEdit = nullptr;
    m.AppException(nullptr, Exception(maskError));
    // The log is read once, at the end, so this also covers the rounds above: the question is
    // asked without leaving an entry.
    EXPECT_TRUE(LogMessages(m).isEmpty());
}

TEST_F(ClientLogsTest, TerminateReachesTheHandlerBeforeTheEnd)
{
    // No server here: the child of the death test is a fork of this process and writes into this
    // test's folder.
    dm = std::make_unique<TksDM>();
    TksDM &m = *dm;
    const QString log = m.ClientLogFolder() + QStringLiteral("ClientRequest.log");
    // The block runs in the child process, so the installed handler and the queued answer do not
    // touch this one. The child must end by SIGABRT, which means the handler still lets the
    // process die after its work.
    EXPECT_EXIT(
            {
                InstallTerminateHandler();
                dialogs.AnswerMessageBox(IDOK);
                try {
                    throw Exception(QStringLiteral("Nepričakovana napaka"));
                } catch (...) {
                    // Called inside the catch block, where the exception is still the current one,
                    // so the terminate handler can get at its text.
                    std::terminate();
                }
            },
            ::testing::KilledBySignal(SIGABRT), "");
    // The parent reads the log after the child has died, which proves that the entry was on disk
    // before the abort.
    EXPECT_TRUE(WholeLog(m).contains(QStringLiteral("Unhandled exception: Nepričakovana napaka"))) << log.toStdString();
}

TEST_F(ClientLogsTest, SettingChangeNormalisesTheShortDateFormatAgain)
{
    // Works on a copy of the current settings, so that just the date format differs: lower case
    // and with blanks after the dots.
    TFormatSettings changed = FormatSettings();
    changed.ShortDateFormat = QStringLiteral("dd. mm. yyyy");
    ScopedFormatSettings scoped(changed);
    dm = std::make_unique<TksDM>();
    QEvent event(QEvent::LocaleChange);
    // sendEvent delivers the event before it returns, so the result can be checked at once and the
    // event may live on the stack.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &event);
    // "dd. mm. yyyy" loses its blanks and becomes upper case, with the dot as the date separator.
    EXPECT_EQ(FormatSettings().ShortDateFormat, QStringLiteral("DD.MM.YYYY"));
    EXPECT_EQ(FormatSettings().DateSeparator, QLatin1Char('.'));
}
