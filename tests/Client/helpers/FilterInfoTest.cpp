/*
 * Checks copying and looking up filter settings, and carrying a request's view overrides through a
 * text. Saving to text moves the overrides out of the request body, and reading puts them back in
 * place of those present. The text is a flat run of items, five to an override, with the currency
 * sign U+00A4 closing an item. Values may hold that sign themselves, since it is escaped inside an
 * item.
 */
#include "Client/helpers/kFilterInfo.h"

#include "Client/helpers/Request.h"
#include "Platform/xml/XMLDocument.h"

#include <gtest/gtest.h>

namespace {

const QChar kCurrency(0x00A4);

// A | in the test's literals stands for the separator, so it cannot be used as data there.
QString Sep(const char *parts)
{
    return QString::fromUtf8(parts).replace(u'|', kCurrency);
}

void AddOverride(const IXMLBody &body, const QString &viewId, const QString &field, const QString &property,
                 const QString &value, const QString &serverOnly)
{
    const IXMLViewSpecOverrides item = body.ViewSpecOverrides().Add();
    item.SetChildValue("ksViewId", viewId);
    item.SetChildValue("FieldName", field);
    item.SetChildValue("PropertyName", property);
    item.SetChildValue("Value", value);
    // Null means no ServerOnly child; an empty but non-null text still sets one.
    if (!serverOnly.isNull())
        item.SetChildValue("ServerOnly", serverOnly);
}

} // namespace

TEST(FilterInfo, AssignCopiesSettingsButKeepsOwnerStateAndOverrides)
{
    TFilterInfoList ownerA, ownerB;
    PCustomFilterInfo source;
    source.SetValue(QStringLiteral("entered"));
    source.Caption = QStringLiteral("Partner");
    source.ksViewSpecId = 12;
    source.FieldName = QStringLiteral("Naziv");
    source.SQLFieldName = QStringLiteral("p.Naziv");
    source.ConvertedValue = QStringLiteral("conv");
    source.Negation = QStringLiteral("1");
    source.Visible = QStringLiteral("1");
    source.Purpose = u'F';
    source.GlobalFilter = true;
    source.FilterIndex = 3;
    source.DisplayFormat = QStringLiteral("#,##0.00");
    source.OwnerList = &ownerA;
    source.IzvorPickValues = 2;
    source.Changed = true;
    source.KeyLength = 8;
    source.ModifiedByUser = true;
    source.VrednostIzOverridov = true;
    source.VrednostBrezOverrida = QStringLiteral("src");

    PCustomFilterInfo target;
    target.OwnerList = &ownerB;
    target.EnabledIzOverridov = true;
    target.EnabledBrezOverrida = QStringLiteral("0");
    // The target keeps ownerB although the source and the second argument both name ownerA. Its
    // own override state, set just before, must survive, and the source's change, key and override
    // fields must not come over.
    target.Assign(&source, &ownerA);

    EXPECT_EQ(target.Value(), QStringLiteral("entered"));
    EXPECT_EQ(target.Caption, QStringLiteral("Partner"));
    EXPECT_EQ(target.ksViewSpecId, 12);
    EXPECT_EQ(target.SQLFieldName, QStringLiteral("p.Naziv"));
    EXPECT_EQ(target.ConvertedValue, QStringLiteral("conv"));
    EXPECT_EQ(target.Negation, QStringLiteral("1"));
    EXPECT_EQ(target.Visible, QStringLiteral("1"));
    EXPECT_EQ(target.Purpose, QChar(u'F'));
    EXPECT_TRUE(target.GlobalFilter);
    EXPECT_EQ(target.FilterIndex, 3);
    EXPECT_EQ(target.DisplayFormat, QStringLiteral("#,##0.00"));
    // not copied
    EXPECT_EQ(target.OwnerList, &ownerB);
    EXPECT_EQ(target.IzvorPickValues, 0);
    EXPECT_FALSE(target.Changed);
    EXPECT_EQ(target.KeyLength, 0);
    EXPECT_FALSE(target.ModifiedByUser);
    EXPECT_FALSE(target.VrednostIzOverridov);
    EXPECT_TRUE(target.VrednostBrezOverrida.isEmpty());
    EXPECT_TRUE(target.EnabledIzOverridov);
    EXPECT_EQ(target.EnabledBrezOverrida, QStringLiteral("0"));

    // A null source is accepted and leaves the settings in place.
    target.Assign(nullptr);
    EXPECT_EQ(target.Caption, QStringLiteral("Partner"));
}

TEST(FilterInfo, FindsFirstMatchByIdOrNameIgnoringAsciiCase)
{
    // a and b agree in the id and, apart from case, in both names, so getting a shows that list
    // order decides.
    PCustomFilterInfo a, b, c;
    a.ksViewSpecId = 5;
    a.FieldName = QStringLiteral("Znesek");
    a.SQLFieldName = QStringLiteral("d.Znesek");
    b.ksViewSpecId = 5;
    b.FieldName = QStringLiteral("ZNESEK");
    b.SQLFieldName = QStringLiteral("D.ZNESEK");
    c.ksViewSpecId = 7;
    c.FieldName = QStringLiteral("Čas");
    const TFilterInfoList list{&a, &b, &c};

    EXPECT_EQ(FindFilterInfoByViewSpecId(list, 5), &a);
    EXPECT_EQ(FindFilterInfoByViewSpecId(list, 7), &c);
    EXPECT_EQ(FindFilterInfoByViewSpecId(list, 9), nullptr);
    EXPECT_EQ(FindFilterInfoByFieldName(list, QStringLiteral("zneSEK")), &a);
    EXPECT_EQ(FindFilterInfoBySqlFieldName(list, QStringLiteral("D.znesek")), &a);
    // The SQL name is compared whole, so the part after d. alone does not match.
    EXPECT_EQ(FindFilterInfoBySqlFieldName(list, QStringLiteral("Znesek")), nullptr);
    EXPECT_EQ(FindFilterInfoByFieldName(list, QStringLiteral("Čas")), &c);
    // only ASCII letters fold
    EXPECT_EQ(FindFilterInfoByFieldName(list, QStringLiteral("čAS")), nullptr);
    EXPECT_EQ(FindFilterInfoByFieldName(TFilterInfoList(), QStringLiteral("a")), nullptr);
}

TEST(FilterInfo, OverridesMoveToTextAndBack)
{
    TXMLDocument doc;
    const IXMLRequest request = GetRequest(doc);
    const IXMLBody body = request.Body();
    AddOverride(body, QStringLiteral("10"), QStringLiteral("Naziv"), QStringLiteral("Visible"),
                QStringLiteral("0"), QStringLiteral("true"));
    AddOverride(body, QStringLiteral("11"), QStringLiteral("Datum"), QStringLiteral("Value"),
                QStringLiteral("1.1.2024"), QString());

    QString text;
    ViewSpecOverridesToText(request, text);
    // Five items to an override; the missing ServerOnly of the second is written as an empty item,
    // hence the two signs at the end.
    EXPECT_EQ(text, Sep("10|Naziv|Visible|0|true|11|Datum|Value|1.1.2024||"));
    EXPECT_EQ(body.ViewSpecOverrides().Count(), 0);

    // With false nothing is read back, and the text stays available for the next call.
    ViewSpecOverridesFromText(request, false, text);
    EXPECT_EQ(body.ViewSpecOverrides().Count(), 0);

    ViewSpecOverridesFromText(request, true, text);
    const IXMLViewSpecOverridesList list = body.ViewSpecOverrides();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0].ksViewId(), 10);
    EXPECT_EQ(list[0].FieldName(), QStringLiteral("Naziv"));
    EXPECT_EQ(list[0].PropertyName(), QStringLiteral("Visible"));
    EXPECT_EQ(list[0].Value(), QStringLiteral("0"));
    EXPECT_TRUE(list[0].ServerOnly());
    EXPECT_EQ(list[1].ksViewId(), 11);
    EXPECT_EQ(list[1].Value(), QStringLiteral("1.1.2024"));
    // The empty item comes back as a missing child, not as an empty one.
    EXPECT_TRUE(list[1].FindChild("ServerOnly").IsNull());

    // putting back replaces what is there; an empty text empties the list
    ViewSpecOverridesFromText(request, true, text);
    EXPECT_EQ(body.ViewSpecOverrides().Count(), 2);
    ViewSpecOverridesFromText(request, true, QString());
    EXPECT_EQ(body.ViewSpecOverrides().Count(), 0);
    // An empty list overwrites the old text with an empty one.
    ViewSpecOverridesToText(request, text);
    EXPECT_TRUE(text.isEmpty());
}

TEST(FilterInfo, ValuesHoldingTheSeparatorRoundTrip)
{
    const QChar esc(0x001B);
    const QString currency(kCurrency);
    struct Case
    {
        QString value;
        QString written; // without the ending separator
    };
    // Inside an item the escape character goes before a separator and before another escape
    // character; a backslash is plain text. So escape plus separator, two characters, is written
    // as four: escape, escape, escape, separator.
    const Case cases[] = {
        {QStringLiteral("plain \\ text"), QStringLiteral("plain \\ text")},
        {QString(), QString()},
        {QStringLiteral("10") + currency + QStringLiteral(" EUR"), QStringLiteral("10") + esc + currency + QStringLiteral(" EUR")},
        {currency, QString(esc) + currency},
        {currency + currency, QString(esc) + currency + esc + currency},
        {QString(esc), QString(esc) + esc},
        {QString(esc) + currency, QString(esc) + esc + esc + currency},
    };
    for (const Case &c : cases) {
        QString text;
        AppendListItem(text, c.value);
        // The second item would come out wrong if the first were split at an escaped sign.
        AppendListItem(text, QStringLiteral("next"));
        EXPECT_EQ(text, c.written + currency + QStringLiteral("next") + currency) << c.value.toStdString();
        EXPECT_TRUE(HasListItem(text));
        EXPECT_EQ(TakeListItem(text), c.value);
        EXPECT_EQ(TakeListItem(text), QStringLiteral("next"));
        EXPECT_TRUE(text.isEmpty());
    }

    // a tail without an ending separator is no item and stays
    QString rest = QStringLiteral("tail");
    EXPECT_FALSE(HasListItem(rest));
    EXPECT_EQ(TakeListItem(rest), QString());
    EXPECT_EQ(rest, QStringLiteral("tail"));
    // The one separator here is escaped and so closes nothing.
    rest = QStringLiteral("x") + esc + currency;
    EXPECT_FALSE(HasListItem(rest));

    TXMLDocument doc;
    const IXMLRequest request = GetRequest(doc);
    // The same holds through the request: a value with the sign in it must not spill into the next
    // field, which is why ServerOnly is checked as well.
    AddOverride(request.Body(), QStringLiteral("3"), QStringLiteral("Opis"), QStringLiteral("Value"),
                QStringLiteral("a") + currency + QStringLiteral("b"), QStringLiteral("false"));
    QString text;
    ViewSpecOverridesToText(request, text);
    ViewSpecOverridesFromText(request, true, text);
    ASSERT_EQ(request.Body().ViewSpecOverrides().Count(), 1);
    EXPECT_EQ(request.Body().ViewSpecOverrides()[0].Value(), QStringLiteral("a") + currency + QStringLiteral("b"));
    EXPECT_FALSE(request.Body().ViewSpecOverrides()[0].ServerOnly());
}
