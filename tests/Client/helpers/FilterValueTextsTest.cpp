/*
 * Checks the text form of a request's filter values, the lookup of one by field name and the list
 * of transpose fields. A filter value is written as eleven items in a fixed order, closed by the
 * currency sign, and reading replaces the values in the request. A round trip is not exact:
 * children outside the eleven are lost, and missing ones come back as empty children.
 */
#include "Client/helpers/kFilterValueTexts.h"

#include "Client/helpers/Request.h"
#include "Platform/xml/XMLDocument.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

const QChar kCurrencySign(0x00A4);
// The order matters: it is the order in which the children of a value read back are expected.
const char *const kFields[] = {"AndRelation", "Negation",       "FieldName",     "Operator",
                               "Value",       "NonconvertedValue", "HasNewValue", "OnForeignTable",
                               "FilterPurpose", "FilterType",   "FilterValueType"};

QString WithCurrencySign(const char *parts)
{
    return QString::fromUtf8(parts).replace(u'|', kCurrencySign);
}

// Lists the children in document order, so comparing two lists checks order as well as content.
QStringList Children(const TXMLNode &item)
{
    QStringList out;
    for (const TXMLNode &c : item.ChildElements())
        out << c.NodeName() + u'=' + c.Text();
    return out;
}

} // namespace

TEST(FilterValueTexts, EmptyRequestGivesEmptyTextAndBack)
{
    TXMLDocument doc;
    const IXMLRequest request = GetRequest(doc);
    EXPECT_EQ(FilterValuesToText(request, true), QString());
    FilterValuesFromText(request, QString());
    EXPECT_EQ(request.Body().FilterValues().Count(), 0);
}

TEST(FilterValueTexts, TwoValuesRoundTripAndOtherChildrenAreDropped)
{
    TXMLDocument doc;
    const IXMLRequest request = GetRequest(doc);
    const IXMLBody body = request.Body();
    IXMLFilterValues f = body.FilterValues().Add();
    f.Set_AndRelation(true);
    f.Set_Negation(false);
    f.Set_ksViewSpecId(44); // not part of the text
    f.Set_FieldName(QStringLiteral("Znesek"));
    f.Set_Operator(3);
    f.Set_Value(QStringLiteral("10") + kCurrencySign); // holds the separator
    f.Set_NonconvertedValue(QStringLiteral("10 ") + kCurrencySign);
    f.Set_HasNewValue(true);
    f.Set_OnForeignTable(false);
    f.Set_FilterPurpose(1);
    f.Set_FilterType(2);
    f.Set_FilterValueType(5);
    IXMLFilterValues g = body.FilterValues().Add();
    g.Set_FieldName(QStringLiteral("Naziv")); // the other ten absent
    // Taken now, since the later call with true removes both values from the request.
    const QStringList before0 = Children(f), before1 = Children(g);

    const QString text = FilterValuesToText(request, false);
    EXPECT_EQ(body.FilterValues().Count(), 2);
    // Two records of eleven closed items make 22 signs, and the signs held in Value and
    // NonconvertedValue add 2.
    EXPECT_EQ(text.count(kCurrencySign), 22 + 2);
    EXPECT_TRUE(text.endsWith(WithCurrencySign("||||||||")));
    // The flag decides whether the request is emptied; the text is the same either way.
    EXPECT_EQ(FilterValuesToText(request, true), text);
    EXPECT_EQ(body.FilterValues().Count(), 0);

    FilterValuesFromText(request, text);
    const IXMLFilterValuesList list = body.FilterValues();
    ASSERT_EQ(list.Count(), 2);
    QStringList expected0 = before0;
    expected0.removeAll(QStringLiteral("ksViewSpecId=44"));
    EXPECT_EQ(Children(list[0]), expected0);
    EXPECT_EQ(list[0].Value(), QStringLiteral("10") + kCurrencySign);
    EXPECT_EQ(list[0].Operator(), 3);
    QStringList expected1;
    for (const char *name : kFields)
        expected1 << QString::fromLatin1(name) + u'=' + (QByteArray(name) == "FieldName" ? QStringLiteral("Naziv") : QString());
    EXPECT_EQ(Children(list[1]), expected1);
    EXPECT_EQ(before1, QStringList{QStringLiteral("FieldName=Naziv")});
}

TEST(FilterValueTexts, OriginalFormatTextsAndShortRecords)
{
    TXMLDocument doc;
    const IXMLRequest request = GetRequest(doc);
    // The list stays a live view of the body, so the counts below show what reading has put there.
    const IXMLFilterValuesList list = request.Body().FilterValues();
    list.Add().Set_FieldName(QStringLiteral("old")); // replaced

    // a short record: three fields, the other eight empty; a tail after the last separator is lost
    FilterValuesFromText(request, WithCurrencySign("true|false|Opis|tail"));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_TRUE(list[0].AndRelation());
    EXPECT_FALSE(list[0].Negation());
    EXPECT_EQ(list[0].FieldName(), QStringLiteral("Opis"));
    // Even the short record gets its full set of eleven children.
    EXPECT_EQ(list[0].ChildElements().size(), 11);
    EXPECT_EQ(list[0].ChildValue("FilterValueType"), QString());

    // a text in the stored format, backslashes included, reads and writes as it stands
    const QString original = WithCurrencySign("true|true|A|1|x\\y|x\\y|false|false|0|0|0|");
    FilterValuesFromText(request, original);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].Value(), QStringLiteral("x\\y"));
    EXPECT_EQ(FilterValuesToText(request, false), original);
}

TEST(FilterValueTexts, FindItemIgnoringCase)
{
    TXMLDocument doc;
    const IXMLFilterValuesList list = GetRequest(doc).Body().FilterValues();
    EXPECT_TRUE(FindFilterValueItem(list, QStringLiteral("X")).IsNull());
    list.Add().Set_FieldName(QStringLiteral("Naziv"));
    list.Add().Set_FieldName(QStringLiteral("Amount"));
    list.Add().Set_FieldName(QStringLiteral("AMOUNT"));
    // Position 1 wins by order although position 2 matches the case exactly.
    EXPECT_TRUE(FindFilterValueItem(list, QStringLiteral("AMOUNT")) == list[1]);
    EXPECT_TRUE(FindFilterValueItem(list, QStringLiteral("naziv")) == list[0]);
    EXPECT_TRUE(FindFilterValueItem(list, QStringLiteral("Amoun")).IsNull());
}

TEST(FilterValueTexts, TransposeFieldNamesAreDistinctWithoutPrefix)
{
    EXPECT_EQ(TransposeFieldNames(nullptr), QString());
    TXMLDocument doc;
    const IXMLTransposeFieldsList list = GetRequest(doc).Body().TransposeFields();
    EXPECT_EQ(TransposeFieldNames(&list), QString());
    for (const char *name : {"T1.A", "T2.A", "B", "s.T3.C", "a"})
        list.Add().Set_FieldName(QString::fromLatin1(name));
    // Names lose what stands before the first dot: T1.A and T2.A both give A, listed once, and
    // s.T3.C gives T3.C. Duplicates are told apart by case, so a stays beside A.
    EXPECT_EQ(TransposeFieldNames(&list), QStringLiteral("A;B;T3.C;a"));
}
