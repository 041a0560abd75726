// The input wizard's page and reading back by field kind, its files, its checks and Next, answered as a
// user would answer them; the selection wizard's choices.
#include "Client/actions/KindValidators.h"
#include "Client/actions/TActionWizards.h"
#include "Client/actions/TDataSetWizardForm.h"
#include "Client/actions/TInputWizard.h"
#include "Client/grid/TGridFrame.h"
#include "Client/session/kInputDispatcher.h"
#include "Platform/data/Aggregates.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Client/controls/kDBColorBox.h"
#include "Client/controls/kDBDuration.h"
#include "Client/controls/kDBTime.h"
#include "Client/controls/kDateTimeDE.h"
#include "Client/controls/kMaskEdit.h"
#include "Client/controls/kReferenceE.h"
#include "Client/controls/kSQLLookup.h"
#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kFilterValueTexts.h"
#include "Client/helpers/Request.h"
#include "Platform/xml/XMLDocument.h"
#include "Client/helpers/kPlainTextPrint.h"
#include "Client/helpers/kStringCipher.h"
#include "Client/session/TksDM.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/ScriptedDialogService.h"
#include "Platform/ui/Screen.h"
#include "tests/Client/session/SessionTablesFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Drives the wizards through a scripted dialog service: a test queues its answer, ShowModal hands
// the open window to it, and the answer changes controls and presses buttons by object name. Run()
// wraps this for the input wizard and gives back the modal result, 1 after an accepted Next and 2
// after Cancel, along with the value. A refused Next leaves the modal result at 0, so such an
// answer has to press Cancel or correct the input to end the window. The remaining tests cover the
// kind checks and packing without a window, then the data set, text and selection wizards.
class InputWizard : public SessionTablesTest
{
protected:
    InputWizard()
    {
        RegisterActionWizards();
        // A dialog that no test has scripted an answer for ends here and fails the test, so an
        // unexpected message box cannot go unnoticed.
        dialogs.SetFailureHandler([](const QString &m) { ADD_FAILURE() << m.toStdString(); });
    }
    // The window list is shared beyond the fixture; it is emptied so that one test's wizards do
    // not show up in the next.
    ~InputWizard() override { WizardWindows() = TWizardWindows(); }

    // The assertion leaves just this helper when the button is missing; the calling answer goes on
    // without a click.
    static void Press(QDialog *form, const char *name)
    {
        auto *b = form->findChild<QPushButton *>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        b->click();
    }

    // Shows the wizard of one kind, lets the answer act on it and gives the result and the value.
    int Run(int sfk, const QString &value, const std::function<void(TInputWizard &)> &act, QString &out,
            bool emptyOk = true, const std::function<void(TInputWizard &)> &setUp = nullptr)
    {
        TInputWizard w(nullptr);
        w.Sfk = sfk;
        w.Value = value;
        w.FieldCaption = QStringLiteral("Polje");
        w.EmptyOk = emptyOk;
        if (setUp)
            setUp(w);
        // Queued before ShowModal, because the answer runs while that call is still open.
        dialogs.AnswerModalForm([&](QDialog *) { act(w); });
        const int result = w.ShowModal();
        // The wizard is local to this call, so its value is copied out before it is destroyed.
        out = w.Value;
        return result;
    }

    // The file object closes at return, so the bytes are on disk before the caller hands the path
    // to a wizard. The directory and its files go with the fixture.
    QString WriteFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    TScriptedDialogService dialogs;
    QTemporaryDir dir;
};

// Gives the wizard's current control as the expected class. Another class records a failure but
// does not stop the test, and the result is then null.
template <typename T> T *Control(TInputWizard &w)
{
    auto *c = dynamic_cast<T *>(w.CurControl);
    EXPECT_NE(c, nullptr);
    return c;
}

// Shows each value in its control, optionally changes it, and presses Next. An unchanged value
// still goes through reading in and writing back, which is where its stored form is decided.
TEST_F(InputWizard, EachKindReadsItsValueInAndGivesItBackInTheStoredForm)
{
    struct TCase
    {
        const char *name;
        int sfk;
        QString in;
        std::function<void(TInputWizard &)> change;
        QString out;
        // Values and captions pair up by position, so a case with its own values also gives its
        // own captions, or an empty text where it needs none.
        const char *pickValues = "A;B";
        const char *pickList = "Prvi;Drugi";
    };
    const auto tick = [](int row, bool on) {
        // Row and state are captured by value, because the returned function runs long after
        // tick() has returned.
        return [row, on](TInputWizard &w) {
            w.findChild<QListWidget *>(QStringLiteral("CheckList"))->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        };
    };
    // The payment reference's field kind: its lengths size the model and the number.
    FillTable(dm->ksSfkCDS.get(), QStringLiteral("ksSfkId:i;Code:s;LinkedToTable:s;KeyLength:i;TextLength:i;PickValues:s"),
              {{Variant(2109), Variant(QStringLiteral("SKLIC")), Variant(QStringLiteral("0")), Variant(4), Variant(22),
                Variant(QStringLiteral("SI00;SI12"))}});
    const auto nothing = [](TInputWizard &) {};
    // Examples of the stored form: kind 24 cuts 13:45:10 to 13:45 and writes 00:00 for a date
    // without time. The colour 0x00FF00 becomes the decimal 65280. Kind 87 turns "C;A" with B
    // ticked into "A;B;C", in list order and not in the order of the old value.
    const TCase cases[] = {
            {"69 True shows unchecked", 69, QStringLiteral("True"), nothing, QStringLiteral("False")},
            {"69 1 shows checked", 69, QStringLiteral("1"), nothing, QStringLiteral("True")},
            {"9 ticked", 9, QStringLiteral("0"), [](TInputWizard &w) { Control<QCheckBox>(w)->setChecked(true); },
             QStringLiteral("1")},
            {"24 without seconds", 24, QStringLiteral("20260105 13:45:10"), nothing, QStringLiteral("20260105 13:45")},
            {"24 midnight keeps its time", 24, QStringLiteral("20260105"), nothing, QStringLiteral("20260105 00:00")},
            {"30 with seconds", 30, QStringLiteral("20260105 13:45:10"), nothing, QStringLiteral("20260105 13:45:10")},
            {"30 empty", 30, QString(), nothing, QString()},
            {"91 hours and minutes", 91, QStringLiteral("08:30"), nothing, QStringLiteral("08:30")},
            {"92 with seconds", 92, QStringLiteral("08:30:15"), nothing, QStringLiteral("08:30:15")},
            {"2098 empty", 2098, QString(), nothing, QString()},
            {"2009 decimal colour", 2009, QStringLiteral("255"), nothing, QStringLiteral("255")},
            {"2009 another colour", 2009, QStringLiteral("255"),
             [](TInputWizard &w) { Control<TkDBColorBox>(w)->SetSelected(TColor(0x00FF00)); }, QStringLiteral("65280")},
            {"3 date", 3, QStringLiteral("20261231"), nothing, QStringLiteral("20261231")},
            {"31 never shows the value", 31, QStringLiteral("secret"), nothing, QString()},
            {"4 pick value", 4, QStringLiteral("B"), nothing, QStringLiteral("B")},
            {"1 text", 1, QStringLiteral("abc"), nothing, QStringLiteral("abc")},
            {"87 ticked values joined in list order", 87, QStringLiteral("C;A"), tick(1, true), QStringLiteral("A;B;C"),
             "A;B;C", "Prvi;Drugi;Tretji"},
            {"87 nothing ticked", 87, QStringLiteral("B"), tick(1, false), QString(), "A;B;C", "Prvi;Drugi;Tretji"},
            {"2109 model and reference", 2109, QStringLiteral("SI0012345"), nothing, QStringLiteral("SI0012345"),
             "SI00;SI12;RF", ""},
            {"2109 models from its kind", 2109, QStringLiteral("SI00123-45"), nothing, QStringLiteral("SI00123-45"), "", ""},
            {"2109 another model", 2109, QStringLiteral("SI0012345"),
             [](TInputWizard &w) {
                 // Model and number sit in two controls and are joined on reading back: "RF" and
                 // "18539007547034" give "RF18539007547034". The model is looked up by its text,
                 // as its position depends on the pick values.
                 auto *rfe = w.findChild<TkReferenceEdit *>(QStringLiteral("RFE"));
                 rfe->ModelCombo()->setCurrentIndex(rfe->ModelCombo()->findText(QStringLiteral("RF")));
                 rfe->ReferenceEdit()->SetText(QStringLiteral("18539007547034"));
             },
             QStringLiteral("RF18539007547034"), "SI00;SI12;RF", ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        QString out;
        const int result = Run(c.sfk, c.in, [&](TInputWizard &w) {
            c.change(w);
            Press(&w, "NextBtn");
        }, out, true, [&](TInputWizard &w) {
            // Set before the window opens. With both lists empty, kind 2109 falls back on the
            // models in its own row, SI00 and SI12.
            w.PickValues = QString::fromUtf8(c.pickValues);
            w.PickList = QString::fromUtf8(c.pickList);
        });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(out, c.out);
    }
}

TEST_F(InputWizard, TheControlIsAsWideAsItsCharactersAndRadioKindsAskForTheSelection)
{
    // Pairs of display width and the characters expected from it: a negative width counts by its
    // size, 0 stands for 100, and a positive one is taken as it is.
    for (const auto &[width, chars] : std::vector<std::pair<int, int>>{{-20, 20}, {0, 100}, {8, 8}}) {
        TInputWizard w(nullptr);
        w.Sfk = 1;
        w.DisplayWidth = width;
        w.BuildPage();
        // Measured in the wizard's own font, so the expectation holds whatever font the machine
        // uses. A width of 8 gives a control of 10 digit widths.
        const int cw = w.fontMetrics().horizontalAdvance(QLatin1Char('0'));
        EXPECT_EQ(w.CurControl->width(), cw * (chars + 2)) << width;
        // The window has to leave at least 25 pixels to the right of the control.
        EXPECT_GE(w.width(), w.CurControl->x() + w.CurControl->width() + 25);
    }
    TInputWizard radio(nullptr);
    radio.Sfk = 10;
    // Caught by hand and not with EXPECT_THROW, because the text has to be compared too: it tells
    // the caller which wizard to use.
    try {
        radio.BuildPage();
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Za komponento tipa \"sfkRadioList\" uporabite SelectWizard."));
    }
}

TEST_F(InputWizard, APerUserValueIsShownAndStoredBackAndAFixedValueIsStillChecked)
{
    // Stored first, so that the wizard has something to find under the name that follows
    // "USER_REGISTRY:" in its value.
    dm->SetToCurrentUser(QStringLiteral("ZadnjiKraj"), QStringLiteral("Celje"));
    QString out;
    EXPECT_EQ(Run(1, QStringLiteral("USER_REGISTRY:ZadnjiKraj"), [&](TInputWizard &w) {
                  EXPECT_EQ(Control<TkMaskEdit>(w)->text(), QStringLiteral("Celje"));
                  // The new text has to arrive twice: as the wizard's value and in the user's
                  // stored entry. The marker itself does not come back.
                  Control<TkMaskEdit>(w)->setText(QStringLiteral("Kranj"));
                  Press(&w, "NextBtn");
              }, out),
              1);
    EXPECT_EQ(out, QStringLiteral("Kranj"));
    EXPECT_EQ(dm->GetFromCurrentUser(QStringLiteral("ZadnjiKraj")), QStringLiteral("Kranj"));

    // A wrong registration number shown read-only is refused all the same.
    EXPECT_EQ(Run(77, QStringLiteral("1234567"), [&](TInputWizard &w) {
                  EXPECT_TRUE(Control<TkMaskEdit>(w)->isReadOnly());
                  // The box opens inside the click, so its answer has to be queued before the
                  // button is pressed.
                  dialogs.AnswerMessageBox(IDOK);
                  Press(&w, "NextBtn");
                  // Zero means that the window is still open after the refusal; Cancel then ends
                  // it with the 2 that Run() returns.
                  EXPECT_EQ(w.ModalResult(), 0);
                  EXPECT_FALSE(dialogs.Last().Text.isEmpty());
                  Press(&w, "CancelBtn");
              }, out, true, [](TInputWizard &w) { w.FixedValue = true; }),
              2);
}

TEST_F(InputWizard, AnEmptyValueOrPasswordIsRefusedWithTheNoValueMessage)
{
    // Kind 2006 hands its value back encrypted, which needs a key.
    env.SetEnv("DV_STRING_CIPHER_KEY", "input wizard test key");
    // The last argument of Run() turns emptyOk off; with it on, an empty value is accepted, as the
    // table of kinds shows for 30 and 2098.
    for (int sfk : {1, 71, 2006}) {
        QString out;
        EXPECT_EQ(Run(sfk, QString(), [&](TInputWizard &w) {
                      dialogs.AnswerMessageBox(IDOK);
                      Press(&w, "NextBtn");
                      EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Vrednost ni vpisana."));
                      Press(&w, "CancelBtn");
                  }, out, false),
                  2)
                << sfk;
    }
    QString out;
    EXPECT_EQ(Run(2006, QString(), [&](TInputWizard &w) {
                  Control<TkMaskEdit>(w)->setText(QStringLiteral("geslo"));
                  Press(&w, "NextBtn");
              }, out, false),
              1);
    QString plain;
    // The cipher text is not compared itself, just that it differs from the input and deciphers
    // back to it.
    DecryptText(out, plain);
    EXPECT_EQ(plain, QStringLiteral("geslo"));
    EXPECT_NE(out, QStringLiteral("geslo"));
}

TEST_F(InputWizard, ALookupKeyNotFoundKeepsTheWindowOpen)
{
    // Kind 1001 is known through this row alone. Its LinkedToTable of "1" makes it a lookup, in
    // contrast to the reference kind above, which has "0".
    FillTable(dm->ksSfkCDS.get(), QStringLiteral("ksSfkId:i;Code:s;LinkedToTable:s;KeyLength:i;TextLength:i;PickValues:s"),
              {{Variant(1001), Variant(QStringLiteral("PARTNER")), Variant(QStringLiteral("1")), Variant(5), Variant(20),
                Variant(QString())}});
    QString out;
    EXPECT_EQ(Run(1001, QString(), [&](TInputWizard &w) {
                  auto *lookup = Control<TkSQLLookup>(w);
                  ASSERT_NE(lookup, nullptr);
                  // The lookup knows the Next button as its exit control, and the two must be the
                  // same object.
                  EXPECT_EQ(lookup->TestExitControl, w.findChild<QPushButton *>(QStringLiteral("NextBtn")));
                  lookup->SetEditText(QStringLiteral("X99"));
                  // "-1" stands for typed text that matched no record; the message then quotes the
                  // text, not the key.
                  lookup->KeyValue = QStringLiteral("-1");
                  dialogs.AnswerMessageBox(IDOK);
                  Press(&w, "NextBtn");
                  EXPECT_EQ(w.ModalResult(), 0);
                  EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Podatek \"X99\" ne obstaja."));
                  // The edit text is still "X99", so the second Next passes on the strength of the
                  // key.
                  lookup->KeyValue = QStringLiteral("7");
                  Press(&w, "NextBtn");
              }, out),
              1);
    EXPECT_EQ(out, QStringLiteral("7"));
    // A kind that is neither built in nor a lookup definition.
    TInputWizard unknown(nullptr);
    // No table row defines this number, so there is no control to build and BuildPage throws.
    unknown.Sfk = 4242;
    EXPECT_THROW(unknown.BuildPage(), Exception);
}

// A file value is the path, a bar and the content as base64. Kind 83 takes the bytes as they are,
// kind 2067 packs them first.
TEST_F(InputWizard, FilesCarryTheirContentAndTheirFailuresKeepTheWindowOpen)
{
    const QByteArray bytes("vsebina datoteke");
    const QString a = WriteFile(QStringLiteral("a.txt"), bytes);
    const QString b = WriteFile(QStringLiteral("b.txt"), QByteArray("druga"));
    QString out;
    EXPECT_EQ(Run(83, a, [&](TInputWizard &w) { Press(&w, "NextBtn"); }, out), 1);
    EXPECT_EQ(out, a + QLatin1Char('|') + StreamToBase64(bytes));
    EXPECT_EQ(Run(2067, a, [&](TInputWizard &w) { Press(&w, "NextBtn"); }, out), 1);
    EXPECT_EQ(out, a + QLatin1Char('|') + PackStreamToBase64(bytes));

    // Two files through the dialog: two items, nothing after a "#".
    EXPECT_EQ(Run(93, QString(), [&](TInputWizard &w) {
                  // The chosen paths are queued before the click that opens the file dialog.
                  dialogs.AnswerOpenFile({a, b});
                  w.findChild<QToolButton *>(QStringLiteral("FileBtn"))->click();
                  Press(&w, "NextBtn");
              }, out, true, [](TInputWizard &w) { w.PickValues = QStringLiteral("PDF"); }),
              1);
    const QStringList items = out.split(QLatin1Char(';'));
    // Has to stop the test on a wrong count, since the lines below index both items.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0], a + QLatin1Char('|') + PackStreamToBase64(bytes));
    EXPECT_TRUE(items[1].startsWith(b + QLatin1Char('|')));
    EXPECT_FALSE(out.contains(QLatin1Char('#')));

    // Nothing chosen: 597; a file that cannot be read: 596; the window stays in both.
    EXPECT_EQ(Run(93, QString(), [&](TInputWizard &w) {
                  dialogs.AnswerMessageBox(IDOK);
                  Press(&w, "NextBtn");
                  EXPECT_EQ(w.ModalResult(), 0);
                  EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Vsebina datoteke je prazna."));
                  Press(&w, "CancelBtn");
              }, out, false),
              2);
    // The path names a file that was not written. Only the start of the message is compared,
    // because the system's own reason follows it.
    EXPECT_EQ(Run(83, dir.filePath(QStringLiteral("ni.txt")), [&](TInputWizard &w) {
                  dialogs.AnswerMessageBox(IDOK);
                  Press(&w, "NextBtn");
                  EXPECT_EQ(w.ModalResult(), 0);
                  EXPECT_TRUE(dialogs.Last().Text.startsWith(QStringLiteral("Pri odpiranju datoteke se je zgodila napaka: ")));
                  Press(&w, "CancelBtn");
              }, out),
              2);
}

TEST_F(InputWizard, TheDeleteMarkerTrashesTheReadFilesOnlyAfterYes)
{
    const QString a = WriteFile(QStringLiteral("brisi.txt"), QByteArray("x"));
    // No comes first because Yes removes the file, and the second turn still has to read it.
    for (const int answer : {IDNO, IDYES}) {
        QString out;
        EXPECT_EQ(Run(93, a, [&](TInputWizard &w) {
                      dialogs.AnswerMessageBox(answer);
                      Press(&w, "NextBtn");
                      EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("brisi.txt")));
                  }, out, true, [](TInputWizard &w) { w.PrefixKey = QStringLiteral("#DelFile#"); }),
                  1);
        // The content is read and returned under both answers; the answer decides just what
        // happens to the file on disk.
        EXPECT_TRUE(out.startsWith(a + QLatin1Char('|')));
        EXPECT_EQ(QFile::exists(a), answer == IDNO);
    }
}

TEST_F(InputWizard, OneFileOfAListedKindAddsItsPostScriptAfterAHash)
{
    // The PostScript printer is played by a script in place of pdftops: it writes a fixed page.
    const QString bin = dir.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    // In the shell's printf "%%" gives one percent sign, so the script writes "%!PS-Adobe-3.0
    // stran" and a line end to its second argument. The first argument, the PDF, is not looked at.
    const QString script = WriteFile(QStringLiteral("bin/pdftops"), "#!/bin/sh\nprintf '%%!PS-Adobe-3.0 stran\\n' > \"$2\"\n");
    // Without the execute right the file could not be started as a program.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The script's directory goes in front, so it is found before an installed pdftops, while the
    // rest of the path keeps the shell's tools reachable.
    qputenv("PATH", QFile::encodeName(bin) + ':' + path);
    // The environment belongs to the whole process; the guard restores it even when an assertion
    // leaves the test early.
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });

    const QByteArray pdf("%PDF-1.4\n%racun\n");
    const QString a = WriteFile(QStringLiteral("racun.pdf"), pdf);
    const QString packed = a + QLatin1Char('|') + PackStreamToBase64(pdf);
    // The pick values act as a list of file types. For "DOCX;pdf" the file racun.pdf is listed and
    // gets "#" and the packed PostScript after its own content; without a match, or without a
    // list, the item ends after the PDF.
    struct TCase
    {
        const char *name;
        QString pickValues;
        QString out;
    } cases[] = {
            {"listed", QStringLiteral("DOCX;pdf"), packed + QLatin1Char('#') + PackStreamToBase64("%!PS-Adobe-3.0 stran\n")},
            {"not listed", QStringLiteral("DOCX"), packed},
            {"no list", QString(), packed},
    };
    for (const TCase &c : cases) {
        QString out;
        EXPECT_EQ(Run(93, a, [&](TInputWizard &w) { Press(&w, "NextBtn"); }, out, true,
                      [&](TInputWizard &w) { w.PickValues = c.pickValues; }),
                  1)
                << c.name;
        EXPECT_EQ(out, c.out) << c.name;
    }
}

TEST(PackedBase64, TheSlicedPackingGivesTheTextOfTheWholeStream)
{
    // The sizes run from an empty stream to 3 MiB and 7 bytes, so both round and odd ends are
    // covered.
    for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(5), qsizetype(1 << 20), qsizetype(3 << 20) + 7}) {
        QByteArray bytes(size, Qt::Uninitialized);
        // A repeatable pattern without random numbers. The shifted index changes every 512 bytes,
        // which keeps the remainder's cycle of 251 from simply repeating through the whole file.
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char((i * 7919) % 251 ^ (i >> 9));
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("x.bin")));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The file position is left at the end and nothing here moves it back, so the function has
        // to start from the beginning by itself.
        f.write(bytes);
        // The text is not empty at the start, to show that the function appends and leaves what is
        // there alone.
        QString text = QStringLiteral("pot|");
        AppendPackedStreamBase64(f, text);
        EXPECT_EQ(text, QStringLiteral("pot|") + PackStreamToBase64(bytes)) << size;
    }
}

TEST_F(InputWizard, EachKindValidatorChecksItsValueAndSaysWhy)
{
    const QString refused = QStringLiteral("Polje: \"Sklic\": ");
    // Some values stand here to fail on the check digit alone: in 3830000000005 the weighted sum
    // is 3 + 8·3 + 3 = 30, which asks for 0 and not 5. Others separate related kinds: LJBASI2X
    // passes under 86 and is refused under 2028.
    struct TCase
    {
        int kind;
        QString value;
        bool ok;
        QString message; // the whole message; empty for a refusal whose text this table does not fix
    } cases[] = {
            {77, QStringLiteral("5860571"), true, {}},
            {77, QStringLiteral("1234567"), false, QStringLiteral("Polje \"Sklic\": Taka matična številka ne obstaja.")},
            {2063, QStringLiteral("12345"), false,
             QStringLiteral("Polje \"Sklic\": Matična številka mora biti dolga natanko 10 znakov.")},
            {90001, QStringLiteral("3830000000005"), false, QStringLiteral("Taka GTIN-13 oznaka ne obstaja.")},
            // Without "SSCC_Enabled" a short code passes; 19 digits are checked as they stand.
            {90002, QStringLiteral("12345"), true, {}},
            {90002, QStringLiteral("0012345678901234567"), false, QStringLiteral("SSCC oznaka mora biti dolga natanko 18 znakov.")},
            {90003, QStringLiteral("12345"), false,
             QStringLiteral("Oznaka nazivnega kartončka mora biti dolga natanko 10 znakov.")},
            {90004, QStringLiteral("12345"), false,
             QStringLiteral("Oznaka nazivnega kartončka mora biti dolga natanko 12 znakov.")},
            {81, QStringLiteral("12345678"), false, QStringLiteral("Polje \"Sklic\": Taka davčna številka ne obstaja.")},
            {78, QStringLiteral("0510-0801"), false,
             QStringLiteral("Polje \"Sklic\": Številka računa \"0510-0801\" ni pravilna.")},
            {79, QStringLiteral("SI56 1910 0000 0123 438"), true, {}},
            {88, QStringLiteral("DE89370400440532013000"), false,
             QStringLiteral("Polje \"Sklic\": Dovoljene so le domače številke računov (SI56).")},
            {86, QStringLiteral("LJBASI2X"), true, {}},
            {2028, QStringLiteral("LJBASI2X"), false, {}},
            {80, QStringLiteral("99"), false, refused + QStringLiteral("Uporaba modela 99 ni več dovoljena.")},
            {80, QStringLiteral("1612345"), false, refused + QStringLiteral("Tak model sklica ne obstaja.")},
            {2045, QStringLiteral("RF00"), false, refused + QStringLiteral("Sklic ni pravilen.")},
            {2045, QStringLiteral("RF18539007547034"), true, {}},
            {2046, QStringLiteral("ĐĐĐ"), false,
             refused + QStringLiteral("Sklic ni pravilen. Dovoljeni zanki so: [A-Za-z0-9+?/:().,'-]{1,35}. Presledek ni dovoljen!")},
            {2109, QStringLiteral("XX12"), false, refused + QStringLiteral("Dovoljene so predpone SI, RF ali TX")},
            {1, QStringLiteral("kar koli"), true, {}},
    };
    for (const TCase &c : cases) {
        QString message;
        // With false as the last argument a refusal comes back as a result and a message.
        EXPECT_EQ(CheckKindValue(dm.get(), c.kind, QStringLiteral("Sklic"), c.value, message, false), c.ok)
                << c.kind << " " << c.value.toStdString() << " " << message.toStdString();
        // Holds in both directions: a refusal has to give a reason, and a passed value must not
        // leave a text behind.
        EXPECT_EQ(message.isEmpty(), c.ok) << c.kind;
        if (!c.message.isEmpty()) {
            EXPECT_EQ(message, c.message) << c.kind << " " << c.value.toStdString();
        }
    }
    QString message;
    // With true as the last argument the same kind of refusal is thrown as an exception.
    EXPECT_THROW(CheckKindValue(dm.get(), 2064, QStringLiteral("Matična"), QStringLiteral("12"), message, true), Exception);

    // Model 99 passes once the variable permits it, also in the wizard's Next.
    FillTable(dm->ksVariableCDS.get(), QStringLiteral("Code:s;ValidSince:d;ValidThru:d;ksSfkId:i;FValue:s;DateValue:d;ImageValue:s"),
              {{Variant(QStringLiteral("PermitReferenceModule99")), Variant(), Variant(), Variant(2), Variant(QStringLiteral("1")),
                Variant(), Variant(QString())}});
    // The table above refused this very value while the variable was absent, so the permission is
    // read at the time of the check.
    EXPECT_TRUE(CheckKindValue(dm.get(), 80, QStringLiteral("Sklic"), QStringLiteral("99"), message, false)) << message.toStdString();
    // The variable permits model 99 with nothing after it; the digits "12" are still refused, with
    // a message of their own.
    EXPECT_FALSE(CheckKindValue(dm.get(), 80, QStringLiteral("Sklic"), QStringLiteral("9912"), message, false));
    EXPECT_EQ(message, refused + QStringLiteral("Sklic mora biti prazen."));
    QString out;
    EXPECT_EQ(Run(80, QStringLiteral("99"), [&](TInputWizard &w) { Press(&w, "NextBtn"); }, out), 1);
    EXPECT_EQ(out, QStringLiteral("99"));
}

TEST_F(InputWizard, ScannedCodesAreCutBeforeTheyAreChecked)
{
    // Whether the cut code passes its check is not the point here: the box of a refusal goes unanswered.
    dialogs.SetFailureHandler([](const QString &) {});
    // A 20-digit code starting with "00" loses these two digits and keeps 18. Kind 90003 goes from
    // 12 characters to 10 and kind 90004 from 14 to 12, each by dropping the first two.
    struct TCase
    {
        int sfk;
        QString in, out;
    } cases[] = {
            {90002, QStringLiteral("00123456789012345675"), QStringLiteral("123456789012345675")},
            // 19 digits stay as they are.
            {90002, QStringLiteral("0012345678901234567"), QStringLiteral("0012345678901234567")},
            {90003, QStringLiteral("991234567890"), QStringLiteral("1234567890")},
            {90004, QStringLiteral("99123456789012"), QStringLiteral("123456789012")},
    };
    for (const TCase &c : cases) {
        QString out;
        Run(c.sfk, c.in, [&](TInputWizard &w) {
            Press(&w, "NextBtn");
            // An accepted value has closed the window already; a refused one needs Cancel, or
            // ShowModal would not end.
            if (w.ModalResult() == 0)
                Press(&w, "CancelBtn");
        }, out);
        // Compared after either ending, so the cut value is what the wizard holds even when the
        // check refused it.
        EXPECT_EQ(out, c.out) << c.sfk;
    }
}

// Mode 2 asks for a sum from 0 up to the reference, mode 1 for equality. Mode 3 asks for equality
// too, but lets a table pass in which nothing is summed or ticked.
TEST_F(InputWizard, TheDataSetWizardChecksTheColumnSumAgainstTheReference)
{
    struct TCase
    {
        const char *name;
        int mode;
        std::vector<double> amounts;
        std::vector<QString> ticks;
        QString reference, message;
    };
    // Equality is decided on the formatted texts: 10.001 shows as 10,00 under "0.00" and therefore
    // equals the reference 10. In mode 3 one ticked row is enough to demand equality, even though
    // the sum is 0.
    const TCase cases[] = {
            {"2: a sum of 0 passes", 2, {5, -5}, {}, QStringLiteral("10"), QString()},
            {"2: below 0", 2, {-0.01}, {}, QStringLiteral("10"),
             QStringLiteral("Vsota stolpca \"Znesek\" mora biti večja ali enaka 0.")},
            {"2: over the reference", 2, {6, 5}, {}, QStringLiteral("10"),
             QStringLiteral("Vsota stolpca \"Znesek\" 11,00 ne sme biti večja od 10,00.")},
            {"1: equal when formatted", 1, {10.001}, {}, QStringLiteral("10"), QString()},
            {"1: not equal", 1, {9}, {}, QStringLiteral("10"),
             QStringLiteral("Vsota stolpca \"Znesek\" 9,00 mora biti enaka 10,00.")},
            {"3: nothing summed or ticked", 3, {0}, {QStringLiteral("0")}, QStringLiteral("10"), QString()},
            {"3: a ticked row with a sum of 0", 3, {0, 0}, {QStringLiteral("0"), QStringLiteral("1")}, QStringLiteral("10"),
             QStringLiteral("Vsota polja \"Znesek\" 0,00 mora biti enaka 10,00.")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TDataSetWizardForm w(nullptr);
        TClientDataSet rows;
        rows.FieldDefs()->Add(QStringLiteral("Znesek"), ftFloat);
        rows.FieldDefs()->Add(QStringLiteral("Oznaceno"), ftWideString, 1);
        rows.CreateDataSet();
        // A case may give fewer ticks than amounts; the remaining rows count as not ticked.
        for (size_t i = 0; i < c.amounts.size(); ++i)
            rows.AppendRecord({Variant(c.amounts[i]), Variant(i < c.ticks.size() ? c.ticks[i] : QStringLiteral("0"))});
        // Folds the appended rows into the data, so that the frame receives plain rows and no
        // pending inserts.
        rows.MergeChangeLog();
        // Comes before the lines below, which change the format of a field that the frame's table
        // has from this data.
        w.SetFrameData(rows.Data(), 1);
        TClientDataSet *table = w.WizardFrame->ClientDataSet.get();
        // This format shapes both the comparison and the numbers in the message, such as 11,00 and
        // 10,00.
        dynamic_cast<TNumericField *>(table->FindField(QStringLiteral("Znesek")))->DisplayFormat = QStringLiteral("0.00");
        TAggregate *sum = table->Aggregates()->Add();
        sum->AggregateName = QStringLiteral("Znesek");
        sum->Expression = QStringLiteral("sum([Znesek])");
        sum->Active = true;
        // The sum needs both switches, its own Active and this one for the whole table.
        table->SetAggregatesActive(true);
        w.WizardFrame->GridCheckBoxField = QStringLiteral("Oznaceno");
        w.CheckMaxValue = c.mode;
        w.CheckMaxValueFieldName = QStringLiteral("Znesek");
        w.CustomData = c.reference;
        // Puts the cursor on the last row on purpose: the check may walk the rows to find ticks,
        // and the position compared below shows that it came back.
        table->Last();
        EXPECT_EQ(w.ColumnCheckMessage(), c.message);
        EXPECT_EQ(table->RecNo(), table->RecordCount());
    }

    // Without Cancel neither the close icon nor Escape ends it.
    TDataSetWizardForm w(nullptr);
    w.findChild<QPushButton *>(QStringLiteral("CancelBtn"))->hide();
    // The result is set to a known 0 first, so that the 2 passed to done() would be visible if it
    // got through.
    w.setResult(0);
    w.done(2);
    EXPECT_EQ(w.result(), 0);
}

// Follows the filters on a round trip: given as text, taken over by the frame when the window
// opens, and written back as text at close.
TEST_F(InputWizard, TheDataSetWizardGivesItsFiltersBackAtCloseAndRetriesAsNext)
{
    // The filter text a grid's request gives.
    TXMLDocument doc;
    const IXMLRequest source = GetRequest(doc);
    IXMLFilterValues f = source.Body().FilterValues().Add();
    f.Set_FieldName(QStringLiteral("Naziv"));
    f.Set_Value(QStringLiteral("Ana"));

    FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;Caption:s;PrimaryIndexFields:s"), {{7, "Izbor", "Id"}});
    TDataSetWizardForm w(nullptr);
    w.ksViewId = 7;
    w.AppliedFilters = FilterValuesToText(source, false);
    w.CheckMaxValue = 1;
    w.CheckMaxValueFieldName = QStringLiteral("Znesek");
    w.CustomData = QStringLiteral("10");
    // Both presses of Retry happen inside this one answer, the first refused and the second
    // accepted.
    dialogs.AnswerModalForm([&](QDialog *form) {
        // Showing the window and processing events lets it arrange its frame first. The rows are
        // put in afterwards, so the arranging cannot replace them.
        form->show();
        QCoreApplication::processEvents();
        // The rows with their footer sum, as the frame holds them once it is arranged.
        TClientDataSet rows;
        rows.FieldDefs()->Add(QStringLiteral("Znesek"), ftFloat);
        rows.CreateDataSet();
        rows.AppendRecord({Variant(9.0)});
        rows.MergeChangeLog();
        w.SetFrameData(rows.Data(), 1);
        TClientDataSet *table = w.WizardFrame->ClientDataSet.get();
        TAggregate *sum = table->Aggregates()->Add();
        sum->AggregateName = QStringLiteral("Znesek");
        sum->Expression = QStringLiteral("sum([Znesek])");
        sum->Active = true;
        table->SetAggregatesActive(true);
        // The arrange took the restored values as its filters' presets and emptied the list.
        EXPECT_EQ(w.Request.Body().FilterValues().Count(), 0);
        auto *retry = form->findChild<QPushButton *>(QStringLiteral("RetryBtn"));
        auto *prior = form->findChild<QPushButton *>(QStringLiteral("PriorBtn"));
        ASSERT_NE(retry, nullptr);
        EXPECT_EQ(retry->text(), QStringLiteral("Osveži"));
        // The button is hidden yet present, and click() works on a hidden button as long as it is
        // enabled.
        EXPECT_FALSE(retry->isVisibleTo(form));
        // It sits 5 pixels to the left of the Prior button and on the same line.
        EXPECT_EQ(retry->x() + retry->width() + 5, prior->x());
        EXPECT_EQ(retry->y(), prior->y());
        // Its click runs Next's step: the column check refuses and the window stays.
        dialogs.AnswerMessageBox(IDOK);
        retry->click();
        EXPECT_EQ(w.ModalResult(), 0);
        // The column has no display format here, so the numbers appear as 9 and 10 and not as 9,00
        // and 10,00.
        EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Vsota stolpca \"Znesek\" 9 mora biti enaka 10."));
        // The reference now equals the sum of 9, so the next click passes the check and ends with
        // mrRetry.
        w.CustomData = QStringLiteral("9");
        IXMLFilterValues mine = w.Request.Body().FilterValues().Add(); // the user filtered anew
        mine.Set_FieldName(QStringLiteral("Naziv"));
        mine.Set_Value(QStringLiteral("Bojan"));
        retry->click();
        form->hide();
    });
    EXPECT_EQ(w.ShowModal(), TDataSetWizardForm::mrRetry);
    TXMLDocument backDoc;
    const IXMLRequest back = GetRequest(backDoc);
    // Read back through a fresh request, which shows that the text alone carries the filters.
    FilterValuesFromText(back, w.AppliedFilters);
    // One entry and not two: the user's new value takes the place of "Ana", which the frame had
    // taken over. The count has to be right before the line below indexes it.
    ASSERT_EQ(back.Body().FilterValues().Count(), 1);
    EXPECT_EQ(back.Body().FilterValues()[0].Value(), QStringLiteral("Bojan"));
}

TEST_F(InputWizard, TheDataSetWizardWithoutButtonsGivesTheFooterToItsRows)
{
    for (const bool noBtns : {false, true}) {
        // Filled again for each turn, so both wizards start from the same view row.
        FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;Caption:s;PrimaryIndexFields:s"), {{7, "Izbor", "Id"}});
        TDataSetWizardForm w(nullptr);
        w.ksViewId = 7;
        w.NoBtns = noBtns;
        w.Wizard.Title = QStringLiteral("Računi");
        dialogs.AnswerModalForm([&](QDialog *form) {
            form->show();
            EXPECT_EQ(form->findChild<QPushButton *>(QStringLiteral("NextBtn"))->isVisibleTo(form), !noBtns);
            const QWidget *content = w.WizardFrame->parentWidget();
            // QRect::bottom() is the last row inside the rectangle, hence the + 1. The content
            // ends at the window's lower edge exactly when the buttons are gone.
            EXPECT_EQ(content->geometry().bottom() + 1 == form->height(), noBtns) << content->geometry().bottom();
            form->hide();
            // No button is pressed in this answer, and without buttons none could be, so the
            // result is set by hand.
            form->setResult(2);
        });
        w.ShowModal();
    }
}

TEST_F(InputWizard, TheTextViewerKeepsItsSizeForOneLineAndPrintsAWideWindowInLandscape)
{
    TMemoWizard w(nullptr);
    // Taken before any text is set; a single short line must not change it.
    const QSize designed = w.size();
    w.Text = QStringLiteral("Ena vrstica");
    w.PrintVisible = true;
    w.MemoTakesSampleFont = true;
    const QString pdf = dir.filePath(QStringLiteral("izpis.pdf"));
    // Sends the print to a file. The setting is shared by the process, so the guard below clears
    // it again for other tests.
    PlainTextPrintFile() = pdf;
    const auto reset = qScopeGuard([] { PlainTextPrintFile().clear(); });
    dialogs.AnswerModalForm([&](QDialog *form) {
        EXPECT_EQ(form->size(), designed);
        EXPECT_GT(form->width(), form->height());
        // Printed while the window is open, since its shape at that moment decides the orientation
        // of the page.
        w.PrintText();
        Press(form, "NextBtn");
    });
    w.ShowModal();
    // The page's box as the PDF states it: wider than high.
    QFile printed(pdf);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    // The first group is the page width and the second its height. Reading the bytes as Latin-1
    // turns each one into one character, so the binary parts of the PDF do no harm to the search.
    const QRegularExpressionMatch box =
            QRegularExpression(QStringLiteral("/MediaBox \\[\\s*0\\s+0\\s+([\\d.]+)\\s+([\\d.]+)"))
                    .match(QString::fromLatin1(printed.readAll()));
    ASSERT_TRUE(box.hasMatch());
    EXPECT_GT(box.captured(1).toDouble(), box.captured(2).toDouble());

    // Ten thousand characters on a line: the window grows to the work area and no further.
    TMemoWizard wide(nullptr);
    wide.Text = QString(10000, QLatin1Char('x'));
    dialogs.AnswerModalForm([&](QDialog *form) {
        EXPECT_EQ(form->width(), ScreenWorkArea().width());
        Press(form, "NextBtn");
    });
    wide.ShowModal();
}

// Adds a helper that builds the choices without showing the window, so that buttons and positions
// can be looked at directly.
class SelectWizard : public InputWizard
{
protected:
    // The caller owns the returned wizard and has to delete it; the tests do so through a
    // unique_ptr.
    TSelectWizard *Shown(int n, const QString &def)
    {
        QStringList texts, values;
        for (int i = 0; i < n; ++i) {
            texts << QStringLiteral("Izbira %1").arg(i);
            // Values start at 1 while the button names start at 0, so the default "2" belongs to
            // Choice1.
            values << QString::number(i + 1);
        }
        auto *w = new TSelectWizard(nullptr);
        w->PickList = texts.join(QLatin1Char(';'));
        w->PickValues = values.join(QLatin1Char(';'));
        w->DefaultValue = def;
        w->resize(373, 400);
        // The box gets its size before BuildChoices(), which spaces the buttons by the height it
        // finds.
        w->findChild<QScrollArea *>(QStringLiteral("ScrollBox"))->resize(360, 200);
        w->BuildChoices();
        return w;
    }
};

TEST_F(SelectWizard, TheDefaultDecidesTheStartingChoice)
{
    std::unique_ptr<TSelectWizard> first(Shown(3, QString()));
    // An empty default selects the first choice, unlike a default that matches no value.
    EXPECT_TRUE(first->findChild<QRadioButton *>(QStringLiteral("Choice0"))->isChecked());
    std::unique_ptr<TSelectWizard> second(Shown(3, QStringLiteral("2")));
    EXPECT_TRUE(second->findChild<QRadioButton *>(QStringLiteral("Choice1"))->isChecked());

    // A default not among the values: nothing checked, and Next asks for a choice.
    dialogs.AnswerModalForm([&](QDialog *form) {
        for (QRadioButton *b : form->findChildren<QRadioButton *>())
            EXPECT_FALSE(b->isChecked());
        // Queued right before Next, because the refusal opens its box inside the click.
        dialogs.AnswerMessageBox(IDOK);
        Press(form, "NextBtn");
        EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Vrednost ni vpisana."));
        form->findChild<QRadioButton *>(QStringLiteral("Choice2"))->setChecked(true);
        Press(form, "NextBtn");
    });
    QString value;
    // "9" is not among the values 1, 2 and 3, which leaves all buttons unchecked. The answer
    // queued above then picks the third one, and its value is returned.
    EXPECT_EQ(ShowSelectWizard(QStringLiteral("Izbor"), {}, QStringLiteral("Ena;Dve;Tri"), QStringLiteral("1;2;3"),
                               QStringLiteral("9"), {}, 0, value),
              1);
    EXPECT_EQ(value, QStringLiteral("3"));
}

// Five buttons share the free height in equal gaps, above, between and below. Forty do not fit, so
// they get a fixed gap and run out of the box.
TEST_F(SelectWizard, FewChoicesSpreadEvenlyAndManyOverflowHalfAButtonApart)
{
    for (const int n : {5, 40}) {
        std::unique_ptr<TSelectWizard> w(Shown(n, QString()));
        // The inner height without the frame, which is what the buttons can use.
        const int box = w->findChild<QScrollArea *>(QStringLiteral("ScrollBox"))->contentsRect().height();
        QList<QRadioButton *> bs;
        for (int i = 0; i < n; ++i)
            bs << w->findChild<QRadioButton *>(QStringLiteral("Choice%1").arg(i));
        const int h = bs.first()->height();
        // The space above the first button is taken as the measure, and the loop compares each
        // further gap with it.
        const int gap = bs.first()->y();
        for (int i = 1; i < n; ++i)
            EXPECT_EQ(bs[i]->y() - bs[i - 1]->y() - h, gap) << n << " " << i;
        EXPECT_EQ(bs.first()->x(), 50);
        if (n == 5) {
            // Five buttons leave six gaps. With a box of 200 and buttons of 20 the free 100 pixels
            // give a gap of 16, rounded down.
            EXPECT_EQ(gap, (box - n * h) / (n + 1));
        } else {
            EXPECT_EQ(gap, h / 2);
            // The last button ends below the visible box, so it is reached by scrolling.
            EXPECT_GT(bs.last()->y() + h, box);
        }
    }
}

} // namespace
