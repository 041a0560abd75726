// Every wrapper of the client interface: its dispatch id and the types its arguments cross with, what
// the wrappers add, and the library's answer for the operations that are not built yet.

#include "Client/transport/TNetDataSet.h"
#include "NetClientSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

using TWrapperCall = std::function<void(TNetClient &)>;

// Runs the wrappers of TNetClient against two kinds of object: a recording one, which shows
// exactly what crosses the interface, and the real library, which shows answers and lifetimes. One
// table of calls serves both; the recording run takes every row, while the run against the library
// leaves out the ids that BuiltAlready knows. The other tests cover what a wrapper does beyond
// passing a call on: turning a false answer into an exception, clearing by-reference texts,
// leaving out a call, and deciding who owns a data set.
struct WrapperCase
{
    // Shown in failure messages, and also read by the test: a trailing '=' marks the row as a
    // property write, which changes the flags expected for it.
    const char *Name;
    // Not unique in the table: 62 stands in two rows, once for reading the language and once for
    // writing it.
    int32_t DispId;
    // The types in argument order, separated by commas, with & for an argument passed by reference
    // and an empty text for no arguments. They describe what crosses, not what the caller writes:
    // OpenComPort is called with four arguments here and crosses with five.
    const char *Types;
    // Makes exactly one wrapper call on the client it is given. A second call in the same row
    // would break the count that DispatchIdsAndArgumentTypes checks.
    TWrapperCall Call;
};

// Receives the by-reference text of many rows. The table's functions capture nothing, so the
// variable has to live outside them; it keeps its last answer from one row to the next, and no
// test reads it.
QString S;
// The same for the one by-reference number, the last argument of RendalB2BGetPkg.
int N = 0;

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. A new wrapper needs a row here, and its id belongs in BuiltAlready as soon as the
// library answers it, since the run against the library expects a refusal from the rows it does
// not skip.
const std::vector<WrapperCase> &Wrappers()
{
    static const std::vector<WrapperCase> cases = {
            {"OpenSyntaxEditor", 4, "i4,bstr,bstr,i4,bool,bool", [](TNetClient &c) { c.OpenSyntaxEditor(0, "t", "p", 1, true, false); }},
            {"OpenSyntaxEditor 2", 5, "i4,bstr,bstr,i4,bool,bool,bool,bstr",
             [](TNetClient &c) { c.OpenSyntaxEditor(1, "t", "p", 1, true, false, true, "3;"); }},
            {"SignPDF", 6, "bstr,bstr,bstr,bool,i4,i4", [](TNetClient &c) { c.SignPDF("in", "out", "tp", true, 2, 255); }},
            {"SelectCertificate", 7, "bstr", [](TNetClient &c) { c.SelectCertificate("tp"); }},
            {"SelectCertificateInBase64", 8, "bstr,bstr", [](TNetClient &c) { c.SelectCertificateInBase64("t", "m"); }},
            {"GetBarcode", 9, "bstr,bstr,i4,i4,bstr", [](TNetClient &c) { c.GetBarcode("EAN13", "1", 10, 20, "png"); }},
            {"PreLoadDlls", 10, "", [](TNetClient &c) { c.PreLoadDlls(); }},
            {"ServerRequest", 11, "bytes", [](TNetClient &c) { c.ServerRequest(QByteArray("ab")); }},
            {"dvSrvGetFile", 12, "bstr,bstr&", [](TNetClient &c) { c.dvSrvGetFile("f", S); }},
            {"NewServerLogin", 13, "bstr&", [](TNetClient &c) { c.NewServerLogin(S); }},
            {"NewServerRequest", 14, "bstr,bstr,bstr&", [](TNetClient &c) { c.NewServerRequest("a", "{}", S); }},
            {"GetChart", 15, "bstr,bstr,i4,i4", [](TNetClient &c) { c.GetChart("s", "d", 1, 2); }},
            {"RendalB2BSendPkg", 16, "bstr,bstr,bstr,bstr,bstr,bstr,bool,bool,bool,bool",
             [](TNetClient &c) { c.RendalB2BSendPkg("u", "f", "s", "i", "a", "b", true, false, true, false); }},
            {"RendalB2BGetPkg", 17, "bstr,bstr,bstr,bstr,bool,bool,bool,bool,bstr&,bstr&,i4&",
             [](TNetClient &c) {
                 // Locals are enough here: the recorder notes the types during the call, and
                 // nobody reads the two texts afterwards.
                 QString f, i;
                 c.RendalB2BGetPkg("u", "s", "a", "b", true, true, false, false, f, i, N);
             }},
            {"RendalB2BConfirmPkg", 18, "bstr,bstr,bstr", [](TNetClient &c) { c.RendalB2BConfirmPkg("u", "i", "a"); }},
            {"HasSSLCertificate", 20, "", [](TNetClient &c) { c.HasSSLCertificate(); }},
            {"ShowSSLCertificate", 21, "", [](TNetClient &c) { c.ShowSSLCertificate(); }},
            {"GetSqlDataBaseName", 22, "", [](TNetClient &c) { c.GetSqlDataBaseName(); }},
            {"GetSqlServerName", 23, "", [](TNetClient &c) { c.GetSqlServerName(); }},
            {"SetConnectionParameters", 24, "bstr,bstr,bstr,bstr,bstr,bstr,bstr,bool,bstr",
             [](TNetClient &c) { c.SetConnectionParameters("p", "s", "a", "u", "pw", "tp", "ZAOBIDI", true, "sl"); }},
            {"GetServerUrl", 25, "", [](TNetClient &c) { c.GetServerUrl(); }},
            {"GetProjectName", 26, "", [](TNetClient &c) { c.GetProjectName(); }},
            {"StartNotify", 27, "", [](TNetClient &c) { c.StartNotify(); }},
            {"GetNotifierEnabled", 28, "", [](TNetClient &c) { c.GetNotifierEnabled(); }},
            {"GetChromiumVersion", 29, "", [](TNetClient &c) { c.GetChromiumVersion(); }},
            {"InitChromium", 30, "", [](TNetClient &c) { c.InitChromium(); }},
            {"ShutdownChromium", 31, "", [](TNetClient &c) { c.ShutdownChromium(); }},
            {"GetChromium", 32, "bstr", [](TNetClient &c) { c.GetChromium("u"); }},
            {"FreeChromium", 33, "i4", [](TNetClient &c) { c.FreeChromium(7); }},
            {"ChromiumNavigate", 34, "i4,bstr", [](TNetClient &c) { c.ChromiumNavigate(7, "u"); }},
            {"ChromiumExecuteJs", 35, "i4,bstr", [](TNetClient &c) { c.ChromiumExecuteJs(7, "js"); }},
            {"ChromiumRegisterEvent", 36, "i4,i8", [](TNetClient &c) { c.ChromiumRegisterEvent(7, quintptr(0x7fff12345678)); }},
            {"SetUserAdminLevel", 37, "bstr", [](TNetClient &c) { c.SetUserAdminLevel("1"); }},
            {"ChromiumClearCache", 38, "", [](TNetClient &c) { c.ChromiumClearCache(); }},
            {"ChromiumExecuteJsSync", 39, "i4,bstr", [](TNetClient &c) { c.ChromiumExecuteJsSync(7, "js"); }},
            {"ChromiumSetFocus", 40, "i4", [](TNetClient &c) { c.ChromiumSetFocus(7); }},
            {"LoadClientMetadata", 41, "", [](TNetClient &c) { c.LoadClientMetadata(); }},
            {"GetFormAppPage", 42, "i4", [](TNetClient &c) { c.GetFormAppPage(3); }},
            {"GetDefaultFormAppPage", 43, "", [](TNetClient &c) { c.GetDefaultFormAppPage(); }},
            {"GetChromiumForForm", 46, "i4", [](TNetClient &c) { c.GetChromiumForForm(3); }},
            {"ChromiumNavigateForForm", 47, "i4,i4", [](TNetClient &c) { c.ChromiumNavigateForForm(7, 3); }},
            {"GetAppId", 48, "", [](TNetClient &c) { c.GetAppId(); }},
            {"PorterRequest", 49, "bytes", [](TNetClient &c) { c.PorterRequest(QByteArray("a")); }},
            {"PorterLogin", 50, "bool,bstr&", [](TNetClient &c) { c.PorterLogin(true, S); }},
            {"PorterGetFile", 51, "bstr,bstr&", [](TNetClient &c) { c.PorterGetFile("f", S); }},
            {"PorterDataRequest", 52, "bytes", [](TNetClient &c) { c.PorterDataRequest(QByteArray("a")); }},
            {"PorterLogOff", 53, "bstr,bstr&", [](TNetClient &c) { c.PorterLogOff("i", S); }},
            {"OpenComPort", 54, "bstr,i4,bool,bool,i4", [](TNetClient &c) { c.OpenComPort("COM1", 100, true, true); }},
            {"CloseComPort", 55, "bstr", [](TNetClient &c) { c.CloseComPort(QString()); }},
            {"AESEncrypt", 56, "bstr", [](TNetClient &c) { c.AESEncrypt("t"); }},
            {"AESDecrypt", 57, "bstr", [](TNetClient &c) { c.AESDecrypt("t"); }},
            {"ScanToPDFFile", 58, "", [](TNetClient &c) { c.ScanToPDFFile(); }},
            {"SetScannerSettings", 59, "", [](TNetClient &c) { c.SetScannerSettings(); }},
            {"SetNotifyDelegate", 60, "i8", [](TNetClient &c) { c.SetNotifyDelegate(nullptr); }},
            {"SetDebugMode", 61, "bool,bool", [](TNetClient &c) { c.SetDebugMode(true, false); }},
            {"Language", 62, "", [](TNetClient &c) { c.Language(); }},
            {"Language=", 62, "bstr", [](TNetClient &c) { c.SetLanguage("en"); }},
            {"LoginWasSuccessful", 63, "", [](TNetClient &c) { c.LoginWasSuccessful(); }},
            {"StartCaptureOnStepOverSignaturePad", 64, "", [](TNetClient &c) { c.StartCaptureOnStepOverSignaturePad(); }},
            {"StopCaptureOnStepOverSignaturePad", 65, "i4,i4", [](TNetClient &c) { c.StopCaptureOnStepOverSignaturePad(300, 100); }},
            {"ReportLog", 66, "bstr,bstr,bstr", [](TNetClient &c) { c.ReportLog("INFO", "m", "s"); }},
            {"ServerPorterExecute", 67, "bstr,bstr,bstr&", [](TNetClient &c) { c.ServerPorterExecute("a", "d", S); }},
            {"SetTls", 69, "bstr", [](TNetClient &c) { c.SetTls("1.2,1.3"); }},
            {"CheckChromiumUpgrade", 70, "", [](TNetClient &c) { c.CheckChromiumUpgrade(); }},
            {"ParsePath", 71, "bstr", [](TNetClient &c) { c.ParsePath("p"); }},
            {"GetQrCode", 72, "bstr,i4,i4,bstr", [](TNetClient &c) { c.GetQrCode("v", 1, 2, "png"); }},
            {"ShowCertificate", 73, "bstr", [](TNetClient &c) { c.ShowCertificate("tp"); }},
            {"SignHash", 74, "bstr,bstr", [](TNetClient &c) { c.SignHash("tp", "aGFzaA=="); }},
            {"GetInstalledCertificates", 75, "bool", [](TNetClient &c) { c.GetInstalledCertificates(true); }},
    };
    return cases;
}

// The wrappers whose operation the library answers already.
bool BuiltAlready(int32_t id)
{
    // The embedded browser (29 to 47, 68) needs the engine prepared before the application: the browser
    // tests drive it.
    static const QList<int32_t> browser{29, 30, 31, 32, 33, 34, 35, 36, 38, 39, 40, 42, 43, 44, 46, 47, 68};
    // The session with the newer server and its calls (9, 11 to 14, 20 to 26, 28, 37, 41, 48 to 53, 62, 63,
    // 67, 69, 72) are tested against the newer server's front and in the library's own tests.
    static const QList<int32_t> session{9, 11, 12, 13, 14, 20, 21, 22, 23, 24, 25, 26, 28, 37, 41,
                                        48, 49, 50, 51, 52, 53, 62, 63, 67, 69, 72};
    // The serial ports (54, 55) are tested over pseudo-terminals in the library's own tests and the counting
    // machine's wizard.
    static const QList<int32_t> serial{54, 55};
    // The chart's picture (15) is tested in the library's own chart tests.
    // The StepOver pad (64, 65) runs on the simulated pad in the library's own tests.
    static const QList<int32_t> pads{64, 65};
    // The certificate services (8, 56, 57, 74) and the B2B client (16 to 18) are tested in the library's own tests.
    static const QList<int32_t> certificates{8, 16, 17, 18, 56, 57, 74};
    // The scanner settings (59) show a dialog: the library's own tests answer it.
    // The notifier (27) reads the newer server's stream in the library's own tests and end to end.
    // The syntax editor (4, 5) is a modal window: the library's own tests drive it.
    return id == 4 || id == 5 || id == 59 || id == 27 || id == 15 || id == 7 || id == 10 || id == 45 || id == 60 || id == 66 || id == 70 || id == 71 || id == 75 || id == 61 ||
           id == 6 || id == 58 || id == 73 || browser.contains(id) || session.contains(id) ||
           serial.contains(id) || pads.contains(id) || certificates.contains(id);
}

} // namespace

// Adds nothing of its own; the tests take the temporary folder and the environment settings from
// the base class through env.
class NetClientWrappers : public TempEnvTest
{
};

// Walks the whole table over one recording object, then looks closer at by-reference texts, both
// when the call succeeds and when it fails.
TEST_F(NetClientWrappers, DispatchIdsAndArgumentTypes)
{
    // The folder may stay empty because the calls end in the recording object.
    TNetClient bridge(nullptr, QString());
    TRecordingClient *fake = ConnectRecording(bridge);
    // ServerPorterExecute raises when the answer is false, so row 67 needs a true one; an
    // exception there would end the loop before the remaining rows.
    fake->results[67] = true;
    for (const WrapperCase &c : Wrappers()) {
        // The count before the call proves that the wrapper made one call and no more. The check
        // on it stops the test when it fails, because back() would then show the call of another
        // row.
        const size_t before = fake->calls.size();
        c.Call(bridge);
        ASSERT_EQ(fake->calls.size(), before + 1) << c.Name;
        const TRecordedCall &call = fake->calls.back();
        EXPECT_EQ(call.DispId, c.DispId) << c.Name;
        EXPECT_EQ(call.Types, QString::fromLatin1(c.Types)) << c.Name;
        // Only "Language=" ends this way, so it is the one row that expects a property write.
        const bool put = QByteArray(c.Name).endsWith('=');
        // Three outcomes are possible: "Language=" gives PROPERTYPUT alone, "Language" gives
        // PROPERTYGET alone, and every other row gives METHOD and PROPERTYGET together. The |
        // binds tighter than the ?:, so the combination belongs to the last branch only.
        EXPECT_EQ(call.Flags, put ? QL_DISPATCH_PROPERTYPUT
                                  : uint16_t(c.DispId == 62 ? QL_DISPATCH_PROPERTYGET : QL_DISPATCH_METHOD | QL_DISPATCH_PROPERTYGET))
                << c.Name;
    }
    // Booleans cross as the automation's -1, by-reference texts start empty and bring the answer back.
    QString error = QStringLiteral("stale");
    // The variable goes in holding "stale". The recorded argument is empty, so the old text never
    // crossed, and the variable then holds the recorder's own text.
    bridge.NewServerLogin(error);
    EXPECT_EQ(fake->Last(13)->Values[0].ToString(), QString());
    EXPECT_EQ(error, QStringLiteral("out:0"));
    fake->outs[17] = 5;
    // Both texts start non-empty so that clearing them can be seen after the failed call.
    QString file = QStringLiteral("x"), id = QStringLiteral("y");
    int rest = 0;
    // A text stored under an id makes the recorder fail that operation, and the wrapper raises it
    // as EOleException.
    fake->failures[17] = QStringLiteral("Paketa ni bilo moč prevzeti.");
    EXPECT_THROW(bridge.RendalB2BGetPkg("u", "s", "a", "b", true, true, true, true, file, id, rest), EOleException);
    EXPECT_EQ(file, QString()); // cleared although the call failed
    EXPECT_EQ(id, QString());
}

TEST_F(NetClientWrappers, WhatTheWrappersAdd)
{
    TNetClient bridge(nullptr, QString());
    TRecordingClient *fake = ConnectRecording(bridge);

    // With a false answer the by-reference text is the reason for the refusal, and the wrapper
    // raises it as the exception's message.
    fake->results[67] = false;
    fake->outs[67] = QStringLiteral("deploy refused");
    QString out;
    try {
        bridge.ServerPorterExecute("a", "d", out);
        FAIL() << "a false answer must raise";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("deploy refused"));
    }
    // With a true answer the same by-reference text is the result, and the wrapper returns it.
    fake->results[67] = true;
    fake->outs[67] = QStringLiteral("done");
    EXPECT_EQ(bridge.ServerPorterExecute("a", "d", out), QStringLiteral("done"));

    // A failure inside the object arrives with its text and leaves the bridge connected.
    fake->failures[71] = QStringLiteral("The path is bad.");
    try {
        bridge.ParsePath(QStringLiteral("x"));
        FAIL();
    } catch (const EOleException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The path is bad."));
        EXPECT_EQ(e.ErrorCode(), QL_DISP_E_EXCEPTION);
    }
    // An operation that fails is not a lost connection: the client keeps its object and can be
    // used for the next call.
    EXPECT_TRUE(bridge.Connected());
}

// Checks how data sets cross as interfaces, and what happens when either of the two is null.
TEST_F(NetClientWrappers, DataSetsGivenToThePages)
{
    // The data sets come from the real library and belong to this client, so it has to outlive
    // their use. Being declared first, it is destroyed after the bridge that receives them.
    TNetClient real(nullptr, QuellithDir());
    TNetDataSet *record = real.CreateNetDataSet();
    TNetDataSet *parent = real.CreateNetDataSet();

    TNetClient bridge(nullptr, QString());
    TRecordingClient *fake = ConnectRecording(bridge);
    bridge.SetChromiumLocalDataSet(5, record, parent);
    EXPECT_EQ(fake->calls.back().Types, QStringLiteral("i4,disp,disp"));
    // A null second data set still takes its place as an empty argument, so the call keeps three
    // arguments.
    bridge.SetChromiumLocalDataSet(5, record, nullptr);
    EXPECT_EQ(fake->calls.back().Types, QStringLiteral("i4,disp,empty"));
    // Taken before the call, because a call that is left out can only be seen by a count that does
    // not grow.
    const size_t calls = fake->calls.size();
    bridge.SetChromiumLocalDataSet(5, nullptr, parent); // no first data set: no call
    EXPECT_EQ(fake->calls.size(), calls);
    bridge.SetChromiumParamDataSet(5, record);
    EXPECT_EQ(fake->calls.back().Types, QStringLiteral("i4,disp"));
    // The first interface handed over is the one from the first call above. It must be the
    // record's own interface pointer, so the receiver works on the same data set and not on
    // another object.
    EXPECT_EQ(fake->passedInterfaces.front(), record->DefaultInterface().get());
}

TEST_F(NetClientWrappers, OperationsNotBuiltYetFailNeverSucceed)
{
    TNetClient client(nullptr, QuellithDir());
    for (const WrapperCase &c : Wrappers()) {
        if (BuiltAlready(c.DispId))
            continue;
        try {
            c.Call(client);
            ADD_FAILURE() << c.Name << " succeeded";
        } catch (const EOleException &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("is not available in this version of Quellith.")))
                    << c.Name << ": " << e.Message().toStdString();
        } catch (const Exception &e) {
            ADD_FAILURE() << c.Name << ": " << e.Message().toStdString();
        }
    }
    // SetDebugMode alone; telling the server needs a session.
    EXPECT_NO_THROW(client.SetDebugMode(true, false));
    // Only the second argument differs from the call before, and it alone makes the operation fail
    // on a client without a session.
    EXPECT_THROW(client.SetDebugMode(true, true), EOleException);
    // For this text the answer is empty and no exception is raised, so a caller has to test the
    // result.
    EXPECT_EQ(client.SelectCertificate(QStringLiteral("AB")), QString());
    EXPECT_NO_THROW(client.ReportLog(QStringLiteral("INFO"), QStringLiteral("m"), QString()));
    EXPECT_NO_THROW(client.PreLoadDlls());
    EXPECT_NO_THROW(client.CheckChromiumUpgrade());
}

// Compares the two ways a data set can be owned: the certificate list belongs to the caller, the
// one from CreateNetDataSet to the client.
TEST_F(NetClientWrappers, ACertificateListOutlivesItsClient)
{
    // Set before the client exists, so the library finds the temporary store and the list holds
    // just the certificate made below.
    env.SetEnv("DV_CERT_STORE_ROOT", QFile::encodeName(env.Path(QStringLiteral("stores"))));
    // The folder has to be there first, because openssl does not create the folders of its output
    // files.
    QDir().mkpath(env.Path(QStringLiteral("stores/MY")));
    // Makes a self-signed certificate, whose subject and issuer are the same, with its key beside
    // it. The -nodes option leaves the key unencrypted; otherwise openssl would stop to ask for a
    // passphrase. execute gives the exit code, or a negative number when the program cannot start
    // or crashes, so only 0 lets the test go on.
    ASSERT_EQ(QProcess::execute(QStringLiteral("openssl"),
                                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                                 QStringLiteral("-nodes"), QStringLiteral("-keyout"), env.Path(QStringLiteral("stores/MY/me.key")),
                                 QStringLiteral("-out"), env.Path(QStringLiteral("stores/MY/me.pem")), QStringLiteral("-days"),
                                 QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=Ana Novak")}),
              0);
    // Declared outside the block so that it outlives the client made inside.
    std::unique_ptr<TNetDataSet> list;
    // A plain pointer without ownership. It dangles once the block ends, so it is read only inside
    // the block.
    TNetDataSet *owned = nullptr;
    {
        TNetClient client(nullptr, QuellithDir());
        list = client.GetInstalledCertificates(false);
        owned = client.CreateNetDataSet();
        // The owner decides who deletes: this data set goes with the client, while the list has no
        // owner and is deleted by its unique_ptr. An owner for the list as well would mean
        // deleting it twice.
        EXPECT_EQ(owned->Owner(), &client);
        EXPECT_EQ(list->Owner(), nullptr);
    }
    // The client is gone and so is its own data set; the list still reads (and keeps the library loaded).
    ASSERT_EQ(list->RecordCount(), 1);
    // Moves to the first record, which the field reads below take their values from.
    list->First();
    EXPECT_EQ(list->FieldByName(QStringLiteral("displayname"))->AsString(), QStringLiteral("Ana Novak, Ana Novak"));
    EXPECT_EQ(list->FieldByName(QStringLiteral("Thumbprint"))->AsString().size(), 40);
    // Only the beginning is compared, since openssl picks a new serial number for each
    // certificate.
    EXPECT_TRUE(list->FieldByName(QStringLiteral("Hint"))->AsString().startsWith(QStringLiteral("Ana Novak, Ana Novak, SN:")));
}

// Counts the library's live objects around a client's life to show that nothing of its data set
// stays behind.
TEST_F(NetClientWrappers, TheDataSetOfCreateNetDataSetGoesWithItsClient)
{
    TNetClient keeper(nullptr, ProbeDir()); // keeps the library loaded to count its objects
    // Connects the keeper, so its object is already part of the first count. Declared after the
    // keeper, the probe is destroyed before it, while the library that its destructor calls is
    // still loaded.
    TProbe probe(keeper);
    // The count is compared as a difference, so objects that exist already do not matter.
    const int before = probe.live();
    {
        // Uses the same folder as the keeper, so both clients share one loaded library and one
        // count.
        TNetClient client(nullptr, ProbeDir());
        TNetDataSet *ds = client.CreateNetDataSet();
        // Adding a field makes a further object in the library, so the release of the table's
        // parts is covered as well.
        ds->Fields().Add(QStringLiteral("Id"), ftInteger);
        EXPECT_EQ(probe.live(), before + 3); // the client object, its table and the table's field
    }
    // The test never deletes the data set itself; the end of the client brings the count down by
    // all three.
    EXPECT_EQ(probe.live(), before);
}
