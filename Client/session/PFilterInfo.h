#pragma once

#include "Client/helpers/kFilterInfo.h"

class QObject;

// One filter field of a grid frame or form. Setting its value passes it on to the filters of the same set
// that depend on it and remembers it where the filter asks for that.
class PFilterInfo : public PCustomFilterInfo
{
public:
    // The grid frame or form that owns the set; the sender when variables of a dependent value resolve.
    QObject *Owner = nullptr;

    // A changed value goes into the SQL text of every other filter that names it in braces (as one SQL
    // literal) and becomes the master value of every filter whose ParentFilter it is; changed or not, it
    // is stored as a global or computer filter when the filter is one.
    void SetValue(const QString &Value) override;
};

// The SQL text with every "{FieldName}" replaced by the value as one SQL literal: inside the text's own
// quotes with that quote doubled, else a number bare, an empty value NULL (-1 for an id field) and a text
// in single quotes with its quotes doubled. A "{" without "}" ends the scan.
QString PutFilterValueIntoSql(const QString &Sql, const QString &FieldName, const QString &Value);
