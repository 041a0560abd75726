// Scanning with the user's stored settings through SANE's test backend in a private configuration: which
// dialog a scan shows, what a confirmed or cancelled dialog stores, and the scan file's name.

#include "Quellith/QlNetClient.h"
#include "Quellith/QlPageModules.h"
#include "Quellith/QlScanning.h"
#include "Quellith/QlSession.h"
#include "QlTestCalls.h"

#include "tests/support/TestEnvironment.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <dlfcn.h>

namespace {

// The host's user setting: none at all, or a text; each write kept.
struct TFakeStore
{
    // No value means the setting does not exist, an empty text that it exists without content; the
    // two lead to different dialogs.
    std::optional<QString> Value;
    QStringList Writes;
    // Both functions refer to this object, so it has to outlive the store it returns. Assigning a
    // new TFakeStore to the same variable is fine and is seen at once.
    TQlScannerStore Store()
    {
        return {[this] { return Value; }, [this](const QString &json) {
                    Writes << json;
                    // A later read gets what was written, as with a real setting.
                    Value = json;
                }};
    }
};

// A dialog as the test saw it, and what it answers.
struct TShown
{
    QString Name;
    QString Title;
    // Read from a property of the dialog; Mode and Device stay empty when the dialog has no such
    // box.
    bool WithSettings = false;
    QString Mode;
    QString Device;
};

// Scans with SANE's simulated device and without a window: the dialog runner is replaced by one
// that records the dialog and answers at once.
class QlScanning : public TempEnvTest
{
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        // Temporary files go to a folder of this test alone, which has to be created before
        // anything can be written there.
        env.SetEnv("TMPDIR", QFile::encodeName(env.Path(QStringLiteral("tmp"))));
        QDir().mkpath(env.Path(QStringLiteral("tmp")));
        // Only the test backend is listed, so scanners attached to the machine are not asked; one
        // device makes "test:0" the only choice.
        UseBackends("test\n");
        WriteSane("test.conf", "number_of_devices 1\n");
        env.SetEnv("SANE_CONFIG_DIR", QFile::encodeName(SaneFolder().path()));
        env.SetEnv("DV_SCANNER", QByteArray());
        // SANE loads its backends anew for each session; kept loaded, what the test backend keeps to its
        // end is named, and the sanitizer's suppressions know it.
        for (const char *library : {"libsane.so.1", "/usr/lib/x86_64-linux-gnu/sane/libsane-test.so.1"})
            dlopen(library, RTLD_NOW | RTLD_NODELETE);
        // The default for tests that set no answer of their own: each dialog is confirmed
        // unchanged.
        Answer(QDialog::Accepted);
    }
    // The runner holds a pointer to this fixture, so it must be gone before the fixture is.
    void TearDown() override { QlSetScanDialogRunner({}); }

    // SANE reads the folder's name once a process; the files in it anew with each session.
    static QTemporaryDir &SaneFolder()
    {
        // Outside every test's own folder, which goes with the test.
        static QTemporaryDir folder(QStringLiteral("/tmp/dv-sane-XXXXXX"));
        return folder;
    }
    // Replaces the whole file. A failed assertion here leaves only this function; the caller goes
    // on, with the test marked as failed.
    static void WriteSane(const char *name, const QByteArray &content)
    {
        QFile f(SaneFolder().filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    void UseBackends(const QByteArray &list) { WriteSane("dll.conf", list); }

    // Every dialog is recorded, changed by the step and answered with result.
    void Answer(int result, std::function<void(QDialog &)> step = {})
    {
        // The step is copied into the runner, which is called long after Answer has returned.
        QlSetScanDialogRunner([this, result, step](QDialog &d) {
            TShown s{d.objectName(), d.windowTitle(), d.property("withSettings").toBool(), {}, {}};
            if (auto *mode = d.findChild<QComboBox *>(QStringLiteral("mode")))
                s.Mode = mode->currentData().toString();
            if (auto *device = d.findChild<QComboBox *>(QStringLiteral("device")))
                s.Device = device->currentData().toString();
            // Recorded before the step changes anything, so shown holds what the dialog offered on
            // opening, not what the test chose.
            shown << s;
            if (step)
                step(d);
            // The dialog is never executed; this result stands in for the user's button.
            return result;
        });
    }

    // Finds the entry by its data, not by the visible text, which may be translated. A value that
    // is not there gives -1, which would clear the selection, so it is refused first.
    static void Choose(QDialog &d, const char *box, const QVariant &value)
    {
        auto *combo = d.findChild<QComboBox *>(QLatin1String(box));
        ASSERT_TRUE(combo);
        const int i = combo->findData(value);
        ASSERT_GE(i, 0) << box << " " << value.toString().toStdString();
        combo->setCurrentIndex(i);
    }

    // Grows by one for each dialog; tests that count clear it between scans.
    QList<TShown> shown;
    TFakeStore store;
};

TEST(QlScannerSettings, TheJsonIsIndentedAndReadsBack)
{
    const TQlScannerSettings s{QStringLiteral("test:0"), QStringLiteral("Flatbed"), QStringLiteral("Color"), 150,
                               QStringLiteral("A4")};
    const QString json = QlScannerSettingsToJson(s);
    EXPECT_TRUE(json.contains(QStringLiteral("\n    \"Mode\": \"Color\""))) << json.toStdString();
    EXPECT_EQ(QlScannerSettingsFromJson(json), s);
    // Empty text, valid JSON that is not an object, and text that is no JSON each give no settings
    // at all, not default ones.
    for (const char *bad : {"", "[1]", "not json"})
        EXPECT_FALSE(QlScannerSettingsFromJson(QString::fromLatin1(bad))) << bad;
}

TEST_F(QlScanning, TheStoredTextDecidesWhichDialogAScanShows)
{
    struct TCase
    {
        std::optional<QString> Stored;
        const char *Dialog;
        bool WithSettings;
        bool Stores;
    };
    const QString json = QlScannerSettingsToJson({QStringLiteral("test:0"), {}, QStringLiteral("Gray"), 75, {}});
    // No setting brings the combined dialog, which then stores its choice; an empty text brings
    // the scan dialog without settings; stored JSON brings the scan dialog with them. The last two
    // write nothing.
    for (const TCase &c : {TCase{std::nullopt, "scannerSettingsDialog", false, true},
                           TCase{QString(), "scanDialog", false, false}, TCase{json, "scanDialog", true, false}}) {
        SCOPED_TRACE(c.Stored ? c.Stored->toStdString() : "no text");
        shown.clear();
        store = TFakeStore{c.Stored, {}};
        QString error;
        const QString target = QlScanTargetPath();
        // Success returns the target path itself, so an empty result can stand for a scan that
        // gave no file.
        EXPECT_EQ(QlScanToPdfFile(store.Store(), target, error), target) << error.toStdString();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].Name, QLatin1String(c.Dialog));
        EXPECT_EQ(shown[0].WithSettings, c.WithSettings);
        EXPECT_EQ(store.Writes.size(), c.Stores ? 1 : 0);
        QFile pdf(target);
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
        EXPECT_TRUE(pdf.read(5) == "%PDF-");
    }
    // The combined dialog scans: its button says so, and what it stored is the device it scanned with.
    store = TFakeStore{};
    shown.clear();
    // The choice is made before the dialog is answered, so the scan and the stored settings both
    // see Color.
    Answer(QDialog::Accepted, [](QDialog &d) { Choose(d, "mode", QStringLiteral("Color")); });
    QString error;
    EXPECT_FALSE(QlScanToPdfFile(store.Store(), QlScanTargetPath(), error).isEmpty()) << error.toStdString();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].Title, QStringLiteral("Skeniranje"));
    ASSERT_EQ(store.Writes.size(), 1);
    const auto stored = QlScannerSettingsFromJson(store.Writes[0]);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Device, QStringLiteral("test:0"));
    EXPECT_EQ(stored->Mode, QStringLiteral("Color"));
}

TEST_F(QlScanning, ASecondScanWhileTheFirstFileExistsCountsOn)
{
    // An empty text leads to the plain scan dialog, which stores nothing between the two scans.
    store.Value = QString();
    QString error;
    const QString first = QlScanToPdfFile(store.Store(), QlScanTargetPath(), error);
    // The target is asked for again after the first file was written; it is that file's presence
    // that leads to the "(1)".
    const QString second = QlScanToPdfFile(store.Store(), QlScanTargetPath(), error);
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("scannedFile.pdf")) << error.toStdString();
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("scannedFile(1).pdf"));
    EXPECT_EQ(QFileInfo(first).absolutePath(), QFileInfo(second).absolutePath());
    EXPECT_TRUE(QFileInfo::exists(first) && QFileInfo::exists(second));
}

TEST_F(QlScanning, ACancelledOrImpossibleScanGivesNoFile)
{
    store.Value = QString();
    Answer(QDialog::Rejected);
    QString error;
    const QString target = QlScanTargetPath();
    EXPECT_TRUE(QlScanToPdfFile(store.Store(), target, error).isEmpty());
    // A cancel and a failure both return an empty path; only the error text tells them apart, and
    // a cancel leaves it empty.
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(target));
    // A cancelled combined dialog stores nothing either.
    store.Value.reset();
    // With the value reset there is no setting at all, which leads to the combined dialog, here
    // still answered with a cancel.
    EXPECT_TRUE(QlScanToPdfFile(store.Store(), target, error).isEmpty());
    EXPECT_TRUE(store.Writes.isEmpty());
    // Without a scanner the scan dialog is not shown at all.
    UseBackends("\n");
    // The empty text would normally bring the scan dialog, so that none is shown comes from the
    // missing scanner.
    store.Value = QString();
    shown.clear();
    EXPECT_TRUE(QlScanToPdfFile(store.Store(), target, error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("No scanner was found."));
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(QlScanning, TheSettingsDialogShowsTheStoredSettingsAndOnlyAConfirmedOneStores)
{
    const QString json = QlScannerSettingsToJson({QStringLiteral("test:0"), {}, QStringLiteral("Color"), 0, {}});
    store.Value = json;
    // The mode is changed before the cancel, so a dialog that stored its boxes regardless would be
    // caught.
    Answer(QDialog::Rejected, [](QDialog &d) { Choose(d, "mode", QStringLiteral("Gray")); });
    QlSetScannerSettings(store.Store());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].Name, QStringLiteral("scannerSettingsDialog"));
    EXPECT_EQ(shown[0].Title, QStringLiteral("Nastavitve skenerja"));
    // Device and mode were recorded on opening, so they come from the stored settings and not from
    // the step.
    EXPECT_EQ(shown[0].Device, QStringLiteral("test:0"));
    EXPECT_EQ(shown[0].Mode, QStringLiteral("Color"));
    EXPECT_TRUE(store.Writes.isEmpty());
    EXPECT_EQ(store.Value, json);

    Answer(QDialog::Accepted, [](QDialog &d) {
        Choose(d, "mode", QStringLiteral("Gray"));
        Choose(d, "resolution", 150);
        Choose(d, "pageSize", QStringLiteral("A5"));
    });
    QlSetScannerSettings(store.Store());
    // One write in total, for the confirmed dialog; the cancelled one before it added none.
    ASSERT_EQ(store.Writes.size(), 1);
    const auto stored = QlScannerSettingsFromJson(store.Writes[0]);
    ASSERT_TRUE(stored);
    // What the step did not touch stays as it was stored: the device, and the second field, which
    // is still empty.
    EXPECT_EQ(*stored, (TQlScannerSettings{QStringLiteral("test:0"), {}, QStringLiteral("Gray"), 150, QStringLiteral("A5")}));
}

TEST_F(QlScanning, TheClientAndThePageModuleScanThroughTheDialogs)
{
    // No host listens: there is no stored text, so the combined dialog comes.
    auto *client = new TQlNetClient;
    // The client is counted by references: it is given back with Release at the end, not deleted.
    IQlDispatch *d = static_cast<INetClient *>(client);
    const QString path = QlTestValue(d, NetClientDisp::ScanToPDFFile).ToString();
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("scannedFile.pdf"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].Name, QStringLiteral("scannerSettingsDialog"));
    QFile::remove(path);
    QlTestValue(d, NetClientDisp::SetScannerSettings);
    // The count goes from one to two, since setting the scanner up shows a dialog of its own.
    EXPECT_EQ(shown.size(), 2);

    TQlSession::Instance().SetConnectionParameters(client, QStringLiteral("http://127.0.0.1:9/"), QString(), QString(),
                                                   QString(), QString(), QString(), QStringLiteral("ZAOBIDI"), false,
                                                   QStringLiteral("SVN"));
    TQlPageModules modules([] { return true; }, {});
    const QVariant pdf = modules.Run(QStringLiteral("scanModule"), QStringLiteral("GetPDFAsBase64String"), {});
    // The page gets the scan as base64 text; decoded, it must begin like a PDF file.
    EXPECT_TRUE(QByteArray::fromBase64(pdf.toString().toLatin1()).startsWith("%PDF-"));
    Answer(QDialog::Rejected);
    // A cancelled scan gives the page no value at all, which differs from an empty text.
    EXPECT_FALSE(modules.Run(QStringLiteral("scanModule"), QStringLiteral("GetPDFAsBase64String"), {}).isValid());
    // The session was given the client, so it is reset before the client is released.
    TQlSession::Instance().Reset();
    static_cast<INetClient *>(client)->Release();
}

} // namespace
