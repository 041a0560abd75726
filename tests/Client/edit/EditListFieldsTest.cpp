// The list fields of the record edit form: the default chain of a kind (local list file, pick lists,
// SQL combo, SQL lookup) with its buttons, the companion fields that spare a lookup, the values of
// check boxes, radio groups and combos, and the payment reference's masks.
#include "tests/Client/edit/EditFormFixture.h"

#include "Client/controls/kDBComboBox.h"
#include "Client/controls/kReferenceE.h"
#include "Client/controls/kSQLLookup.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/dbctrls/DBCheckBox.h"
#include "Platform/dbctrls/DBRadioGroup.h"
#include "Platform/rtl/Exception.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

namespace {

// Builds the controls of a record edit form from in-memory metadata and checks the class, values,
// buttons and layout that come out. Most cases go through Make, which fills the tab, field, view
// and kind tables and opens a form on one record; DoAfterCreate then creates the controls, so a
// test looks up a control only after that call. Controls are found by field name and cast to the
// class the case expects. The tables belong to the shared dm, so looped cases refill them, and
// reset the dm settings they vary, before building the next form.
const std::vector<TTabRow> ListTab = {TTabRow(1, QStringLiteral("Osnovno"))};

// One row of the kinds table. Members left out of a brace list keep their defaults, so {900, "",
// "", ""} still names the table "partner" and view 2, while a fifth, empty member clears the table
// name on purpose.
struct TKind
{
    int Id;
    QString Linked, PickValues, PickList, TableName = QStringLiteral("partner");
    int ViewId = 2;
};

class EditListFields : public EditFormTest
{
protected:
    // The kinds of the test, with every column the chain reads.
    void Kinds(const std::vector<TKind> &kinds)
    {
        // The values go in by position, so each row must keep the order and number of the columns
        // named in the FillTable call below: thirteen of each. The code column is made from the
        // number, "K900" for kind 900.
        std::vector<std::vector<Variant>> rows;
        for (const TKind &k : kinds)
            rows.push_back({Variant(k.Id), Variant(QStringLiteral("K%1").arg(k.Id)), Variant(k.PickValues),
                            Variant(k.PickList), Variant(QStringLiteral("0")), Variant(k.Linked), Variant(k.TableName),
                            Variant(QStringLiteral("Id")), Variant(QStringLiteral("Sifra")), Variant(QStringLiteral("Naziv")),
                            Variant(5), Variant(20), Variant(k.ViewId)});
        FillTable(dm->ksSfkCDS.get(),
                  QStringLiteral("ksSfkId:i;Code:s;PickValues:s;PickList:s;SortList:s;LinkedToTable:s;TableName:s;"
                                 "KeyField:s;AliasField:s;CaptionFields:s;KeyLength:i;TextLength:i;ksViewId:s"),
                  rows);
    }
    // The edited view 1 and the linked views 2 (table type 0) and 3 (table type 2).
    void Views()
    {
        // Views 9 and 42 are left out, because tests use those numbers for a view that cannot be
        // found. Adding either would change what those cases prove.
        FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;Caption:s;TreeIsLeafField:s;EditMinWidth:s;EditMinHeight:s;TableType:s"),
                  {{Variant(1), Variant(QStringLiteral("Nastavitve")), Variant(QString()), Variant(QString()),
                    Variant(QString()), Variant(QStringLiteral("0"))},
                   {Variant(2), Variant(QStringLiteral("Partnerji")), Variant(QString()), Variant(QString()),
                    Variant(QString()), Variant(QStringLiteral("0"))},
                   {Variant(3), Variant(QStringLiteral("Šifrant")), Variant(QString()), Variant(QString()),
                    Variant(QString()), Variant(QStringLiteral("2"))}});
    }
    // The fields are semicolon-separated names, and the values give one text per name for the
    // single record. The metadata goes in before the form is made; DoAfterCreate is left to the
    // caller, who may still change the form or its data first.
    TClientEdit &Make(const std::vector<TSpecRow> &specs, const std::vector<TKind> &kinds, const QString &fields,
                      const QStringList &values)
    {
        Metadata(ListTab, specs);
        Views();
        Kinds(kinds);
        return Form(fields, false, values);
    }
    // Gives null both for a missing control and for one of another class, so callers assert on it
    // before use. A derived class passes the cast too.
    template <class T> T *As(const QString &name) const { return dynamic_cast<T *>(Control(name)); }
    // Relies on the edit-record button being the component right after its control in the form's
    // list. The DesignInfo mark of 1 tells it from an unrelated push button that happens to come
    // next; without the mark the answer is null.
    QPushButton *ButtonAfter(const QString &name) const
    {
        auto *b = qobject_cast<QPushButton *>(form->Component(form->ComponentIndex(Control(name)) + 1));
        return b && b->property("DesignInfo").toInt() == 1 ? b : nullptr;
    }
};

// ---- the default chain -------------------------------------------------------------------------------------------

TEST_F(EditListFields, TheDefaultChainPicksTheControlAndItsButtons)
{
    struct TCase
    {
        const char *name;
        QString linked, fieldPicks, kindPicks;
        bool localFile;
        const char *admin;
        int viewId;
        const char *control; // "combo", "sql-combo", "lookup"
        int button;          // edit-record button: -1 none, 0 hidden, 1 shown
        int editButton, dropDown, inViewMode; // the lookup's: -1 not a lookup
    };
    const QString picks = QStringLiteral("1;2"), texts = QStringLiteral("Ena;Dve");
    // Read together, the rows fix the order of the chain: a local file beats the link, and a pick
    // list of the field or kind beats a plain lookup, but link "2" gives the SQL combo even when
    // the kind has pick values. There those values only take the button away.
    const TCase cases[] = {
            {"a local file wins even for a lookup kind", "", "", "", true, "0", 2, "combo", -1, -1, -1, -1},
            {"the field's own pick list", "", "1;2", "", false, "0", 2, "combo", 1, -1, -1, -1},
            {"the kind's pick list without a link", "0", "", "1;2", false, "0", 2, "combo", -1, -1, -1, -1},
            {"the kind's pick list linked", "1", "", "1;2", false, "0", 2, "combo", 1, -1, -1, -1},
            {"2 with the kind's values: no button", "2", "", "1;2", false, "0", 2, "sql-combo", -1, -1, -1, -1},
            {"2 without values: a button", "2", "", "", false, "0", 2, "sql-combo", 1, -1, -1, -1},
            {"4: never a button", "4", "", "", false, "0", 2, "sql-combo", -1, -1, -1, -1},
            {"3: no edit button", "3", "", "", false, "0", 2, "lookup", -1, 0, 1, 0},
            {"5: neither button", "5", "", "", false, "0", 2, "lookup", -1, 0, 0, 0},
            {"6: edit in view mode", "6", "", "", false, "0", 2, "lookup", -1, 1, 1, 1},
            {"any other value: both", "", "", "", false, "0", 2, "lookup", -1, 1, 1, 0},
            {"administrator 3: every table type", "", "", "", false, "3", 3, "lookup", -1, 1, 1, 0},
            {"others: none for table type 2", "", "", "", false, "0", 3, "lookup", -1, 0, 1, 0},
            {"an unknown view: no drop-down", "", "", "", false, "0", 9, "lookup", -1, 0, 0, 0},
    };
    // The folder has to exist before the first case saves its list file into it.
    QDir(env.Root()).mkpath(QStringLiteral("offline"));
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString offline = env.Root() + QStringLiteral("/offline/");
        dm->OfflineTablesPath = offline;
        // The first case leaves its file behind, and a local file wins over everything else, so
        // without this removal each later row would get a plain combo.
        QFile::remove(offline + QStringLiteral("_Sfk_900.is"));
        if (c.localFile) {
            // The column names are those the kind gives as key, alias and caption fields: Id,
            // Sifra and Naziv. The row 7, P7, Sedem must therefore come out as the value "7" with
            // the text "P7 - Sedem".
            TClientDataSet list;
            list.SetData(TestPacket(QStringLiteral("Id:s;Sifra:s;Naziv:s"),
                                    {{Variant(QStringLiteral("7")), Variant(QStringLiteral("P7")), Variant(QStringLiteral("Sedem"))}}));
            list.SaveToFile(offline + QStringLiteral("_Sfk_900.is"));
        }
        dm->UserIsAdmin = QString::fromLatin1(c.admin);
        // The field carries the pick texts in every row, even where it has no pick values. The
        // lookup rows so prove as well that texts alone do not turn the field into a combo.
        TSpecRow spec = TSpecRow(1, QStringLiteral("A")).OfKind(900).With(QStringLiteral("PickList"), texts);
        spec.PickValues = c.fieldPicks;
        TKind kind{900, c.linked, c.kindPicks, c.kindPicks.isEmpty() ? QString() : texts};
        kind.ViewId = c.viewId;
        TClientEdit &f = Make({spec}, {kind}, QStringLiteral("A;A__C"), {QStringLiteral("1"), QStringLiteral("1")});
        // With the form as sender this call creates the controls; the call with nullptr further
        // down is the pass that only arranges them again.
        f.DoAfterCreate(&f);
        QWidget *control = Control(QStringLiteral("A"));
        ASSERT_NE(control, nullptr);
        const QString expected = QString::fromLatin1(c.control);
        if (expected == QLatin1String("combo")) {
            auto *combo = As<TkDBComboBox>(QStringLiteral("A"));
            ASSERT_NE(combo, nullptr);
            // The cast above would also accept an SQL combo that derives from the plain one, so
            // that class is ruled out separately.
            EXPECT_EQ(dynamic_cast<TkSQLDBComboBox *>(combo), nullptr);
            if (c.localFile) {
                // A list read from a file starts with an empty entry, in the values and the texts
                // alike, so the two stay in step by index. The pick-list combo below has no such
                // entry.
                EXPECT_EQ(combo->Values, (QStringList{QString(), QStringLiteral("7")}));
                EXPECT_EQ(combo->Items(), (QStringList{QString(), QStringLiteral("P7 - Sedem")}));
            } else {
                EXPECT_EQ(combo->Values, picks.split(QLatin1Char(';')));
                // The record holds "1", the first of the values "1;2", so the first of the texts
                // "Ena;Dve" is shown.
                EXPECT_EQ(combo->currentText(), QStringLiteral("Ena"));
            }
        } else if (expected == QLatin1String("sql-combo")) {
            EXPECT_NE(As<TkSQLDBComboBox>(QStringLiteral("A")), nullptr);
        } else {
            auto *lookup = As<TkSQLLookup>(QStringLiteral("A"));
            ASSERT_NE(lookup, nullptr);
            // A lookup has its buttons inside the control, which is why its rows expect -1 for the
            // separate button checked after this chain.
            EXPECT_EQ(lookup->EditButtonVisible(), c.editButton == 1);
            EXPECT_EQ(lookup->DropDownButtonVisible(), c.dropDown == 1);
            EXPECT_EQ(lookup->ShowEditInViewMode, c.inViewMode == 1);
        }
        QPushButton *button = ButtonAfter(QStringLiteral("A"));
        if (c.button < 0) {
            EXPECT_EQ(button, nullptr);
        } else {
            ASSERT_NE(button, nullptr);
            // isHidden reports only whether the button itself was hidden; isVisible would also be
            // false for a shown button on a form that is not on the screen.
            EXPECT_EQ(!button->isHidden(), c.button == 1);
            EXPECT_EQ(button->toolTip(), QStringLiteral("Uredi zapis"));
            EXPECT_EQ(button->property("Tag").toInt(), 1);
            // The button touches the control's right edge and is as wide as the control is high,
            // so a change of the control's size must move and resize the button too.
            EXPECT_EQ(button->x(), control->x() + control->width());
            EXPECT_EQ(button->width(), control->height());
        }
        // The re-arranging pass finds the control and its button again.
        const int count = f.ComponentCount();
        // An unchanged component count shows that the second pass reuses the control and its
        // button instead of creating another pair.
        f.DoAfterCreate(nullptr);
        EXPECT_EQ(f.ComponentCount(), count);
    }
}

TEST_F(EditListFields, AKindWithoutATableCannotBeShown)
{
    // The empty fifth member removes the default table name. With no pick list and no table the
    // chain has nothing to build a control from.
    TClientEdit &f = Make({TSpecRow(1, QStringLiteral("A")).OfKind(901)}, {{901, QString(), QString(), QString(), QString()}},
                          QStringLiteral("A"), {QStringLiteral("1")});
    // A try block is used rather than a throw assertion because the message is checked too: it
    // must name both the kind number and the field. Reaching the line after the call counts as a
    // failure.
    try {
        f.DoAfterCreate(&f);
        ADD_FAILURE() << "no failure";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Komponenta tipa sfk = 901 ni podprta. Prikaz polja \"A\" ni možen."));
    }
}

TEST_F(EditListFields, TheRecordsCompanionFieldsGiveTheShownValues)
{
    struct TCase
    {
        const char *name;
        QString fields;
        QStringList values;
        const char *alias, *text;
        bool shown; // SetValues ran
    };
    // Captions are joined with a space in the order T0, T1 and stop at the first gap, so
    // "Kovinarstvo" and "Kranj" give "Kovinarstvo Kranj", while T1 without T0 gives an empty text.
    // In the last row the "-1" and "?" must not reach the user as if they were a real code and
    // name.
    const TCase cases[] = {
            {"captions up to the first missing one", QStringLiteral("A;A__C;A__A;A__T0;A__T1"),
             {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("P001"), QStringLiteral("Kovinarstvo"), QStringLiteral("Kranj")},
             "P001", "Kovinarstvo Kranj", true},
            {"no first caption, no captions", QStringLiteral("A;A__C;A__A;A__T1"),
             {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("P001"), QStringLiteral("Kranj")}, "P001", "", true},
            {"nothing found on the server", QStringLiteral("A;A__C;A__A;A__T0"),
             {QStringLiteral("-1"), QStringLiteral("1"), QStringLiteral("-1"), QStringLiteral("?")}, "", "", false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty link makes kind 900 a lookup, the control that takes the companion values.
        TClientEdit &f = Make({TSpecRow(1, QStringLiteral("A")).OfKind(900)}, {{900, QString(), QString(), QString()}}, c.fields, c.values);
        f.DoAfterCreate(&f);
        auto *lookup = As<TkSQLLookup>(QStringLiteral("A"));
        ASSERT_NE(lookup, nullptr);
        EXPECT_EQ(lookup->AliasValue, QString::fromUtf8(c.alias));
        EXPECT_EQ(lookup->TextValue, QString::fromUtf8(c.text));
        EXPECT_EQ(lookup->KeyValueOk(), c.shown);
    }
    // A combo gets the value as not found.
    TClientEdit &g = Make({TSpecRow(1, QStringLiteral("A")).OfKind(902)}, {{902, QStringLiteral("2"), QString(), QString()}},
                          QStringLiteral("A;A__C;A__A"), {QStringLiteral("-1"), QStringLiteral("1"), QStringLiteral("-1")});
    g.DoAfterCreate(&g);
    auto *combo = As<TkSQLDBComboBox>(QStringLiteral("A"));
    ASSERT_NE(combo, nullptr);
    // The "-1" that marks a record not found must not slip into the combo's list as a value that
    // could be chosen.
    EXPECT_FALSE(combo->Values.contains(QStringLiteral("-1")));
}

TEST_F(EditListFields, LookupFiltersAndHistoryDates)
{
    struct TCase
    {
        const char *name;
        std::vector<std::pair<QString, QString>> columns;
        int filterType;
        QString historyField;
        // Also selects the check: above zero is compared as an exact day number, below zero means
        // today's date, and zero leaves the date unchecked.
        double historyDate;
    };
    // The same column takes three forms: digits such as 20240131, which become day number 45322; a
    // field name, which is kept as HistoryDateField; and a variable, which is resolved to a date
    // at once. For the filter, a missing type column means type 5, but an empty filter gives type
    // 0.
    const TCase cases[] = {
            {"a filter without a type column: 5", {{QStringLiteral("Lookup_SQLFilter"), QStringLiteral("Aktiven = 1")}}, 5, {}, 0},
            {"a filter with its type", {{QStringLiteral("Lookup_SQLFilter"), QStringLiteral("x")}, {QStringLiteral("Lookup_SQLFilterType"), QStringLiteral("3")}}, 3, {}, 0},
            {"no filter", {{QStringLiteral("Lookup_SQLFilter"), QString()}}, 0, {}, 0},
            {"a history date", {{QStringLiteral("Lookup_HistoryDate"), QStringLiteral("20240131")}}, 0, {}, 45322},
            {"a history date field", {{QStringLiteral("Lookup_HistoryDate"), QStringLiteral("Datum")}}, 0, QStringLiteral("Datum"), 0},
            {"a variable giving the date", {{QStringLiteral("Lookup_HistoryDate"), QStringLiteral("§CDAY§")}}, 0, {}, -1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TSpecRow spec = TSpecRow(1, QStringLiteral("A")).OfKind(900);
        // Adds only the columns the row lists, so the first case really runs without a filter type
        // column rather than with an empty one.
        for (const auto &[column, value] : c.columns)
            spec.With(column, value);
        TClientEdit &f = Make({spec}, {{900, QString(), QString(), QString()}}, QStringLiteral("A;A__C"),
                              {QStringLiteral("1"), QStringLiteral("1")});
        f.DoAfterCreate(&f);
        auto *lookup = As<TkSQLLookup>(QStringLiteral("A"));
        ASSERT_NE(lookup, nullptr);
        EXPECT_EQ(lookup->LookupSQLFilterType, c.filterType);
        EXPECT_EQ(lookup->HistoryDateField, c.historyField);
        if (c.historyDate > 0) {
            EXPECT_EQ(lookup->HistoryDateValue.Value(), c.historyDate);
        } else if (c.historyDate < 0) {
            EXPECT_EQ(lookup->HistoryDateValue.Value(), Date().Value());
        }
    }
}

// ---- values ------------------------------------------------------------------------------------------------------

TEST_F(EditListFields, CheckBoxesStoreTheirValues)
{
    struct TCase
    {
        const char *name;
        int kind;
        QString picks;
        TFieldType type;
        const char *unchecked, *checked;
    };
    // Two pick values are read as unchecked;checked, and a single one is the checked value with an
    // empty text for unchecked. Without pick values the field type decides, "False" and "True" for
    // a Boolean and "0" and "1" for text. Kind 69 ignores both: it has "N;D" on a text field and
    // still stores "False" and "True".
    const TCase cases[] = {
            {"two values", 9, QStringLiteral("N;D"), ftWideString, "N", "D"},
            {"one value", 9, QStringLiteral("D"), ftWideString, "", "D"},
            {"a Boolean field", 9, QString(), ftBoolean, "False", "True"},
            {"a text field", 2004, QString(), ftWideString, "0", "1"},
            {"kind 46", 46, QString(), ftWideString, "0", "1"},
            {"kind 69 always", 69, QStringLiteral("N;D"), ftWideString, "False", "True"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The row is built in a lambda because PickValues is set as a member after the chained
        // calls, while Metadata takes finished rows.
        Metadata(ListTab, {[&] {
                     TSpecRow s = TSpecRow(1, QStringLiteral("A")).OfKind(c.kind);
                     s.PickValues = c.picks;
                     return s;
                 }()});
        Kinds({{c.kind, QString(), QString(), QString()}});
        // Make is not used here because the field's type changes from case to case. The form
        // starts without fields, and the data set built below is loaded into it before
        // DoAfterCreate looks for field A.
        TClientEdit &f = Form(QString());
        TClientDataSet cds;
        // Only the text type takes a length, here 10; the Boolean field is defined with size 0.
        // The definition must be there before CreateDataSet, which builds the columns from it.
        cds.FieldDefs()->Add(QStringLiteral("A"), c.type, c.type == ftWideString ? 10 : 0);
        cds.CreateDataSet();
        cds.Append();
        cds.Post();
        f.ClientDataSet->SetData(cds.Data());
        f.ClientDataSet->First();
        f.DoAfterCreate(&f);
        auto *box = As<TDBCheckBox>(QStringLiteral("A"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->ValueUnchecked(), QString::fromLatin1(c.unchecked));
        EXPECT_EQ(box->ValueChecked(), QString::fromLatin1(c.checked));
        // A check box is one letter wide plus 3 pixels, whatever its kind, since its caption is a
        // separate label.
        EXPECT_EQ(box->width(), f.MaxLetterWidth + 3);
    }
}

// A one-way box (kind 46): unticking it by mouse or space shows 748 and leaves the box and the field ticked;
// an unticked box takes the same input as any box.
TEST_F(EditListFields, AKeptCheckBoxCannotBeSwitchedOff)
{
    struct TCase
    {
        const char *name;
        bool space;
        const char *value;
        bool refused;
    };
    const TCase cases[] = {
            {"ticked, mouse", false, "1", true},
            {"ticked, space", true, "1", true},
            {"unticked, mouse", false, "0", false},
            {"unticked, space", true, "0", false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TClientEdit &f = Make({TSpecRow(1, QStringLiteral("A")).OfKind(46)}, {{46, QString(), QString(), QString()}},
                              QStringLiteral("A"), {QString::fromLatin1(c.value)});
        f.DoAfterCreate(&f);
        auto *box = As<TDBCheckBox>(QStringLiteral("A"));
        ASSERT_NE(box, nullptr);
        // The box must be enabled and the record in edit mode, so that a box left ticked is due to
        // the refusal and not to a control or record that takes no input.
        f.SetCompEnabled(box, true);
        f.ClientDataSet->Edit();
        ASSERT_EQ(box->checkState(), c.refused ? Qt::Checked : Qt::Unchecked);
        // The list of shown dialogs keeps growing over the cases, so only the difference from this
        // count tells whether this input raised a message.
        const size_t shown = dialogs.Shown().size();
        // The answer has to be waiting before the event is sent, because the message box opens
        // inside sendEvent.
        if (c.refused)
            dialogs.AnswerMessageBox(1);
        // Only the press is sent, for the mouse and for the key, so a refusal has to come at the
        // press. The unticked rows therefore check only that no message appears, not that the box
        // becomes ticked.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), box->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(box, c.space ? static_cast<QEvent *>(&space) : static_cast<QEvent *>(&press));
        ASSERT_EQ(dialogs.Shown().size(), shown + (c.refused ? 1 : 0));
        if (c.refused) {
            EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Te lastnosti ne morete izključiti."));
            EXPECT_EQ(box->checkState(), Qt::Checked);
            EXPECT_EQ(f.ClientDataSet->FieldByName(QStringLiteral("A"))->AsString(), QStringLiteral("1"));
        }
    }
}

TEST_F(EditListFields, ACheckBoxCaptionReadsAfterTheBox)
{
    TClientEdit &f = Make({TSpecRow(1, QStringLiteral("A")).OfKind(2004).Caption(QStringLiteral("Obveščanje"))},
                          {{2004, QString(), QString(), QString()}}, QStringLiteral("A"), {QStringLiteral("1")});
    f.DoAfterCreate(&f);
    QWidget *box = Control(QStringLiteral("A"));
    QLabel *caption = CaptionOf(QStringLiteral("A"));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->x(), box->x() + 7 + 7); // the width the box takes: "A" and one letter
    // The caption may start no lower than the box's bottom edge, which keeps the two on one line.
    EXPECT_EQ(caption->y() <= box->y() + box->height(), true);
}

TEST_F(EditListFields, CombosAndRadioGroupsShowTheStoredValuesItem)
{
    // The stored "B" differs from the pick value "b" only in case and must still find the second
    // text, "Druga". The first text holds a §X§ marker, which has to stay unreplaced in the items.
    TSpecRow levels = TSpecRow(1, QStringLiteral("A")).OfKind(384).With(QStringLiteral("PickList"),
                                                                       QStringLiteral("Prva §X§;Druga"));
    levels.PickValues = QStringLiteral("a;b");
    TSpecRow choice = TSpecRow(2, QStringLiteral("B")).OfKind(10).With(QStringLiteral("PickList"), QStringLiteral("Ročno;Samodejno;Nikoli"));
    choice.PickValues = QStringLiteral("1;2;3");
    // This field has no pick list of its own: the values S;M;L and their texts come from the kind,
    // whereas the field above brings its own.
    TSpecRow sizes = TSpecRow(3, QStringLiteral("C")).OfKind(13);
    TSpecRow fonts = TSpecRow(4, QStringLiteral("D")).OfKind(29);
    TClientEdit &f = Make({levels, choice, sizes, fonts},
                          {{384, QString(), QString(), QString()}, {10, QString(), QString(), QString()},
                           {13, QString(), QStringLiteral("S;M;L"), QStringLiteral("Majhna;Srednja;Velika")},
                           {29, QString(), QString(), QString()}},
                          QStringLiteral("A;B;C;D"), {QStringLiteral("B"), QStringLiteral("2"), QStringLiteral("L"), QString()});
    f.DoAfterCreate(&f);
    auto *combo = As<TkDBComboBox>(QStringLiteral("A"));
    ASSERT_NE(combo, nullptr);
    // The stored value's place, letter case aside; the texts as written.
    EXPECT_EQ(combo->currentText(), QStringLiteral("Druga"));
    EXPECT_EQ(combo->Items().first(), QStringLiteral("Prva §X§"));
    auto *radio = As<TDBRadioGroup>(QStringLiteral("B"));
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->ItemIndex(), 1);
    EXPECT_EQ(radio->Columns(), 1);
    // The height is one line more than the rows of buttons: three buttons in one column make 4
    // lines of int(13 * 1.4) = 18, or 72. The two-column group below has two rows, so 3 lines of
    // 13, or 39.
    EXPECT_EQ(radio->height(), 4 * int(13 * 1.4));
    auto *two = As<TDBRadioGroup>(QStringLiteral("C"));
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->Columns(), 2);
    EXPECT_EQ(two->ItemIndex(), 2);
    EXPECT_EQ(two->height(), 3 * 13);
    auto *font = As<TkDBComboBox>(QStringLiteral("D"));
    ASSERT_NE(font, nullptr);
    // This kind stores the shown text itself, so values and items are the same list.
    EXPECT_EQ(font->Values, font->Items());

    // Enabling switches the group and the box; a chosen button writes its value.
    f.SetCompEnabled(radio, false);
    EXPECT_FALSE(radio->isEnabled());
    EXPECT_FALSE(IsCompEditable(radio));
    f.SetCompEnabled(radio, true);
    EXPECT_TRUE(IsCompEditable(radio));
    // The record must be in edit mode before the click, or the chosen value could not be written
    // to the field.
    f.ClientDataSet->Edit();
    // Children come in the order they were added, so index 2 is the third button, whose pick value
    // is "3".
    radio->findChildren<QAbstractButton *>().at(2)->click();
    EXPECT_EQ(f.ClientDataSet->FieldByName(QStringLiteral("B"))->AsString(), QStringLiteral("3"));
}

TEST_F(EditListFields, APaymentReferenceTakesItsModelsAndMasks)
{
    // The three masks are told apart by the prefix of their code: none for the SI mask, RF and TX
    // for the others. The validity dates are left null.
    FillTable(dm->ksVariableCDS.get(), QStringLiteral("Code:s;ValidSince:d;ValidThru:d;ksSfkId:i;DateValue:d;ImageValue:s;FValue:s"),
              {{Variant(QStringLiteral("PaymentReferenceMask")), Variant(), Variant(), Variant(1),
                Variant(), Variant(QString()), Variant(QStringLiteral("9999-9999;0; "))},
               {Variant(QStringLiteral("RFPaymentReferenceMask")), Variant(), Variant(), Variant(1),
                Variant(), Variant(QString()), Variant(QStringLiteral("99aaaa;0; "))},
               {Variant(QStringLiteral("TXPaymentReferenceMask")), Variant(), Variant(), Variant(1),
                Variant(), Variant(QString()), Variant(QStringLiteral("aaaa;0; "))}});
    // The kind's pick values serve as the list of models here. The stored "SI121234-5678" begins
    // with the model SI12, which must end up selected in the model combo.
    TClientEdit &f = Make({TSpecRow(1, QStringLiteral("A")).OfKind(2109)}, {{2109, QString(), QStringLiteral("SI00;SI12;RF"), QString()}},
                          QStringLiteral("A"), {QStringLiteral("SI121234-5678")});
    f.DoAfterCreate(&f);
    auto *reference = As<TkReferenceEdit>(QStringLiteral("A"));
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->Items(), (QStringList{QStringLiteral("SI00"), QStringLiteral("SI12"), QStringLiteral("RF")}));
    EXPECT_EQ(reference->SIEditMask, QStringLiteral("9999-9999;0; "));
    EXPECT_EQ(reference->RFEditMask, QStringLiteral("99aaaa;0; "));
    EXPECT_EQ(reference->TXEditMask, QStringLiteral("aaaa;0; "));
    EXPECT_EQ(reference->ModelCombo()->currentText(), QStringLiteral("SI12"));
    f.SetCompEnabled(reference, false);
    EXPECT_FALSE(IsCompEditable(reference));
    f.SetCompEnabled(reference, true);
    EXPECT_TRUE(IsCompEditable(reference));
}

TEST_F(EditListFields, TheEditRecordButtonOpensTheLinkedRecordOnlyWhenItIsThere)
{
    TSpecRow spec = TSpecRow(1, QStringLiteral("A")).OfKind(900);
    // The field's own pick list gives a combo with the separate edit-record button that this test
    // needs; a lookup would have none.
    spec.PickValues = QStringLiteral("1;2");
    TClientEdit &f = Make({spec}, {{900, QString(), QString(), QString()}}, QStringLiteral("A"), {QStringLiteral("2")});
    f.DoAfterCreate(&f);
    QPushButton *button = ButtonAfter(QStringLiteral("A"));
    ASSERT_NE(button, nullptr);
    // A button whose field is gone opens nothing.
    button->setProperty("Tag", 99);
    // No field has the number 99, so the click must return quietly and leave the field table on
    // row 1, where the rest of the form expects it.
    f.EditLinkedRecordClick(button);
    EXPECT_EQ(dm->ksViewSpecCDS->FieldByName(QStringLiteral("ksViewSpecId"))->AsInteger(), 1);
    f.EditLinkedRecordClick(nullptr);
    // Starts as true so that the false below can only come from the call, which reports an unknown
    // view apart from one that may not be edited.
    bool found = true;
    EXPECT_FALSE(f.CanEditViewByTableType(42, found));
    EXPECT_FALSE(found);
    EXPECT_TRUE(f.CanEditViewByTableType(2, found));
    EXPECT_TRUE(found);
    // This switch overrides the table type: view 2 was allowed just above and is now refused.
    f.RestrictLkpEdits = true;
    EXPECT_FALSE(f.CanEditView(2));
}

// Counts the exit logic a chosen value runs.
class TExitCountingForm : public TClientEdit
{
public:
    QStringList Exits;
    // Records the call without passing it to the base class, so the real exit logic does not run
    // and cannot alter the field or the focus during the count.
    void CompExit(QWidget *Control, bool Check) override
    {
        Exits << QStringLiteral("%1:%2").arg(Control->objectName()).arg(Check);
    }
};

TEST_F(EditListFields, AChosenComboEntryWritesTheValueAndRunsTheExitLogicOnce)
{
    TSpecRow spec = TSpecRow(1, QStringLiteral("A")).OfKind(384).With(QStringLiteral("PickList"), QStringLiteral("Prva;Druga"));
    spec.PickValues = QStringLiteral("a;b");
    Metadata(ListTab, {spec});
    Views();
    Kinds({{384, QString(), QString(), QString()}});
    // The test hands in its own form class so that the override is in place. The cast on the next
    // line holds because the returned form is this very object.
    TClientEdit &f = Form(QStringLiteral("A"), false, {QStringLiteral("a")}, std::make_unique<TExitCountingForm>());
    auto &form = static_cast<TExitCountingForm &>(f);
    // Shown before the controls are built, since a control can take the focus only in a visible
    // window.
    f.show();
    f.DoAfterCreate(&f);
    auto *combo = As<TkDBComboBox>(QStringLiteral("A"));
    ASSERT_NE(combo, nullptr);
    TField *field = f.ClientDataSet->FieldByName(QStringLiteral("A"));
    struct TCase
    {
        const char *name;
        bool focused, editing;
        int index;
        const char *value;
        // Index 1 stands for "b", so the first two rows offer a new value and must still keep "a":
        // one lacks the focus, the other the edit mode. Only the last row changes the field, so
        // each earlier one starts from "a".
        int exits;
    } cases[] = {{"not focused", false, true, 1, "a", 0},
                 {"the record not being changed", true, false, 1, "a", 0},
                 {"the same value", true, true, 0, "a", 0},
                 {"a new value", true, true, 1, "b", 1}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        form.Exits.clear();
        // Leaves edit mode and drops pending changes, so a row with editing set to false really
        // starts from a record that is only being viewed.
        if (f.ClientDataSet->State() != dsBrowse)
            f.ClientDataSet->Cancel();
        if (c.editing)
            f.ClientDataSet->Edit();
        if (c.focused) {
            f.activateWindow();
            combo->setFocus();
            // Activation and focus arrive through the event loop, so they are processed before the
            // check. Where the platform refuses the focus, the skip ends the whole test, after the
            // unfocused row has already run.
            QApplication::processEvents();
            if (QApplication::focusWidget() != combo)
                GTEST_SKIP() << "the platform gives no focus";
        } else {
            combo->clearFocus();
            f.setFocus();
        }
        {
            // Changing the index emits the combo's signals, which could run the handler on their
            // own. They are blocked so that the explicit ComboChange call is the only one and the
            // exit count can be exact.
            const QSignalBlocker quiet(combo);
            combo->setCurrentIndex(c.index);
        }
        f.ComboChange(combo);
        EXPECT_EQ(field->AsString(), QString::fromLatin1(c.value));
        EXPECT_EQ(form.Exits.size(), c.exits);
        if (c.exits) {
            // The value from before the choice is kept, so the exit logic can compare the old "a"
            // with the new "b".
            EXPECT_EQ(f.OldCompValue, QStringLiteral("a"));
        }
    }
}

} // namespace
