/*
 * Checks whether a value is accepted or refused against an edit mask, whether a refusal fills in
 * the right message, and how a value is laid out for display through its mask. The validator
 * returns a bool and writes an encoded message whose number tells a wrong character from a wrong
 * length. Date separators in a mask follow the global format settings, so the same date can pass
 * or fail depending on the settings in force.
 */
#include "Client/helpers/kMaskValidation.h"
#include "Platform/rtl/FormatSettings.h"

#include "tests/Client/helpers/LocalizableMessageId.h"

#include <gtest/gtest.h>

TEST(MaskValidation, Table)
{
    struct Case { const char *mask; const char *value; int id; }; // 0: valid; 793 value, 796 length
    // The second mask section tells whether the value carries the literals. With 0 it must not:
    // "\A0;0" takes "5" and refuses "A5", while plain "\A0" wants "A5".
    const Case cases[] = {
        {"000;0;_", "123", 0}, {"000;0;_", "12", 796}, {"000;0;_", "12a", 793}, {"000;0;_", "1234", 796},
        {"999", "", 0}, {"999", "12", 0}, {"999", "1_", 793}, {"aaa", "1_", 0}, {"lll", "a_b", 0},
        {">LL", "AB", 0}, {">LL", "Ab", 793}, {"<LL", "ab", 0}, {"<LL", "aB", 793}, {"<>LL", "Ab", 0},
        {"LL", "čž", 793}, {"AA", "a1", 0}, {"CC", "#!", 0}, {"cc", "", 0}, {"###", "+-1", 0}, {"#", "a", 793},
        {"00/00/0000", "12.03.2024", 0}, {"00/00/0000", "12/03/2024", 793}, {"00:00", "12:30", 0},
        {"\\A0", "A5", 0}, {"\\A0", "B5", 793}, {"\\A0;0", "5", 0}, {"\\A0;0", "A5", 793},
        {"!_0", "xy5", 0}, {"!_0", "5", 796}, {"00-00;0", "1234", 0}, {"00-00;0", "12-34", 793},
        {"00-00", "12-34", 0}, {"00-00", "12", 796},
        {"", "anything", 0}, {"0000", "<!>", 0}, {"00;x;00", "12", 0},
    };
    for (const Case &c : cases) {
        // Starts as a text without a number, so a refusal that left the message untouched would
        // not match the expected id.
        QString message = QStringLiteral("stale");
        const bool ok = ValidateMaskedValue(QString::fromUtf8(c.value), QString::fromUtf8(c.mask), QStringLiteral("F"),
                                            message, false);
        EXPECT_EQ(ok, c.id == 0) << c.mask << " / " << c.value;
        if (!ok) {
            EXPECT_EQ(MessageId(message), c.id) << c.mask << " / " << c.value;
        }
    }
}

TEST(MaskValidation, QuestionFormAndSeparators)
{
    // The last argument picks the question form: length gives 798 instead of 796, a bad character
    // 797 instead of 793.
    QString m;
    EXPECT_FALSE(ValidateMaskedValue(QStringLiteral("1"), QStringLiteral("00"), QStringLiteral("Znesek"), m, true));
    EXPECT_EQ(m, QStringLiteral("/LCSD/798/LCCD/Dolžina polja ni pravilna. Želite popraviti vnešeno vrednost?/LCPD/Znesek/LCED/"));
    EXPECT_FALSE(ValidateMaskedValue(QStringLiteral("1a"), QStringLiteral("00"), QStringLiteral("Znesek"), m, true));
    EXPECT_EQ(MessageId(m), 797);
    EXPECT_FALSE(ValidateMaskedValue(QStringLiteral("1"), QStringLiteral("00"), QStringLiteral("Znesek"), m, false));
    EXPECT_EQ(m, QStringLiteral("/LCSD/796/LCCD/Nepravilna dolžina polja \"%s1%\"./LCPD/Znesek/LCED/"));
    // Stays in force to the end of the test. Under these settings "/" in the mask matches "/",
    // which the table above refuses in favour of "12.03.2024".
    ScopedFormatSettings us(TFormatSettings::Invariant());
    QString m2;
    EXPECT_TRUE(ValidateMaskedValue(QStringLiteral("12/03/2024"), QStringLiteral("00/00/0000"), QString(), m2, false));
}

TEST(MaskValidation, NonTextKinds)
{
    // The two lists meet at the edges, such as 81 against 82 and 2017 against 2018, so a bound
    // shifted by one fails.
    for (int k : {3, 24, 78, 79, 81, 90, 92, 115, 2018, 2021, 2026, 2109, 90001, 90004})
        EXPECT_TRUE(IsNonTextFieldKind(k)) << k;
    for (int k : {0, 1, 2, 77, 82, 89, 93, 2017, 2022, 2110, 90000, 90005})
        EXPECT_FALSE(IsNonTextFieldKind(k)) << k;
}

TEST(FormatMaskText, ValuesAsTheMaskShowsThem)
{
    struct Case
    {
        // Trace of "123" under "00-000;0;_": 1 and 2 fill the first places, the dash is inserted,
        // 3 follows, and two blanks complete "12-3__".
        const char *Mask, *Value, *Shown;
    } cases[] = {
            {"", "1234", "1234"},
            {"00-000;0;_", "12345", "12-345"},   // literals put in
            {"00-000;1;_", "12-345", "12-345"},  // literals of the value skipped
            {"00-000;0;_", "123", "12-3__"},     // the blank where the value ends
            {">LL 000;0; ", "ab123", "AB 123"},  // case converted
            {"!000;0;_", "12", "12_"},           // "!" takes no place
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatMaskText(QString::fromUtf8(c.Mask), QString::fromUtf8(c.Value)), QString::fromUtf8(c.Shown))
                << c.Mask << " " << c.Value;
}
