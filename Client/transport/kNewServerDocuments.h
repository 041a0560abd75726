#pragma once

#include "Client/helpers/kFilterInfo.h"

#include <QString>

class TClientDataSet;
class TDataSet;
class TField;
class TXMLTag;

// The XML documents the newer server takes instead of data packets: a data set's changes ("Data"), its
// fields ("Schema"), a filter context from name=value lines ("Context"), and the filling of the values of
// a filter context the server sent. Written as text; values are invariant ("." decimals, no grouping,
// ISO dates), escaped for attributes.

// The field's value as attribute text: "" without a field; a binary blob as Base64 (Full) or "1" when
// present; a date-time as yyyy-MM-ddThh:mm:ss.
QString FieldValueToXmlText(const TField *field, bool full);
// The change packet of the current record, or of every record with allRows (the data set is left on the
// last one). fieldList ";"-separated, empty for all fields.
QString BuildDataChangeXml(TClientDataSet *dataSet, const QString &refreshViewSpecs, const QString &fieldList,
                           bool allRows);
// transposedFields are separated by " ;" (a blank and a semicolon).
QString BuildSchemaXml(TDataSet *dataSet, const QString &transposedFields, const QString &fieldList);
QString BuildFilterContextXml(const QString &lines);
// The first present data set gives the values of filters of types 1, 6 and 11; filters of type 0 take
// them from the descriptions.
void FillContextFilterValues(TXMLTag *tree, TDataSet *first, TDataSet *second, TDataSet *third,
                             const TFilterInfoList &filters);
bool IsXmlDataRequestType(int requestType);
