// The data module's localisation: texts by id with and without a module, server texts with segments,
// the fixed texts of the date and scheduler controls, and the refusals of a user's translation.
#include "Client/session/kSessionControls.h"
#include "Platform/rtl/Exception.h"
#include "tests/Client/session/SessionTablesFixture.h"

#include <QMap>

namespace {

// Fixture for the tests of texts by id, of server segments and of controls. Each test gives the
// localisation table its own rows through Translations and then asks the inherited data module for
// a text, so an expected value follows from those rows, the language and the default passed in.
class LocalizationTest : public SessionTablesTest
{
protected:
    // Sets the language as well as the rows. A test that wants another language must therefore set
    // it after this call, and an empty list leaves the table with its two columns and no rows.
    void Translations(const std::vector<std::vector<Variant>> &rows)
    {
        dm->Language = QStringLiteral("USA");
        FillTable(dm->ksLocalizationCDS.get(), QStringLiteral("ksLocalizationId:i;LocaleValue:s"), rows);
    }
};

TEST_F(LocalizationTest, TextsByIdFollowTheLanguageTheTableAndTheArguments)
{
    // Row 701 exists but holds an empty text, while 999999 below has no row at all. The two ways
    // of falling back to the default are thus tried apart.
    Translations({{441, "Error"}, {700, "File %s1% of %s2%"}, {701, ""}});
    struct Case
    {
        const char *language;
        int id;
        QString dflt;
        // The first argument fills %s1% and the second %s2%: with "a" and "b" the row of 700
        // becomes "File a of b". Defaults have their markers filled the same way.
        QStringList args;
        QString expected;
    } cases[] = {
            // No language: the default, even where the table has a row.
            {"", 441, QStringLiteral("Napaka"), {}, QStringLiteral("Napaka")},
            {"USA", 441, QStringLiteral("Napaka"), {}, QStringLiteral("Error")},
            {"USA", 700, QStringLiteral("Datoteka %s1% od %s2%"), {"a", "b"}, QStringLiteral("File a of b")},
            // An empty value and a missing row give the default.
            {"USA", 701, QStringLiteral("Privzeto"), {}, QStringLiteral("Privzeto")},
            {"USA", 999999, QStringLiteral("Ni %s1%"), {"x"}, QStringLiteral("Ni x")},
            // Only the first occurrence of an argument's marker is filled.
            {"", 5, QStringLiteral("%s1% in %s1%"), {"A"}, QStringLiteral("A in %s1%")},
    };
    for (const Case &c : cases) {
        // Translations left "USA" behind. Setting the language for each case lets the same row 441
        // give "Napaka" without a language and "Error" with one.
        dm->Language = QString::fromLatin1(c.language);
        EXPECT_EQ(dm->DoLocalize(c.id, c.dflt, c.args), c.expected) << c.id;
    }
}

TEST_F(LocalizationTest, WithoutADataModuleTheFallbackLanguageAndBuiltInTextsServe)
{
    // The module makes itself the one data module; the test takes it away for a while.
    ASSERT_EQ(ksDM, dm.get());
    // The free DoLocalize goes through this global pointer. Between here and the restore below
    // only EXPECT is used, so that a failed check still runs on to the line that puts the module
    // back.
    ksDM = nullptr;
    FallbackLanguage = QString();
    EXPECT_EQ(DoLocalize(441, QStringLiteral("Napaka")), QStringLiteral("Napaka"));
    FallbackLanguage = QStringLiteral("USA");
    // The built-in text is "Username" in one word, while the table row set further down says "User
    // name". The different spelling shows which of the two sources answered.
    EXPECT_EQ(DoLocalize(29, QStringLiteral("Uporabnik")), QStringLiteral("Username"));
    // An id without a built-in text gives the default, and its marker is still filled from the
    // argument.
    EXPECT_EQ(DoLocalize(987654, QStringLiteral("Brez %s1%"), {QStringLiteral("teksta")}), QStringLiteral("Brez teksta"));
    // With a module its language and table decide.
    Translations({{29, "User name"}});
    ksDM = dm.get();
    // The fallback language is still "USA" at this point, yet the table's text wins over the
    // built-in one because a module is there again.
    EXPECT_EQ(DoLocalize(29, QStringLiteral("Uporabnik")), QStringLiteral("User name"));
    // The fallback language is global and outlives the test, so it is emptied again for the tests
    // that follow.
    FallbackLanguage = QString();
}

TEST_F(LocalizationTest, SegmentsOfServerTextsResolve)
{
    // Row 500 holds a segment of another id, 501 holds its own segment once, 502 has two argument
    // markers and 503 holds its own segment eight times.
    Translations({{441, "Error"},
                  {500, "outer /LCSD/441/LCCD/Napaka/LCED/ inner"},
                  {501, "again /LCSD/501/LCCD/x/LCED/"},
                  {502, "%s1%|%s2%|"},
                  {503, "/LCSD/503/LCCD/x/LCED//LCSD/503/LCCD/x/LCED//LCSD/503/LCCD/x/LCED//LCSD/503/LCCD/x/LCED/"
                        "/LCSD/503/LCCD/x/LCED//LCSD/503/LCCD/x/LCED//LCSD/503/LCCD/x/LCED//LCSD/503/LCCD/x/LCED/"}});
    // A segment is /LCSD/, the id, /LCCD/, the default, then /LCPD/ before each argument, and
    // /LCED/ at the end. In "d/LCPD/a/LCPD//LCED/" the arguments are "a" and an empty text, so
    // "%s1%|%s2%|" becomes "a||".
    struct Case
    {
        QString text;
        QString expected;
    } cases[] = {
            {QStringLiteral("Prišlo je do: /LCSD/441/LCCD/Napaka/LCED/"), QStringLiteral("Prišlo je do: Error")},
            // An empty second argument is an argument.
            {QStringLiteral("/LCSD/502/LCCD/d/LCPD/a/LCPD//LCED/"), QStringLiteral("a||")},
            // An id that is no number gives the default.
            {QStringLiteral("/LCSD/abc/LCCD/Privzeto/LCED/!"), QStringLiteral("Privzeto!")},
            // An opening marker without its end, or without the default marker, stays.
            {QStringLiteral("a /LCSD/441/LCCD/Napaka"), QStringLiteral("a /LCSD/441/LCCD/Napaka")},
            {QStringLiteral("/LCSD/441/LCED/ b"), QStringLiteral("/LCSD/441/LCED/ b")},
            // A segment inside a translation resolves too.
            {QStringLiteral("/LCSD/500/LCCD/z/LCED/."), QStringLiteral("outer Error inner.")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dm->DoLocalizeFromEnc2(c.text), c.expected) << c.text.toStdString();

    // A translation that holds its own segment ends after the nesting bound.
    const QString self = dm->DoLocalizeFromEnc2(QStringLiteral("/LCSD/501/LCCD/x/LCED/"));
    // Each resolved level adds one "again ": one for the outer segment and one for each nested
    // level up to the bound, hence the bound plus one.
    EXPECT_EQ(self.count(QStringLiteral("again ")), TksDM::kMaxLocalizeDepth + 1);
    // The segment at the innermost level is left in the text as it was written, neither resolved
    // nor replaced by its default "x".
    EXPECT_TRUE(self.endsWith(QStringLiteral("/LCSD/501/LCCD/x/LCED/")));
    // One that holds itself eight times would grow to 8^9 segments; it stops near a million characters.
    const QString many = dm->DoLocalizeFromEnc2(QStringLiteral("/LCSD/503/LCCD/x/LCED/"));
    // The segment has 22 characters and each full round multiplies them by eight: 720,896 after
    // five rounds and 5,767,168 after six. A size between the two limits therefore means that the
    // growth was stopped partway through a round.
    EXPECT_LT(many.size(), 4 * 1024 * 1024);
    EXPECT_GT(many.size(), 1024 * 1024);
}

TEST_F(LocalizationTest, TypedMarkersFollowTheSegments)
{
    Translations({{441, "Error"}});
    // The segment becomes "Error", the typed marker disappears together with the text "hidden"
    // inside it, and the blank that stood between them stays. That is why the expected text ends
    // in a blank.
    EXPECT_EQ(dm->DoLocalizeFromEnc(QStringLiteral("/LCSD/441/LCCD/Napaka/LCED/ /EXSDhidden/EXED/")),
              QStringLiteral("Error "));
}

// A control of subsystem 5 as the localisation event sees it.
class FakeControl : public QObject, public IksLocalizableControl
{
public:
    explicit FakeControl(TKind kind) : kind(kind) {}
    TKind LocalizableKind() const override { return kind; }
    // Keeps the last caption given for a part. The part with the empty name is the control's own
    // caption, which the scheduler form test reads with an empty key.
    void SetPartCaption(const QString &part, const QString &caption) override { captions[part] = caption; }
    void SetPartItems(const QString &part, const QStringList &list) override { items[part] = list; }
    void SetHint(const QString &text) override { hint = text; }
    void SetLanguage(const QString &text) override { language = text; }

    TKind kind;
    QMap<QString, QString> captions;
    QMap<QString, QStringList> items;
    // The language starts with a text that no call would pass, so that a control whose language
    // was set to an empty text can be told from one that was never given a language.
    QString hint, language = QStringLiteral("<unset>");
};

TEST_F(LocalizationTest, DateAndSchedulerControlsGetTheirTexts)
{
    // Only these three ids have a row, so the other texts come out as their Slovene defaults. Id
    // 999 carries a whole list, its items separated by semicolons.
    Translations({{989, "Every"}, {999, "Daily;Weekly"}, {126, "Cancel"}});
    FakeControl form(IksLocalizableControl::lcSchedulerForm);
    dm->DoLocalizeComponent(&form);
    // The count takes in the form's own caption under the empty name and the parts whose caption
    // is empty. Adding or dropping a part of the scheduler form changes this number.
    EXPECT_EQ(form.captions.size(), 35);
    EXPECT_EQ(form.captions.value(QString()), QStringLiteral("Urnik"));
    // One id with two defaults: the table's text replaces both.
    EXPECT_EQ(form.captions.value(QStringLiteral("LblDailyEvery")), QStringLiteral("Every"));
    EXPECT_EQ(form.captions.value(QStringLiteral("LblYearilyEvery")), QStringLiteral("Every"));
    // QMap::value gives an empty text for a missing key too. Only together with the contains check
    // on the next line does this show that the caption was really set, and set to empty.
    EXPECT_EQ(form.captions.value(QStringLiteral("LblMnthWhichMonth")), QString());
    EXPECT_TRUE(form.captions.contains(QStringLiteral("LblMnthWhichMonth")));
    EXPECT_EQ(form.captions.value(QStringLiteral("BtnCancel")), QStringLiteral("Cancel"));
    EXPECT_EQ(form.items.size(), 4);
    // "Daily;Weekly" is split at the semicolon into two items. The repeat list below has no row in
    // the table and keeps its default items.
    EXPECT_EQ(form.items.value(QStringLiteral("CmbTasks")), (QStringList{"Daily", "Weekly"}));
    EXPECT_EQ(form.items.value(QStringLiteral("CmbRepeat")), (QStringList{"minut", "ur"}));
    EXPECT_EQ(form.items.value(QStringLiteral("CmbWhichDay")).size(), 5);
    // The yearly page offers the same five entries as the monthly one, so a change to one list has
    // to reach both.
    EXPECT_EQ(form.items.value(QStringLiteral("CmbYearWhichDay")), form.items.value(QStringLiteral("CmbWhichDay")));

    FakeControl dateForm(IksLocalizableControl::lcDateDDForm), button(IksLocalizableControl::lcDateDD),
            scheduler(IksLocalizableControl::lcScheduler), other(IksLocalizableControl::lcOther);
    dm->DoLocalizeComponent(&dateForm);
    dm->DoLocalizeComponent(&button);
    dm->DoLocalizeComponent(&scheduler);
    dm->DoLocalizeComponent(&other);
    // An object that does not implement the interface must pass through without effect. There is
    // nothing to read back from it, so the check is that the call returns.
    QObject plain;
    dm->DoLocalizeComponent(&plain);
    // The whole map is compared, so a caption for a further part would fail too. "Cancel" comes
    // from row 126, which also serves the scheduler form's BtnCancel.
    EXPECT_EQ(dateForm.captions, (QMap<QString, QString>{{"TodayBtn", "Danes"}, {"EmptyBtn", "Briši"}, {"CancelBtn", "Cancel"}}));
    // Three line breaks mean four lines in the button's hint.
    EXPECT_EQ(button.hint.count(QStringLiteral("\r\n")), 3);
    EXPECT_TRUE(button.hint.startsWith(QStringLiteral("(*) odpre koledarček\r\n")));
    EXPECT_EQ(scheduler.language, QStringLiteral("USA"));
    EXPECT_TRUE(other.captions.isEmpty() && other.items.isEmpty() && other.hint.isEmpty());
    // The kind lcOther gets no call at all, not even one with an empty language.
    EXPECT_EQ(other.language, QStringLiteral("<unset>"));
}

// Fixture for DoTranslate, which either refuses with a box and EAbort or asks the wizard for the
// new text and then fills the work request. It supplies what that path reads: the metadata of view
// 7, a local record, and a wizard whose answer each test chooses through entered and answerOk.
class TranslateTest : public LocalizationTest
{
protected:
    TranslateTest()
    {
        // Called for the language as much as for the table: the tests translate into "USA" unless
        // they set another language themselves.
        Translations({});
        FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;MasterTable:s;PrimaryIndexFields:s"),
                  {{7, "Partner", "PartnerId"}});
        // Besides name and order the four fields differ only in Localizable. Note with "0" is
        // refused outright, Name with "1" needs no local data, and Label with "3" is refused
        // without it.
        FillTable(dm->ksViewSpecCDS.get(),
                  QStringLiteral("ksViewSpecId:i;ksViewId:i;FieldName:s;FOrder:i;RequiredForLoad:s;EditOrder:i;"
                                 "Caption:s;DisplayLabel:s;Localizable:s"),
                  {{70, 7, "Name", 1, "0", 1, "", "", "1"},
                   {71, 7, "Note", 2, "0", 2, "", "", "0"},
                   {72, 7, "Label", 3, "0", 3, "", "", "3"},
                   {73, 7, "Multi", 4, "0", 4, "", "", "5"}});
        // One record with the key 5, so id 6 is not found. Label carries a condition between
        // exclamation marks before its text, and Multi holds two lines.
        FillTable(&local, QStringLiteral("PartnerId:i;Label:s;Multi:s"), {{5, "!Tip=1!Kupec", "a\r\nb"}});
        // Stands in for the input dialog. It reads entered and answerOk at the moment of the call,
        // so a test can change them after the fixture is built; returning false means that the
        // user cancelled.
        dm->InputValueWizard = [this](const QString &, const QString &subTitle, const QString &, int, QString &value) {
            lastSubTitle = subTitle;
            value = entered;
            return answerOk;
        };
    }

    // The refusal text of a translation that aborts, "" when it did not abort with a box.
    QString Refusal(const QString &value, int viewId, const QString &field, int id, TClientDataSet *localData)
    {
        dialogs.AnswerMessageBoxDefault();
        try {
            dm->DoTranslate(value, viewId, field, id, localData, QString(), 1);
        } catch (const EAbort &) {
            // An abort without a box gets a text of its own, because the empty result already
            // means that DoTranslate returned normally.
            if (dialogs.Shown().empty())
                return QStringLiteral("<no box>");
            return dialogs.Last().Text;
        }
        return QString();
    }

    TClientDataSet local;
    // Differs from the "Kupec" that the tests translate, since an entry equal to the old text
    // counts as no change and aborts.
    QString entered = QStringLiteral("Customer");
    bool answerOk = true;
    QString lastSubTitle;
};

TEST_F(TranslateTest, EveryRefusalShowsItsBoxAndAborts)
{
    // The cases set off different checks. "Cust!omer" passes those on language, view, field and
    // record and fails only on the entered text, because "!" encloses the condition in a value
    // such as "!Tip=1!Kupec".
    struct Case
    {
        const char *language;
        QString value;
        int viewId;
        QString field;
        int id;
        bool withLocal;
        QString entered;
        QString text;
    } cases[] = {
            {"", "Kupec", 7, "Name", 5, false, "Customer", "You are not logged in a foreign language. Translation not possible."},
            {"USA", "", 7, "Name", 5, false, "Customer", "Empty translation value cannot be translated."},
            {"USA", "Kupec", 7, "Name", -1, false, "Customer", "This data cannot be translated."},
            {"USA", "Kupec", 8, "Name", 5, false, "Customer", "ViewId \"8\" not found in local data."},
            {"USA", "Kupec", 7, "NAME2", 5, false, "Customer", "ViewSpec \"NAME2\" not found for viewId \"7\"."},
            {"USA", "Kupec", 7, "Note", 5, false, "Customer", "This type of data cannot be translated."},
            {"USA", "Kupec", 7, "Label", 5, false, "Customer",
             "This type of data may have complex translation therefore local data is needed. Translation not possible."},
            {"USA", "Kupec", 7, "Label", 6, true, "Customer",
             "Translation object not exists in local data. Translation not possible here."},
            {"USA", "Kupec", 7, "Label", 5, true, "Cust!omer",
             "Translation for this kind of data can not contain \"!\" character. Translation not possible."},
            {"USA", "a", 7, "Multi", 5, true, "Customer", "This data has complex translation. Translation not possible here."},
    };
    for (const Case &c : cases) {
        dm->Language = QString::fromLatin1(c.language);
        entered = c.entered;
        // Refusal takes an empty list of boxes to mean that none was shown, so the box of the
        // previous case has to go first.
        dialogs.ClearShown();
        EXPECT_EQ(Refusal(c.value, c.viewId, c.field, c.id, c.withLocal ? &local : nullptr), c.text) << c.text.toStdString();
    }
    // The field name is found without regard to case.
    dm->Language = QStringLiteral("USA");
    // Had the upper-case name not been found, the text would be the one about a missing ViewSpec.
    // The refusal for Localizable "0" proves that the specification of Note was reached.
    EXPECT_EQ(Refusal(QStringLiteral("Kupec"), 7, QStringLiteral("NOTE"), 5, nullptr),
              QStringLiteral("This type of data cannot be translated."));
}

TEST_F(TranslateTest, ACancelledOrUnchangedEntryAbortsWithoutABox)
{
    // The first round cancels with a changed text; the second confirms, but with "Kupec", the text
    // it started from. Both count as nothing to translate.
    for (bool ok : {false, true}) {
        answerOk = ok;
        entered = ok ? QStringLiteral("Kupec") : QStringLiteral("Customer");
        EXPECT_THROW(dm->DoTranslate(QStringLiteral("Kupec"), 7, QStringLiteral("Name"), 5, nullptr, QString(), 1), EAbort);
        EXPECT_TRUE(dialogs.Shown().empty());
    }
    // The wizard records this subtitle, so the check also proves that the question was asked
    // before the abort.
    EXPECT_EQ(lastSubTitle, QStringLiteral("Write the translation value for language USA"));
}

} // namespace

namespace {

// Without a session nothing is sent, but the work request shows what would go.
TEST_F(TranslateTest, ConditionalValuesKeepTheirConditionsAndLayoutLabelsReplaceTheirLine)
{
    dm->WorkRequest = dm->GetNullRequest(*dm->WorkRequestDoc);
    entered = QStringLiteral("Customer");
    // The abort comes after the work request has been filled, which is what lets the body be read
    // below.
    EXPECT_THROW(dm->DoTranslate(QStringLiteral("Kupec"), 7, QStringLiteral("Label"), 5, &local, QString(), 1), EAbort);
    IXMLBody body = dm->WorkRequest.Body();
    EXPECT_EQ(body.kuaRequestTypeId(), 139);
    // Only the text behind the condition is replaced: "!Tip=1!Kupec" becomes "!Tip=1!Customer".
    // The old value travels beside it in full, condition included.
    EXPECT_EQ(body.DetailViewSelectedRows(), QStringLiteral("!Tip=1!Customer"));
    EXPECT_EQ(body.Detail_VisibleFields(), QStringLiteral("!Tip=1!Kupec"));
    // The target column is the field name followed by the language, "Label" and "USA". The 72
    // below is the ksViewSpecId of Label.
    EXPECT_EQ(body.MasterViewInsertIsLeaf(), QStringLiteral("LabelUSA"));
    EXPECT_EQ(body.Detail_AgregateFunctionFields(), QStringLiteral("72"));

    FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;MasterTable:s;PrimaryIndexFields:s"), {{41, "ksLayout", "ksLayoutId"}});
    FillTable(dm->ksViewSpecCDS.get(),
              QStringLiteral("ksViewSpecId:i;ksViewId:i;FieldName:s;FOrder:i;RequiredForLoad:s;EditOrder:i;Caption:s;"
                             "DisplayLabel:s;Localizable:s"),
              {{90, 41, "Diff_DisplayLabel", 1, "0", 1, "", "", "1"}});
    TClientDataSet layouts;
    // Both lines have the label "Ime", so the text alone cannot tell which one is meant. The name
    // "Naziv" passed below selects the line, and the label of Sifra must stay.
    FillTable(&layouts, QStringLiteral("ksLayoutId:i;Diff_DisplayLabel:m"), {{3, "Naziv=Ime\r\nSifra=Ime"}});
    EXPECT_THROW(dm->DoTranslate(QStringLiteral("Ime"), 41, QStringLiteral("Diff_DisplayLabel"), 3, &layouts,
                                 QStringLiteral("Naziv"), 1),
                 EAbort);
    body = dm->WorkRequest.Body();
    // The line break of the memo is written as /NL/ in the request, in the new value and in the
    // old one alike.
    EXPECT_EQ(body.DetailViewSelectedRows(), QStringLiteral("Naziv=Customer/NL/Sifra=Ime"));
    EXPECT_EQ(body.Detail_VisibleFields(), QStringLiteral("Naziv=Ime/NL/Sifra=Ime"));
}

} // namespace
