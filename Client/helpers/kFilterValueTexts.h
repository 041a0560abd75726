#pragma once

#include <QString>

class TXMLRequest;
class TXMLFilterValues;
class TXMLNodeCollection;
template <class Item>
class TXMLItemList;
using TXMLFilterValuesList = TXMLItemList<TXMLFilterValues>;
class TXMLTransposeFields;
using TXMLTransposeFieldsList = TXMLItemList<TXMLTransposeFields>;

// The body's filter values as one text: eleven "¤"-ended fields per element (AndRelation, Negation,
// FieldName, Operator, Value, NonconvertedValue, HasNewValue, OnForeignTable, FilterPurpose, FilterType,
// FilterValueType), escaped as AppendListItem does. With clearAfter the list is emptied afterwards.
QString FilterValuesToText(const TXMLRequest &request, bool clearAfter);
// Replaces the body's filter values with the elements of text; a short last record leaves its missing
// fields empty, text after the last "¤" is ignored.
void FilterValuesFromText(const TXMLRequest &request, const QString &text);

// The first item whose FieldName equals name ignoring case; a null item when there is none.
TXMLFilterValues FindFilterValueItem(const TXMLFilterValuesList &list, const QString &name);
// The distinct field names of the items without table prefix, in first-seen order, joined with ";";
// list may be null.
QString TransposeFieldNames(const TXMLTransposeFieldsList *list);
