// The field controls of the record edit form by kind, their sizes and formats, their state and colours,
// the macros of a filter text, and the enabling rules with hints and server checks.
#include "tests/Client/edit/EditFormFixture.h"

#include "Client/controls/kDBComboBox.h"
#include "Client/controls/kDBEdit.h"
#include "Client/controls/kDateDD.h"
#include "Client/controls/kDateTimeDE.h"
#include "Client/controls/kMaskEdit.h"
#include "Client/controls/TChromiumBrowser.h"
#include "Client/controls/kPDFViewer.h"
#include "Client/controls/kRVENav.h"
#include "Client/controls/kRichNav.h"
#include "Client/controls/kScheduler.h"
#include "Client/controls/kSchedulerEdit.h"
#include "Client/edit/TEditControls.h"
#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/helpers/kStringCipher.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/dbctrls/DBMemo.h"
#include "Platform/richtext/DBRichEdit.h"
#include "Platform/richtext/DBRichViewEdit.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/AnchorLayout.h"
#include "Platform/ui/Colors.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMovie>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>

namespace {

// TColor keeps red in its lowest byte, so these numbers read as blue, green, red: 0xFF0000 is pure
// blue, and 0x75BAFF is red 0xFF, green 0xBA and blue 0x75.
QColor Colour(unsigned bgr) { return ColorToQColor(TColor(bgr)); }
// Base is the palette role behind the text of an entry widget, which is where the state of a field
// shows as a colour.
QColor Base(const QWidget *w) { return w->palette().color(QPalette::Base); }

QByteArray Png()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Two frames of one pixel, black then white, looping.
QByteArray AnimatedGif()
{
    const unsigned char bytes[] = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF,
        0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0,
        0x21, 0xF9, 4, 0, 10, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0,
        0x21, 0xF9, 4, 0, 10, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0,
        0x3B};
    // The length is given because the array holds zero bytes, at which a plain C string would end.
    return QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes);
}

// One field of a typed record. An invalid Value leaves the field null. A date is a day number
// whose fraction is the time of day, so 45322.5 is noon on 31 January 2024.
struct TValue
{
    QString Name;
    TFieldType Type;
    QVariant Value;
};

// A test names its kinds, sets the metadata, makes the form, may replace the record with a typed
// one, and then calls DoAfterCreate, which builds the controls from all of these. The order
// matters, as each step reads what the earlier ones left.
class EditControls : public EditFormTest
{
protected:
    EditControls()
    {
        // A fixed key makes ciphered texts independent of the environment. It is in place before a
        // test encrypts its value and before the form decrypts it for its control.
        SetStringCipherKeySource([] { return QByteArray("kljuc-za-preizkus"); });
    }
    ~EditControls() override
    {
        // The key source is not part of the fixture and would outlast it, so the one that reads
        // the environment is set for the tests that follow.
        SetStringCipherKeySource([] { return qgetenv("DV_STRING_CIPHER_KEY"); });
    }

    // The kinds the tests use, with an edit mask column; they replace the fixture's once the form is made.
    void Kinds(const std::vector<int> &kinds, const QString &mask = {})
    {
        // The kinds are only remembered here and written to the table by Form, so a call after
        // Form does not reach the form already made.
        kindList = kinds;
        kindMask = mask;
    }
    // Hides the base fixture's Form: that one makes the form, then the kinds table is filled with
    // the test's own kinds. Both happen before the DoAfterCreate that reads them.
    TClientEdit &Form(const QString &recordFields, bool isInsert = false, const QStringList &values = {},
                      std::unique_ptr<TClientEdit> made = {})
    {
        TClientEdit &f = EditFormTest::Form(recordFields, isInsert, values, std::move(made));
        FillKinds(kindList, kindMask);
        return f;
    }
    std::vector<int> kindList;
    QString kindMask;
    // Each kind gets a row with "K" and its number as the code, so 7 becomes K7. The mask is the
    // same for all rows, and the pick columns stay empty.
    void FillKinds(const std::vector<int> &kinds, const QString &mask)
    {
        std::vector<std::vector<Variant>> rows;
        for (int k : kinds)
            rows.push_back({Variant(k), Variant(QStringLiteral("K%1").arg(k)), Variant(mask), Variant(QString()),
                            Variant(QString())});
        FillTable(dm->ksSfkCDS.get(), QStringLiteral("ksSfkId:i;Code:s;EditMask:s;PickValues:s;PickList:s"), rows);
    }

    // The form's record with typed fields.
    void Record(TClientEdit &f, const std::vector<TValue> &values)
    {
        // The record is put together in a dataset of its own and handed over as a whole, so the
        // form's dataset takes on the fields and their types along with the row.
        TClientDataSet cds;
        for (const TValue &v : values)
            cds.FieldDefs()->Add(v.Name, v.Type, v.Type == ftWideString ? 200 : 0);
        cds.CreateDataSet();
        cds.Append();
        for (const TValue &v : values) {
            TField *field = cds.FieldByName(v.Name);
            if (v.Value.isNull())
                continue;
            // Integers take the text branch too: 3600 is set as "3600" and the field converts it.
            // Blobs and dates have branches of their own, so their values do not pass through
            // text.
            if (v.Type == ftBlob)
                field->SetAsBytes(v.Value.toByteArray());
            else if (v.Type == ftDateTime)
                field->SetAsDateTime(v.Value.toDouble());
            else
                field->SetAsString(v.Value.toString());
        }
        cds.Post();
        // Without the merge the row would count as a pending insert and not as a record that was
        // loaded.
        cds.MergeChangeLog();
        f.ClientDataSet->Close();
        f.ClientDataSet->SetData(cds.Data());
        f.ClientDataSet->First();
    }

    // A null result means either that the field has no control or that its control is of another
    // class, so one check covers both.
    template <class T> T *As(const QString &name) const { return dynamic_cast<T *>(Control(name)); }
    // A control's button or toolbar stands right after it in the form's component list, so the
    // next index gives the companion. The field itself must have a control.
    QObject *After(const QString &name, int offset = 1) const
    {
        return form->Component(form->ComponentIndex(Control(name)) + offset);
    }
    // The component moves with the right edge (the tab's showing applied the lists).
    static bool MovesRight(const QWidget *w)
    {
        // Anchored to the top and the right but not to the left, so the component shifts with the
        // edge and does not stretch. Without an anchor layout on the parent the answer is false.
        const TAnchorLayout *anchors = TAnchorLayout::Find(w->parentWidget());
        return anchors && anchors->Anchors(w) == TAnchors(akTop | akRight);
    }
};

// ---- the kinds --------------------------------------------------------------------------------------------------

TEST_F(EditControls, EachKindGroupGetsItsControlAndSettings)
{
    Kinds({1, 19, 2002, 2003, 2005, 2006, 3, 2019, 30, 2107, 48, 115, 2094, 91, 2099, 21, 44, 89, 2009, 2008, 2001,
           2061, 2071, 32});
    QString ciphered;
    // Encrypted with the fixture's key, so the control can show the plain text again. Slabo has
    // the same kind but a text that is no cipher, which must show as it is stored.
    EncryptText(QStringLiteral("skrivnost"), ciphered);
    auto spec = [](int id, const char *name, int kind) {
        return TSpecRow(id, QString::fromLatin1(name)).OfKind(kind).With(QStringLiteral("EditEnabled"), QStringLiteral("1"));
    };
    const std::vector<TSpecRow> specs = {
            spec(1, "Naziv", 1).With(QStringLiteral("Caption"), QStringLiteral("Naziv")),
            spec(2, "Geslo", 19), spec(3, "Splet", 2002), spec(4, "Posta", 2003), spec(5, "Datoteka", 2005),
            spec(6, "Sifrirano", 2006), spec(7, "Slabo", 2006), spec(8, "Datum", 3), spec(9, "Mesec", 2019),
            spec(10, "Cas", 30), spec(11, "Termin", 2107), spec(12, "Od", 48), spec(13, "Do", 115),
            spec(14, "Urnik", 2094), spec(15, "Ura", 91), spec(16, "Trajanje", 2099), spec(17, "Zavihek", 21),
            spec(18, "Vrstni", 44).With(QStringLiteral("Caption"), QStringLiteral("Vrstni red")),
            spec(19, "Opis", 89).MemoLines(QStringLiteral("3")), spec(20, "Barva", 2009), spec(21, "Slika", 2008),
            spec(22, "Foto", 2001), spec(23, "Png", 2061), spec(24, "Gif", 2071), spec(25, "Pokvarjen", 2061),
            spec(26, "Nic", 32)};
    Metadata(OneTab, specs);
    TClientEdit &f = Form(QString());
    // The blob Datoteka has its file name in a second field, DatotekaName. The dates use day
    // 45322, with .5 for noon where a time matters, and Foto stays null.
    Record(f, {{QStringLiteral("ksViewId"), ftInteger, 1},
               {QStringLiteral("Naziv"), ftWideString, QStringLiteral("Kovač")},
               {QStringLiteral("Geslo"), ftWideString, QStringLiteral("abc")},
               {QStringLiteral("Splet"), ftWideString, QStringLiteral("https://primer.si")},
               {QStringLiteral("Posta"), ftWideString, QStringLiteral("a@b.si")},
               {QStringLiteral("Datoteka"), ftBlob, QByteArray("x")},
               {QStringLiteral("DatotekaName"), ftWideString, QStringLiteral("pogodba.pdf")},
               {QStringLiteral("Sifrirano"), ftWideString, ciphered},
               {QStringLiteral("Slabo"), ftWideString, QStringLiteral("ni-sifra")},
               {QStringLiteral("Datum"), ftDateTime, 45322.0},
               {QStringLiteral("Mesec"), ftDateTime, 45322.0},
               {QStringLiteral("Cas"), ftDateTime, 45322.5},
               {QStringLiteral("Termin"), ftDateTime, 45322.5},
               {QStringLiteral("Od"), ftDateTime, 45322.5},
               {QStringLiteral("Do"), ftDateTime, 45322.5},
               {QStringLiteral("Urnik"), ftWideString, QString()},
               {QStringLiteral("Ura"), ftDateTime, 0.5},
               {QStringLiteral("Trajanje"), ftInteger, 3600},
               {QStringLiteral("Zavihek"), ftWideString, QString()},
               {QStringLiteral("Vrstni"), ftWideString, QStringLiteral("1\r\n999")},
               {QStringLiteral("Opis"), ftWideString, QStringLiteral("vrstica")},
               {QStringLiteral("Barva"), ftInteger, 255},
               {QStringLiteral("Slika"), ftBlob, Png()},
               {QStringLiteral("Foto"), ftBlob, QVariant()},
               {QStringLiteral("Png"), ftBlob, Png()},
               {QStringLiteral("Gif"), ftBlob, AnimatedGif()},
               {QStringLiteral("Pokvarjen"), ftBlob, QByteArray("no picture")},
               {QStringLiteral("Nic"), ftWideString, QString()}});
    f.DoAfterCreate(&f);

    ASSERT_NE(As<TkDBEdit>(QStringLiteral("Naziv")), nullptr);
    EXPECT_EQ(As<TkDBEdit>(QStringLiteral("Naziv"))->ksSfkId, 1);
    EXPECT_EQ(As<TkDBEdit>(QStringLiteral("Geslo"))->echoMode(), QLineEdit::Password);
    auto *link = As<TkDBEdit>(QStringLiteral("Splet"));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->palette().color(QPalette::Text), Colour(0xFF0000));
    EXPECT_TRUE(As<TkDBEdit>(QStringLiteral("Posta"))->font().underline());

    auto *blob = As<TEditPanel>(QStringLiteral("Datoteka"));
    ASSERT_NE(blob, nullptr);
    auto *name = blob->findChild<TkDBEdit *>(QStringLiteral("PopupComponent"));
    ASSERT_NE(name, nullptr);
    // The name is shown but not typed in, although the panel around it counts as editable: the
    // file changes through the menu.
    EXPECT_TRUE(name->isReadOnly());
    EXPECT_EQ(name->DataField(), QStringLiteral("DatotekaName"));
    EXPECT_EQ(name->text(), QStringLiteral("pogodba.pdf"));
    EXPECT_EQ(name->property("Tag").toInt(), 1);
    EXPECT_TRUE(IsCompEditable(blob));

    EXPECT_EQ(As<TkMaskEdit>(QStringLiteral("Sifrirano"))->Text(), QStringLiteral("skrivnost"));
    EXPECT_EQ(As<TkMaskEdit>(QStringLiteral("Slabo"))->Text(), QStringLiteral("ni-sifra"));

    auto *dateButton = dynamic_cast<TkDateDD *>(After(QStringLiteral("Datum")));
    ASSERT_NE(dateButton, nullptr);
    // A full date gives the button type 0 and the month kind, 2019, type 2, so one button class
    // serves both.
    EXPECT_EQ(dateButton->DateType(), 0);
    EXPECT_EQ(dynamic_cast<TkDateDD *>(After(QStringLiteral("Mesec")))->DateType(), 2);

    EXPECT_TRUE(As<TkDateTimeDE>(QStringLiteral("Cas"))->ShowSeconds());
    EXPECT_TRUE(As<TkDateTimeDE>(QStringLiteral("Termin"))->TimeIsObligatory);
    // Without the check box the time part is always there.
    EXPECT_FALSE(As<TkDateTimeDE>(QStringLiteral("Termin"))->ShowTimeCB());
    EXPECT_TRUE(As<TkDateTimeDE>(QStringLiteral("Termin"))->TimeEdit()->isEnabled());
    EXPECT_FALSE(As<TkDateTimeDE>(QStringLiteral("Cas"))->TimeIsObligatory);
    ASSERT_TRUE(As<TkDateTimeDE>(QStringLiteral("Od"))->ShowTimeCB());
    // Kinds 48 and 115 both show the check box for the time and differ in its default: ticked for
    // Od, unticked for Do.
    EXPECT_TRUE(As<TkDateTimeDE>(QStringLiteral("Od"))->TimeCBDefChecked);
    ASSERT_TRUE(As<TkDateTimeDE>(QStringLiteral("Do"))->ShowTimeCB());
    EXPECT_FALSE(As<TkDateTimeDE>(QStringLiteral("Do"))->TimeCBDefChecked);

    ASSERT_NE(As<TkSchedulerEdit>(QStringLiteral("Urnik")), nullptr);
    auto *scheduler = dynamic_cast<TkScheduler *>(After(QStringLiteral("Urnik")));
    ASSERT_NE(scheduler, nullptr);
    EXPECT_TRUE(scheduler->RepeatingDisabled());

    auto *tabMemo = As<QPlainTextEdit>(QStringLiteral("Zavihek"));
    ASSERT_NE(tabMemo, nullptr);
    // Kind 21 gets a plain text edit that is not bound to the field; the button after it opens the
    // editing.
    EXPECT_EQ(dynamic_cast<TDBMemo *>(tabMemo), nullptr);
    auto *edit = qobject_cast<QPushButton *>(After(QStringLiteral("Zavihek")));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->toolTip(), QStringLiteral("Uredi"));

    auto *order = As<TkCheckListBox>(QStringLiteral("Vrstni"));
    ASSERT_NE(order, nullptr);
    ASSERT_GE(order->count(), 3);
    EXPECT_EQ(order->item(0)->text(), QStringLiteral("Naziv (Naziv)"));
    EXPECT_TRUE(order->Checked(0));
    EXPECT_EQ(order->item(1)->text(), QStringLiteral("???"));
    EXPECT_TRUE(order->Checked(1));
    EXPECT_FALSE(order->Checked(2));
    // Two stored lines and the 26 specifications, less the one already listed as id 1, make 27
    // entries.
    EXPECT_EQ(order->count(), 2 + int(specs.size()) - 1);

    auto *memo = As<TDBMemo>(QStringLiteral("Opis"));
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->font().fixedPitch());
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("vrstica"));

    EXPECT_NE(Control(QStringLiteral("Barva")), nullptr);
    EXPECT_NE(Control(QStringLiteral("Slika")), nullptr);
    EXPECT_NE(Control(QStringLiteral("Foto")), nullptr);

    // Gives nullptr when the field has no panel or the panel no image, which the asserts below
    // tell apart from a picture that is merely empty.
    auto picture = [&](const char *field) {
        auto *panel = As<TEditPanel>(QString::fromLatin1(field));
        return panel ? panel->findChild<TEditImage *>() : nullptr;
    };
    ASSERT_NE(picture("Png"), nullptr);
    EXPECT_TRUE(picture("Png")->HasPicture());
    ASSERT_NE(picture("Gif"), nullptr);
    ASSERT_NE(picture("Gif")->Movie(), nullptr);
    // More than one frame shows that the stored bytes were played as a film and not reduced to the
    // first picture.
    EXPECT_GT(picture("Gif")->Movie()->frameCount(), 1);
    EXPECT_EQ(picture("Gif")->Movie()->state(), QMovie::Running);
    // Bytes that are no picture still get their control, left empty, so one bad value does not
    // stop the form from being built.
    EXPECT_FALSE(picture("Pokvarjen")->HasPicture());

    // Kind 32: no control, yet one of the tab's fields, its id on the scroll box.
    EXPECT_EQ(Control(QStringLiteral("Nic")), nullptr);
    EXPECT_EQ(f.TabList[0].second->ScrollBox->property("Tag").toInt(), 26);
    // The field without a control counts as well, so the number equals the 26 specifications.
    EXPECT_EQ(f.TabList[0].second->VisibleCompsNo, int(specs.size()));

    // The re-arranging pass finds them all again.
    const int count = f.ComponentCount();
    // With nullptr as the sender the call works on the controls that are already there; an equal
    // component count shows that none was made a second time.
    f.DoAfterCreate(nullptr);
    EXPECT_EQ(f.ComponentCount(), count);
    EXPECT_EQ(As<TkMaskEdit>(QStringLiteral("Sifrirano"))->Text(), QStringLiteral("skrivnost"));
    EXPECT_EQ(As<TkCheckListBox>(QStringLiteral("Vrstni"))->count(), order->count());
}

// The masked edits fill their positions one by one, so the text they get has the mask's own shape,
// whatever the short date and time formats say ("d.m.yyyy", "h:nn:ss").
TEST_F(EditControls, DatesAndTimesShowInTheirMasksShape)
{
    // One control per case, with the text expected in its date part, its time part or both. A
    // nullptr marks a part that the control does not have.
    struct TCase
    {
        const char *Name;
        int Kind;
        double Value;
        const char *Date; // the date edit's text (the edit itself, or a date-time's date part)
        const char *Time; // a date-time's or a time edit's text; nullptr: no time part
    };
    // 08:15:30 as a fraction of a day: 28800 + 900 + 30 = 29730 seconds, divided by 86400, is
    // about 0.344.
    const double eight = (8 * 3600 + 15 * 60 + 30) / 86400.0;
    // Day 45322 is 31 January 2024; 45351 is 29 days later, 29 February, which the month kind
    // shows as 02.2024. The same time of day shows as 08:15:30 in kind 30 and without seconds in
    // kind 2107.
    const TCase cases[] = {
            {"Datum", 3, 45322.0, "31.01.2024", nullptr},
            {"Zacetek", 2018, 45322.0, "01.2024", nullptr},
            {"Mesec", 2019, 45351.0, "02.2024", nullptr},
            {"Leto", 2020, 45322.0, "2024", nullptr},
            {"Cas", 30, 45322.0 + eight, "31.01.2024", "08:15:30"},
            {"Termin", 2107, 45322.0 + eight, "31.01.2024", "08:15"},
            {"Ura", 92, eight, nullptr, "08:15:30"},
    };
    std::vector<int> kinds;
    std::vector<TSpecRow> specs;
    std::vector<TValue> values{{QStringLiteral("ksViewId"), ftInteger, 1}};
    int id = 0;
    // Kinds, specifications and values are gathered from the one table, so a new case needs a
    // single row. Ids count up from 1 in the order of the cases.
    for (const TCase &c : cases) {
        kinds.push_back(c.Kind);
        specs.push_back(TSpecRow(++id, QString::fromLatin1(c.Name)).OfKind(c.Kind).With(QStringLiteral("EditEnabled"),
                                                                                         QStringLiteral("1")));
        values.push_back({QString::fromLatin1(c.Name), ftDateTime, c.Value});
    }
    Kinds(kinds);
    Metadata(OneTab, specs);
    TClientEdit &f = Form(QString());
    Record(f, values);
    f.DoAfterCreate(&f);

    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = QString::fromLatin1(c.Name);
        // The class of the control decides where its text is found: a date-time has a date edit
        // and a time edit, the others have a single text.
        if (auto *de = As<TkDateTimeDE>(name)) {
            EXPECT_EQ(de->DateEdit()->EditText(), QString::fromLatin1(c.Date));
            EXPECT_EQ(de->TimeEdit()->EditText(), QString::fromLatin1(c.Time));
        } else if (auto *edit = As<TkDBEdit>(name)) {
            EXPECT_EQ(edit->EditText(), QString::fromLatin1(c.Date));
            // What the field gives back reads as the same date.
            EXPECT_EQ(edit->Field()->Text(), QString::fromLatin1(c.Date));
        } else if (auto *time = As<TMaskEdit>(name)) {
            EXPECT_EQ(time->EditText(), QString::fromLatin1(c.Time));
        } else {
            // A control of no expected class, or none at all, is reported, so a case cannot pass
            // without having been compared.
            ADD_FAILURE() << "no control";
        }
    }
    // Grids keep the field's display text.
    EXPECT_EQ(f.ClientDataSet->FieldByName(QStringLiteral("Datum"))->DisplayText(), QStringLiteral("31.1.2024"));
}

TEST_F(EditControls, AMultiValueFieldGetsAnEditAndButtonWhateverItsKind)
{
    Kinds({2003, 1});
    Metadata(OneTab, {TSpecRow(1, QStringLiteral("Posta")).OfKind(2003).With(QStringLiteral("MultiValue"), QStringLiteral("1")),
                      TSpecRow(2, QStringLiteral("Kraji")).With(QStringLiteral("MultiValue"), QStringLiteral("1"))});
    TClientEdit &f = Form(QStringLiteral("Posta;Kraji"), false, {QStringLiteral("a@b.si;c@d.si"), QStringLiteral("Kranj;Koper")});
    // Has to be set before the controls are built. With it the MultiValue field of kind 2003 gets
    // a plain QLineEdit in place of the underlined mail edit that the kind gives otherwise.
    f.MultiValue_Je = true;
    f.DoAfterCreate(&f);
    auto *edit = Control(QStringLiteral("Posta"));
    ASSERT_NE(qobject_cast<QLineEdit *>(edit), nullptr);
    EXPECT_EQ(dynamic_cast<TkDBEdit *>(edit), nullptr);
    EXPECT_FALSE(edit->font().underline());
    EXPECT_EQ(qobject_cast<QLineEdit *>(Control(QStringLiteral("Kraji")))->text(), QStringLiteral("Kranj;Koper"));
    auto *button = qobject_cast<QPushButton *>(After(QStringLiteral("Posta")));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Uredi"));
    // The button is a square as high as the edit and starts exactly at its right edge, with no
    // gap.
    EXPECT_EQ(button->width(), edit->height());
    EXPECT_EQ(button->x(), edit->x() + edit->width());
    // A multi-value field is never edited in place.
    EXPECT_TRUE(qobject_cast<QLineEdit *>(edit)->isReadOnly());
}

TEST_F(EditControls, UnknownKindsFailTheConstruction)
{
    Kinds({1});
    // Kind -1 reaches the kind check only as a wizard's question on a new record.
    Metadata(OneTab, {TSpecRow(1, QStringLiteral("A")).OfKind(-1).WizardInput(QStringLiteral("2"))});
    TClientEdit &f = Form(QStringLiteral("A"), true, {QString()});
    // Caught by hand because the message is compared too; reaching the failure line means that the
    // form was built in spite of the unknown kind.
    try {
        f.DoAfterCreate(&f);
        ADD_FAILURE() << "no failure";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Komponenta tipa \"-1\" še ni podprta."));
    }
    Metadata(OneTab, {TSpecRow(1, QStringLiteral("A")).OfKind(777)});
    Kinds({1});
    // Kind 777 has no row in the kinds table, and an existing record is enough to make the build
    // fail.
    TClientEdit &g = Form(QStringLiteral("A"));
    EXPECT_THROW(g.DoAfterCreate(&g), Exception);
}

// ---- sizes and formats ------------------------------------------------------------------------------------------

TEST_F(EditControls, WidthsMasksAndMemoHeights)
{
    Kinds({1, 3, 2});
    // Each row tries one reading of the numbers: "x" is no width, "-10" is a width that follows
    // the right edge, "30" as a mask is a maximum length, and 3 and -3 lines ask for the same
    // starting height.
    Metadata(OneTab, {TSpecRow(1, QStringLiteral("A")).DisplayWidth(QStringLiteral("x")),
                      TSpecRow(2, QStringLiteral("B")).OfKind(3).DisplayWidth(QStringLiteral("-10")),
                      TSpecRow(3, QStringLiteral("C")).With(QStringLiteral("EditMask"), QStringLiteral("30")),
                      TSpecRow(4, QStringLiteral("D")).OfKind(2).MemoLines(QStringLiteral("3")),
                      TSpecRow(5, QStringLiteral("E")).OfKind(2).MemoLines(QStringLiteral("-3"))});
    TClientEdit &f = Form(QString());
    Record(f, {{QStringLiteral("A"), ftWideString, QStringLiteral("a")},
               {QStringLiteral("B"), ftDateTime, 45322.0},
               {QStringLiteral("C"), ftWideString, QStringLiteral("c")},
               {QStringLiteral("D"), ftWideString, QStringLiteral("d")},
               {QStringLiteral("E"), ftWideString, QStringLiteral("e")}});
    // A mask left on the field must not survive a specification whose mask is only a length, so
    // one is planted before the build.
    f.ClientDataSet->FieldByName(QStringLiteral("C"))->EditMask = QStringLiteral("old");
    f.DoAfterCreate(&f);
    // A width that is not a number falls back to 22 characters of 7 pixels, 154 in all.
    EXPECT_EQ(Control(QStringLiteral("A"))->width(), 22 * 7);
    auto *dateButton = qobject_cast<QWidget *>(After(QStringLiteral("B")));
    ASSERT_NE(dateButton, nullptr);
    // The negative width makes the edit stretch, so the button behind it has to move along or it
    // would be covered.
    EXPECT_TRUE(MovesRight(dateButton));
    auto *c = As<TkDBEdit>(QStringLiteral("C"));
    // The text "30" limits the length to 30 characters and is not taken as a mask, so both the
    // edit's mask and the field's are empty.
    EXPECT_EQ(c->maxLength(), 30);
    EXPECT_TRUE(c->EditMask().isEmpty());
    EXPECT_TRUE(f.ClientDataSet->FieldByName(QStringLiteral("C"))->EditMask.isEmpty());
    // Three lines give (3 + 1) * 13 = 52 pixels. The sign of -3 does not change this height.
    EXPECT_EQ(Control(QStringLiteral("D"))->height(), 4 * 13);
    EXPECT_EQ(Control(QStringLiteral("E"))->height(), 4 * 13);
}

TEST_F(EditControls, AResizedFormKeepsAGrowingMemosBottomEdge)
{
    Kinds({1, 2});
    Metadata(OneTab, {TSpecRow(1, QStringLiteral("A")), TSpecRow(2, QStringLiteral("M")).OfKind(2).MemoLines(QStringLiteral("-3"))});
    TClientEdit &f = Form(QStringLiteral("A;M"));
    f.DoAfterCreate(&f);
    QWidget *memo = Control(QStringLiteral("M"));
    // Taken before the form is stretched, since the checks at the end compare the new place with
    // these.
    const int top = memo->y(), bottom = memo->y() + memo->height(), width = memo->width();
    // The user stretched the form: the memo is lower and wider now; its row moves up by 10 pixels.
    f.CustomSized = true;
    // Moves the memo down by 10 with its height unchanged, so its bottom edge is 10 lower too, and
    // makes it 40 wider.
    memo->setGeometry(memo->x(), top + 10, width + 40, memo->height());
    f.DoAfterCreate(nullptr);
    // The row goes back to its own top while the lower bottom edge is kept, so the memo ends up 10
    // pixels higher than before: the stretch is not lost in the new arrangement.
    EXPECT_EQ(memo->y(), top);
    EXPECT_EQ(memo->y() + memo->height(), bottom + 10);
    EXPECT_EQ(memo->width(), width + 40);
}

// ---- state and colours ------------------------------------------------------------------------------------------

TEST_F(EditControls, EnablingDisablingAndTheObligatoryColours)
{
    Kinds({1, 2, 94});
    Metadata(OneTab, {TSpecRow(1, QStringLiteral("A")).With(QStringLiteral("Localizable"), QStringLiteral("1")),
                      TSpecRow(2, QStringLiteral("M")).OfKind(2), TSpecRow(3, QStringLiteral("S")).OfKind(94)});
    TClientEdit &f = Form(QStringLiteral("A;M;S"));
    // Together with the language and the Localizable column this gives the field its own pair of
    // colours. It is set before the build, yet it is read again at each later colouring, as the
    // second half shows.
    f.JezikiSo = true;
    dm->Language = QStringLiteral("ENG");
    f.DoAfterCreate(&f);
    auto *a = As<TkDBEdit>(QStringLiteral("A"));
    // Read-only by the empty EditEnabled: the page's colour, no tab stop.
    EXPECT_TRUE(a->isReadOnly());
    EXPECT_EQ(Base(a), a->parentWidget()->palette().color(QPalette::Window));
    // ClickFocus leaves the field reachable by mouse, so its text can still be selected, while Tab
    // passes it by.
    EXPECT_EQ(a->focusPolicy(), Qt::ClickFocus);
    EXPECT_FALSE(IsCompEditable(a));
    f.SetCompObligatoryColor(a, false);
    // The mark is kept on the control even while it is read-only; enabling it afterwards brings
    // out the colour that belongs to the mark.
    EXPECT_EQ(ObligatoryMark(a), 2);
    f.SetCompEnabled(a, true);
    EXPECT_FALSE(a->isReadOnly());
    EXPECT_TRUE(IsCompEditable(a));
    // The argument and JezikiSo choose among four backgrounds. With JezikiSo, false gives 0x75BAFF
    // and true 0xA7E2FF; without it, false gives 0xF8E4D8 and true the ordinary window colour.
    EXPECT_EQ(Base(a), Colour(0x75BAFF));
    f.SetCompObligatoryColor(a, true);
    EXPECT_EQ(Base(a), Colour(0xA7E2FF));
    f.SetCompEnabled(a, false);
    // Disabling hides the marking behind the page's colour again, whatever it was.
    EXPECT_EQ(Base(a), a->parentWidget()->palette().color(QPalette::Window));
    f.JezikiSo = false;
    f.SetCompEnabled(a, true);
    EXPECT_EQ(Base(a), ColorToQColor(clWindow));
    f.SetCompObligatoryColor(a, false);
    EXPECT_EQ(Base(a), Colour(0xF8E4D8));

    // A read-only memo keeps its colour, yet its mark changes.
    auto *m = As<TDBMemo>(QStringLiteral("M"));
    // Taken before the marking, because the memo must look the same after it.
    const QColor before = Base(m);
    f.SetCompObligatoryColor(m, false);
    EXPECT_EQ(Base(m), before);
    EXPECT_EQ(ObligatoryMark(m), 2);

    // A schedule is edited through its button only.
    auto *s = As<TkSchedulerEdit>(QStringLiteral("S"));
    f.SetCompEnabled(s, true);
    // Enabling leaves the text read-only and still makes the field count as editable, so
    // IsCompEditable must not be inferred from isReadOnly for this class.
    EXPECT_TRUE(s->isReadOnly());
    EXPECT_TRUE(IsCompEditable(s));
    f.SetCompEnabled(s, false);
    EXPECT_FALSE(IsCompEditable(s));
}

TEST_F(EditControls, ADetailGridIsSwitchedByItsNameInAnyLetterCase)
{
    Kinds({1});
    Metadata({TTabRow(1, QStringLiteral("Osnovno")), TTabRow(2, QStringLiteral("Postavke"))}, {TSpecRow(1, QStringLiteral("A"))});
    TClientEdit &f = Form(QStringLiteral("A"));
    f.DoAfterCreate(&f);
    TTabInfo &items = *f.TabList[1].second;
    // The tab gets its grid's view id by hand, as no real detail grid is made; the name built from
    // 7 and 2 is what the two setters look for.
    items.Grid_ksViewId = 7;
    const QString name = DetailComponentName(7, 2);
    f.SetDetailGridVisible(name.toLower(), false);
    EXPECT_FALSE(items.Grid_Visible);
    // The grid's tab is not the active one yet, so changing the flag runs nothing.
    EXPECT_EQ(f.PageControlChangeRuns, 0);
    f.ePageControl->setCurrentWidget(items.TabSheet);
    // Counted after the switch of tabs, which may run the change itself, so the next check sees
    // only what the setter adds.
    const int changes = f.PageControlChangeRuns;
    f.SetDetailGridEnabled(name.toUpper(), false);
    EXPECT_FALSE(items.Grid_Enabled);
    // The grid's tab is active: its change runs again.
    EXPECT_EQ(f.PageControlChangeRuns, changes + 1);
    f.SetDetailGridEnabled(QStringLiteral("Detail_8_2"), true);
    // The name with view id 8 belongs to no tab here, so the call has no effect and the flag keeps
    // its value.
    EXPECT_FALSE(items.Grid_Enabled);
}

TEST_F(EditControls, FilterTextMacros)
{
    Metadata(OneTab, {});
    TClientEdit &f = Form(QString());
    Record(f, {{QStringLiteral("Naziv"), ftWideString, QStringLiteral("Kovač")},
               {QStringLiteral("Datum"), ftDateTime, 45322.0}});
    // The value that the user macro in the last case is replaced with.
    dm->kusUserId = 17;
    // A field in the record gives its value, a date as yyyymmdd: 45322 becomes 20240131. An
    // unknown name loses only its dollar signs, X from $X$, but with :STRICT or :OPTIONAL behind
    // it gives nothing, suffix included. A dollar sign without a partner stays as it is.
    struct
    {
        const char *text, *expected;
    } cases[] = {
            {"Naziv=$Naziv$", "Naziv=Kovač"},
            {"X=$X$", "X=X"},
            {"X=$X$:STRICT", "X="},
            {"X=$X$:OPTIONAL", "X="},
            {"a$b", "a$b"},
            {"$Naziv$ in $b", "Kovač in $b"},
            {"D=$Datum$", "D=20240131"},
            {"U=§CUSR§", "U=17"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(f.ExpandFilterMacros(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
}

// ---- enabling, hints and server checks --------------------------------------------------------------------------

class ForcedTab : public TClientEdit
{
public:
    // Takes the real state and changes one flag, so a test can compare a forced tab with an
    // ordinary one on the same metadata.
    TEditTabState GetEditTabState() override
    {
        TEditTabState s = TClientEdit::GetEditTabState();
        s.IsForcedEnabled = true;
        return s;
    }
};

TEST_F(EditControls, EditEnabledOnNewAndExistingRecords)
{
    Kinds({1});
    // "1" allows both, "2" new records, "3" existing ones. "4" allows a new record as long as the
    // field has no value yet, so "privzeto" locks it. An empty or unknown code allows neither.
    struct
    {
        const char *editEnabled;
        QString value;
        bool onInsert, onEdit;
    } cases[] = {
            {"1", QString(), true, true},         {"2", QString(), true, false},
            {"3", QString(), false, true},        {"4", QString(), true, false},
            {"4", QStringLiteral("privzeto"), false, false}, {"", QString(), false, false},
            {"9", QString(), false, false},
    };
    // Every code is tried on a new and on an existing record, each time with new metadata and a
    // new form.
    for (const auto &c : cases)
        for (const bool insert : {true, false}) {
            Metadata(OneTab, {TSpecRow(1, QStringLiteral("A")).With(QStringLiteral("EditEnabled"), QString::fromLatin1(c.editEnabled))});
            TClientEdit &f = Form(QStringLiteral("A"), insert, {c.value});
            f.DoAfterCreate(&f);
            EXPECT_EQ(IsCompEditable(Control(QStringLiteral("A"))), insert ? c.onInsert : c.onEdit)
                    << c.editEnabled << " " << c.value.toStdString() << (insert ? " insert" : " edit");
            // IsViewSpecEditEnabled judges the specification row the dataset stands on, so it is
            // put on the only row first. Its answer must agree with the state of the control.
            dm->ksViewSpecCDS->First();
            EXPECT_EQ(f.IsViewSpecEditEnabled(), insert ? c.onInsert : c.onEdit) << c.editEnabled;
        }
    // A condition on the record keeps an editable field editable only while the record meets it.
    for (const auto &[condition, editable] : {std::pair{"A=vA", true}, std::pair{"A=x", false}}) {
        // The record's A holds "vA" here, so the condition "A=vA" is met and "A=x" is not. B has
        // no condition and shows that the rule stays with its own field.
        Metadata(OneTab, {TSpecRow(1, QStringLiteral("A"))
                                  .With(QStringLiteral("EditEnabled"), QStringLiteral("1"))
                                  .With(QStringLiteral("EditEnabledConstrFields"), QString::fromLatin1(condition)),
                          TSpecRow(2, QStringLiteral("B")).With(QStringLiteral("EditEnabled"), QStringLiteral("1"))});
        TClientEdit &f = Form(QStringLiteral("A;B"));
        f.DoAfterCreate(&f);
        // The flag says that some field has a condition, and it is set whether or not the
        // condition is met.
        EXPECT_TRUE(f.EditEnabledConstrFieldsSo);
        EXPECT_EQ(IsCompEditable(Control(QStringLiteral("A"))), editable) << condition;
        EXPECT_TRUE(IsCompEditable(Control(QStringLiteral("B"))));
    }
    // A read-only table locks every field, unless the tab is forced enabled.
    Metadata(OneTab, {TSpecRow(1, QStringLiteral("A")).With(QStringLiteral("EditEnabled"), QStringLiteral("3"))});
    // Code "3" allows editing an existing record, so the lock comes from the read-only table
    // alone.
    TClientEdit &locked = Form(QStringLiteral("A"));
    locked.TableIsReadOnly = true;
    locked.DoAfterCreate(&locked);
    EXPECT_FALSE(IsCompEditable(Control(QStringLiteral("A"))));
    TClientEdit &forced = Form(QStringLiteral("A"), false, {}, std::make_unique<ForcedTab>());
    // Has to be set before the build, which is when the fields get their state.
    forced.TableIsReadOnly = true;
    forced.DoAfterCreate(&forced);
    EXPECT_TRUE(IsCompEditable(Control(QStringLiteral("A"))));
    TClientEdit &forcedInsert = Form(QStringLiteral("A"), true, {}, std::make_unique<ForcedTab>());
    forcedInsert.TableIsReadOnly = true;
    forcedInsert.DoAfterCreate(&forcedInsert);
    // Forcing lifts the lock of the table, not the rule of the field: code "3" still refuses a new
    // record.
    EXPECT_FALSE(IsCompEditable(Control(QStringLiteral("A"))));
}

TEST_F(EditControls, AValueFromTheFormsFilterLocksOnlyWhenItIsOne)
{
    Kinds({1});
    // A field is locked when the filter leaves exactly one value for it. "1;2" is a list, negation
    // "1" excludes the value, and an empty text says nothing, so those stay editable. For the
    // preference macros the user's stored value is judged in the same way: 7 locks, 7;8 or none
    // does not.
    struct
    {
        const char *value, *negation, *preference;
        bool editable;
    } cases[] = {{"2", "0", "", false},
                 {"1;2", "0", "", true},
                 {"2", "1", "", true},
                 {"", "0", "", true},
                 // The user's preference stands for the filter's value.
                 {"§USERPREFERENCE§", "0", "7", false},
                 {"§USERPREFERENCEFIXED§", "0", "7", false},
                 {"§USERPREFERENCE§", "0", "7;8", true},
                 {"§USERPREFERENCE§", "0", "", true}};
    for (const auto &c : cases) {
        // Preferences live in the data module and would pass from one case to the next.
        dm->UserPreferences.Clear();
        if (*c.preference)
            dm->UserPreferences.Add(QStringLiteral("A"), QString::fromUtf8(c.preference));
        Metadata(OneTab, {TSpecRow(1, QStringLiteral("A"))
                                  .With(QStringLiteral("EditEnabled"), QStringLiteral("1"))
                                  .With(QStringLiteral("ValueFromFilter"), QStringLiteral("2"))});
        TClientEdit &f = Form(QStringLiteral("A"));
        auto filter = std::make_unique<PCustomFilterInfo>();
        // Ties the filter to the specification of A, whose id is 1.
        filter->ksViewSpecId = 1;
        filter->FValue = QString::fromUtf8(c.value);
        filter->Negation = QString::fromLatin1(c.negation);
        // The list takes a bare pointer while the local variable stays the owner, so the filter
        // must outlive its place in the list.
        f.Filters << filter.get();
        f.DoAfterCreate(&f);
        EXPECT_EQ(IsCompEditable(Control(QStringLiteral("A"))), c.editable)
                << c.value << " " << c.negation << " " << c.preference;
        // Emptied before the filter is destroyed at the end of this round, so the form is not left
        // with a pointer to it.
        f.Filters.clear();
    }
}

TEST_F(EditControls, CaptionHints)
{
    Kinds({1});
    // A bar is replaced by a broken bar. Of the lines of the form !condition!text the one whose
    // condition the record meets gives its text, here A=vA. After PARSE: a field name in brackets
    // is replaced by its value.
    struct
    {
        const char *description, *hint;
    } cases[] = {
            {"a|b", "a¦b"},
            {"!A=vA!drži\r\n!A=x!ne drži", "drži"},
            {"PARSE:Partner [A]", "Partner vA"},
            {"", ""},
    };
    for (const auto &c : cases) {
        Metadata(OneTab, {TSpecRow(1, QStringLiteral("A")).With(QStringLiteral("Description"), QString::fromUtf8(c.description))});
        TClientEdit &f = Form(QStringLiteral("A"));
        f.DoAfterCreate(&f);
        QLabel *caption = CaptionOf(QStringLiteral("A"));
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->toolTip(), QString::fromUtf8(c.hint)) << c.description;
        // The hand cursor appears only with a hint, so a caption without one does not look as if
        // it could be clicked.
        EXPECT_EQ(caption->cursor().shape() == Qt::PointingHandCursor, *c.hint != 0) << c.description;
        if (*c.hint) {
            EXPECT_EQ(caption->palette().color(QPalette::WindowText), ColorToQColor(clNavy));
            // Laid down before the click, because the message box is shown while the event is
            // being handled.
            dialogs.AnswerMessageBox(1);
            // A release of the left button alone is enough for the caption to show its hint; no
            // press is sent.
            QMouseEvent click(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                              Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(caption, &click);
            ASSERT_FALSE(dialogs.Shown().empty());
            EXPECT_EQ(dialogs.Last().Text, QString::fromUtf8(c.hint));
        }
    }
}

TEST_F(EditControls, AServerCheckButtonSitsRightOfItsControlAndIsFoundAgain)
{
    Kinds({1});
    // Codes "5" and "2" give a button, "4" gives none. B's negative width makes its edit stretch.
    Metadata(OneTab, {TSpecRow(1, QStringLiteral("A")).With(QStringLiteral("EditServerCheck"), QStringLiteral("5")),
                      TSpecRow(2, QStringLiteral("B")).DisplayWidth(QStringLiteral("-10"))
                              .With(QStringLiteral("EditServerCheck"), QStringLiteral("2")),
                      TSpecRow(3, QStringLiteral("C")).With(QStringLiteral("EditServerCheck"), QStringLiteral("4"))});
    TClientEdit &f = Form(QStringLiteral("A;B;C"));
    f.DoAfterCreate(&f);
    QWidget *a = Control(QStringLiteral("A"));
    auto *button = qobject_cast<QPushButton *>(After(QStringLiteral("A")));
    ASSERT_NE(button, nullptr);
    // Three pixels from the edit and 21 pixels square, level with the edit's top.
    EXPECT_EQ(button->geometry(), QRect(a->x() + a->width() + 3, a->y(), 21, 21));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Preveri/dobi (F4)"));
    EXPECT_EQ(button->property("Tag").toInt(), 1);
    // Beside a stretching control it moves with the right edge.
    auto *b = qobject_cast<QPushButton *>(After(QStringLiteral("B")));
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(MovesRight(b));
    // A has a fixed width, so its button stays where it is when the form is widened.
    EXPECT_FALSE(MovesRight(button));
    EXPECT_EQ(qobject_cast<QPushButton *>(After(QStringLiteral("C"))), nullptr);

    const int count = f.ComponentCount();
    // Moved out of place so that the next pass has to find this very button and put it back; an
    // unmoved one would prove nothing.
    button->move(0, 0);
    f.DoAfterCreate(nullptr);
    EXPECT_EQ(f.ComponentCount(), count);
    EXPECT_EQ(button->geometry(), QRect(a->x() + a->width() + 3, a->y(), 21, 21));
}

TEST_F(EditControls, MemoTextsAndCompanionKeys)
{
    Kinds({1});
    Metadata(OneTab, {});
    TClientEdit &f = Form(QString());
    QPlainTextEdit memo;
    // Breaks at the start and the end are dropped and the one between stays, so the text is "a"
    // and "b" on two lines. They fit into the three lines given as the third argument, and no
    // scroll bar is needed.
    f.SetMemoText(1, &memo, 3, QStringLiteral("/NL//NL/a/NL/b/NL/"));
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("a\nb"));
    EXPECT_EQ(memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The same two lines in a memo of one line need the scroll bar.
    f.SetMemoText(1, &memo, 1, QStringLiteral("/NL//NL/a/NL/b/NL/"));
    EXPECT_EQ(memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    f.SetMemoText(1, &memo, 3, QStringLiteral("x/TAB/y/SPC/z"));
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("x\ty        z"));

    auto *edit = new QLineEdit(&f);
    auto *button = new QPushButton(&f);
    // The order counts: the key handler clicks the button that comes after the edit among the
    // form's components.
    f.AddComponent(edit);
    f.AddComponent(button);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    // F4 alone presses the button, but Alt+F4 must stay free for closing the window. Alt+F2 and
    // Down press it as well, and an ordinary letter does not.
    struct
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        int clicks;
    } cases[] = {{Qt::Key_F4, Qt::AltModifier, 0}, {Qt::Key_F4, Qt::NoModifier, 1}, {Qt::Key_F2, Qt::AltModifier, 1},
                 {Qt::Key_Down, Qt::NoModifier, 1}, {Qt::Key_A, Qt::NoModifier, 0}};
    for (const auto &c : cases) {
        // Set back for each key, as the counter is shared and the cases expect 0 or 1.
        clicks = 0;
        QKeyEvent key(QEvent::KeyPress, c.key, c.modifiers);
        f.CompanionButtonKeyDown(edit, &key);
        EXPECT_EQ(clicks, c.clicks) << c.key;
    }
}

TEST_F(EditControls, AClickSelectsByTheEditsTextAndKind)
{
    Metadata(OneTab, {});
    TClientEdit &f = Form(QString());
    // An empty text or a bare 0, even with spaces, is selected whole so that typing replaces it.
    // For the others nothing is selected, and the cursor either goes to the end or stays at 2,
    // where the test put it.
    struct
    {
        const char *text;
        int kind;
        int cursor, selected; // -1: the whole text selected
    } cases[] = {{"", 1, -1, -1},           {" 0 ", 1, -1, -1},     {"SI56", 1, 5, 0},
                 {"12345", 78, 5, 0},       {"1234567890", 79, 2, 0}, {"123", 1, 2, 0}};
    for (const auto &c : cases) {
        TkDBEdit edit;
        edit.ksSfkId = c.kind;
        edit.setText(QString::fromLatin1(c.text));
        // A position inside the text shows whether the click moved the cursor: "123" keeps 2.
        edit.setCursorPosition(2);
        f.CompClick(&edit);
        if (c.selected < 0) {
            EXPECT_EQ(edit.selectedText(), edit.text()) << c.text;
        } else {
            EXPECT_FALSE(edit.hasSelectedText()) << c.text;
            // The expected position is limited to the length of the text: "SI56" asks for 5 but
            // has 4 characters, so 4 is right.
            EXPECT_EQ(edit.cursorPosition(), std::min(c.cursor, int(edit.text().size()))) << c.text;
        }
    }
}

TEST_F(EditControls, LinksOpenOnlyAsWebOrMailAddressesWithoutAsking)
{
    Kinds({2002, 2003});
    Metadata(OneTab, {TSpecRow(1, QStringLiteral("W")).OfKind(2002), TSpecRow(2, QStringLiteral("M")).OfKind(2003)});
    TClientEdit &f = Form(QStringLiteral("W;M"), false, {QStringLiteral("https://primer.si"), QStringLiteral("a@b.si")});
    f.DoAfterCreate(&f);
    QStringList opened;
    // With the hook set, links are collected in the list and nothing is started on the machine.
    f.OpenLinkStep = [&](const QString &link) { opened << link; };
    f.LinkEditDblClick(Control(QStringLiteral("W")));
    f.MailEditDblClick(Control(QStringLiteral("M")));
    // The web address passes unchanged, while the mail field gets "mailto:" in front.
    EXPECT_EQ(opened, QStringList({QStringLiteral("https://primer.si"), QStringLiteral("mailto:a@b.si")}));
    // A read-only link edit opens on a plain click; an editable one only with Ctrl.
    opened.clear();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The field has no EditEnabled, so it is read-only here and a press without Ctrl is enough.
    f.LinkEditMouseDown(Control(QStringLiteral("W")), &press);
    EXPECT_EQ(opened.size(), 1);
    f.SetCompEnabled(Control(QStringLiteral("W")), true);
    f.LinkEditMouseDown(Control(QStringLiteral("W")), &press);
    // Still 1: once the field can be edited, a plain press has to place the cursor and must not
    // open the link.
    EXPECT_EQ(opened.size(), 1);

    // Without the hook: any other text is asked about, and No opens nothing.
    f.OpenLinkStep = nullptr;
    // The question is answered before it is asked, as OpenLink waits for the answer inside the
    // call.
    dialogs.AnswerMessageBox(7);
    f.OpenLink(QStringLiteral("file:///etc/passwd"));
    ASSERT_FALSE(dialogs.Shown().empty());
    // The question shows the address itself, so the user can see what would be opened before
    // deciding.
    EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("file:///etc/passwd")));
}

// ---- rich text, documents, PDF, XML and web fields ----------------------------------------------------------

// Counts the compact editors' "Uredi" clicks.
class TDocumentForm : public TClientEdit
{
public:
    int RichClicks = 0, ViewClicks = 0, TemplateFills = 0;
    // This and the two other overrides only count and do not call the base class, so no editor
    // window opens and no templates are fetched during the test.
    void RichEditBtnClick(QObject *) override { ++RichClicks; }
    void RichViewEditBtnClick(QObject *) override { ++ViewClicks; }
    void FillTemplateItemList(TkRichNavigator *) override { ++TemplateFills; }
};

// Moves the view's metadata rows to another view id.
void MoveToView(TksDM &dm, int viewId)
{
    // The three tables refer to one another by the view id, so they are moved together; a row left
    // behind would no longer belong to the view.
    for (TClientDataSet *table : {dm.ksViewCDS.get(), dm.ksEditTabCDS.get(), dm.ksViewSpecCDS.get()}) {
        // A changed row may move in the table's order: the walk starts again after each change.
        table->First();
        // The walk ends because every restart leaves one row fewer with another id, and the rows
        // already moved are stepped over.
        while (!table->Eof()) {
            TField *id = table->FieldByName(QStringLiteral("ksViewId"));
            if (id->AsInteger() == viewId) {
                table->Next();
                continue;
            }
            table->Edit();
            id->SetAsInteger(viewId);
            table->Post();
            table->First();
        }
        // Leaves the table on its first row, not at its end.
        table->First();
    }
}

TEST_F(EditControls, RichTextGetsAToolbarOrACompactButton)
{
    Kinds({7, 22, 2048, 2049});
    auto spec = [](int id, const char *name, int kind) {
        return TSpecRow(id, QString::fromLatin1(name)).OfKind(kind).MemoLines(QStringLiteral("3"))
                .With(QStringLiteral("EditEnabled"), QStringLiteral("1"));
    };
    Metadata(OneTab, {spec(1, "Opis", 7), spec(2, "Brez", 22), spec(3, "Kratek", 2048), spec(4, "Carovnik", 2049)});
    // The table pairs a field with its surroundings. Kind 7 has the toolbar with the insert list,
    // 22 the toolbar without it, 2048 a button in both cases, and 2049 a button that turns into a
    // toolbar when it is the wizard's own field.
    struct TCase
    {
        bool InWizard;
        const char *Field;
        bool Toolbar, InsertCombo;
    } cases[] = {{false, "Opis", true, true},      {false, "Brez", true, false},    {false, "Kratek", false, false},
                 {false, "Carovnik", false, false}, {true, "Carovnik", true, false}, {true, "Kratek", false, false}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.Field)).arg(c.InWizard).toStdString());
        TClientEdit &f = Form(QStringLiteral("Opis;Brez;Kratek;Carovnik;FontName;FontSize"), false,
                              {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                               QStringLiteral("Courier New"), QStringLiteral("14")},
                              std::make_unique<TDocumentForm>());
        // Hides the fixture's form member within the loop, so that the counters can be reached
        // without a cast each time.
        auto &form = static_cast<TDocumentForm &>(f);
        // The wizard flag and the wizard's field name are read while the controls are built, so
        // both are set first.
        f.JeZnotrajWizarda = c.InWizard;
        f.WizardPolje = QStringLiteral("Carovnik");
        f.DoAfterCreate(&f);
        auto *edit = As<TDBRichEdit>(QString::fromLatin1(c.Field));
        ASSERT_NE(edit, nullptr);
        // The size comes from the record's own FontSize field, which holds 14.
        EXPECT_EQ(edit->font().pointSize(), 14);
        EXPECT_EQ(edit->height(), 4 * 13);
        // The component after the editor is either a toolbar or a button; one of the two casts
        // gives nullptr, and the case says which.
        auto *toolbar = dynamic_cast<TkRichNavigator *>(After(QString::fromLatin1(c.Field)));
        auto *button = qobject_cast<QPushButton *>(After(QString::fromLatin1(c.Field)));
        EXPECT_EQ(toolbar != nullptr, c.Toolbar);
        EXPECT_EQ(button != nullptr, !c.Toolbar);
        if (toolbar) {
            EXPECT_EQ(toolbar->RichEdit(), edit);
            // VisibleComps is a set of bits, one for each part of the toolbar, so a part is tested
            // by its own bit.
            EXPECT_EQ(bool(toolbar->VisibleComps() & RichNavComp(krcInsertFieldCombo)), c.InsertCombo);
            EXPECT_TRUE(toolbar->VisibleComps() & RichNavComp(krcOpenBtn));
            EXPECT_EQ(toolbar->width(), edit->width());
            // The editor starts right below its toolbar and takes input.
            EXPECT_EQ(edit->y(), toolbar->y() + toolbar->height());
            EXPECT_TRUE(IsCompEditable(edit));
            EXPECT_TRUE(toolbar->isEnabled());
            // The toolbar has to follow its editor both ways, or its commands would still change a
            // text that is locked.
            f.SetCompEnabled(edit, false);
            EXPECT_FALSE(IsCompEditable(edit));
            EXPECT_FALSE(toolbar->isEnabled());
            f.SetCompEnabled(edit, true);
            EXPECT_TRUE(toolbar->isEnabled());
        } else {
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->toolTip(), QStringLiteral("Uredi"));
            EXPECT_EQ(button->x(), edit->x() + edit->width());
            // A compact editor stays read-only when enabled; Down opens its editor.
            f.SetCompEnabled(edit, true);
            EXPECT_TRUE(edit->isReadOnly());
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QApplication::sendEvent(edit, &down);
            // Exactly one click shows that the key press reached the button after the editor.
            EXPECT_EQ(form.RichClicks, 1);
        }
        // The kind-7 field fills its toolbar's insert list; the compact 2048 has none.
        EXPECT_EQ(form.TemplateFills, 1);
        // The second pass must keep the editor and its companion; a repeated build would raise the
        // count and give another object for the field.
        const int count = f.ComponentCount();
        f.DoAfterCreate(nullptr);
        EXPECT_EQ(f.ComponentCount(), count);
        EXPECT_EQ(As<TDBRichEdit>(QString::fromLatin1(c.Field)), edit);
    }
}

TEST_F(EditControls, AFirstRowToolbarSitsOneRowAboveTheFieldsTop)
{
    Kinds({7});
    Metadata(OneTab, {TSpecRow(1, QStringLiteral("Opis")).OfKind(7).MemoLines(QStringLiteral("2"))});
    TClientEdit &f = Form(QStringLiteral("Opis"));
    f.DoAfterCreate(&f);
    auto *toolbar = dynamic_cast<QWidget *>(After(QStringLiteral("Opis")));
    ASSERT_NE(toolbar, nullptr);
    // The toolbar starts one control height above the usual first row, so that the editor below it
    // does not slide down by the whole toolbar.
    EXPECT_EQ(toolbar->y(), f.TopMargin + f.Offset - f.CompHeight);
    EXPECT_EQ(Control(QStringLiteral("Opis"))->y(), toolbar->y() + toolbar->height());
}

TEST_F(EditControls, DocumentFieldsSpellInTheUsersLanguage)
{
    EXPECT_EQ(DocumentSpellLanguage(QStringLiteral("SVN")), QStringLiteral("Slovenian"));
    // An empty language falls back to Slovenian, and both USA and ENG lead to the same English
    // dictionary.
    EXPECT_EQ(DocumentSpellLanguage(QString()), QStringLiteral("Slovenian"));
    EXPECT_EQ(DocumentSpellLanguage(QStringLiteral("USA")), QStringLiteral("English (US)"));
    EXPECT_EQ(DocumentSpellLanguage(QStringLiteral("ENG")), QStringLiteral("English (US)"));

    Kinds({2024, 2060});
    Metadata(OneTab, {TSpecRow(1, QStringLiteral("Dokument")).OfKind(2024).MemoLines(QStringLiteral("4"))
                              .With(QStringLiteral("EditEnabled"), QStringLiteral("1")),
                      TSpecRow(2, QStringLiteral("Xml")).OfKind(2060).With(QStringLiteral("EditEnabled"), QStringLiteral("1"))});
    // The toolbar takes its spelling language while it is built, so the user's language is set
    // before.
    dm->Language = QStringLiteral("USA");
    TClientEdit &f = Form(QStringLiteral("Dokument;Xml"), false,
                          {QStringLiteral("{\\rtf1 {\\b krepko} besedilo}"),
                           QStringLiteral("<?xml version=\"1.0\"?><doc>vsebina</doc>")},
                          std::make_unique<TDocumentForm>());
    f.DoAfterCreate(&f);
    auto *document = As<TDBRichViewEdit>(QStringLiteral("Dokument"));
    ASSERT_NE(document, nullptr);
    // The text without control words shows that the stored RTF was read as a document and not put
    // in as it stands.
    EXPECT_EQ(document->toPlainText(), QStringLiteral("krepko besedilo"));
    auto *toolbar = dynamic_cast<TkRVENavigator *>(After(QStringLiteral("Dokument")));
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->SpellLanguage(), QStringLiteral("English (US)"));
    EXPECT_EQ(toolbar->RichViewEdit(), document);
    // A document is edited in place when its field is enabled; disabled, it is read-only in the form's colour.
    f.SetCompEnabled(document, true);
    EXPECT_FALSE(document->isReadOnly());
    EXPECT_TRUE(IsCompEditable(document));
    f.SetCompEnabled(document, false);
    EXPECT_TRUE(document->isReadOnly());
    // The background is that of the form and not of a white page, so a locked document looks like
    // the other locked fields.
    EXPECT_EQ(Base(document), f.palette().color(QPalette::Window));

    // A stored XML document shows as its text; the compact field opens its editor by "Uredi".
    auto *xml = As<TDBRichViewEdit>(QStringLiteral("Xml"));
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->toPlainText().contains(QStringLiteral("<doc>vsebina</doc>")));
    auto *button = qobject_cast<QPushButton *>(After(QStringLiteral("Xml")));
    ASSERT_NE(button, nullptr);
    button->click();
    // The compact field after the document has a button of its own, and that button leads to the
    // rich view editor, not the rich text one.
    EXPECT_EQ(static_cast<TDocumentForm &>(f).ViewClicks, 1);
}

TEST_F(EditControls, PDFViewersLoadTheRecordsDocumentAndPrintByTheUsersRight)
{
    Kinds({2065, 2066});
    // Printing is refused only when three things meet: view 710, an existing record, and a
    // CurrUser_CanPrint of 0. A value of 1, a record without the field, a new record or another
    // view each leave it allowed.
    struct TCase
    {
        int View;
        bool Insert;
        const char *CanPrintValue; // nullptr: the record lacks the field
        bool CanPrint;
    } cases[] = {{710, false, "0", false}, {710, false, "1", true}, {710, false, nullptr, true},
                 {710, true, "0", true},   {1, false, "0", true}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.View).arg(c.Insert).arg(QLatin1String(c.CanPrintValue ? c.CanPrintValue : "-"))
                             .toStdString());
        Metadata(OneTab, {TSpecRow(1, QStringLiteral("Dokument")).OfKind(2065).MemoLines(QStringLiteral("5")),
                          TSpecRow(2, QStringLiteral("Drugi")).OfKind(2065)});
        // The fixture's metadata belongs to view 1, so the rows are moved for the other view
        // before the form reads them.
        if (c.View != 1)
            MoveToView(*dm, c.View);
        // Without a value the field is left out of the list altogether, because a missing field
        // and an empty one are different cases. The third value then has no field to go to.
        TClientEdit &f = Form(c.CanPrintValue ? QStringLiteral("Dokument;Drugi;CurrUser_CanPrint") : QStringLiteral("Dokument;Drugi"),
                              c.Insert, {QStringLiteral("42"), QStringLiteral("ni"), QString::fromLatin1(c.CanPrintValue)});
        f.Request.Body().Set_Master_ksViewId(c.View);
        f.DoAfterCreate(&f);
        auto *viewer = As<TkPDFViewer>(QStringLiteral("Dokument"));
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(viewer->CanPrint, c.CanPrint);
        // The field holds the document's id as text: "42" is loaded as 42, while "ni" is no number
        // and gives -1 for the second viewer.
        EXPECT_EQ(viewer->IDToBeLoaded, 42);
        // Five lines give (5 + 1) * 13 = 78 pixels, the same rule as for memos.
        EXPECT_EQ(viewer->height(), 6 * 13);
        ASSERT_NE(As<TkPDFViewer>(QStringLiteral("Drugi")), nullptr) << f.CompList.size();
        EXPECT_EQ(As<TkPDFViewer>(QStringLiteral("Drugi"))->IDToBeLoaded, -1);
    }
    // A refresh of the PDF tab makes the viewer load again, once.
    auto *viewer = As<TkPDFViewer>(QStringLiteral("Dokument"));
    // Pretends that document 42 was loaded already, which would otherwise keep the viewer from
    // loading it again.
    viewer->LastLoadedId = 42;
    form->RefreshPDFTab = true;
    form->DoAfterCreate(nullptr);
    EXPECT_EQ(viewer->LastLoadedId, -1);
    // The request is used up by the pass, so the passes after it do not load the document anew.
    EXPECT_FALSE(form->RefreshPDFTab);
}

TEST_F(EditControls, AnXmlFieldShowsItsTextAndRunsNothing)
{
    Kinds({2022});
    Metadata(OneTab, {TSpecRow(1, QStringLiteral("Xml")).OfKind(2022), TSpecRow(2, QStringLiteral("Tekst")).OfKind(2022)});
    TClientEdit &f = Form(QString());
    // Holds a script and a picture from the web, so any rendering of the markup would change the
    // text that is shown.
    const QByteArray xml = "<?xml version=\"1.0\"?><a><script>alert(1)</script><img src=\"http://primer.si/x.png\"/></a>";
    Record(f, {{QStringLiteral("Xml"), ftBlob, xml}, {QStringLiteral("Tekst"), ftBlob, QByteArray("ni <xml")}});
    f.DoAfterCreate(&f);
    auto *view = As<QTextBrowser>(QStringLiteral("Xml"));
    ASSERT_NE(view, nullptr);
    // Equal to the source down to the tags, so the field is shown as plain text and none of it is
    // interpreted.
    EXPECT_EQ(view->toPlainText(), QString::fromUtf8(xml));
    EXPECT_TRUE(view->isReadOnly());
    // Keeps the text browser from following a link by itself.
    EXPECT_FALSE(view->openLinks());
    // Bytes that do not form valid XML are shown in the same way, without an error.
    EXPECT_EQ(As<QTextBrowser>(QStringLiteral("Tekst"))->toPlainText(), QStringLiteral("ni <xml"));
}

TEST_F(EditControls, WebFormFieldsTakeTheExternalEditButtonAndKeepTheirHeight)
{
    Kinds({2079, 2080});
    // The two fields differ in two points: the first has no lines and an external edit button, the
    // second has three lines and no button.
    Metadata(OneTab, {TSpecRow(1, QStringLiteral("Obrazec")).OfKind(2079).MemoLines(QStringLiteral("0"))
                              .With(QStringLiteral("ExternalEdit"), QStringLiteral("1"))
                              .With(QStringLiteral("ksFormId"), QStringLiteral("7")),
                      TSpecRow(2, QStringLiteral("Stran")).OfKind(2080).MemoLines(QStringLiteral("3"))
                              .With(QStringLiteral("ExternalEdit"), QStringLiteral("0"))});
    TClientEdit &f = Form(QStringLiteral("Obrazec;Stran"));
    f.DoAfterCreate(&f);
    auto *web = As<TChromiumBrowser>(QStringLiteral("Obrazec"));
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->ExternalEditButtonSize, 20);
    EXPECT_EQ(web->property("Tag").toInt(), 1);
    // The form's Chromium member points to the field of kind 2080 and not to the one of kind 2079,
    // although that one is built first.
    EXPECT_EQ(f.Chromium.data(), As<TChromiumBrowser>(QStringLiteral("Stran")));
    auto *page = As<TChromiumBrowser>(QStringLiteral("Stran"));
    EXPECT_EQ(page->ExternalEditButtonSize, 0);
    // Three lines follow the memo rule, (3 + 1) * 13 = 52; the second pass at the end must not
    // change this.
    EXPECT_EQ(page->height(), 4 * 13);
    // No lines: the memo rule gives no height; the browser fills its tab's height instead.
    EXPECT_NE(web->height(), 13);
    EXPECT_TRUE(f.JustifyHeightComps.contains(QString::number(f.ComponentIndex(web))));
    f.DoAfterCreate(nullptr);
    EXPECT_EQ(page->height(), 4 * 13);
}

} // namespace
