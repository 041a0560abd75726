/*
 * Sends messages to the browser bridge as a page would and checks the reply, the reply id and the
 * effects on the session; it also covers the settings kept in the registry. The fixture replaces
 * the seams for freeing, loading and focusing a browser with lambdas that record the call. Two
 * pages take part, one of the session's origin and one whose address merely begins alike. Session
 * messages depend on which of them asks, while the database type is answered to either.
 */
#include "Client/controls/kBrowserMessages.h"

#include "Client/controls/TChromiumBrowser.h"
#include "Client/session/TksDM.h"
#include "Client/session/kInputDispatcher.h"
#include "Platform/os/Registry.h"
#include "Platform/ui/ScriptedDialogService.h"

#include "tests/Client/helpers/WizardFakes.h"
#include "tests/support/TestEnvironment.h"

namespace {

class BrowserMessages : public TempEnvTest
{
protected:
    BrowserMessages()
    {
        // A failure reported by the scripted dialogs becomes a test failure with its message.
        dialogs.SetFailureHandler([](const QString &m) { ADD_FAILURE() << m.toStdString(); });
        dm.ServerURL = QStringLiteral("https://app.example.com/web");
        dm.ApplicationFriendlyName = QStringLiteral("Demo");
        BrowserMessageSeams().FreeChromium = [this](int instance) { freed << instance; };
        BrowserMessageSeams().LoadDefaultChromiumBrowser = [this] { dm.DefaultChromiumBrowserHandler = 99; };
        BrowserMessageSeams().ChromiumSetFocus = [this](int instance) { focused << instance; };
        dm.TerminateApplication = [this] { ++terminated; };
        // Same origin as ServerURL despite the capitals and the written port, as 443 is the
        // default for https.
        own.LoadedUrl = QStringLiteral("https://APP.example.com:443/page?x=1");
        own.ChromiumHandle = 5;
        // Begins with the server's host name but continues it, so the host is a different one;
        // comparing only the beginning of the text would take it for the session's.
        foreign.LoadedUrl = QStringLiteral("https://app.example.com.evil.test/page");
    }
    // The seams are shared and their lambdas hold this fixture, so they are emptied before its
    // members go.
    ~BrowserMessages() override { BrowserMessageSeams() = {}; }

    // Expects the message to be handled and returns the reply. A message that the bridge does not
    // know must be sent directly, as the last lines of PageIndependentMessages do.
    QString Answer(TChromiumBrowser &page, const QString &id, const QString &data = QString(), QString *replyId = nullptr)
    {
        QString rid, reply;
        EXPECT_TRUE(HandleBrowserMessage(&page, id, data, rid, reply)) << id.toStdString();
        if (replyId)
            *replyId = rid;
        return reply;
    }

    TScriptedDialogService dialogs;
    TksDM dm;
    TChromiumBrowser own, foreign;
    QList<int> freed, focused;
    int terminated = 0;
};

TEST_F(BrowserMessages, SessionMessagesAnswerOnlyPagesOfTheSessionsOrigin)
{
    int logins = 0;
    bool loginOk = true;
    dm.RepeatLoginForm = [&] {
        ++logins;
        return loginOk;
    };
    dm.TrackChanges_ksCollectionId = 4;
    dm.DefaultChromiumBrowserHandler = 11;
    dm.SQLDatabaseName = QStringLiteral("SorvelDemo");
    const QString ids[] = {QStringLiteral("DoRelogin"), QStringLiteral("GetSystemVariable"),
                           QStringLiteral("GetIsCollectionValue")};
    // The refusal has to come before any effect: the login form is not shown and the database name
    // stays.
    for (const QString &id : ids)
        EXPECT_EQ(Answer(foreign, id, QStringLiteral("silent")), QStringLiteral("Error")) << id.toStdString();
    EXPECT_EQ(logins, 0);
    EXPECT_EQ(dm.SQLDatabaseName, QStringLiteral("SorvelDemo"));

    // A successful login clears the database name, frees browser 11 and loads the default one
    // again, for which the seam sets 99.
    EXPECT_EQ(Answer(own, QStringLiteral("DoRelogin")), QStringLiteral("1"));
    EXPECT_EQ(dm.SQLDatabaseName, QString());
    EXPECT_EQ(freed, QList<int>{11});
    EXPECT_EQ(dm.DefaultChromiumBrowserHandler, 99u); // made anew
    // The lambda reads this variable at the time of the call, so the next login fails; that is
    // answered with 0 and ends the application.
    loginOk = false;
    EXPECT_EQ(Answer(own, QStringLiteral("DoRelogin")), QStringLiteral("0"));
    EXPECT_EQ(terminated, 1);

    QString replyId;
    // An unknown variable gives an empty value, but the reply id is still set.
    EXPECT_EQ(Answer(own, QStringLiteral("GetSystemVariable"), QStringLiteral("NI"), &replyId), QString());
    EXPECT_EQ(replyId, QStringLiteral("GetSystemVariable"));
    EXPECT_EQ(Answer(own, QStringLiteral("GetIsCollectionValue"), QStringLiteral("silent")), QStringLiteral("4"));
}

TEST_F(BrowserMessages, TheCollectionIsAskedForUnlessSilent)
{
    dm.TrackChangesEnabled = true;
    // Stores the chosen collection in the session, so the second question can offer it as its
    // starting value.
    DoSetTrackingCollectionIdHook = [this](int id, const QString &) { dm.TrackChanges_ksCollectionId = id; };
    int answer = 1;
    // Takes the input wizard's place while this object lives. The answer is captured by reference,
    // so changing it later changes how the next window closes.
    TRegisteredWindow<IInputWizard> window(&TWizardWindows::InputWizard, [&](TFakeWindow<IInputWizard> &w) {
        w.LookupKeyValue = QStringLiteral("8");
        return answer;
    });
    // A silent question with nothing tracked is answered with -1 and makes no window.
    EXPECT_EQ(Answer(own, QStringLiteral("GetIsCollectionValue"), QStringLiteral("silent")), QStringLiteral("-1"));
    EXPECT_EQ(window.Made, 0);
    EXPECT_EQ(Answer(own, QStringLiteral("GetIsCollectionValue")), QStringLiteral("8"));
    EXPECT_EQ(window.Seen.Sfk, 2059);
    EXPECT_EQ(window.Seen.Value, QString()); // none tracked before
    EXPECT_EQ(window.Seen.FieldCaption, QStringLiteral("Zbirka:"));
    // The window is now declined: the reply is -1 although the window opened with collection 8
    // from the round before.
    answer = 2;
    EXPECT_EQ(Answer(own, QStringLiteral("GetIsCollectionValue")), QStringLiteral("-1"));
    EXPECT_EQ(window.Seen.Value, QStringLiteral("8"));
    // Cleared because the lambda holds this fixture, which ends with the test.
    DoSetTrackingCollectionIdHook = nullptr;
}

TEST_F(BrowserMessages, PageIndependentMessages)
{
    // The name decides: "oracle" anywhere in it, in any case, gives 2, and the name without it
    // gives 1. The foreign page gets its answer here.
    for (const auto &[server, type] : {std::pair{"ORACLE12", "2"}, {"db-Oracle.local", "2"}, {"mssql01", "1"}}) {
        dm.SQLServerName = QString::fromLatin1(server);
        EXPECT_EQ(Answer(foreign, QStringLiteral("GetDatabaseType")), QString::fromLatin1(type)) << server;
    }
    Answer(own, QStringLiteral("SetFocus"));
    EXPECT_EQ(focused, QList<int>{5});
    QString rid, reply = QStringLiteral("unchanged");
    // An unknown message returns false and leaves the caller's reply as it was.
    EXPECT_FALSE(HandleBrowserMessage(&own, QStringLiteral("Other"), QString(), rid, reply));
    EXPECT_EQ(reply, QStringLiteral("unchanged"));
}

TEST_F(BrowserMessages, ProfileSettingsAndBrowserEmulation)
{
    EXPECT_EQ(GetDefaultPdfPreviewZoom(), 100);
    SetDefaultPdfPreviewZoom(150);
    EXPECT_EQ(GetDefaultPdfPreviewZoom(), 150);
    {
        // The inner scope closes this key before the setting is read again. The text written is no
        // number, so reading falls back to 100.
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\SOFTWARE\\Sorvel\\dv\\Client\\Applications\\Demo"), false));
        reg.WriteString(QStringLiteral("DefaultPDFPreviewZoom"), QStringLiteral("abc"));
    }
    EXPECT_EQ(GetDefaultPdfPreviewZoom(), 100);
    SaveSystemVersion(QStringLiteral("2024.1"));
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\Sorvel\\dv\\Client\\Applications\\Demo")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("SystemVersion")), QStringLiteral("2024.1"));

    struct Case
    {
        const char *Version, *Svc;
        int Value;
    };
    // The second version wins when present: 9.11.1 with 11.0.5 gives 11001. Without it the first
    // one counts, so 9.0 gives 9999 and 8.0.7 gives 8888. An empty version and 7.0 both end at
    // 11001.
    for (const Case &c : {Case{"9.11.1", "11.0.5", 11001}, Case{"10.0", "", 10001}, Case{"9.0", "", 9999},
                          Case{"8.0.7", "", 8888}, Case{"", "", 11001}, Case{"7.0", "", 11001}})
        EXPECT_EQ(BrowserEmulationFor(QString::fromLatin1(c.Version), QString::fromLatin1(c.Svc)), c.Value) << c.Version;
    SetBrowserEmulation();
    const QString key = QStringLiteral("\\Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION");
    TRegistry user(HKEY_CURRENT_USER);
    ASSERT_TRUE(user.OpenKeyReadOnly(key));
    const QStringList names = user.GetValueNames();
    // The value's name is not fixed by the test, so it expects exactly one value and reads that.
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(user.ReadInteger(names.first()), 11001);
}

} // namespace
