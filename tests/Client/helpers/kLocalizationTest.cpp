/*
 * Checks how a text id becomes the text a user sees, and two fixed tables of the client.
 * LocalizeTextFrom takes language and table as arguments, so it can be called directly with a fake
 * table; LocalizeText uses a process-wide source, which has to be set first and cleared
 * afterwards. Later tests cover longer texts with marked segments inside, which turn into
 * localised texts, dates and numbers. The option tests need no source and check command-line
 * spellings and metadata tables.
 */
#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kOptionTables.h"
#include "Client/helpers/kTextEscapes.h"

#include "Platform/rtl/Exception.h"
#include "Platform/rtl/FormatSettings.h"
#include "tests/support/TestTexts.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// The session's table as the lookup sees it.
class FakeTable : public TLocalizationTable
{
public:
    bool open = true;
    QMap<int, QString> rows;
    bool IsOpen() const override { return open; }
    // Returns false for a missing row and leaves value alone, but true for a row that holds an
    // empty text. The lookup has to cope with both answers.
    bool LocateLocaleValue(int id, QString &value) const override
    {
        const auto it = rows.find(id);
        if (it == rows.end())
            return false;
        value = *it;
        return true;
    }
};

class LocalizationTest : public ::testing::Test
{
protected:
    // A language or a table pointer left in the process-wide source would reach the next test.
    void TearDown() override { SetLocalizationSource(QString(), nullptr); }
};

} // namespace

TEST_F(LocalizationTest, BuiltInTablesByLanguage)
{
    const QString dflt = QStringLiteral("Privzeto");
    // "SVN" has no built-in table, so the caller's own text is used. A row missing in a known
    // language, such as 20 in "HRV", also gives the default and does not go on to English, whereas
    // an unknown code such as "DEU" reads the English table.
    struct Case { int id; const char *language, *text; };
    const Case cases[] = {
        {441, "HRV", "Greška"}, {441, "SVN", "Privzeto"}, {441, "DEU", "Error"}, {441, "USA", "Error"},
        {441, "SRB", "Greška"}, {441, "BIH", "Greška"},   {441, "MKD", "Greška"}, {441, "", "Privzeto"},
        {20, "HRV", "Privzeto"}, {20, "SRB", "Privzeto"}, {20, "USA", "Log on to dv 'Version Client'"},
        {1055, "HRV", "Želite shraniti ovu aplikaciju za sve korisnike ovog računala?"},
        {1055, "SRB", "Želite shraniti ovu aplikaciju za sve korisnike ovog kompjutera?"},
        {243, "HRV", "DEFAULT;BYPASS;UPOTREBI"}, {762, "USA", "DEVELOPMENT;TEST;PRODUCTION;STANDARD"},
        {16, "USA", "The system is trying to synchronize client and server.\r\nPlease close all dv programs and click \"Ok\"."},
        {5, "USA", "Privzeto"}, {12, "HRV", "Privzeto"}, {130, "USA", "Privzeto"}, {-1, "USA", "Privzeto"},
        {441, "hrv", "Error"}, // codes are capitals; any other is English
    };
    for (const Case &c : cases)
        EXPECT_EQ(Text(LocalizeTextFrom(c.id, dflt, U(c.language), nullptr)), c.text) << c.id << " " << c.language;
}

TEST_F(LocalizationTest, TablesHoldTheirRows)
{
    const QList<int> english = BuiltInTextIds(QStringLiteral("USA"));
    const QList<int> croatian = BuiltInTextIds(QStringLiteral("HRV"));
    EXPECT_EQ(english.size(), 133);
    QSet<int> expected(english.begin(), english.end());
    // These four have no Croatian row, which leaves 133 - 4 = 129 ids.
    for (const int onlyEnglish : {18, 19, 20, 21})
        expected.remove(onlyEnglish);
    EXPECT_EQ(QSet<int>(croatian.begin(), croatian.end()), expected);
    EXPECT_EQ(BuiltInTextIds(QStringLiteral("SRB")), croatian);
    EXPECT_TRUE(BuiltInTextIds(QStringLiteral("SVN")).isEmpty());

    // A translation keeps the argument markers and line breaks of its English row.
    static const QRegularExpression markers(QStringLiteral("%s\\d+%|\r\n"));
    // Lists the markers and line breaks in the order they appear, so a translation fails if it
    // loses "%s2%", adds a line break or swaps two different markers.
    auto shape = [](const QString &s) {
        QStringList found;
        for (auto it = markers.globalMatch(s); it.hasNext();)
            found.append(it.next().captured());
        return found;
    };
    for (const int id : croatian) {
        QString en, hr, sr;
        ASSERT_TRUE(FindBuiltInText(QStringLiteral("USA"), id, en));
        ASSERT_TRUE(FindBuiltInText(QStringLiteral("HRV"), id, hr));
        ASSERT_TRUE(FindBuiltInText(QStringLiteral("SRB"), id, sr));
        EXPECT_FALSE(hr.isEmpty()) << id;
        EXPECT_EQ(shape(hr), shape(en)) << id;
        // 1055 is the one text with its own Serbian wording, "kompjutera" for "računala".
        if (id != 1055) {
            EXPECT_EQ(sr, hr) << id;
        }
    }
}

TEST_F(LocalizationTest, IdsTheClientAddsHaveTheirOwnTextsInBothLanguages)
{
    FakeTable table;
    table.rows.insert(kValueAboveMinimumTextId, QStringLiteral("From the table: %s1%"));
    const QString dflt = QStringLiteral("Privzeto");
    // These ids have a text of their own where others would give the caller's default: when an
    // open table lacks the row, and in Slovenian. "HRV" gets the English wording. With no language
    // given, the default is used even for them.
    struct Case { int id; const char *language; bool open; const char *text; };
    const Case cases[] = {
        {kInvalidDurationTextId, "USA", true, "Invalid duration"},    // the table has no row
        {kInvalidDurationTextId, "USA", false, "Invalid duration"},
        {kInvalidDurationTextId, "HRV", false, "Invalid duration"},
        {kInvalidDurationTextId, "SVN", true, "Neveljavno trajanje"},
        {kInvalidNumberTextId, "USA", true, "Invalid number"},
        {kValueAboveMinimumTextId, "USA", true, "From the table: 7"}, // a row of the table wins
        {kInvalidNumberTextId, "", true, "Privzeto"},                 // no language: the caller's default
    };
    for (const Case &c : cases) {
        table.open = c.open;
        EXPECT_EQ(Text(LocalizeTextFrom(c.id, dflt, U(c.language), &table, {QStringLiteral("7")})), c.text)
            << c.id << " " << c.language;
    }
}

TEST_F(LocalizationTest, AnOpenTableDecidesAlone)
{
    // 441 has the built-in English text "Error", yet an empty value in the open table gives the
    // default: once a table is open, the built-in one is not asked. "SVN" is looked up here too,
    // although it has no built-in texts.
    FakeTable table;
    table.rows.insert(441, QString());
    table.rows.insert(442, QStringLiteral("Sporočilo iz tabele"));
    const QString dflt = QStringLiteral("Privzeto");
    EXPECT_EQ(Text(LocalizeTextFrom(441, dflt, QStringLiteral("USA"), &table)), "Privzeto"); // empty value
    EXPECT_EQ(Text(LocalizeTextFrom(443, dflt, QStringLiteral("USA"), &table)), "Privzeto"); // no row
    EXPECT_EQ(Text(LocalizeTextFrom(442, dflt, QStringLiteral("USA"), &table)), "Sporočilo iz tabele");
    EXPECT_EQ(Text(LocalizeTextFrom(442, dflt, QStringLiteral("SVN"), &table)), "Sporočilo iz tabele");
    // Without a language nothing is looked up.
    EXPECT_EQ(Text(LocalizeTextFrom(442, dflt, QString(), &table)), "Privzeto");
    // A closed table counts as none.
    table.open = false;
    EXPECT_EQ(Text(LocalizeTextFrom(441, dflt, QStringLiteral("USA"), &table)), "Error");
}

TEST_F(LocalizationTest, Arguments)
{
    // Arguments go in one after another, each in place of the first marker with its number. So the
    // second "%s1%" stays, and "<%s1%>" turns first into "<%s2%>" and then into "<z>". The closing
    // "%" keeps argument 1 out of "%s10%".
    struct Case { const char *text; QStringList args; const char *result; };
    const Case cases[] = {
        {"%s1% and %s1%", {QStringLiteral("x")}, "x and %s1%"},
        {"%s2%/%s1%", {QStringLiteral("a"), QStringLiteral("b")}, "b/a"},
        {"<%s1%>", {QStringLiteral("%s2%"), QStringLiteral("z")}, "<z>"},
        {"none", {QStringLiteral("a")}, "none"},
        {"%s1%%s10%", {QStringLiteral("a")}, "a%s10%"},
        {"%s1%", {}, "%s1%"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Text(InsertTextArguments(U(c.text), c.args)), c.result) << c.text;
        // Whichever way the text is found, also without a language.
        EXPECT_EQ(Text(LocalizeTextFrom(999999, U(c.text), QString(), nullptr, c.args)), c.result) << c.text;
    }
    EXPECT_EQ(Text(LocalizeTextFrom(15, QStringLiteral("Prijava ni uspela: %s1%"), QStringLiteral("USA"), nullptr,
                                    {QStringLiteral("timeout")})),
              "Log on to dv failed: timeout");
}

TEST_F(LocalizationTest, ProcessWideSource)
{
    EXPECT_EQ(Text(LocalizeText(441, QStringLiteral("Napaka %s1%"), {QStringLiteral("!")})), "Napaka !");
    SetLocalizationSource(QStringLiteral("HRV"), nullptr);
    EXPECT_EQ(Text(LocalizationSourceLanguage()), "HRV");
    EXPECT_EQ(Text(LocalizeText(441, QStringLiteral("Napaka"))), "Greška");
    FakeTable table;
    table.rows.insert(441, QStringLiteral("Iz tabele"));
    SetLocalizationSource(QStringLiteral("HRV"), &table);
    EXPECT_EQ(Text(LocalizeText(441, QStringLiteral("Napaka"))), "Iz tabele");
    // The table is a local and is destroyed before TearDown runs, so the pointer to it is taken
    // out of the source here.
    SetLocalizationSource(QString(), nullptr);
    EXPECT_EQ(Text(LocalizeText(441, QStringLiteral("Napaka"))), "Napaka");
}

TEST_F(LocalizationTest, ResolvingSegments)
{
    FakeTable table;
    table.rows.insert(1, QStringLiteral("/LCSD/2/LCCD/nested/LCED/"));
    // A segment is /LCSD/, an id, /LCCD/ and a default text, then one /LCPD/ before each argument,
    // and /LCED/ at the end. An empty argument keeps its place, so in "A %s1%|%s2%" the "y" goes
    // to the second marker. A closing mark ahead of any opening is passed over as plain text.
    struct Case { const char *text, *language, *result; };
    const Case cases[] = {
        {"/LCSD/793/LCCD/Polje %s1% ni izpolnjeno/LCPD/Naziv/LCED/", "SVN", "Polje Naziv ni izpolnjeno"},
        {"pre /LCSD/441/LCCD/Napaka/LCED/ post", "USA", "pre Error post"},
        {"/LCSD/441/LCCD/Napaka/LCED//LCSD/443/LCCD/Opozorilo/LCED/", "USA", "ErrorWarning"},
        {"/LCSD/6/LCCD/x/LCPD/a, b/LCED/", "USA", "Parameters not entered properly: a, b."},
        {"/LCSD/9999/LCCD/A %s1%|%s2%/LCPD//LCPD/y/LCED/", "SVN", "A |y"}, // empty argument
        {"/LCSD/abc/LCCD/Privzeto/LCED/", "USA", "Privzeto"},                // bad id is -1
        {"/LCSD//LCCD/Prazen id/LCED/", "USA", "Prazen id"},
        {"/LCSD/441/LCCD/Napaka", "USA", "/LCSD/441/LCCD/Napaka"},           // no closing
        {"/LCSD/441/LCCD/Napaka/LCED/ and /LCSD/442/LCCD/open", "USA", "Error and /LCSD/442/LCCD/open"},
        {"/LCSD/441/LCED/ x /LCSD/442/LCCD/M/LCED/", "USA", "/LCSD/441/LCED/ x /LCSD/442/LCCD/M/LCED/"},
        {"a /LCSD/441/LCCD/N/LCED/ /LCSD/442/LCED/ /LCSD/443/LCCD/W/LCED/", "USA",
         "a Error /LCSD/442/LCED/ /LCSD/443/LCCD/W/LCED/"}, // a segment without /LCCD/ stops the resolving
        {"no segments", "USA", "no segments"},
        {"/LCED/ /LCSD/441/LCCD/N/LCED/", "USA", "/LCED/ Error"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Text(ResolveLocalizableSegments(U(c.text), U(c.language), nullptr)), c.result) << c.text;

    // A translation that holds a segment is shown as it is, not resolved again.
    EXPECT_EQ(Text(ResolveLocalizableSegments(QStringLiteral("/LCSD/1/LCCD/x/LCED/"), QStringLiteral("USA"), &table)),
              "/LCSD/2/LCCD/nested/LCED/");
}

TEST_F(LocalizationTest, TheWholeLocalisingStep)
{
    // The date mark sits inside an argument of the message and still becomes "5.3.2024". Only the
    // date format is set here; the decimal comma comes from the defaults of TFormatSettings. The
    // "0.00" behind the colon pads 12,5 to "12,50", and the part from /EXSD to /EXED/ is left out.
    TFormatSettings fs;
    fs.ShortDateFormat = QStringLiteral("d.m.yyyy");
    ScopedFormatSettings settings(fs);
    const QString text = EncodeLocalizableMessage(9999, QStringLiteral("Rok %s1% je potekel."), {QStringLiteral("/DTSD/20240305/DTED/")})
                         + QStringLiteral("/EXSDinternal/EXED/ Znesek /FLSD/12,5:0.00/FLED/");
    EXPECT_EQ(Text(LocalizeEncodedText(text, QStringLiteral("SVN"), nullptr)), "Rok 5.3.2024 je potekel. Znesek 12,50");
    EXPECT_THROW(LocalizeEncodedText(QStringLiteral("/DTSD/x/DTED/"), QStringLiteral("SVN"), nullptr), EConvertError);
}

TEST(OptionTables, CommandLineSpellings)
{
    // Case does not matter, but the word has to come without a leading dash: "-U" gives None. An
    // unknown or empty word also gives None and no exception.
    struct Case { const char *word; TCommandLineOption option; };
    const Case cases[] = {
        {"U", TCommandLineOption::User},          {"username", TCommandLineOption::User},
        {"Lng", TCommandLineOption::Language},    {"LANGUAGE", TCommandLineOption::Language},
        {"SERVERSECURL", TCommandLineOption::SecureServerURL}, {"url", TCommandLineOption::ServerURL},
        {"NOADDDOWN", TCommandLineOption::NoAddinDowngrade},   {"BYPASSPROXY", TCommandLineOption::NoProxy},
        {"showallcerts", TCommandLineOption::ShowAllCerts},    {"XYZ", TCommandLineOption::None},
        {"-U", TCommandLineOption::None},         {"", TCommandLineOption::None},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FindCommandLineOption(QString::fromLatin1(c.word)), c.option) << c.word;

    // 32 groups in table order, and no spelling in two of them.
    const auto table = CommandLineOptionTable();
    ASSERT_EQ(table.size(), 32u);
    QSet<QString> seen;
    for (size_t i = 0; i < table.size(); ++i) {
        // The row number equals the enum value, so a new option has to take the same place in
        // both.
        EXPECT_EQ(int(table[i].Option), int(i));
        for (const char *s : table[i].Spellings) {
            // A spelling in two groups would make the result depend on which group is searched
            // first.
            EXPECT_FALSE(seen.contains(QLatin1String(s))) << s;
            seen.insert(QLatin1String(s));
        }
    }
    EXPECT_EQ(CommandLineOptionSpellings(TCommandLineOption::Project),
              (QStringList{QStringLiteral("PROJ"), QStringLiteral("PROJECT"), QStringLiteral("PROJECTNAME")}));
}

TEST(OptionTables, LocalMetadataTables)
{
    // Pass 1 lists 17 names and passes 2 to 4 one each, which makes the 20. The second argument
    // puts ksLocalization at the end of pass 1 and adds nothing to pass 2. A pass beyond the last
    // gives empty text.
    EXPECT_EQ(LocalMetadataTables().size(), 20u);
    EXPECT_EQ(Text(LocalMetadataTablesOfPass(1, false)),
              "ksSfk;ksVariable;ksDMx;ksScreen;ksScreenView;ksScreenViewReport;ksScreenViewLayout;ksScreenViewObjAct;"
              "ksView;ksEditTab;ksEditTabObjAct;ksObject;ksObjectStatus;ksObjectActivity;ksProgramModule;"
              "ksImageIndex;kusUserPreference");
    EXPECT_TRUE(LocalMetadataTablesOfPass(1, true).endsWith(QStringLiteral(";kusUserPreference;ksLocalization")));
    EXPECT_EQ(Text(LocalMetadataTablesOfPass(2, true)), "ksLayout");
    EXPECT_EQ(Text(LocalMetadataTablesOfPass(3, false)), "ksViewSpec");
    EXPECT_EQ(Text(LocalMetadataTablesOfPass(4, false)), "ksReport");
    EXPECT_EQ(Text(LocalMetadataTablesOfPass(5, true)), "");

    for (const int view : {12, 35, 11, 6, 9, 59, 72, 73, 2, 41, 4, 1008, 3, 36, 56, 37, 38, 55, 39, 2097, 2033})
        EXPECT_TRUE(IsLocalMetadataView(view)) << view;
    // 1, 5, 7 and 2034 lie right beside ids of the list above, so a check by range instead of by
    // single ids would fail here.
    for (const int view : {0, 1, 5, 7, -1, 2034})
        EXPECT_FALSE(IsLocalMetadataView(view)) << view;
    EXPECT_EQ(Text(LocalTableComponentName(QStringLiteral("ksView"))), "ksViewCDS");
    EXPECT_EQ(Text(LocalTableCacheFileName(QStringLiteral("ksView"))), "_ksView.is");
}
