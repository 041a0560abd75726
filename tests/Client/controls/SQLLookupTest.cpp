/*
 * Drives a lookup control, made of a key edit, a text edit and buttons, by typing keys, leaving
 * the edit and setting values from code. Leaving the key edit is the central step: the exit
 * decides whether to call OnGetLookupValue, then fills KeyValue and the edits and writes the key
 * to the bound field. The fixture's handler answers from the partners vector and logs into calls,
 * which lets the tests tell a look-up that was skipped from one that found nothing. Further tests
 * check the display text, masked deletion, layout and colours.
 */
#include "Client/controls/kMaskEdit.h"
#include "Client/controls/kSQLLookup.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/ExitVeto.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>

namespace {

struct TCall
{
    QString Search;
    bool OnAlias;
};

// A form with a lookup bound to PartnerId of a one-row table, a second edit to leave to, and a handler
// that answers from a small partner table and records its calls.
class SQLLookupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ds.FieldDefs()->Add("PartnerId", ftString, 20);
        ds.CreateDataSet();
        // The bound field starts as "old", so a test can see whether an exit wrote to it at all.
        ds.AppendRecord({Variant(QStringLiteral("old"))});
        source.SetDataSet(&ds);
        lookup = new TkSQLLookup(&window);
        lookup->LookupKeyField = QStringLiteral("PartnerId");
        lookup->LookupCaptionFields = QStringList{QStringLiteral("Naziv")};
        lookup->SetDataSource(&source);
        lookup->SetDataField(QStringLiteral("PartnerId"));
        other = new QLineEdit(&window);
        other->move(0, 60);
        lookup->OnGetLookupValue = [this](QObject *, TkSQLLookup *, int, int, int, int, int, int, int, int, int,
                                          const QString &prefix, int, const QString &search, bool onAlias, TDateTime,
                                          QString &key, QString &alias, QString &text, QString &image) {
            // The four results must arrive empty: the handler leaves them alone when no partner
            // matches, and empty results are what the lookup takes as not found.
            EXPECT_TRUE(key.isEmpty() && alias.isEmpty() && text.isEmpty() && image.isEmpty());
            calls.push_back({search, onAlias});
            lastPrefix = prefix;
            for (const auto &[k, a, t] : partners)
                if ((onAlias ? a : k) == search) {
                    key = k;
                    alias = a;
                    text = t;
                    image = QStringLiteral("2");
                }
        };
        window.resize(400, 120);
        window.show();
        // Key edits get real focus only in an active window, and the tests depend on focus leaving
        // them.
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override { QApplication::setActiveWindow(nullptr); }

    // The user enters the key edit, replaces its text and leaves for the other edit.
    void TypeAndLeave(const QString &text)
    {
        lookup->KeyEdit->setFocus();
        lookup->KeyEdit->selectAll();
        // Backspace does the clearing, because keyClicks with an empty text sends nothing; this is
        // how the case of a cleared edit works.
        QTest::keyClick(lookup->KeyEdit, Qt::Key_Backspace);
        QTest::keyClicks(lookup->KeyEdit, text);
        // MoveFocusChecked has to report true, so an exit that is refused fails here. The ASSERT
        // returns from this helper only; the calling test goes on.
        ASSERT_TRUE(MoveFocusChecked(other));
    }
    QString FieldText() const { return ds.FieldByName("PartnerId")->AsString(); }

    struct TPartner
    {
        QString Key, Alias, Text;
    };
    std::vector<TPartner> partners = {{"12", "KOV", "Kovina d.o.o."}, {"AB", "ABX", "Abeceda"}};
    // Declared before source and window on purpose of order: members are destroyed in reverse, so
    // the window takes the lookup with it while the data source and the table still exist.
    TClientDataSet ds;
    TDataSource source;
    QWidget window;
    TkSQLLookup *lookup = nullptr;
    QLineEdit *other = nullptr;
    std::vector<TCall> calls;
    QString lastPrefix;
};

TEST_F(SQLLookupTest, ExitLooksTheTypedKeyUpByTheKeyFieldsRules)
{
    // LookupKeyField changes from case to case and decides which typed texts are worth asking for,
    // while the bound data field stays PartnerId, so FieldText reads the same column throughout.
    struct Case
    {
        const char *keyField;
        const char *typed;
        int calls;
        const char *keyValue, *keyEdit, *text, *field;
        bool ok;
    } cases[] = {
            {"PartnerId", "12", 1, "12", "12", "Kovina d.o.o.", "12", true},
            // letters or "-1" for a numeric key: not asked, marked not found
            {"PartnerId", "AB", 0, "-1", "AB", "", "-1", false},
            {"PartnerId", "-1", 0, "-1", "-1", "", "-1", false},
            // a workstation key is a text
            {"WSID", "AB", 1, "AB", "AB", "Abeceda", "AB", true},
            {"Sifra", "99", 1, "-1", "99", "", "-1", false},
            // a cleared edit empties the field
            {"PartnerId", "", 0, "", "", "", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        calls.clear();
        lookup->LookupKeyField = QString::fromLatin1(c.keyField);
        // Each case starts from a found key "7" with a text, so the typed text differs from the
        // present key and stale values would show up in the checks.
        lookup->SetValues(QString(), QStringLiteral("7"), QString(), QStringLiteral("prej"), QString(), true);
        TypeAndLeave(QString::fromLatin1(c.typed));
        EXPECT_EQ(int(calls.size()), c.calls);
        EXPECT_EQ(lookup->KeyValue, QString::fromLatin1(c.keyValue));
        // A key that is not found stays visible as typed, while KeyValue and the field hold "-1";
        // for "99" the edit shows 99 and the field gets -1.
        EXPECT_EQ(lookup->KeyEdit->EditText(), QString::fromLatin1(c.keyEdit));
        EXPECT_EQ(lookup->TextValue, QString::fromUtf8(c.text));
        EXPECT_EQ(lookup->TextEdit->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(FieldText(), QString::fromLatin1(c.field));
        EXPECT_EQ(lookup->KeyValueOk(), c.ok);
    }
}

TEST_F(SQLLookupTest, AnUnchangedTextIsLookedUpOnlyWhileTheKeyIsEmpty)
{
    // The arguments are prefix, key, alias, text, image index and whether the key was found.
    lookup->SetValues(QString(), QStringLiteral("12"), QString(), QStringLiteral("Kovina d.o.o."), QString(), true);
    lookup->KeyEdit->setFocus();
    ASSERT_TRUE(MoveFocusChecked(other));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(FieldText(), QStringLiteral("old")) << "nothing written without a look-up";

    // A key typed in code (not from a look-up) with no key value: the exit asks.
    lookup->KeyEdit->setFocus();
    // The edit still shows "12" but no key stands behind it, and that alone makes the exit ask
    // although the text has not changed.
    lookup->KeyValue.clear();
    ASSERT_TRUE(MoveFocusChecked(other));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Search, QStringLiteral("12"));

    // Any text taken as it is.
    calls.clear();
    // From here the typed text becomes both key and description without a call to the handler.
    lookup->KeyValueNotAlwaysExists = true;
    TypeAndLeave(QStringLiteral("XYZ"));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(lookup->KeyValue, QStringLiteral("XYZ"));
    EXPECT_EQ(lookup->TextValue, QStringLiteral("XYZ"));
    EXPECT_EQ(FieldText(), QStringLiteral("XYZ"));
    lookup->KeyEdit->setFocus();
    lookup->KeyValue.clear();
    ASSERT_TRUE(MoveFocusChecked(other));
    EXPECT_TRUE(calls.empty()) << "no look-up for an empty key when any text is taken";
}

TEST_F(SQLLookupTest, AnAliasFieldShowsTheAliasAndSearchesByIt)
{
    lookup->LookupAliasField = QStringLiteral("Sifra");
    lookup->LookupPrefixKey = QStringLiteral("P");
    TypeAndLeave(QStringLiteral("KOV"));
    ASSERT_EQ(calls.size(), 1u);
    // With LookupAliasField set the typed text is taken as an alias: "KOV" is searched among the
    // aliases, the edit goes on showing it, and the field gets the key "12".
    EXPECT_TRUE(calls[0].OnAlias);
    EXPECT_EQ(lastPrefix, QStringLiteral("P"));
    EXPECT_EQ(lookup->KeyValue, QStringLiteral("12"));
    EXPECT_EQ(lookup->AliasValue, QStringLiteral("KOV"));
    EXPECT_EQ(lookup->KeyEdit->EditText(), QStringLiteral("KOV"));
    EXPECT_EQ(lookup->ImageIndexValue, QStringLiteral("2"));
    EXPECT_EQ(FieldText(), QStringLiteral("12"));

    // Any text taken: the key edit shows the alias, which nothing gave.
    lookup->KeyValueNotAlwaysExists = true;
    TypeAndLeave(QStringLiteral("NOVO"));
    EXPECT_EQ(lookup->KeyValue, QStringLiteral("NOVO"));
    // KeyValue is NOVO, but no look-up ran to supply an alias, so the edit that shows aliases ends
    // up empty.
    EXPECT_EQ(lookup->KeyEdit->EditText(), QString());

    // The drop-down handler's pick: the exit compares keys and searches by key.
    calls.clear();
    lookup->KeyValueNotAlwaysExists = false;
    lookup->KeyEdit->setFocus();
    lookup->KeyValue = QStringLiteral("12");
    lookup->UseKeyValueOnExit = true;
    // Called directly, without a change of focus. The flag makes it search by KeyValue "12"
    // instead of the edit's text, after which the edit shows the alias found.
    lookup->EditExit(lookup);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].OnAlias);
    EXPECT_EQ(lookup->KeyEdit->EditText(), QStringLiteral("KOV"));
    // The flag serves one exit; left on, the next typed alias would be searched as a key.
    EXPECT_FALSE(lookup->UseKeyValueOnExit);
}

TEST_F(SQLLookupTest, ValuesGivenFromOutsideAndDisplayText)
{
    // The blanks around key and text are trimmed, so the display text is "A1 - Opis". A length of
    // 0 takes that part and the dash out of it.
    lookup->SetValues(QStringLiteral("P"), QStringLiteral(" A1 "), QString(), QStringLiteral(" Opis "), QString(), true);
    EXPECT_TRUE(lookup->KeyValueOk());
    EXPECT_EQ(lookup->GetDisplayText(), QStringLiteral("A1 - Opis"));
    lookup->KeyLength = 0;
    EXPECT_EQ(lookup->GetDisplayText(), QStringLiteral("Opis"));
    lookup->KeyLength = 5;
    lookup->TextLength = 0;
    EXPECT_EQ(lookup->GetDisplayText(), QStringLiteral("A1"));
    lookup->TextLength = 20;

    lookup->ClearValues();
    // Cleared means "-1" and not an empty string, yet the display text is empty, so the "-1" is
    // not shown to the user. The prefix given earlier stays.
    EXPECT_EQ(lookup->KeyValue, QStringLiteral("-1"));
    EXPECT_EQ(lookup->LookupPrefixKey, QStringLiteral("P"));
    EXPECT_TRUE(lookup->KeyEdit->EditText().isEmpty());
    EXPECT_TRUE(lookup->TextEdit->text().isEmpty());
    EXPECT_EQ(lookup->GetDisplayText(), QString());

    // Not found: the given key shows, a description without key and alias is dropped.
    lookup->SetValues(QString(), QStringLiteral("77"), QString(), QStringLiteral("x"), QString(), false);
    EXPECT_EQ(lookup->KeyValue, QStringLiteral("-1"));
    EXPECT_EQ(lookup->KeyEdit->EditText(), QStringLiteral("77"));
    // The text is kept because a key came with it; in the next call both key and alias are empty,
    // and the same text is dropped.
    EXPECT_EQ(lookup->TextValue, QStringLiteral("x"));
    lookup->SetValues(QString(), QString(), QString(), QStringLiteral("x"), QString(), false);
    EXPECT_EQ(lookup->TextValue, QString());

    // DoRefresh reads the bound field.
    ds.Edit();
    ds.FieldByName("PartnerId")->SetAsString(QStringLiteral("12"));
    ds.Post();
    // The lookup is refreshed explicitly after the post; the text then comes from the handler,
    // which finds Kovina under the key 12.
    lookup->DoRefresh();
    EXPECT_EQ(lookup->GetDisplayText(), QStringLiteral("12 - Kovina d.o.o."));
}

TEST_F(SQLLookupTest, HiddenKeyReadOnlyAndKeys)
{
    int dropDowns = 0, edits = 0;
    lookup->OnDropDown = [&](QObject *) { ++dropDowns; };
    lookup->OnEdit = [&](QObject *) { ++edits; };

    lookup->KeyEdit->setFocus();
    QTest::keyClick(lookup->KeyEdit, Qt::Key_F2);
    QTest::keyClick(lookup->KeyEdit, Qt::Key_Down);
    // The keypad modifier matters: this asterisk opens the list, whereas the one typed in "1*2"
    // below does not, as the count of 3 checked later confirms.
    QTest::keyClick(lookup->KeyEdit, Qt::Key_Asterisk, Qt::KeypadModifier);
    EXPECT_EQ(dropDowns, 3);
    QTest::keyClick(lookup->KeyEdit, Qt::Key_F4, Qt::ShiftModifier);
    EXPECT_EQ(edits, 0) << "F4 with a modifier opens nothing";
    QTest::keyClicks(lookup->KeyEdit, QStringLiteral("1*2"));
    EXPECT_EQ(lookup->KeyEdit->EditText(), QStringLiteral("12")) << "a typed * is swallowed";
    QTest::keyClick(lookup->KeyEdit, Qt::Key_F4);
    EXPECT_EQ(edits, 1);
    EXPECT_TRUE(lookup->KeyEdit->hasFocus()) << "the focus comes back after the exit";
    EXPECT_EQ(FieldText(), QStringLiteral("12")) << "the exit before opening the record wrote the key";

    // An exit that is refused keeps the record closed.
    lookup->OnExit = [](QObject *) { throw std::runtime_error("refused"); };
    // Swallows the error that the refused exit reports. The handler is set outside the fixture, so
    // it is reset below; OnExit is cleared too, or TypeAndLeave at the end would be refused.
    SetUiErrorHandler([](std::exception_ptr) {});
    QTest::keyClick(lookup->KeyEdit, Qt::Key_F4);
    EXPECT_EQ(edits, 1);
    SetUiErrorHandler(nullptr);
    lookup->OnExit = nullptr;

    lookup->SetReadOnly(true);
    QTest::keyClick(lookup->KeyEdit, Qt::Key_F2);
    EXPECT_EQ(dropDowns, 3) << "the list is off on a read-only lookup";
    // Read-only stops the choice of another key, but the present record can still be opened.
    EXPECT_TRUE(lookup->EditButton->isEnabled());
    lookup->SetReadOnly(false);

    lookup->SetEditMask(QStringLiteral("*"));
    EXPECT_FALSE(lookup->DropDownButton->isEnabled());
    EXPECT_EQ(lookup->KeyEdit->echoMode(), QLineEdit::Password);
    // KeyValue is "12" from the exits above. Clearing it first makes the check below prove that
    // the hidden key was really read and looked up.
    lookup->ClearValues();
    TypeAndLeave(QStringLiteral("12"));
    EXPECT_EQ(lookup->KeyValue, QStringLiteral("12"));
    // EditText gives the stars of the hidden edit, so the real key has to be taken from KeyValue.
    EXPECT_EQ(lookup->KeyEdit->EditText(), QStringLiteral("**"));
}

TEST_F(SQLLookupTest, MaskedDeleteWalksForward)
{
    auto *edit = lookup->KeyEdit;
    edit->SetEditMask(QStringLiteral("0000;1; "));
    edit->SetText(QStringLiteral("1234"));
    edit->setFocus();
    // One character is selected at position 1; Delete moves the selection on to position 2 and
    // keeps its length of 1, ready for the next Delete.
    edit->setSelection(1, 1);
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->selectionStart(), 2);
    EXPECT_EQ(edit->selectedText().size(), 1);
    edit->setSelection(3, 1);
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->selectedText().size(), edit->EditText().size()) << "at the end the whole text";

    // The edit on its own walks from its current position.
    TkMaskEdit plain(&window);
    plain.SetEditMask(QStringLiteral("000;1; "));
    plain.SetText(QStringLiteral("123"));
    plain.setFocus();
    plain.setSelection(0, 1);
    QTest::keyClick(&plain, Qt::Key_Delete);
    EXPECT_EQ(plain.selectionLength(), 1);
}

TEST_F(SQLLookupTest, LayoutInOneAndTwoRows)
{
    lookup->MaxLetterWidth = 10;
    lookup->AvgLetterWidth = 6;
    lookup->KeyLength = 5;
    lookup->TextLength = 20;
    lookup->RepositionComps();
    const int h = lookup->KeyEdit->height();
    const int b = lookup->EditButton->width();
    // The key is 5 letters of 10 = 50 wide, the text starts after a gap of 2 and is 20 letters of
    // 6 = 120 wide, so the buttons start at 52 + 120 = 172. Key widths use MaxLetterWidth, text
    // widths AvgLetterWidth.
    EXPECT_EQ(lookup->KeyEdit->geometry(), QRect(0, 0, 50, h));
    EXPECT_EQ(lookup->TextEdit->geometry(), QRect(52, 0, 120, h));
    EXPECT_EQ(lookup->EditButton->x(), 172);
    EXPECT_EQ(lookup->DropDownButton->x(), 172 + b);
    EXPECT_EQ(lookup->size(), QSize(172 + 2 * b, h));

    lookup->LookupImageIndexField = QStringLiteral("Slika");
    lookup->RepositionComps();
    // The image takes 20 pixels between key and text: 52 + 20 = 72.
    EXPECT_EQ(lookup->TextEdit->x(), 72) << "room for the image";

    lookup->TwoRowStyle = true;
    lookup->RepositionComps();
    EXPECT_EQ(lookup->TextEdit->geometry(), QRect(0, h + 2, 120, h));
    // With the text on the second row the buttons follow the key and the image, 50 + 2 + 20 = 72,
    // and the control is as wide as the wider row.
    EXPECT_EQ(lookup->EditButton->x(), 72);
    EXPECT_EQ(lookup->size(), QSize(std::max(120, 72 + 2 * b), 2 * h + 2));

    // No text: hidden, the buttons follow the key edit.
    lookup->TwoRowStyle = false;
    lookup->LookupImageIndexField.clear();
    lookup->TextLength = 0;
    // No RepositionComps follows, so the setter has to lay the parts out itself. The gap of 2 goes
    // with the text, which puts the button at 50.
    lookup->SetDropDownButtonVisible(false);
    EXPECT_TRUE(lookup->TextEdit->isHidden());
    EXPECT_EQ(lookup->EditButton->x(), 50);
    EXPECT_EQ(lookup->width(), 50 + b);

    lookup->CustomActionButtonVisible = true;
    lookup->RepositionComps();
    EXPECT_EQ(lookup->KeyEdit->x(), lookup->CustomActionButton->width());

    // Takes 0x20 off each of the three colour bytes and stops at 0: 0x40 becomes 0x20, while 0x20
    // and 0x10 become 0.
    EXPECT_EQ(TkSQLLookup::DarkerColor(TColor(0x102040)), TColor(0x000020));
    lookup->KeyLength = 0;
    lookup->RepositionComps();
    lookup->SetlkpColor(clYellow);
    // Yellow is 0x00FFFF; less 0x20 in each byte it is 0x00DFDF, with the zero byte staying 0.
    EXPECT_EQ(lookup->TextEdit->palette().color(QPalette::Base), ColorToQColor(TColor(0x00DFDF)));
}

} // namespace
