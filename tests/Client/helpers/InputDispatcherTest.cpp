/*
 * Drives InputValueWizard from request to result without a real window. A test fills a
 * TInputValueRequest, queues the answers the user would give or registers a fake window, makes the
 * call, and then checks the return code, the new Value and what the dialogs were shown. The return
 * code is 1 for an accepted value, 2 for a cancelled choice and 0 for a refused file. Files live
 * under the temporary root of the test environment, and the session data set in the fixture
 * decides where zipped uploads go. Answers must be queued before the call that uses them.
 */
#include "Client/session/kInputDispatcher.h"

#include "Client/helpers/kBase64Texts.h"
#include "Client/session/TksDM.h"
#include "Platform/rtl/Base64.h"
#include "Platform/ui/ScriptedDialogService.h"

#include "tests/Client/helpers/WizardFakes.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Pseudo-random bytes hardly compress, so a zip of them stays about as large as the input. The
// fixed seed gives the same bytes on every run.
QByteArray Noise(qint64 n)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator g(42);
    qint64 i = 0;
    for (; i + 4 <= n; i += 4) {
        const quint32 v = g.generate();
        memcpy(b.data() + i, &v, 4);
    }
    // The last one to three bytes when n is not a multiple of four; the buffer starts
    // uninitialized, so none may be skipped.
    for (; i < n; ++i)
        b[i] = char(g.generate());
    return b;
}

QString B64(const QByteArray &bytes) { return QString::fromLatin1(Base64Encode(bytes)); }

// Gives the exit code, or -1 when the program cannot start, crashes or runs longer than 60
// seconds. A machine without the tool therefore fails the comparison with 0.
int RunTool(const QString &program, const QStringList &args, const QString &dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

class InputDispatcher : public TempEnvTest
{
protected:
    InputDispatcher()
    {
        // Keeps temporary files inside the test's own root; the folder has to exist before
        // anything is written there.
        env.SetEnv("TMPDIR", QFile::encodeName(env.Path(QStringLiteral("tmp"))));
        QDir().mkpath(env.Path(QStringLiteral("tmp")));
        // A failure the dialog service reports becomes a failure of the running test.
        dialogs.SetFailureHandler([](const QString &m) { ADD_FAILURE() << m.toStdString(); });
        dm.ApplicationId = QStringLiteral("dvtest");
        dm.kuaSessionId = 7;
        dm.SQLDatabaseName = QStringLiteral("SorvelDemo");
        dm.UserName = QStringLiteral("ana");
    }
    // Has to agree with the ApplicationId and kuaSessionId set in the constructor, which form the
    // dvtest/7 part of the path.
    QString ZipFolder() const { return env.Path(QStringLiteral("cache/_Sorvel/dvtest/7/zip")); }

    TInputValueRequest FileRequest(int sfk)
    {
        TInputValueRequest r;
        r.Sfk = sfk;
        return r;
    }

    TScriptedDialogService dialogs;
    TksDM dm;
};

TEST_F(InputDispatcher, UploadTextsOfChosenFiles)
{
    // The explicit length keeps the leading zero byte; without it the text would end there and b
    // would be empty.
    const QByteArray a = "first file\r\n", b = QByteArray("\x00\x01second", 8);
    const QString pa = env.WriteFile(QStringLiteral("up/a.txt"), a), pb = env.WriteFile(QStringLiteral("up/b.bin"), b);
    struct Case
    {
        int Sfk;
        QStringList Files;
        QString Expected;
    };
    // Each file becomes its path, a bar and its content in Base64, and several files are joined by
    // semicolons. Kind 2067 packs the content before encoding it.
    const Case cases[] = {
            {83, {pa}, pa + QStringLiteral("|") + B64(a)},
            {2093, {pa, pb}, pa + QStringLiteral("|") + B64(a) + QStringLiteral(";") + pb + QStringLiteral("|") + B64(b)},
            {2067, {pb}, pb + QStringLiteral("|") + PackStreamToBase64(b)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Sfk);
        TInputValueRequest r = FileRequest(c.Sfk);
        r.PrefixKey = QStringLiteral("#SplitFileSize:1#"); // several files are never split
        dialogs.AnswerOpenFile(c.Files);
        EXPECT_EQ(InputValueWizard(r), 1);
        EXPECT_EQ(r.Value, c.Expected);
    }
    // The expected text for 2067 comes from the same packing function, so only this round trip
    // shows that the packed form can be read back.
    QByteArray unpacked;
    UnpackBase64ToStream(PackStreamToBase64(b), unpacked);
    EXPECT_EQ(unpacked, b);
}

TEST_F(InputDispatcher, OnlyASingleFileAboveTheLimitIsSplit)
{
    // Exactly ten MiB stays as it is; one byte more is zipped into the session's zip folder, whose
    // ten-MiB parts Info-ZIP joins and tests.
    const qint64 limit = 10 * 1048576;
    const QString exact = env.WriteFile(QStringLiteral("up/exact.bin"), QByteArray(limit, 'x'));
    TInputValueRequest r = FileRequest(83);
    r.PrefixKey = QStringLiteral("#SplitFileSize:10#");
    dialogs.AnswerOpenFile({exact});
    ASSERT_EQ(InputValueWizard(r), 1);
    // eHh4 is the Base64 of xxx. It follows the path directly, so there is no part count and the
    // content was not zipped.
    EXPECT_TRUE(r.Value.startsWith(exact + QStringLiteral("|eHh4"))) << r.Value.left(80).toStdString();

    // A part left by an earlier upload. It must be gone afterwards, or it would appear in the
    // folder listing below.
    env.WriteFile(QStringLiteral("cache/_Sorvel/dvtest/7/zip/stale.z07"), "from an earlier upload");
    // Noise is needed here: a run of equal bytes would shrink to a tiny zip and never reach a
    // second part.
    const QByteArray content = Noise(limit + 1);
    const QString big = env.WriteFile(QStringLiteral("up/big.data.bin"), content);
    r = FileRequest(83);
    r.PrefixKey = QStringLiteral("#SplitFileSize:10#");
    dialogs.AnswerOpenFile({big});
    ASSERT_EQ(InputValueWizard(r), 1);
    const QString zip = ZipFolder() + QStringLiteral("/big.data.zip");
    QFile zipFile(zip);
    ASSERT_TRUE(zipFile.open(QIODevice::ReadOnly));
    // A split upload has the part count between the path and the content. The 2 counts
    // big.data.z01 and big.data.zip, and only the .zip, the last part, is sent along in this
    // value.
    EXPECT_EQ(r.Value, zip + QStringLiteral("|2|") + B64(zipFile.readAll()));
    // Only the last extension is replaced, so big.data.bin gives big.data and not big.
    EXPECT_EQ(QDir(ZipFolder()).entryList(QDir::Files), (QStringList{QStringLiteral("big.data.z01"), QStringLiteral("big.data.zip")}));
    EXPECT_EQ(QFileInfo(ZipFolder() + QStringLiteral("/big.data.z01")).size(), kUploadZipPartSize);
    EXPECT_TRUE(dm.TempFilesList.contains(zip));
    EXPECT_TRUE(dm.TempFilesList.contains(ZipFolder() + QStringLiteral("/big.data.z01")));

    // A split size of 0 makes zip join the parts into one archive, which is done first because
    // unzip does not read split archives.
    ASSERT_EQ(RunTool(QStringLiteral("zip"), {QStringLiteral("-s"), QStringLiteral("0"), zip, QStringLiteral("--out"),
                                          env.Path(QStringLiteral("joined.zip"))},
                  ZipFolder()),
              0);
    EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), env.Path(QStringLiteral("joined.zip"))}, env.Root()), 0);
    ASSERT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-q"), env.Path(QStringLiteral("joined.zip")), QStringLiteral("-d"),
                                            env.Path(QStringLiteral("out"))},
                  env.Root()),
              0);
    QFile back(env.Path(QStringLiteral("out/big.data.bin")));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    // Compared as a plain condition, so a mismatch does not print ten MiB of bytes.
    EXPECT_TRUE(back.readAll() == content);
}

TEST_F(InputDispatcher, TheZipFolderIsEmptiedWithoutFollowingLinks)
{
    const QString outside = env.WriteFile(QStringLiteral("keep/precious.txt"), "keep me");
    QDir().mkpath(ZipFolder());
    // A link to a folder outside. Emptying the zip folder must remove the link itself and leave
    // the file behind it alone.
    ASSERT_TRUE(QFile::link(env.Path(QStringLiteral("keep")), ZipFolder() + QStringLiteral("/linked")));
    QString parts, zipPath;
    ZipFileInSpans(env.WriteFile(QStringLiteral("up/small.txt"), "small"), parts, zipPath);
    // The count already carries its bar, ready to stand between the path and the content, as in
    // the |2| of a split upload.
    EXPECT_EQ(parts, QStringLiteral("1|"));
    EXPECT_EQ(zipPath, ZipFolder() + QStringLiteral("/small.zip"));
    EXPECT_TRUE(QFileInfo::exists(outside));
    // QDir::System also lists links whose target is gone, so a leftover link would show up even if
    // its folder had been deleted.
    EXPECT_EQ(QDir(ZipFolder()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("small.zip")});
}

TEST_F(InputDispatcher, RefusedAndFailedChoices)
{
    // A semicolon separates the files of a multiple choice, so a path that contains one could not
    // be told from two entries.
    const QString withSemicolon = env.WriteFile(QStringLiteral("up/a;b.txt"), "x");
    const QString locked = env.WriteFile(QStringLiteral("up/locked.txt"), "held");
    const QString missing = env.Path(QStringLiteral("up/gone.txt"));
    // A write lock as a program that keeps the file open for writing holds it.
    const int fd = ::open(QFile::encodeName(locked).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    // Zeroed start and length together with SEEK_SET cover the whole file. The lock ends when this
    // process closes a descriptor of the file, so fd stays open until the loop is done.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_SETLK, &lock), 0);
    struct Case
    {
        QString File;
        // Only the start is compared, because the rest of an open error depends on the system.
        QString BoxStart;
    };
    const Case cases[] = {
            {withSemicolon, QStringLiteral("Datoteke \"") + withSemicolon + QStringLiteral("\" ni možno prenesti")},
            {locked, QStringLiteral("Datoteke ni možno odpreti, ker je zasežena.")},
            {missing, QStringLiteral("Pri odpiranju datoteke se je zgodila napaka: Cannot open")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        TInputValueRequest r = FileRequest(83);
        dialogs.AnswerOpenFile({c.File});
        dialogs.AnswerMessageBox(IDOK);
        EXPECT_EQ(InputValueWizard(r), 0);
        EXPECT_EQ(r.Value, QString());
        EXPECT_TRUE(dialogs.Last().Text.startsWith(c.BoxStart)) << dialogs.Last().Text.toStdString();
    }
    ::close(fd);
}

TEST_F(InputDispatcher, CancellingAndFolderMode)
{
    struct Case
    {
        const char *PickValues;
        int Result;
    };
    // An empty choice normally returns 2. With the marker in PickValues it returns 1, and in both
    // cases the old Value is cleared.
    for (const Case &c : {Case{"", 2}, Case{"x#DoNotCancelOnCancelBtn#", 1}}) {
        TInputValueRequest r = FileRequest(83);
        r.Value = QStringLiteral("/somewhere/file.txt");
        r.PickValues = QString::fromLatin1(c.PickValues);
        dialogs.AnswerOpenFile({});
        EXPECT_EQ(InputValueWizard(r), c.Result);
        EXPECT_EQ(r.Value, QString());
        // The old Value is split into folder and file name to preset the chooser.
        EXPECT_EQ(dialogs.Last().InitialDir, QStringLiteral("/somewhere"));
        EXPECT_EQ(dialogs.Last().FileName, QStringLiteral("file.txt"));
    }

    // One file in the remembered folder is taken without asking; with two the chooser opens there.
    const QString only = env.WriteFile(QStringLiteral("box/only.txt"), "only");
    // A Value of USER_REGISTRY: and a name stands for the user's setting of that name, here a
    // folder.
    dm.SetToCurrentUser(QStringLiteral("UploadFolder"), env.Path(QStringLiteral("box")));
    TInputValueRequest r = FileRequest(83);
    r.EditMask = QStringLiteral("#IsUploadFirstFile#");
    r.PickValues = QStringLiteral("#AugoGonOnOnOneFile#");
    r.Value = QStringLiteral("USER_REGISTRY:UploadFolder");
    r.Title = QStringLiteral("Izberite datoteko");
    const size_t shownBefore = dialogs.Shown().size();
    EXPECT_EQ(InputValueWizard(r), 1);
    // An unchanged count proves that no dialog appeared, even one that would have returned the
    // same file.
    EXPECT_EQ(dialogs.Shown().size(), shownBefore);
    EXPECT_EQ(r.Value, only + QStringLiteral("|") + B64("only"));
    // The setting still holds the folder; the path of the file taken has not replaced it.
    EXPECT_EQ(dm.GetFromCurrentUser(QStringLiteral("UploadFolder")), env.Path(QStringLiteral("box")));

    env.WriteFile(QStringLiteral("box/second.txt"), "second");
    // The first call wrote its result into Value, so the reference to the setting must be put
    // back.
    r.Value = QStringLiteral("USER_REGISTRY:UploadFolder");
    dialogs.AnswerOpenFile({});
    EXPECT_EQ(InputValueWizard(r), 2);
    EXPECT_EQ(dialogs.Last().InitialDir, env.Path(QStringLiteral("box")));
    EXPECT_EQ(dialogs.Last().Caption, QStringLiteral("Izberite datoteko"));
}

TEST_F(InputDispatcher, RememberedListsAndDeletedFiles)
{
    const QString a = env.WriteFile(QStringLiteral("up/a.txt"), "a"), b = env.WriteFile(QStringLiteral("up/b.txt"), "b");
    dm.SetToCurrentUser(QStringLiteral("Last__DIR__"), a);
    TInputValueRequest r = FileRequest(2093);
    r.Value = QStringLiteral("USER_REGISTRY:Last__DIR__");
    r.PickList = QStringLiteral("Besedila|*.txt");
    r.PrefixKey = QStringLiteral("#DelFile#");
    // The read files go to the trash only after a question that names them, No preselected.
    dialogs.AnswerOpenFile({a, b});
    // Answers are used in the order the dialogs appear: first the chooser, then the question about
    // deleting.
    dialogs.AnswerMessageBox(IDNO);
    EXPECT_EQ(InputValueWizard(r), 1);
    EXPECT_TRUE(dialogs.Last().Text.contains(QDir::toNativeSeparators(a)));
    EXPECT_TRUE(dialogs.Last().Text.contains(QDir::toNativeSeparators(b)));
    EXPECT_EQ(dialogs.Last().DefaultButton, IDNO);
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_TRUE(QFileInfo::exists(b));
    // The question is the last dialog shown, so the chooser is the one before it.
    EXPECT_EQ(dialogs.Shown()[dialogs.Shown().size() - 2].Files, QStringList{a}); // a remembered "__DIR__" value presets the list
    EXPECT_EQ(dialogs.Shown()[dialogs.Shown().size() - 2].Filter, QStringLiteral("Besedila|*.txt"));
    // The whole choice is remembered, joined by semicolons, although the files were not deleted.
    EXPECT_EQ(dm.GetFromCurrentUser(QStringLiteral("Last__DIR__")), a + QStringLiteral(";") + b);

    r.Value = QStringLiteral("USER_REGISTRY:Last__DIR__");
    dialogs.AnswerOpenFile({a, b});
    dialogs.AnswerMessageBox(IDYES);
    EXPECT_EQ(InputValueWizard(r), 1);
    EXPECT_TRUE(r.Value.startsWith(a + QStringLiteral("|")));
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(b));

    // Kind 83 asks the same; a file that cannot be read is never touched.
    const QString c = env.WriteFile(QStringLiteral("up/c.txt"), "c");
    TInputValueRequest one = FileRequest(83);
    one.PrefixKey = QStringLiteral("#DelFile#");
    dialogs.AnswerOpenFile({c});
    dialogs.AnswerMessageBox(IDYES);
    EXPECT_EQ(InputValueWizard(one), 1);
    EXPECT_FALSE(QFileInfo::exists(c));
}

TEST_F(InputDispatcher, CountingMachineAndRichTextBranches)
{
    // Switched off, the wizard is skipped: the call still returns 1, but the old value is cleared.
    dm.SetToCurrentUser(QStringLiteral("MachineInputWizard_Enabled"), QStringLiteral("0"));
    TInputValueRequest m;
    m.Sfk = 3201;
    m.Value = QStringLiteral("old");
    EXPECT_EQ(InputValueWizard(m), 1); // no window, and no box of a missing one
    EXPECT_EQ(m.Value, QString());

    dm.SetToCurrentUser(QStringLiteral("MachineInputWizard_Enabled"), QStringLiteral("1"));
    // The lambda plays the user: it sets the window's result and returns the code, while
    // machine.Seen keeps what the window was given.
    TRegisteredWindow<IMachineInputWizard> machine(&TWizardWindows::MachineInputWizard,
                                                   [](TFakeWindow<IMachineInputWizard> &w) {
                                                       w.Value = QStringLiteral("1250,00");
                                                       return 1;
                                                   });
    m.PickValues = QStringLiteral("COM1;COM2");
    m.PickList = QStringLiteral("COM7");
    m.Description = QStringLiteral("Štejem ...");
    EXPECT_EQ(InputValueWizard(m), 1);
    EXPECT_EQ(m.Value, QStringLiteral("1250,00"));
    EXPECT_EQ(machine.Seen.Ports, QStringList{QStringLiteral("COM7")}); // the pick list wins
    EXPECT_EQ(machine.Seen.TekstCakanje, QStringLiteral("Štejem ..."));
    // The session's bridge goes to the wizard even before any exchange made it.
    ASSERT_TRUE(dm.NetClient);
    EXPECT_EQ(machine.Seen.NetClient, dm.NetClient.get());

    // The stream and RawText get different texts on purpose, so the final Value shows which of the
    // two was used.
    TRegisteredWindow<IRVEditor> editor(&TWizardWindows::RVEditor, [](TFakeWindow<IRVEditor> &e) {
        *e.ValueInStream = e.ValueInStream->toUpper();
        e.RawText = QStringLiteral("raw");
        return 1;
    });
    struct Case
    {
        int Sfk;
        const char *Language;
        const char *EditorLanguage;
        int EditorType;
        bool Templates;
    };
    // An empty session language falls back to Slovenian. Kind 2050 uses editor type 0, the other
    // two use 1, and only 2062 allows templates.
    for (const Case &c : {Case{2050, "", "Slovenian", 0, false}, Case{2060, "SVN", "Slovenian", 1, false},
                          Case{2062, "USA", "English (US)", 1, true}}) {
        SCOPED_TRACE(c.Sfk);
        dm.Language = QString::fromLatin1(c.Language);
        TInputValueRequest r;
        r.Sfk = c.Sfk;
        r.Value = QStringLiteral("besedilo");
        r.MasterConnection = QStringLiteral("conn");
        EXPECT_EQ(InputValueWizard(r), 1);
        EXPECT_EQ(r.Value, QStringLiteral("BESEDILO")); // the text of the editor's own stream
        EXPECT_EQ(editor.Seen.Language, QString::fromLatin1(c.EditorLanguage));
        EXPECT_EQ(editor.Seen.EditorType, c.EditorType);
        EXPECT_EQ(editor.Seen.AllowInsertingTemplates, c.Templates);
    }
    QByteArray stream("given");
    TInputValueRequest r;
    r.Sfk = 2050;
    r.ValueInStream = &stream;
    EXPECT_EQ(InputValueWizard(r), 1);
    EXPECT_EQ(r.Value, QStringLiteral("raw")); // with a stream of the caller's, the editor's raw text
}

TEST_F(InputDispatcher, TheInputWizardSetsTheTrackedCollection)
{
    int collection = 0;
    QString caption;
    // The hook outlives this function unless it is reset, and it holds references to the two
    // locals above; the last line clears it for that reason.
    DoSetTrackingCollectionIdHook = [&](int id, const QString &text) {
        collection = id;
        caption = text;
    };
    QString key = QStringLiteral("12");
    // key is captured by reference, so changing it later alters what the same fake window returns
    // on the next call.
    TRegisteredWindow<IInputWizard> window(&TWizardWindows::InputWizard, [&](TFakeWindow<IInputWizard> &w) {
        w.Value = w.Value + QStringLiteral("!");
        w.LookupKeyValue = key;
        w.LookupTextValue = QStringLiteral("Zbirka 12");
        return 1;
    });
    TInputValueRequest r;
    r.Sfk = 2059;
    r.Value = QStringLiteral("5");
    r.LookupTag = QStringLiteral("SELECT_METADATA_KSCOLLECTIONID");
    r.IsLastStep = true;
    r.FormCaption = QStringLiteral("Okno");
    EXPECT_EQ(InputValueWizard(r), 1);
    EXPECT_EQ(r.Value, QStringLiteral("5!"));
    EXPECT_EQ(collection, 12);
    EXPECT_EQ(caption, QStringLiteral("Zbirka 12"));
    // IsLastStep turns the caption of the next button into the finishing one.
    EXPECT_EQ(window.Seen.Wizard.NextCaption, QStringLiteral("Dokončaj"));
    EXPECT_EQ(window.Seen.Wizard.FormCaption, QStringLiteral("Okno"));

    // A key that is not a number must give -1 and not leave the 12 of the previous call in place.
    key = QStringLiteral("none");
    EXPECT_EQ(InputValueWizard(r), 1);
    EXPECT_EQ(collection, -1);
    DoSetTrackingCollectionIdHook = nullptr;
}

} // namespace
