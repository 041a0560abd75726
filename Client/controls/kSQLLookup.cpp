#include "Client/controls/kSQLLookup.h"

TkSQLLookup::TkSQLLookup(QWidget *parent) : QWidget(parent) {}

void TkSQLLookup::DoRefresh()
{
    if (OnGetLookupValue)
        OnGetLookupValue(this, false, KeyValue, AliasValue, TextValue, ImageIndexValue);
}

QString TkSQLLookup::GetDisplayText() const
{
    if (KeyValue.isEmpty())
        return TextValue;
    if (TextValue.isEmpty())
        return KeyValue;
    return KeyValue + QStringLiteral(" - ") + TextValue;
}
