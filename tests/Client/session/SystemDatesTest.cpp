// System date tokens: their captions, numbers and lists, and the dates the evaluator gives them.
#include "Client/helpers/kDateHelpers.h"
#include "tests/Client/session/SessionTablesFixture.h"

namespace {

class SystemDatesTest : public SessionTablesTest
{
};

// The list call is checked before and after log-in captions, then with all switches off. With them
// on, the old content goes and 34 entries stand, the first one empty. With them off, the earlier
// entry stays in front and the bare tokens follow, so the 34 are one kept entry and 33 tokens.
TEST_F(SystemDatesTest, ListsOfTokensAndCaptions)
{
    QStringList values{QStringLiteral("old")}, names;
    dm->NapolniSistemskeDatume(&values, &names, true, true, true);
    // Before log-in the captions are empty.
    EXPECT_EQ(values.size(), 34);
    // Entries have the form caption=token. An empty caption still leaves the equals sign, so the
    // token can be split off in the same way.
    EXPECT_EQ(values[3], QStringLiteral("=§CDAY§"));

    dm->Language = QStringLiteral("USA");
    // Only caption 518 gets a row. It replaces the text of §CDAY§, while the names and captions
    // checked below have no row here and keep their built-in texts.
    FillTable(dm->ksLocalizationCDS.get(), QStringLiteral("ksLocalizationId:i;LocaleValue:s"), {{518, "Today"}});
    dm->LocalizeSystemCaptions();
    dm->NapolniSistemskeDatume(&values, &names, true, true, true);
    EXPECT_EQ(values.size(), 34);
    EXPECT_EQ(values[0], QString());
    EXPECT_EQ(values[3], QStringLiteral("Today=§CDAY§"));
    EXPECT_EQ(names.size(), 34);
    EXPECT_EQ(names[1], QStringLiteral("Ura"));
    EXPECT_EQ(names[33], QStringLiteral("Konec naslednjega trimesečja"));

    QStringList bare{QStringLiteral("kept")};
    dm->NapolniSistemskeDatume(&bare, nullptr, false, false, false);
    EXPECT_EQ(bare.size(), 34);
    EXPECT_EQ(bare[0], QStringLiteral("kept"));
    EXPECT_EQ(bare[1], QStringLiteral("§CTIME§"));
    EXPECT_EQ(dm->SystemCaption(572), QStringLiteral("<Prazno>"));
    EXPECT_EQ(dm->SystemCaption(1625), QStringLiteral("Uporabnik (uporabniško ime)"));
}

TEST_F(SystemDatesTest, TokensCaptionsAndNumbers)
{
    dm->LocalizeSystemCaptions();
    // The match is exact and case-sensitive, and text around the token makes the number -1. The
    // caption is more lenient: "§CDAY§+2" keeps its tail and gives "Danes+2", but an offset inside
    // the signs gives nothing.
    struct Case
    {
        QString token;
        int number;
        QString caption;
    } cases[] = {
            {"§CDAY§", 2, "Danes"},
            {"§cday§", -1, ""},
            {"§BOCPY§", 35, "Začetek leta ali začetek predhodnega leta"},
            {"§CTIME_MIN§", 23, "Ura [min]"},
            {"§LOGINTIME§", -1, ""},
            {"§CDAYTIME_SEC§", -1, ""},
            {"§CDAY+2§", -1, ""},
            {"§CDAY§+2", -1, "Danes+2"},
            {"CDAY", -1, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TksDM::SistemskiDatum2Int(c.token), c.number) << c.token.toStdString();
        EXPECT_EQ(dm->SistemskiDatum2Text(c.token), c.caption) << c.token.toStdString();
    }
    // Numbers outside the known ones give an empty text. Number 34 goes one way only: it gives
    // §LOGINTIME§, yet that token's own number is -1 above, so the round trip below would fail if
    // it were listed.
    EXPECT_EQ(TksDM::Int2SistemskiDatum(25), QString());
    EXPECT_EQ(TksDM::Int2SistemskiDatum(36), QString());
    EXPECT_EQ(TksDM::Int2SistemskiDatum(0), QString());
    EXPECT_EQ(TksDM::Int2SistemskiDatum(34), QStringLiteral("§LOGINTIME§"));
    EXPECT_EQ(TksDM::Int2SistemskiDatum(35), QStringLiteral("§BOCPY§"));
    // Every listed token comes back from its number.
    QStringList tokens;
    dm->NapolniSistemskeDatume(&tokens, nullptr, false, true, false);
    for (const QString &token : tokens)
        EXPECT_EQ(TksDM::Int2SistemskiDatum(TksDM::SistemskiDatum2Int(token)), token);
}

TEST_F(SystemDatesTest, DatesOfTokensOnFixedDays)
{
    // §BOCPY§ turns on the month: in January it gives the start of the previous year, from
    // February on that of the current one. Weeks run from Monday to Sunday. §NEXTM§ from 31
    // January 2023 is not cut to 28 February but runs on to 3 March. An offset that is not a
    // number counts as zero, while a letter straight after the name gives no date.
    struct Case
    {
        int y, m, d;
        QString token;
        QString date;
    } cases[] = {
            {2024, 1, 15, "§BOCPY§", "20230101"},
            {2024, 2, 1, "§BOCPY§", "20240101"},
            // 17 March 2024 is a Sunday.
            {2024, 3, 17, "§BOCW§", "20240311"},
            {2024, 3, 17, "§EOCW§", "20240317"},
            {2024, 11, 20, "§EONT§", "20250331"},
            {2024, 2, 10, "§BOPT§", "20231001"},
            {2024, 2, 10, "§EOCM§", "20240229"},
            {2023, 1, 31, "§NEXTM§", "20230303"},
            {2024, 3, 5, "§CDAY+0§", "20240305"},
            {2024, 3, 5, "§CDAYx§", ""},
            {2024, 3, 5, "§CDAY+x§", "20240305"},
            {2024, 3, 5, "§EOCM-1§", "20240330"},
    };
    for (const Case &c : cases) {
        // Today must be fixed before the token is evaluated, since each row has its own day.
        FixToday(c.y, c.m, c.d);
        EXPECT_EQ(DateToYmdText(EvaluateDatePlaceholder(c.token)), c.date) << c.token.toStdString() << " " << c.d;
    }
}

} // namespace
