// The enter and exit logic of the record edit form's fields (baseline, message memory, ciphered kinds,
// child fields, server checks, re-showing) and the dependent field rules (set-null, set-value, enabling,
// showing, the server-check button).
#include "tests/Client/edit/EditFormFixture.h"

#include "Client/edit/TEditRules.h"
#include "Client/helpers/kStringCipher.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/ui/Sound.h"

#include <QApplication>
#include <QLineEdit>

namespace {

// One tab is enough for these forms; Make and the flag test pass it to Metadata together with
// their own field specs.
const std::vector<TTabRow> ExitTab = {TTabRow(1, QStringLiteral("Osnovno"))};

// Server requests and re-shows recorded instead of sent.
class TExitForm : public TClientEdit
{
public:
    // Request type ids in the order they were asked for, so a test can compare the whole sequence
    // and an empty list means nothing was sent.
    std::vector<int> Requests;
    // One "field:old>new" entry per sender field: a visit that changes A from x to y is recorded
    // as "A:x>y".
    QStringList Sent;
    int Reshows = 0;
    // Copies the sender fields out of the request body during the call, while they describe this
    // request. It returns true, so the calling code carries on as after a request that succeeded.
    bool DoDataRequest(int RequestTypeId, bool, const QString &) override
    {
        Requests.push_back(RequestTypeId);
        const auto list = Request.Body().SenderField();
        for (int i = 0; i < list.Count(); ++i)
            Sent << list[i].FieldName() + QLatin1Char(':') + list[i].OldValue() + QLatin1Char('>') + list[i].NewValue();
        return true;
    }
    bool DoOnFormShow(QObject *Sender, bool DoExecConstraintFields) override
    {
        // A null sender marks a re-show, which is counted and goes no further. A call with a
        // sender still runs the real show step, so the form comes up normally.
        if (!Sender) {
            ++Reshows;
            return true;
        }
        return TClientEdit::DoOnFormShow(Sender, DoExecConstraintFields);
    }
};

// Make builds a form from field specs and start values, Visit plays one enter, type and leave on a
// control, and Value reads what ended up in the dataset. Most tests below are tables of cases run
// through these three, with a new form for each case.
class EditFieldExit : public EditFormTest
{
protected:
    // The password test ciphers text itself and through the form; setting the key in the
    // constructor gives both the same one before a form exists.
    EditFieldExit() { env.SetEnv("DV_STRING_CIPHER_KEY", "field exit test key"); }

    // Kinds: 1 text, 2 a text keyed by a prefix, 71 password twice, 90002 SSCC.
    void Kinds()
    {
        // Each row follows the order of the column list. Kind 2 is the only one with a
        // PrefixKeyField, and that is what the child field test relies on.
        FillTable(dm->ksSfkCDS.get(), QStringLiteral("ksSfkId:i;Code:s;EditMask:s;TableName:s;PrefixKeyField:s"),
                  {{Variant(1), Variant(QStringLiteral("TEXT")), Variant(QString()), Variant(QString()), Variant(QString())},
                   {Variant(2), Variant(QStringLiteral("KEYED")), Variant(QString()), Variant(QString()),
                    Variant(QStringLiteral("Skupina"))},
                   {Variant(71), Variant(QStringLiteral("PWD")), Variant(QString()), Variant(QString()), Variant(QString())},
                   {Variant(90002), Variant(QStringLiteral("SSCC")), Variant(QString()), Variant(QString()), Variant(QString())}});
    }

    // Metadata and kinds are filled before the form is created and DoAfterCreate runs, since the
    // controls come from them. The specs describe the fields; the names in fields and the entries
    // of values pair up by position.
    TExitForm &Make(const std::vector<TSpecRow> &specs, const QString &fields, const QStringList &values)
    {
        Metadata(ExitTab, specs);
        Kinds();
        TClientEdit &f = Form(fields, false, values, std::make_unique<TExitForm>());
        f.DoAfterCreate(&f);
        f.show();
        // Fields accept values only while the dataset is in an edit state, and Visit writes to
        // them right away.
        f.ClientDataSet->Edit();
        // The fields take input, as the show step of an edited record leaves them.
        for (const auto &[name, object] : f.CompList)
            if (auto *control = qobject_cast<QWidget *>(object))
                f.SetCompEnabled(control, true);
        // The cast is sound because the form was created from a TExitForm a few lines above.
        return static_cast<TExitForm &>(f);
    }

    // Enter, the text typed (or the field set when the control is no edit), exit.
    void Visit(TClientEdit &f, const QString &name, const QString &typed, bool check = true)
    {
        QWidget *control = Control(name);
        ASSERT_NE(control, nullptr) << name.toStdString();
        // Entering takes the baseline into OldCompValue, the value the exit compares with. Without
        // this call a change could not be told from an untouched field.
        f.CompEnter(control);
        // Text typed into an edit reaches the field through the exit logic itself; other controls
        // have no text to set, so their field is written directly.
        if (auto *edit = qobject_cast<QLineEdit *>(control))
            edit->setText(typed);
        else
            f.ClientDataSet->FieldByName(name)->SetAsString(typed);
        // Cleared between enter and exit, so that a control found here afterwards was put there by
        // this exit. DoNotSet_OldCompValue is left alone, because a second visit depends on it.
        f.FocusBackControl = nullptr;
        f.CompExit(control, check);
    }

    QString Value(const QString &name) const { return form->ClientDataSet->FieldByName(name)->AsString(); }
};

// Each case gives the start value, the typed text and what must follow: the number of message
// boxes, whether the focus is sent back, and the stored value. A rejected text still stays in the
// field.
TEST_F(EditFieldExit, TheExitOfAChangedValue)
{
    struct TCase
    {
        const char *name;
        TSpecRow spec;
        const char *start, *typed;
        int boxes;
        bool focusBack;
        const char *stored;
    };
    // The first value, 1, is below the minimum of 5 but unchanged, so it is not checked. Going
    // from 7 to 3 is checked and fails. The scanned code loses its leading "00" and 18 digits
    // remain; a 20-digit text starting with "11" is not shortened.
    const TCase cases[] = {
            {"unchanged: nothing but the highlight", TSpecRow(1, QStringLiteral("A")).With(QStringLiteral("Value_Min"), QStringLiteral("5")),
             "1", "1", 0, false, "1"},
            {"a wrong value", TSpecRow(1, QStringLiteral("A")).With(QStringLiteral("Value_Min"), QStringLiteral("5")), "7", "3", 1,
             true, "3"},
            {"a 20-digit scanned SSCC", TSpecRow(1, QStringLiteral("A")).OfKind(90002), "", "00123456789012345675", 0, false,
             "123456789012345675"},
            // Kept as it came, it fails the kind's length.
            {"a 20-digit value of other digits", TSpecRow(1, QStringLiteral("A")).OfKind(90002), "", "11123456789012345675", 1,
             true, "11123456789012345675"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TExitForm &f = Make({c.spec}, QStringLiteral("A"), {QString::fromLatin1(c.start)});
        // Exactly as many answers are queued as boxes are expected.
        for (int i = 0; i < c.boxes; ++i)
            dialogs.AnswerMessageBox(1);
        // The recorder keeps the boxes of earlier cases, so the size before the visit is
        // subtracted.
        const size_t before = dialogs.Shown().size();
        Visit(f, QStringLiteral("A"), QString::fromLatin1(c.typed));
        EXPECT_EQ(dialogs.Shown().size() - before, size_t(c.boxes));
        EXPECT_EQ(f.FocusBackControl != nullptr, c.focusBack);
        EXPECT_EQ(Value(QStringLiteral("A")), QString::fromLatin1(c.stored));
        // The baseline stays at the start value when a box came up or nothing changed. Otherwise
        // it moves to the stored value, which for the scanned code is the shortened one and not
        // the typed text.
        EXPECT_EQ(f.OldCompValue, QString::fromLatin1(c.boxes || !strcmp(c.start, c.typed) ? c.start : c.stored));
    }
}

// Typing 3 under a minimum of 5 brings a box and sends the focus back. Leaving again with the same
// 3 must let the user out without a second box, and 3 then becomes the baseline.
TEST_F(EditFieldExit, AWrongValueTwiceShowsOneBox)
{
    TExitForm &f = Make({TSpecRow(1, QStringLiteral("A")).With(QStringLiteral("Value_Min"), QStringLiteral("5"))},
                        QStringLiteral("A"), {QStringLiteral("7")});
    dialogs.AnswerMessageBox(1);
    Visit(f, QStringLiteral("A"), QStringLiteral("3"));
    ASSERT_TRUE(f.FocusBackControl);
    // This flag is what carries over to the next enter: with it set, the baseline remains 7
    // instead of becoming the rejected 3.
    EXPECT_TRUE(f.DoNotSet_OldCompValue);
    // The focus comes back: the baseline and the message stay; the same text leaves now.
    Visit(f, QStringLiteral("A"), QStringLiteral("3"));
    EXPECT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_FALSE(f.FocusBackControl);
    EXPECT_EQ(f.OldCompValue, QStringLiteral("3"));
}

// Leaving a changed field of kind 71 asks for the text a second time. Equal texts are stored
// ciphered; different ones bring a box and return the focus; a cancelled prompt returns the focus
// without a box.
TEST_F(EditFieldExit, APasswordTypedTwice)
{
    struct TCase
    {
        const char *name;
        bool answered;
        const char *again;
        bool stored, box;
    } cases[] = {{"the same twice", true, "geslo", true, false},
                 {"two different texts", true, "drugo", false, true},
                 {"the second prompt cancelled", false, "", false, false}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TExitForm &f = Make({TSpecRow(1, QStringLiteral("A")).OfKind(71)}, QStringLiteral("A"), {QString()});
        f.SetCompEnabled(Control(QStringLiteral("A")), true);
        // Plays the second prompt: it checks title, caption and kind, hands back the case's text
        // and reports whether the user confirmed it.
        dm->InputValueWizard = [&c](const QString &title, const QString &, const QString &caption, int kind, QString &value) {
            EXPECT_EQ(title, QStringLiteral("Zamenjava gesla"));
            EXPECT_EQ(caption, QStringLiteral("Novo geslo - znova:"));
            EXPECT_EQ(kind, 71);
            value = QString::fromLatin1(c.again);
            return c.answered;
        };
        if (c.box)
            dialogs.AnswerMessageBox(1);
        const size_t before = dialogs.Shown().size();
        Visit(f, QStringLiteral("A"), QStringLiteral("geslo"));
        QString ciphered;
        EncryptText(QStringLiteral("geslo"), ciphered);
        // Compares cipher texts, which works because the same text and key give the same result
        // here. Testing the equality against a flag covers both the stored and the refused cases
        // in one line.
        EXPECT_EQ(Value(QStringLiteral("A")) == ciphered, c.stored);
        EXPECT_EQ(f.FocusBackControl != nullptr, !c.stored);
        EXPECT_EQ(dialogs.Shown().size() - before, c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Gesli nista enaki."));
        }
    }
}

// A changes from 1 to 2 and names three children. C takes the 2, B keeps its own value because its
// kind is keyed by a prefix, and "Missing", which has no field, is passed over.
TEST_F(EditFieldExit, ChildFieldsTakeTheParentsValueUnlessKeyedByAPrefix)
{
    TExitForm &f = Make({TSpecRow(1, QStringLiteral("A")).With(QStringLiteral("ChildFields"), QStringLiteral("B;C;Missing")),
                         TSpecRow(2, QStringLiteral("B")).OfKind(2), TSpecRow(3, QStringLiteral("C"))},
                        QStringLiteral("A;B;C"), {QStringLiteral("1"), QStringLiteral("b"), QStringLiteral("c")});
    Visit(f, QStringLiteral("A"), QStringLiteral("2"));
    EXPECT_EQ(Value(QStringLiteral("B")), QStringLiteral("b"));
    EXPECT_EQ(Value(QStringLiteral("C")), QStringLiteral("2"));
}

// Shows which request an exit sends for each EditServerCheck mode, and when the form is shown
// again. In these cases a re-show goes without a separate run of the set-value rules; where there
// is no re-show the rules run once.
TEST_F(EditFieldExit, ServerChecksAndReshowing)
{
    struct TCase
    {
        const char *name;
        TSpecRow spec;
        bool fromEdit;
        bool refreshTab;
        std::vector<int> requests;
        int reshows, setValueRuns;
    };
    // Mode 4 asks 43 when the form was opened from another edit form and 42 otherwise; mode 1 from
    // an edit form asks 10. Mode 2 sends nothing on exit, and a tab-dependent field causes a
    // re-show without a request.
    const TCase cases[] = {
            {"mode 4 from an edit form", TSpecRow(1, QStringLiteral("A")).With(QStringLiteral("EditServerCheck"), QStringLiteral("4")),
             true, false, {43}, 1, 0},
            {"mode 4", TSpecRow(1, QStringLiteral("A")).With(QStringLiteral("EditServerCheck"), QStringLiteral("4")), false, false,
             {42}, 1, 0},
            {"mode 1 from an edit form", TSpecRow(1, QStringLiteral("A")).With(QStringLiteral("EditServerCheck"), QStringLiteral("1")),
             true, false, {10}, 1, 0},
            {"mode 2 is the button's", TSpecRow(1, QStringLiteral("A")).With(QStringLiteral("EditServerCheck"), QStringLiteral("2")),
             false, false, {}, 0, 1},
            {"a field the tabs depend on", TSpecRow(1, QStringLiteral("A")), false, true, {}, 1, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TExitForm &f = Make({c.spec}, QStringLiteral("A"), {QStringLiteral("x")});
        f.IsFromEdit = c.fromEdit;
        // The lower-case "a" has to match field A, so the list is searched without regard to case.
        if (c.refreshTab)
            f.RefreshTabFields = QStringLiteral("B;a");
        // Building the form may run the rules already, so only the runs added by the visit are
        // compared.
        const int runs = f.SetValueConstraintRuns;
        Visit(f, QStringLiteral("A"), QStringLiteral("y"));
        EXPECT_EQ(f.Requests, c.requests);
        if (!c.requests.empty()) {
            EXPECT_EQ(f.Sent, QStringList{QStringLiteral("A:x>y")});
        }
        EXPECT_EQ(f.Reshows, c.reshows);
        EXPECT_EQ(f.SetValueConstraintRuns - runs, c.setValueRuns);
    }
}

// The parser needs no form, hence the plain TEST. A line reads as an optional "!condition!", a
// target, and an optional "=value", where "[Field]" names a source and ":[n]" a length.
// "Koda=[Sifra]:[3]" gives target Koda, source Sifra and count 3.
TEST(EditRuleTexts, SetNullLines)
{
    struct TCase
    {
        const char *line;
        const char *condition, *target, *value, *source;
        bool hasValue;
        int count;
    } cases[] = {{"Koda", "", "Koda", "", "", false, 0},
                 {"!Tip=1!Koda", "Tip=1", "Koda", "", "", false, 0},
                 {"Koda=X1", "", "Koda", "X1", "", true, 0},
                 {"Koda=", "", "Koda", "", "", true, 0},
                 {"Koda=[Sifra]", "", "Koda", "", "Sifra", true, 0},
                 {"Koda=[Sifra]:[3]", "", "Koda", "", "Sifra", true, 3},
                 {"Koda=[Sifra]:[x]", "", "Koda", "", "Sifra", true, 0}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.line);
        const TSetNullRule r = ParseSetNullRule(QString::fromLatin1(c.line));
        EXPECT_EQ(r.Condition, QString::fromLatin1(c.condition));
        EXPECT_EQ(r.Target, QString::fromLatin1(c.target));
        EXPECT_EQ(r.Value, QString::fromLatin1(c.value));
        EXPECT_EQ(r.Source, QString::fromLatin1(c.source));
        // HasValue is what separates "Koda=" from "Koda": both have an empty Value, but only the
        // first one carries an equals sign.
        EXPECT_EQ(r.HasValue, c.hasValue);
        EXPECT_EQ(r.Count, c.count);
    }
    // The text mixes all three line endings and has an empty line after A; the result shows that
    // each ending splits and that empty lines are dropped.
    EXPECT_EQ(EditRuleLines(QStringLiteral("A\r\n\r\nB\nC\r")), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
}

// Leaving Sifra with "ABCDEF" applies the rule to Koda, and a change of Koda applies its own rule
// to Opis. Length 3 copies "ABC" and length 0 the whole text. A missing source or a bare target
// empties the field, and a failed condition leaves "k".
TEST_F(EditFieldExit, SetNullRulesCopyEmptyAndCascade)
{
    struct TCase
    {
        const char *rule;
        const char *koda;
    } cases[] = {{"Koda=[Sifra]:[3]", "ABC"}, {"Koda=[Sifra]:[0]", "ABCDEF"}, {"Koda=[Missing]", ""}, {"Koda", ""},
                 {"!Sifra=nič!Koda", "k"}, {"Koda=Z", "Z"}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.rule);
        // The rule is read as UTF-8 because one case holds a "č", which Latin-1 would turn into
        // two wrong characters.
        TExitForm &f = Make({TSpecRow(1, QStringLiteral("Sifra")).With(QStringLiteral("EditSetNullFields"), QString::fromUtf8(c.rule)),
                             TSpecRow(2, QStringLiteral("Koda")).With(QStringLiteral("EditSetNullFields"), QStringLiteral("Opis")),
                             TSpecRow(3, QStringLiteral("Opis"))},
                            QStringLiteral("Sifra;Koda;Opis"), {QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("o")});
        Visit(f, QStringLiteral("Sifra"), QStringLiteral("ABCDEF"));
        EXPECT_EQ(Value(QStringLiteral("Koda")), QString::fromLatin1(c.koda));
        // The target's own exit ran when it changed: its rule empties Opis.
        EXPECT_EQ(Value(QStringLiteral("Opis")), QLatin1String(c.koda) == QLatin1String("k") ? QStringLiteral("o") : QString());
    }
}

// Calls the set-value step directly with each rule. A field in brackets is copied, the first line
// whose condition holds is used, OLDVALUE brings back the posted value, and an unknown field
// leaves the current one.
TEST_F(EditFieldExit, SetValueRules)
{
    struct TCase
    {
        const char *rule;
        const char *expected;
    } cases[] = {{"[Sifra]", "NOVA"}, {"!Sifra=NOVA!Da\nNe", "Da"}, {"!Sifra=X!Da", "stara"}, {"OLDVALUE", "stara"},
                 {"[Missing]", "zdaj"}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.rule);
        TExitForm &f = Make({TSpecRow(1, QStringLiteral("Sifra")), TSpecRow(2, QStringLiteral("Koda"))},
                            QStringLiteral("Sifra;Koda"), {QStringLiteral("a"), QStringLiteral("stara")});
        // Posting makes "stara" the old value before "zdaj" is written over it. The two must
        // differ for OLDVALUE to prove anything: it returns "stara" and not the current "zdaj".
        f.ClientDataSet->Post();
        f.ClientDataSet->Edit();
        f.ClientDataSet->FieldByName(QStringLiteral("Koda"))->SetAsString(QStringLiteral("zdaj"));
        f.ClientDataSet->FieldByName(QStringLiteral("Sifra"))->SetAsString(QStringLiteral("NOVA"));
        // In this round the current value is made equal to the posted one, so the case shows just
        // that "Da" is not written when its condition fails.
        if (QLatin1String(c.rule) == QLatin1String("!Sifra=X!Da"))
            f.ClientDataSet->FieldByName(QStringLiteral("Koda"))->SetAsString(QStringLiteral("stara"));
        f.SetValueConstraint(Control(QStringLiteral("Koda")), true, QString::fromLatin1(c.rule), QStringLiteral("Koda"));
        EXPECT_EQ(Value(QStringLiteral("Koda")), QString::fromLatin1(c.expected));
        EXPECT_FALSE(f.SettingValue);
    }
}

// A caption that reads values shows what the set-value rules wrote, under the request's layout overrides.
TEST_F(EditFieldExit, CaptionsShowWhatTheRulesWrote)
{
    // The first caption line applies only when Sifra is x, so the second is used. Leaving Sifra
    // with NOVA first copies it to Koda and then builds "Koda NOVA"; captions built before the
    // rules would still show the old "b".
    TExitForm &f = Make({TSpecRow(1, QStringLiteral("Sifra")),
                         TSpecRow(2, QStringLiteral("Koda")).SetValueConstraint(QStringLiteral("[Sifra]")),
                         TSpecRow(3, QStringLiteral("Naziv")).Caption(QStringLiteral("!Sifra=x!nikoli\nKoda [Koda]"))},
                        QStringLiteral("Sifra;Koda;Naziv"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    Visit(f, QStringLiteral("Sifra"), QStringLiteral("NOVA"));
    EXPECT_EQ(Value(QStringLiteral("Koda")), QStringLiteral("NOVA"));
    ASSERT_NE(CaptionOf(QStringLiteral("Naziv")), nullptr);
    EXPECT_EQ(CaptionOf(QStringLiteral("Naziv"))->text(), QStringLiteral("Koda NOVA"));
    // The override is added while the form is already showing and names view, field and property.
    // The next exit has to prefer it to the caption in the spec, without the form being built
    // again.
    const IXMLViewSpecOverrides item = f.Request.Body().ViewSpecOverrides().Add();
    item.Set_ksViewId(1);
    item.Set_FieldName(QStringLiteral("Naziv"));
    item.Set_PropertyName(QStringLiteral("EditDisplayLabel"));
    item.Set_Value(QStringLiteral("!Sifra=x!nikoli\nOznaka [Koda]"));
    Visit(f, QStringLiteral("Sifra"), QStringLiteral("DRUGA"));
    EXPECT_EQ(CaptionOf(QStringLiteral("Naziv"))->text(), QStringLiteral("Oznaka DRUGA"));
}

// The rule would set Koda to "k", which it already holds. If it were written anyway, the exit of
// Koda would run and empty Opis, so the surviving "o" is the proof.
TEST_F(EditFieldExit, AnEqualTargetIsNotTouched)
{
    TExitForm &f = Make({TSpecRow(1, QStringLiteral("Sifra")).With(QStringLiteral("EditSetNullFields"), QStringLiteral("Koda=k")),
                         TSpecRow(2, QStringLiteral("Koda")).With(QStringLiteral("EditSetNullFields"), QStringLiteral("Opis")),
                         TSpecRow(3, QStringLiteral("Opis"))},
                        QStringLiteral("Sifra;Koda;Opis"), {QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("o")});
    Visit(f, QStringLiteral("Sifra"), QStringLiteral("b"));
    EXPECT_EQ(Value(QStringLiteral("Opis")), QStringLiteral("o"));
}

// Flags are one character wide: the record is made here.
TEST_F(EditFieldExit, AFlagEnablesItsListOnExitAndTheShowStepOnlyDisables)
{
    Metadata(ExitTab, {TSpecRow(1, QStringLiteral("Zastavica"))
                              .With(QStringLiteral("EditEnableFields"), QStringLiteral("A"))
                              .With(QStringLiteral("EditDisableFields"), QStringLiteral("B")),
                      TSpecRow(2, QStringLiteral("A")), TSpecRow(3, QStringLiteral("B"))});
    Kinds();
    TClientEdit &f = Form(QString(), false, {}, std::make_unique<TExitForm>());
    TClientDataSet packet;
    // The width of one character is why Make is not used: the flag field has to be declared by
    // hand in a packet of its own.
    packet.FieldDefs()->Add(QStringLiteral("Zastavica"), ftWideString, 1);
    packet.FieldDefs()->Add(QStringLiteral("A"), ftWideString, 10);
    packet.FieldDefs()->Add(QStringLiteral("B"), ftWideString, 10);
    packet.CreateDataSet();
    packet.AppendRecord({Variant(QStringLiteral("1")), Variant(QStringLiteral("a")), Variant(QStringLiteral("b"))});
    // Merging the change log turns the appended row into plain loaded data; otherwise it would
    // travel in the packet as a pending insert.
    packet.MergeChangeLog();
    // The data is in place before DoAfterCreate, so that the controls are built over existing
    // fields.
    f.ClientDataSet->SetData(packet.Data());
    f.DoAfterCreate(&f);
    QWidget *a = Control(QStringLiteral("A")), *b = Control(QStringLiteral("B"));
    ASSERT_TRUE(a && b);
    // The show direction: a set flag disables its disable list and leaves the enable list as built.
    f.SetCompEnabled(a, false);
    f.ApplyEnableFields(QStringLiteral("Zastavica"), QStringLiteral("A"), QStringLiteral("B"), false);
    EXPECT_FALSE(IsCompEditable(a));
    EXPECT_FALSE(IsCompEditable(b));
    // On exit both directions: "0" counts as not set.
    f.ClientDataSet->Edit();
    f.ClientDataSet->FieldByName(QStringLiteral("Zastavica"))->SetAsString(QStringLiteral("0"));
    // The last argument chooses the direction: false is the show step, true the exit. With "0" the
    // enable list A goes off and the disable list B comes on.
    f.ApplyEnableFields(QStringLiteral("Zastavica"), QStringLiteral("A"), QStringLiteral("B"), true);
    EXPECT_FALSE(IsCompEditable(a));
    EXPECT_TRUE(IsCompEditable(b));
    f.ClientDataSet->FieldByName(QStringLiteral("Zastavica"))->SetAsString(QStringLiteral("1"));
    f.ApplyEnableFields(QStringLiteral("Zastavica"), QStringLiteral("A"), QStringLiteral("B"), true);
    EXPECT_TRUE(IsCompEditable(a));
    EXPECT_FALSE(IsCompEditable(b));
    // An empty flag counts as missing: both lists disabled, both hidden.
    f.ClientDataSet->FieldByName(QStringLiteral("Zastavica"))->Clear();
    f.ApplyEnableFields(QStringLiteral("Zastavica"), QStringLiteral("A"), QStringLiteral("B"), true);
    EXPECT_FALSE(IsCompEditable(a));
    EXPECT_FALSE(IsCompEditable(b));
    f.ApplyShowFields(QStringLiteral("Zastavica"), QStringLiteral("A"), QStringLiteral("B"), true);
    EXPECT_TRUE(a->isHidden());
    EXPECT_TRUE(b->isHidden());
    // A condition that the record fails leaves its line alone.
    f.ClientDataSet->FieldByName(QStringLiteral("Zastavica"))->SetAsString(QStringLiteral("1"));
    // A holds "a", so the condition A=x fails and the line for A is skipped, leaving it hidden
    // from the step before. The line for B has no condition, and the set flag shows it.
    f.ApplyShowFields(QStringLiteral("Zastavica"), QStringLiteral("!A=x!A\nB"), QString(), true);
    EXPECT_TRUE(a->isHidden());
    EXPECT_FALSE(b->isHidden());
}

// The button is the explicit way to ask the server. On a read-only field mode 2 only beeps while
// mode 5 still sends 117; on a field open for input mode 2 sends it too.
TEST_F(EditFieldExit, TheServerCheckButton)
{
    struct TCase
    {
        const char *mode;
        bool readOnly;
        std::vector<int> requests;
        int beeps;
    } cases[] = {{"2", true, {}, 1}, {"5", true, {117}, 0}, {"2", false, {117}, 0}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.readOnly ? " read-only" : ""));
        TExitForm &f = Make({TSpecRow(7, QStringLiteral("A")).With(QStringLiteral("EditServerCheck"), QString::fromLatin1(c.mode))},
                            QStringLiteral("A"), {QStringLiteral("x")});
        auto *edit = qobject_cast<QLineEdit *>(Control(QStringLiteral("A")));
        ASSERT_NE(edit, nullptr);
        // Set after Make, which has just enabled the controls for input.
        edit->setReadOnly(c.readOnly);
        QWidget button;
        // The button finds its field by number: Tag 7 matches the id 7 given to the spec of A.
        button.setProperty("Tag", 7);
        // Created right before the click, so that sounds from building the form are not counted.
        TSoundRecorder sounds;
        f.ButtonServerCheckClick(&button);
        EXPECT_EQ(f.Requests, c.requests);
        EXPECT_EQ(sounds.Beeps(), c.beeps);
        if (!c.requests.empty()) {
            // Nothing was typed, and the request goes out all the same with x as both old and new
            // value.
            EXPECT_EQ(f.Sent, QStringList{QStringLiteral("A:x>x")});
        }
    }
}

} // namespace
