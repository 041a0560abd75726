/*
 * Checks the clipboard, dialling, shell, layout, style and message dialog helpers without a real
 * desktop or a user. Links passed to QDesktopServices end up in a LinkCatcher, and dialogs are
 * answered by a TScriptedDialogService, whose answers must be queued before the call that shows
 * the dialog. The fixtures register the catcher in SetUp and remove it in TearDown, because URL
 * handlers belong to the whole process while the catcher lives for one test. Most of the parsing
 * rules are held in tables of cases, with the input beside the expected result.
 */
#include "Client/helpers/kOtherHelpers.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/helpers/kStyleSettings.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/ScriptedDialogService.h"

#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QWidget>

#include <zip.h>

// Receives the links the helpers hand to the desktop.
class LinkCatcher : public QObject
{
    Q_OBJECT
public:
    // Kept in order of arrival; an unchanged size shows that a call opened nothing.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by its name, given as a string, so it has to remain a slot with
    // this spelling and a single QUrl argument.
    void Open(const QUrl &url) { urls << url; }
};

namespace {

TEST(HtmlClipboard, HeaderOffsetsCountBytes)
{
    const QByteArray empty = MakeHtmlClipboardData(QByteArray());
    // StartHTML is the length of the header itself, 13 + 20 + 18 + 24 + 22 = 97 bytes. It stays
    // fixed because offsets are padded to eight digits. With no fragment its start and end are
    // both 239, and EndHTML is the total size, 272.
    const QByteArray expected = QByteArray("Version:1.0\r\nStartHTML:00000097\r\nEndHTML:00000272\r\n"
                                           "StartFragment:00000239\r\nEndFragment:00000239\r\n")
        + "<sHtml><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">"
          "<title>HTML clipboard</title></head><body><!--StartFragment-->"
        + "<!--EndFragment--></body></sHtml>";
    EXPECT_EQ(empty, expected);
    EXPECT_EQ(empty.size(), 272);

    // Ten characters but 13 bytes, since Č, š and ž take two each in UTF-8. The end offsets
    // therefore move to 239 + 13 = 252 and 272 + 13 = 285; counting characters would give 249 and
    // 282.
    const QByteArray fragment = QStringLiteral("<b>Čšž</b>").toUtf8(); // 13 bytes
    const QByteArray data = MakeHtmlClipboardData(fragment);
    EXPECT_TRUE(data.contains("StartFragment:00000239\r\nEndFragment:00000252\r\n"));
    EXPECT_TRUE(data.contains("EndHTML:00000285\r\n"));
    EXPECT_EQ(data.mid(239, 13), fragment);
    EXPECT_EQ(data.size(), 285);
    EXPECT_EQ(data.indexOf("<sHtml>"), 97);
}

TEST(HtmlClipboard, CopyPutsBothFormats)
{
    CopyHtmlToClipboard(QStringLiteral("<i>x</i>"), QString());
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime);
    EXPECT_EQ(mime->data(QStringLiteral("HTML Format")), MakeHtmlClipboardData("<i>x</i>"));
    // With an empty plain text the HTML source itself is used as the text format.
    EXPECT_EQ(mime->data(QStringLiteral("text/plain")), QByteArray("<i>x</i>"));
    CopyHtmlToClipboard(QStringLiteral("<i>x</i>"), QStringLiteral("x"));
    // The mime data is fetched again because the clipboard owns it and the second copy has
    // replaced the object that mime pointed to.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")), QByteArray("x"));
}

// Catches tel links and scripts the message boxes, so a test can see what would have been dialled.
class Dialing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDesktopServices::setUrlHandler(QStringLiteral("tel"), &catcher, "Open");
        fake.SetFailureHandler([](const QString &m) { ADD_FAILURE() << m.toStdString(); });
    }
    // The handler holds a plain pointer to catcher and must go before the catcher does. The picker
    // is reset too, since one test installs its own and it would otherwise stay in force for later
    // tests.
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("tel"));
        SetPhoneNumberPicker({});
    }
    LinkCatcher catcher;
    TScriptedDialogService fake;
};

TEST_F(Dialing, NumbersEntriesAndWhatIsDialled)
{
    struct Case
    {
        // Caller text as the helper gets it: a name, then numbers in angle brackets or, without
        // brackets, from the first digits on.
        const char *caller;
        const char *entries; // joined by "|"
        int pick;            // index picked, -1 cancels
        const char *number;
    };
    // The number is the prefix 0 plus the digits of the chosen entry, so "01/234 56 78" gives
    // 0012345678. Commas and semicolons separate numbers, and an empty one after a trailing comma
    // is dropped. A single bracketed number without a separator makes no entries at all. Without
    // digits, or after a cancel, the number stays empty and does not even get the prefix.
    const Case cases[] = {
        {"Janez Novak <041 123-456>", "", 0, "0041123456"},
        {"Janez Novak <041 123 456, 01/234 56 78>", "Janez Novak <041 123 456>|Janez Novak <01/234 56 78>", 1, "0012345678"},
        {"Janez Novak <041 123 456; 02 111>", "Janez Novak <041 123 456>|Janez Novak <02 111>", 0, "0041123456"},
        {"Janez <041 1,>", "Janez <041 1>", 0, "00411"},
        {"Čebelarstvo Žan 041 555 666, 031 222", "Čebelarstvo Žan      <041 555 666>|Čebelarstvo Žan      <031 222>", 1, "0031222"},
        {"Firma 3000 <041 1, 041 2>", "Firma 3000 <041 1>|Firma 3000 <041 2>", 1, "00412"}, // digits of the name are not dialled
        {"Brez <a, b>", "Brez <>|Brez <>", 0, ""},
        {"Izbira <041 1, 041 2>", "Izbira <041 1>|Izbira <041 2>", -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caller);
        QStringList offered;
        const TDialPlan plan = PlanPhoneCall(QStringLiteral("0"), QString::fromUtf8(c.caller),
                                             [&](const QString &caption, const QString &prompt, const QStringList &entries,
                                                 const QString &def) {
                                                 EXPECT_EQ(caption, QStringLiteral("Izbor številke"));
                                                 EXPECT_EQ(prompt, QStringLiteral("Izberite telefonsko številko"));
                                                 // The first entry is the one preselected for the
                                                 // user.
                                                 EXPECT_EQ(def, entries.front());
                                                 offered = entries;
                                                 // An empty string from the picker means that the
                                                 // user cancelled.
                                                 return c.pick < 0 ? QString() : entries[c.pick];
                                             });
        EXPECT_EQ(plan.Entries.join(QLatin1Char('|')), QString::fromUtf8(c.entries));
        EXPECT_EQ(plan.Number, QString::fromUtf8(c.number));
        // With fewer than two entries the test leaves open whether the picker is called.
        if (plan.Entries.size() > 1) {
            EXPECT_EQ(offered, plan.Entries);
        }
    }
}

TEST_F(Dialing, DialsThroughATelLinkOrSaysThereIsNoNumber)
{
    // Picks the last entry, so the dialled number is the prefix 9 plus 034 and not the first
    // number in the list.
    SetPhoneNumberPicker([](const QString &, const QString &, const QStringList &e, const QString &) { return e.last(); });
    DialPhoneNumber(QStringLiteral("9"), QStringLiteral("Ana <01 2, 03 4>"));
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].toString(), QStringLiteral("tel:9034"));
    fake.AnswerMessageBox(IDOK);
    DialPhoneNumber(QStringLiteral("9"), QString());
    EXPECT_EQ(fake.Last().Text, QStringLiteral("Klicoči nima navedene telefonske številke."));
    EXPECT_EQ(fake.Last().Caption, QStringLiteral("Obvestilo"));
    // Still the one link from before: an empty caller brings up the message and opens nothing.
    EXPECT_EQ(catcher.urls.size(), 1);
}

class Shell : public TempEnvTest
{
protected:
    // Takes over file links, so that opening a document or folder is recorded here instead of
    // starting a program.
    void SetUp() override
    {
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
        fake.SetFailureHandler([](const QString &m) { ADD_FAILURE() << m.toStdString(); });
    }
    void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    LinkCatcher catcher;
    TScriptedDialogService fake;
};

TEST_F(Shell, OpenMissingFiles)
{
    const QString missing = env.Path(QStringLiteral("nothing.pdf"));
    // Results follow ShellExecute: 2 is file not found, and values above 32 mean success. With the
    // last argument false a missing file opens its folder and shows no box.
    EXPECT_EQ(ShellOpen(missing, QString(), QString(), SW_SHOWNORMAL, false), 2);
    ASSERT_EQ(catcher.urls.size(), 1); // its folder instead, and no box
    EXPECT_EQ(catcher.urls[0].toLocalFile(), env.Root());

    fake.AnswerMessageBox(IDOK);
    // With the last argument true the same failure shows a box instead, and the folder is not
    // opened.
    EXPECT_EQ(ShellOpen(missing, QString(), QString(), SW_SHOWNORMAL, true), 2);
    EXPECT_EQ(fake.Last().Caption, QStringLiteral("Napaka"));
    EXPECT_EQ(fake.Last().Text, QStringLiteral("Pri odpiranju \"%1\" je prišlo do napake: \r\nThe system cannot find the file specified.").arg(missing));
    EXPECT_EQ(catcher.urls.size(), 1);

    const QString present = env.WriteFile(QStringLiteral("a.pdf"), "x");
    EXPECT_GT(ShellOpen(present, QString(), QString(), SW_SHOWNORMAL, true), 32);
    EXPECT_EQ(catcher.urls.last().toLocalFile(), present);
}

TEST_F(Shell, CalculatorMissingShowsTwoBoxes)
{
    // PATH names only a folder that the test does not create, so no calculator program can be
    // found through it.
    env.SetEnv("PATH", QFile::encodeName(env.Path(QStringLiteral("nobin"))));
    // Two answers are needed because two boxes follow each other: the general one about the failed
    // opening, then the calculator's own.
    fake.AnswerMessageBox(IDOK);
    fake.AnswerMessageBox(IDOK);
    RunCalculator();
    ASSERT_EQ(fake.Shown().size(), 2u);
    EXPECT_TRUE(fake.Shown()[0].Text.startsWith(QStringLiteral("Pri odpiranju")));
    EXPECT_EQ(fake.Shown()[1].Text, QStringLiteral("Aplikacije \"Računalo\" ni bilo moč pognati."));
}

TEST_F(Shell, DesktopShortcutsNeverOverwrite)
{
    // The line break in the address and the slash in the name are both deliberate: one must not
    // start a new line in the file, the other must not act as a folder separator.
    const QString first = CreateDesktopShortcut(QStringLiteral("https://x.si/a\r\nURL=evil"), QStringLiteral("Račun 1/2024"));
    QString desktop;
    DesktopFolderPath(desktop);
    // Callers append the file name directly, so the path has to end with a slash.
    EXPECT_TRUE(desktop.endsWith(QLatin1Char('/')));
    EXPECT_EQ(first, desktop + QStringLiteral("Račun 1 2024.url"));
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The line break is dropped and the rest kept, so the file still has a single URL key.
    EXPECT_EQ(f.readAll(), QByteArray("[InternetShortcut]\r\nURL=https://x.si/aURL=evil\r\n"));
    // A name already taken gets a number from 2 upwards before the extension, and the earlier
    // files stay as they were.
    EXPECT_EQ(CreateDesktopShortcut(QStringLiteral("u"), QStringLiteral("Račun 1/2024")), desktop + QStringLiteral("Račun 1 2024 (2).url"));
    EXPECT_EQ(CreateDesktopShortcut(QStringLiteral("u"), QStringLiteral("Račun 1/2024")), desktop + QStringLiteral("Račun 1 2024 (3).url"));
}

TEST_F(Shell, DesktopLinkEntriesKeepTheirKeys)
{
    QString desktop;
    DesktopFolderPath(desktop);
    // A desktop entry has one key per line, so a line break kept in either value would add an Exec
    // key to the file.
    const QString first = CreateDesktopLinkEntry(QStringLiteral("dv:Demo?ActionType=2\nExec=evil"), QStringLiteral("Računi\nExec=x"));
    // The file name loses the line break as well, while the equals sign remains.
    EXPECT_EQ(first, desktop + QStringLiteral("RačuniExec=x.desktop"));
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              "[Desktop Entry]\nType=Link\nName=RačuniExec=x\nURL=dv:Demo?ActionType=2Exec=evil\nIcon=text-html\n");
    EXPECT_EQ(CreateDesktopLinkEntry(QStringLiteral("u"), QStringLiteral("Računi\nExec=x")), desktop + QStringLiteral("RačuniExec=x (2).desktop"));
}

TEST_F(Shell, BrowseForFolderGoesThroughTheDialogService)
{
    // The answers are used in the order queued: an existing folder, a path that does not exist,
    // and an empty one, which stands for a cancel.
    fake.AnswerBrowseFolder(env.Root());
    fake.AnswerBrowseFolder(env.Path(QStringLiteral("no/such")));
    fake.AnswerBrowseFolder(QString());
    QString folder = QStringLiteral("x");
    BrowseForFolder(QStringLiteral("Izberi"), QStringLiteral("/home"), false, folder);
    EXPECT_EQ(folder, env.Root());
    EXPECT_EQ(fake.Last().InitialDir, QStringLiteral("/home"));
    BrowseForFolder(QStringLiteral("Izberi"), QString(), true, folder);
    // The previous result is cleared and not left in place, so callers can take an empty string as
    // no folder chosen.
    EXPECT_TRUE(folder.isEmpty()); // not a folder
    BrowseForFolder(QStringLiteral("Izberi"), QString(), true, folder);
    EXPECT_TRUE(folder.isEmpty());
}

TEST(WindowHelpers, RowsWidthsAndColours)
{
    QWidget panel;
    // A width of 250 has room for two controls of 100. The third goes to a second row at y = 20,
    // and the panel grows to 2 * 20 = 40.
    panel.resize(250, 10);
    QList<QWidget *> controls;
    for (int i = 0; i < 3; ++i) {
        auto *c = new QWidget(&panel);
        c->resize(100, 20);
        controls << c;
    }
    int tagDuringResize = -1;
    struct Watch : QObject
    {
        int *tag;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::Resize)
                *tag = o->property("Tag").toInt();
            return false;
        }
    } watch;
    watch.tag = &tagDuringResize;
    panel.installEventFilter(&watch);
    ArrangeControlsInRows(&panel);
    EXPECT_EQ(controls[0]->pos(), QPoint(0, 0));
    EXPECT_EQ(controls[1]->pos(), QPoint(100, 0));
    EXPECT_EQ(controls[2]->pos(), QPoint(0, 20));
    EXPECT_EQ(panel.height(), 40);
    EXPECT_EQ(panel.property("Tag").toInt(), 0);
    // A panel narrower than its controls gives each a row of its own, the first on the first row.
    panel.resize(80, 10);
    ArrangeControlsInRows(&panel);
    EXPECT_EQ(controls[0]->pos(), QPoint(0, 0));
    EXPECT_EQ(controls[2]->pos(), QPoint(0, 40));
    // At a width of 80 no control fits, yet none is skipped and no empty row comes first: three
    // rows of 20 make 60.
    EXPECT_EQ(panel.height(), 60);

    const QFontMetrics fm(QApplication::font());
    // Empty texts give 0 even with the last argument true; the extra width is added only when
    // there is some text.
    EXPECT_EQ(MaxTextWidth(fm, {QString(), QString()}, true), 0);
    EXPECT_EQ(MaxTextWidth(fm, {QStringLiteral("ab"), QStringLiteral("abcdef")}, false), fm.horizontalAdvance(QStringLiteral("abcdef")));
    // The last argument adds the width of two zeros to that of the text.
    EXPECT_EQ(MaxTextWidth(fm, {QStringLiteral("ab")}, true), fm.horizontalAdvance(QStringLiteral("ab00")));
    // Two lines count as three line heights, so there is one spare line.
    EXPECT_EQ(TextLinesHeight(fm, {QStringLiteral("a"), QStringLiteral("b")}), 3 * fm.height());

    // Channels are reduced separately and stop at 0: 0x10 and 0x20 become 0 and 0x40 becomes 0x20.
    // Subtracting from the whole number would let one channel borrow from the next.
    EXPECT_EQ(DarkerColor(0x102040), 0x000020); // each channel 32 lower, 32 or less to 0
    EXPECT_EQ(DarkerColor(clWhite), 0xDFDFDF);
    EXPECT_EQ(FindWindowByCaption(QStringLiteral("nikjer")), nullptr);
    QWidget top;
    top.setWindowTitle(QStringLiteral("dv - Račun 17"));
    top.show();
    // Any part of the title is enough for a match, but upper and lower case must agree, as the
    // next check shows.
    EXPECT_EQ(FindWindowByCaption(QStringLiteral("Račun")), &top);
    EXPECT_EQ(FindWindowByCaption(QStringLiteral("račun")), nullptr);
    QWidget child(&top);
    // The owner is the top-level window that holds the widget.
    EXPECT_EQ(OwnerWindowHandle(&child), &top);
    // Null is accepted and gives false, as does a widget that is not shown, so callers need no
    // check of their own.
    EXPECT_FALSE(SafeSetFocus(nullptr));
    QWidget hidden;
    EXPECT_FALSE(SafeSetFocus(&hidden));
}

class StyleSettings : public ::testing::Test
{
};

TEST_F(StyleSettings, FontSettingsWithPrefixesAndStyles)
{
    struct Case
    {
        const char *settings;
        const char *prefix;
        // Expected return value: whether anything differs afterwards, not whether a setting was
        // found. FontName=Start on a font already called Start gives false.
        bool changed;
        const char *family;
        int size;
        TColor color;
        bool bold, italic, underline;
    };
    // Keys and style names ignore case, and both semicolons and line breaks separate settings.
    // With a prefix only keys that carry it count, so FontSize=14 is passed over when the prefix
    // is Title. A size that is not a number becomes 10. Repeated FontStyle keys add up, whereas of
    // two FontSize keys the first wins.
    const Case cases[] = {
        {"", "", false, "Start", 9, clBlack, false, false, false},
        {"FontName=Start", "", false, "Start", 9, clBlack, false, false, false},
        {"fontname=Other", "", true, "Other", 9, clBlack, false, false, false},
        {"TitleFontSize=14", "Title", true, "Start", 14, clBlack, false, false, false},
        {"FontSize=14", "Title", false, "Start", 9, clBlack, false, false, false},
        {"FontSize=x", "", true, "Start", 10, clBlack, false, false, false},
        {"FontStyle=BOLD;FontStyle=italic", "", true, "Start", 9, clBlack, true, true, false},
        {"FontStyle=Underline\r\nFontColor=clRed", "", true, "Start", 9, clRed, false, false, true},
        {"FontColor=$00FF00", "", true, "Start", 9, 0x00FF00, false, false, false},
        {"FontColor=255;FontSize=9", "", true, "Start", 9, clRed, false, false, false},
        {"FontSize=12;FontSize=16", "", true, "Start", 12, clBlack, false, false, false}, // the first value counts
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings);
        // A new font with known values for every case, since the rows repeat the starting values
        // wherever a setting must change nothing.
        TFont font;
        font.Font.setFamily(QStringLiteral("Start"));
        font.Font.setPointSize(9);
        font.Color = clBlack;
        QStringList lines;
        EXPECT_EQ(ApplyStyleSettings(font, QString::fromLatin1(c.settings), &lines, QLatin1String(c.prefix)), c.changed);
        EXPECT_EQ(font.Font.family(), QLatin1String(c.family));
        EXPECT_EQ(font.Font.pointSize(), c.size);
        EXPECT_EQ(font.Color, c.color);
        EXPECT_EQ(font.Font.bold(), c.bold);
        EXPECT_EQ(font.Font.italic(), c.italic);
        EXPECT_EQ(font.Font.underline(), c.underline);
    }
    QStringList lines;
    TFont font;
    ApplyStyleSettings(font, QStringLiteral("A=1;B=2"), &lines, QString());
    // The list receives the split settings, including keys that have no meaning for a font, so a
    // caller can read further keys from it.
    EXPECT_EQ(lines, QStringList({QStringLiteral("A=1"), QStringLiteral("B=2")}));
}

TEST_F(StyleSettings, BadColourRaisesAfterWhatCameBefore)
{
    TFont font;
    font.Font.setPointSize(9);
    // Nothing is rolled back: the size is already 11 when the colour fails, and the style is not
    // reached. A caller that catches EConvertError is left with a partly styled font.
    EXPECT_THROW(ApplyStyleSettings(font, QStringLiteral("FontSize=11;FontColor=nekaj;FontStyle=BOLD"), nullptr, QString()), EConvertError);
    EXPECT_EQ(font.Font.pointSize(), 11);
    EXPECT_FALSE(font.Font.bold());
}

TEST_F(StyleSettings, FormsAndButtons)
{
    QWidget form;
    form.resize(300, 200);
    form.setFont(QFont(QStringLiteral("Start"), 9));
    // The result is false although the width changes, so for a form it cannot be used to detect a
    // new size. A height that is not a number is ignored, and 200 stays.
    EXPECT_FALSE(ApplyStyleSettings(&form, QStringLiteral("WIDTH=400;HEIGHT=x;CAPTION=Nič"), nullptr, QString()));
    EXPECT_EQ(form.width(), 400);
    EXPECT_EQ(form.height(), 200);
    EXPECT_FALSE(ApplyStyleSettings(&form, QStringLiteral("CLIENTWIDTH=350\nCLIENTHEIGHT=150"), nullptr, QString()));
    EXPECT_EQ(form.size(), QSize(350, 150));
    EXPECT_FALSE(ApplyStyleSettings(&form, QStringLiteral("FontName=Start"), nullptr, QString()));
    // A real font change does return true, while the same family name just before gave false.
    EXPECT_TRUE(ApplyStyleSettings(&form, QStringLiteral("FontStyle=BOLD"), nullptr, QString()));
    EXPECT_TRUE(form.font().bold());

    QPushButton button(QStringLiteral("Naprej"));
    // For a button a new caption counts as a change. Setting the same caption once more returns
    // false.
    EXPECT_TRUE(ApplyStyleSettings(&button, QStringLiteral("NextCaption=Dalje;NextWidth=5"), nullptr, QStringLiteral("Next")));
    EXPECT_EQ(button.text(), QStringLiteral("Dalje"));
    EXPECT_FALSE(ApplyStyleSettings(&button, QStringLiteral("NextCaption=Dalje"), nullptr, QStringLiteral("Next")));
    // The cast selects the call that takes a plain widget, which must still recognise the button
    // at run time and set its caption.
    EXPECT_TRUE(ApplyStyleSettings(static_cast<QWidget *>(&button), QStringLiteral("Caption=Nazaj"), nullptr, QString()));
    EXPECT_EQ(button.text(), QStringLiteral("Nazaj"));
}

TEST(Scaling, HalvesGoToEven)
{
    // Arguments are the value, the target resolution and the one it was designed for: 10 * 144 /
    // 96 = 15.
    EXPECT_EQ(ScaleToDpi(10, 144, 96), 15);
    // Rounding halves up would give 5 here. With 7.5 both ways give 8, so this is the line that
    // tells the two rules apart.
    EXPECT_EQ(ScaleToDpi(3, 144, 96), 4);  // 4.5
    EXPECT_EQ(ScaleToDpi(5, 144, 96), 8);  // 7.5
    EXPECT_EQ(ScaleToDpi(10, 96, 96), 10);
    // The screen variant uses the logical resolution of the primary screen.
    EXPECT_EQ(ScaleToScreenDpi(96, 96), ScaleToDpi(96, QGuiApplication::primaryScreen()->logicalDotsPerInch(), 96));
}

TEST(LinkMessageDialog, CaptionsFromTheEndAndTheStandardButtons)
{
    TScriptedDialogService fake;
    fake.SetFailureHandler([](const QString &m) { ADD_FAILURE() << m.toStdString(); });
    int clicks = 0;
    // The second argument has the scripted dialog follow the link, which is why the callback has
    // run once by the end.
    fake.AnswerMessageDialog(mrOk, true);
    EXPECT_EQ(ShowLinkMessageDialog(QStringLiteral("Podpišem?"), QStringLiteral("Potrditev"), TMsgDlgType::mtConfirmation,
                                    {TMsgDlgBtn::mbCancel, TMsgDlgBtn::mbOK}, {QStringLiteral("Podpiši"), QStringLiteral("Prekliči")},
                                    QStringLiteral("Kliknite tukaj"), [&] { ++clicks; }),
              mrOk);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(fake.Last().Caption, QStringLiteral("Potrditev"));
    // The buttons were named as Cancel, OK but appear as OK, Cancel, so captions must be given in
    // the order shown and not in that of the call.
    EXPECT_EQ(fake.Last().ButtonCaptions, QStringList({QStringLiteral("Podpiši"), QStringLiteral("Prekliči")}));
    EXPECT_EQ(fake.Last().DefaultButton, mrOk);

    // One caption for three buttons goes to the last, Cancel, because captions are matched from
    // the end. Yes and No keep their standard texts.
    fake.AnswerMessageDialog(mrNo);
    ShowLinkMessageDialog(QStringLiteral("?"), QString(), TMsgDlgType::mtWarning,
                          {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel}, {QStringLiteral("Ne")}, QString(), {});
    // An empty caption is replaced by the standard one for the message type.
    EXPECT_EQ(fake.Last().Caption, QStringLiteral("Warning"));
    EXPECT_EQ(fake.Last().ButtonCaptions, QStringList({QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("Ne")}));
    // The first button shown is the default, here Yes and above OK.
    EXPECT_EQ(fake.Last().DefaultButton, mrYes);
}

} // namespace

#include "ShellAndStyleTest.moc"
