/*
 * Checks how message box flags and file filters are translated, then sends dialog requests through
 * two services. The scripted one stands behind Dialogs() while it lives, hands out queued answers
 * in order, records what was shown and reports mismatches to a failure handler. The Qt one opens
 * real modal dialogs and blocks, so the code that closes a dialog has to be queued before the call
 * that opens it. The last case covers the application-wide cursor override.
 */
#include "Platform/ui/DialogService.h"
#include "Platform/ui/ScriptedDialogService.h"
#include "Platform/ui/Screen.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Button order counts as well as content: 6, 7, 2 gives "6,7,2", which also prints readably when a
// check fails.
QString Joined(const std::vector<int> &v)
{
    QStringList s;
    for (int i : v)
        s << QString::number(i);
    return s.join(QLatin1Char(','));
}

TEST(MessageBoxFlags, ButtonsDefaultAndEscapeFollowTheFlagWord)
{
    struct Case
    {
        unsigned flags;
        TMessageIcon icon;
        const char *buttons;
        int def, esc;
    };
    // 0x24 and 0x124 differ only by 0x100, which moves the default from the first button to the
    // second; 0x223 moves it to the third. Escape gives IDCANCEL where that button is present,
    // IDOK when OK stands alone, and 0 where several buttons offer no cancel.
    const Case cases[] = {
        {0x10, TMessageIcon::Error, "1", IDOK, IDOK},
        {0x30, TMessageIcon::Warning, "1", IDOK, IDOK},
        {0x40, TMessageIcon::Information, "1", IDOK, IDOK},
        {0x124, TMessageIcon::Question, "6,7", IDNO, 0},
        {0x24, TMessageIcon::Question, "6,7", IDYES, 0},
        {0x21, TMessageIcon::Question, "1,2", IDOK, IDCANCEL},
        {0x23, TMessageIcon::Question, "6,7,2", IDYES, IDCANCEL},
        {0x223, TMessageIcon::Question, "6,7,2", IDCANCEL, IDCANCEL},
        {0x2, TMessageIcon::None, "3,4,5", IDABORT, 0},
        {0x5, TMessageIcon::None, "4,2", IDRETRY, IDCANCEL},
        {0x200, TMessageIcon::None, "1", IDOK, IDOK}, // a default beyond the buttons is the first
    };
    for (const Case &c : cases) {
        // The trace prints the flags in decimal, so a failure in the 0x124 row is reported as 292.
        SCOPED_TRACE(c.flags);
        TMessageBoxRequest r;
        r.Flags = c.flags;
        EXPECT_EQ(r.Icon(), c.icon);
        EXPECT_EQ(Joined(r.Buttons()), QString::fromLatin1(c.buttons));
        EXPECT_EQ(r.DefaultButton(), c.def);
        EXPECT_EQ(r.EscapeButton(), c.esc);
    }
}

TEST(FileFilters, OriginalFiltersBecomeQtFilters)
{
    // Labels and patterns alternate between the bars, and the semicolons inside one pattern become
    // spaces in Qt's form.
    EXPECT_EQ(QtFileFilters(QStringLiteral("Excel files|*.XLS;*.XLSX;*.CSV|All|*.*")),
              QStringList({QStringLiteral("Excel files (*.XLS *.XLSX *.CSV)"), QStringLiteral("All (*.*)")}));
    EXPECT_TRUE(QtFileFilters(QString()).isEmpty());
    // A label without a pattern after it yields no filter at all.
    EXPECT_TRUE(QtFileFilters(QStringLiteral("lonely")).isEmpty());
}

class ScriptedDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Failures are collected here instead of failing the test at once, so a case can provoke
        // one on purpose and check its text.
        fake.SetFailureHandler([this](const QString &m) { failures << m; });
    }
    TScriptedDialogService fake;
    QStringList failures;
};

TEST_F(ScriptedDialogs, AnswersInOrderAndRecordsWhatWasShown)
{
    fake.AnswerMessageBox(IDYES);
    fake.AnswerMessageBoxDefault();
    fake.AnswerMessageBoxEscape();
    TMessageBoxRequest r;
    r.Caption = QStringLiteral("Potrditev");
    r.Text = QStringLiteral("Res?");
    // These flags give buttons 6,7,2 with the second as default and IDCANCEL for Escape, so the
    // three queued answers lead to three different results.
    r.Flags = 0x123;
    EXPECT_EQ(Dialogs().MessageBox(r), IDYES);
    EXPECT_EQ(Dialogs().MessageBox(r), IDNO);     // Enter takes the second button
    EXPECT_EQ(Dialogs().MessageBox(r), IDCANCEL); // Escape
    ASSERT_EQ(fake.Shown().size(), 3u);
    EXPECT_EQ(fake.Shown()[0].Caption, QStringLiteral("Potrditev"));
    EXPECT_EQ(fake.Shown()[0].Text, QStringLiteral("Res?"));
    EXPECT_EQ(fake.Shown()[0].Flags, 0x123u);
    EXPECT_EQ(Joined(fake.Shown()[0].Buttons), QStringLiteral("6,7,2"));
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(ScriptedDialogs, UnexpectedDialogsFail)
{
    TMessageBoxRequest r;
    r.Caption = QStringLiteral("Napaka");
    r.Text = QStringLiteral("x");
    r.Flags = MB_OKCANCEL;
    EXPECT_EQ(Dialogs().MessageBox(r), IDCANCEL); // answered as closed
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(QStringLiteral("Unexpected message box \"Napaka\"")));

    // An answer of the wrong kind is reported but stays queued: OpenFile fails without using it
    // up, and the SaveFile call after it still receives /tmp/a.
    fake.AnswerSaveFile(QStringLiteral("/tmp/a"));
    QStringList files;
    EXPECT_FALSE(Dialogs().OpenFile(TFileDialogRequest(), files)); // wrong kind of dialog
    ASSERT_EQ(failures.size(), 2);
    EXPECT_TRUE(failures[1].contains(QStringLiteral("file-save")));
    QString file;
    EXPECT_TRUE(Dialogs().SaveFile(TFileDialogRequest(), file));
    EXPECT_EQ(file, QStringLiteral("/tmp/a"));
}

TEST(ScriptedDialogsLife, LeftoverAnswersFailAndThePreviousServiceComesBack)
{
    // Declared outside the inner block because the fake calls the handler from its destructor,
    // when this list must still be alive.
    QStringList failures;
    TDialogService *before = &Dialogs();
    {
        TScriptedDialogService fake;
        fake.SetFailureHandler([&](const QString &m) { failures << m; });
        EXPECT_EQ(&Dialogs(), &fake);
        // Never used, so the end of the block reports it as the one failure expected below.
        fake.AnswerBrowseFolder(QStringLiteral("/x"));
    }
    EXPECT_EQ(&Dialogs(), before);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(QStringLiteral("folder dialog")));
}

TEST_F(ScriptedDialogs, FileAndFolderDialogs)
{
    fake.AnswerOpenFile({QStringLiteral("/a"), QStringLiteral("/b")});
    // An empty list plays a cancelled dialog: OpenFile returns false and leaves the caller's list
    // as it was.
    fake.AnswerOpenFile({});
    fake.AnswerBrowseFolder(QStringLiteral("/home/u"));
    TFileDialogRequest open;
    open.Title = QStringLiteral("Odpri");
    open.Filter = QStringLiteral("All|*.*");
    open.MultiSelect = true;
    QStringList files{QStringLiteral("kept")};
    EXPECT_TRUE(Dialogs().OpenFile(open, files));
    EXPECT_EQ(files, QStringList({QStringLiteral("/a"), QStringLiteral("/b")}));
    // Filled again because the first, accepted call replaced the contents.
    files = QStringList{QStringLiteral("kept")};
    EXPECT_FALSE(Dialogs().OpenFile(open, files));
    EXPECT_EQ(files, QStringList{QStringLiteral("kept")});
    TFolderDialogRequest folder;
    folder.InitialFolder = QStringLiteral("/home");
    folder.AllowNewFolder = true;
    QString chosen;
    EXPECT_TRUE(Dialogs().BrowseFolder(folder, chosen));
    EXPECT_EQ(chosen, QStringLiteral("/home/u"));
    // A folder request's InitialFolder is recorded as InitialDir. Last() is the newest record,
    // while Shown()[0] is still the first file dialog.
    EXPECT_EQ(fake.Last().InitialDir, QStringLiteral("/home"));
    EXPECT_TRUE(fake.Last().AllowNewFolder);
    EXPECT_EQ(fake.Shown()[0].Caption, QStringLiteral("Odpri"));
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(ScriptedDialogs, MessageDialogCaptionsAndLink)
{
    int clicks = 0;
    TMessageDialogRequest r;
    r.Type = TMsgDlgType::mtConfirmation;
    r.Text = QStringLiteral("Podpišem?");
    r.Buttons = {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel};
    // The empty second caption falls back to the button's standard one, "Cancel". The request's
    // own caption is left unset too, and the record shows "Confirm", taken from the dialog type.
    r.ButtonCaptions = {QStringLiteral("Podpiši"), QString()};
    r.LinkText = QStringLiteral("podrobnosti");
    r.OnLinkClick = [&] { ++clicks; };
    // The second argument makes the fake run OnLinkClick before the answer is returned, hence one
    // click.
    fake.AnswerMessageDialog(mrOk, true);
    EXPECT_EQ(Dialogs().MessageDialog(r), mrOk);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(fake.Last().Caption, QStringLiteral("Confirm"));
    EXPECT_EQ(fake.Last().ButtonCaptions, QStringList({QStringLiteral("Podpiši"), QStringLiteral("Cancel")}));
    EXPECT_EQ(fake.Last().LinkText, QStringLiteral("podrobnosti"));
}

// The Qt service itself, driven by pressing keys in the box once it is up.
template <typename F> void WhenModalShows(F f)
{
    // A zero timer fires only when an event loop runs, here the one the modal dialog starts, so
    // this must be called before the dialog is opened. The callback itself is copied, but what it
    // captures by reference must outlive the blocking call. Nothing is run if no modal widget is
    // up by then.
    QTimer::singleShot(0, [f] {
        QWidget *w = QApplication::activeModalWidget();
        if (w)
            f(w);
    });
}

TEST(QtDialogs, MessageBoxPreselectsTheDefaultAndMapsTheResult)
{
    TQtDialogService qt;
    TMessageBoxRequest r;
    r.Caption = QStringLiteral("Potrditev");
    r.Text = QStringLiteral("Res brišete ta zapis?");
    r.Flags = 0x124;
    QString shownCaption;
    WhenModalShows([&](QWidget *w) {
        shownCaption = w->windowTitle();
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_TRUE(box);
        ASSERT_TRUE(box->defaultButton());
        // The click closes the box and lets the blocked MessageBox call return; with 0x124 the
        // default is the second button, so the result is IDNO.
        box->defaultButton()->click();
    });
    EXPECT_EQ(qt.MessageBox(r), IDNO);
    EXPECT_EQ(shownCaption, QStringLiteral("Potrditev"));

    r.Flags = MB_OKCANCEL;
    WhenModalShows([](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(qt.MessageBox(r), IDCANCEL);
}

TEST(QtDialogs, MessageDialogShowsOwnCaptionsAndRunsTheLink)
{
    TQtDialogService qt;
    int clicks = 0;
    TMessageDialogRequest r;
    r.Type = TMsgDlgType::mtWarning;
    r.Caption = QStringLiteral("Potrditev");
    r.Text = QStringLiteral("Besedilo");
    r.Buttons = {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel};
    r.ButtonCaptions = {QStringLiteral("Podpiši"), QStringLiteral("Prekliči")};
    r.LinkText = QStringLiteral("Kliknite tukaj");
    r.OnLinkClick = [&] { ++clicks; };
    QStringList captions;
    WhenModalShows([&](QWidget *w) {
        for (QPushButton *b : w->findChildren<QPushButton *>())
            captions << b->text();
        // Emitting linkActivated by hand replaces a mouse click on the link's text. The dialog is
        // then closed with Escape, which comes back as mrCancel.
        for (QLabel *l : w->findChildren<QLabel *>())
            if (l->text().contains(QStringLiteral("Kliknite")))
                emit l->linkActivated(QStringLiteral("#"));
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_EQ(qt.MessageDialog(r), mrCancel);
    EXPECT_EQ(captions, QStringList({QStringLiteral("Podpiši"), QStringLiteral("Prekliči")}));
    EXPECT_EQ(clicks, 1);
}

// An environment variable as it was before the case.
struct TEnvironmentBack
{
    explicit TEnvironmentBack(const char *n) : name(n), set(qEnvironmentVariableIsSet(n)), value(qgetenv(n)) {}
    ~TEnvironmentBack() { set ? qputenv(name, value) : qunsetenv(name); }
    const char *name;
    // Kept apart from the value because qgetenv gives an empty array both for an unset variable
    // and for an empty one; the destructor needs to know which to restore.
    bool set;
    QByteArray value;
};

// A new user's save dialog opens in the documents folder, made for it, not in the folder the program runs
// in; a folder the caller names stays the caller's.
TEST(QtDialogs, SaveDialogOpensInTheDocumentsFolderItMakes)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Must come before the qputenv calls, or the changed values would be saved. Being declared
    // after home, these are destroyed first, so the environment is back before the temporary
    // folder is removed.
    const TEnvironmentBack homeBack("HOME"), configBack("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    // On Linux Qt also reads the user's folder settings from the configuration directory, which
    // could point documents outside the temporary home.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // These two checks stop the case before any dialog opens unless documents lies in the
    // temporary home and does not exist yet.
    ASSERT_TRUE(documents.startsWith(home.path())) << documents.toStdString();
    ASSERT_FALSE(QFileInfo::exists(documents));
    const QString other = home.path() + QStringLiteral("/drugje");
    QDir().mkpath(other);
    // The first row leaves the folder to the service, the second names the documents folder
    // itself, and the third must be left as the caller gave it.
    const struct { QString initialDir, shown; } cases[] = {{QString(), documents}, {documents, documents}, {other, other}};
    TQtDialogService qt;
    for (const auto &c : cases) {
        TFileDialogRequest r;
        r.Title = QStringLiteral("Shrani");
        r.InitialDir = c.initialDir;
        r.FileName = QStringLiteral("partnerji.xlsx");
        QString shown;
        WhenModalShows([&](QWidget *w) {
            if (auto *dialog = qobject_cast<QFileDialog *>(w))
                shown = dialog->directory().absolutePath();
            // Sent whatever the cast gave, so the blocked SaveFile call returns, with false for a
            // cancelled dialog.
            QTest::keyClick(w, Qt::Key_Escape);
        });
        QString file;
        EXPECT_FALSE(qt.SaveFile(r, file));
        // Canonical paths are compared because the temporary folder may be reached through a
        // symbolic link.
        EXPECT_EQ(QDir(shown).canonicalPath(), QDir(c.shown).canonicalPath()) << c.initialDir.toStdString();
    }
}

TEST(ScreenCursor, DefaultTakesTheOverrideAway)
{
    SetScreenCursor(crHourGlass);
    ASSERT_TRUE(QApplication::overrideCursor());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    SetScreenCursor(crAppStart);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    // Qt keeps override cursors on a stack, where two pushes need two pops. Two cursors were set
    // above, yet a single crDefault must leave no override.
    SetScreenCursor(crDefault);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(ScreenCursor(), crDefault);
}

} // namespace
