#include "Client/session/TksDM.h"

#include "Platform/os/Registry.h"

namespace {

// Every string value of the key, in the order the store lists them; a missing key adds nothing.
void AddStringValues(TRegRoot root, const QString &key, const IXMLGlobalFilterValuesList &list)
{
    TRegistry reg(root);
    if (!reg.OpenKeyReadOnly(key))
        return;
    for (const QString &name : reg.GetValueNames()) {
        if (reg.GetDataType(name) != TRegDataType::rdString && reg.GetDataType(name) != TRegDataType::rdExpandString)
            continue;
        const IXMLGlobalFilterValues item = list.Add();
        item.Set_FieldName(name);
        item.Set_Value(reg.ReadString(name));
    }
}

} // namespace

QString TksDM::FilterValuesKey() const
{
    // An empty server name leaves its level out, as the user's other values do.
    QString key = QStringLiteral("\\SOFTWARE\\Sorvel\\dv\\Client\\");
    if (!PlainSQLServerName.isEmpty())
        key += PlainSQLServerName + QLatin1Char('\\');
    return key + SQLDatabaseName + QLatin1Char('\\') + UserName + QStringLiteral("\\FilterValues");
}

void TksDM::AddAllGlobalFilters(const IXMLRequest &Request)
{
    const IXMLGlobalFilterValuesList list = Request.Body().GlobalFilterValues();
    list.Clear();
    // A name kept in both trees goes twice, the user's first.
    AddStringValues(HKEY_CURRENT_USER, FilterValuesKey(), list);
    AddStringValues(HKEY_LOCAL_MACHINE, FilterValuesKey(), list);
}
