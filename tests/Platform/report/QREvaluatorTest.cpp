/*
 * Runs report expressions through their three stages: Prepare reads the text, Accumulate feeds in
 * one row for aggregates, and Value gives the result. Field values come from a callback that fills
 * a QVariant and returns whether it knows the name, so no data set is needed. Faulty syntax is
 * refused in Prepare, an unknown field only in Value.
 */
#include "Platform/report/QREvaluator.h"

#include <gtest/gtest.h>

namespace {

TEST(QREvaluator, ValuesOfExpressions)
{
    // T.Amount is matched in any case, as the evaluator may change the case of a name; returning
    // false reports an unknown field.
    const auto fields = [](const QString &name, QVariant &v) {
        if (name.compare(QLatin1String("T.Amount"), Qt::CaseInsensitive) == 0 || name == QLatin1String("Amount")) {
            v = 12.5;
            return true;
        }
        if (name == QLatin1String("Name")) {
            v = QStringLiteral("Ana");
            return true;
        }
        return false;
    };
    // Traced with Amount = 12.5: T.Amount * 2 is 25 and -Amount + 0.5 is -12, so the minus binds
    // to Amount alone. Division by zero gives 0 and an empty expression empty text, neither of
    // them an error.
    const struct { const char *expression, *value; } cases[] = {
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"T.Amount * 2", "25"},
        {"-Amount + 0.5", "-12"},
        {"'Mrs ' + Name", "Mrs Ana"},
        {"'it''s'", "it's"},
        {"Amount > 10 AND NOT (Name = 'Bob')", "True"},
        {"IF(Amount < 10, 'low', 'high')", "high"},
        {"UPPER(Name) + STR(INT(7.9))", "ANA7"},
        {"10 / 0", "0"},
        {"", ""},
    };
    for (const auto &c : cases) {
        TQREvaluator e;
        e.Prepare(QString::fromLatin1(c.expression));
        const QVariant v = e.Value(fields);
        // Fifteen digits in the general format print a whole double without decimals, so 25.0
        // compares equal to "25".
        const QString text = v.metaType().id() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 15)
                             : v.metaType().id() == QMetaType::Bool  ? (v.toBool() ? QStringLiteral("True") : QStringLiteral("False"))
                                                                    : v.toString();
        EXPECT_EQ(text.toStdString(), c.value) << c.expression;
    }
}

TEST(QREvaluator, AggregatesGatherAndReset)
{
    // The callback reads this variable by reference, so setting it before Accumulate plays the
    // part of moving to the next row.
    double amount = 0;
    const auto fields = [&](const QString &, QVariant &v) {
        v = amount;
        return true;
    };
    TQREvaluator e;
    e.Prepare(QStringLiteral("SUM(Amount) + COUNT() * 1000 + MAX(Amount) - MIN(Amount)"));
    EXPECT_TRUE(e.IsAggregate());
    for (double a : {3.0, 1.0, 5.0}) {
        amount = a;
        e.Accumulate(fields);
    }
    // The rows 3, 1 and 5 give a sum of 9, a count of 3 times 1000, a maximum of 5 and a minimum
    // of 1: 3013.
    EXPECT_DOUBLE_EQ(e.Value(fields).toDouble(), 9 + 3000 + 5 - 1);
    e.Reset();
    // The callback still offers 5, so the zero shows that Value uses the gathered rows only.
    EXPECT_DOUBLE_EQ(e.Value(fields).toDouble(), 0);
}

TEST(QREvaluator, RefusesWhatItCannotRead)
{
    for (const char *bad : {"1 +", "SUM(", "'open", "NOSUCH(1)", "SUM(1, 2)", "1 2"}) {
        TQREvaluator e;
        EXPECT_THROW(e.Prepare(QString::fromLatin1(bad)), EQRExpressionError) << bad;
    }
    TQREvaluator e;
    // Prepare accepts a name it cannot check, since the fields are known only when Value gets its
    // callback.
    e.Prepare(QStringLiteral("Missing"));
    EXPECT_THROW(e.Value([](const QString &, QVariant &) { return false; }), EQRExpressionError);
}

} // namespace
