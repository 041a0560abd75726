/*
 * Packs the filter values of a request into one text and restores them, and answers two lookups on
 * request lists. Both directions run through the same name table and the list functions of
 * kFilterInfo, so they stay in step.
 */
#include "Client/helpers/kFilterValueTexts.h"

#include "Client/helpers/Request.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/helpers/kSmallHelpers.h"

#include <QStringList>

namespace {

// The position in this table is the only link between a value in the text and its name. A new
// order or number of entries would make texts written earlier read wrongly.
const char *const kFields[] = {"AndRelation",   "Negation",       "FieldName",     "Operator",
                               "Value",         "NonconvertedValue", "HasNewValue", "OnForeignTable",
                               "FilterPurpose", "FilterType",     "FilterValueType"};

} // namespace

QString FilterValuesToText(const TXMLRequest &request, bool clearAfter)
{
    QString text;
    const IXMLFilterValuesList list = request.Body().FilterValues();
    const int count = list.Count();
    for (int i = 0; i < count; ++i) {
        const TXMLNode item = list.Node(i);
        for (const char *name : kFields)
            AppendListItem(text, item.ChildValue(name));
    }
    if (clearAfter)
        list.Clear();
    return text;
}

void FilterValuesFromText(const TXMLRequest &request, const QString &text)
{
    const IXMLFilterValuesList list = request.Body().FilterValues();
    list.Clear();
    QString rest = text;
    while (HasListItem(rest)) {
        const IXMLFilterValues item = list.Add();
        for (const char *name : kFields)
            item.SetChildValue(name, TakeListItem(rest));
    }
}

// Upper-cases both sides with Qt's Unicode rules, so "č" also finds "Č", unlike the ASCII
// comparison of FindFilterInfoByFieldName.
TXMLFilterValues FindFilterValueItem(const TXMLFilterValuesList &list, const QString &name)
{
    const QString wanted = name.toUpper();
    const int count = list.Count();
    for (int i = 0; i < count; ++i) {
        const TXMLNode node = list.Node(i);
        if (node.ChildValue("FieldName").toUpper() == wanted)
            return TXMLFilterValues(node);
    }
    return TXMLFilterValues();
}

QString TransposeFieldNames(const TXMLTransposeFieldsList *list)
{
    if (!list || list->Parent().IsNull())
        return QString();
    QStringList names;
    const int count = list->Count();
    for (int i = 0; i < count; ++i) {
        // The prefix goes before the duplicate check, so "A.ID" and "B.ID" give one "ID". The
        // check minds case: "Id" and "ID" both stay.
        const QString name = StripQualifier(list->Node(i).ChildValue("FieldName"));
        if (!names.contains(name))
            names << name;
    }
    return names.join(u';');
}
