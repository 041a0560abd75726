// The free-standing pick of records of a field kind's lookup, as a server message asks it: a hidden lookup
// configured from the kind drops down its chooser, and the keys chosen are the answer.
#include "Client/session/TksDM.h"

#include "Client/controls/kSQLLookup.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/NumberFormat.h"

#include <memory>

int TksDM::UserDropDownInput(QObject *Sender, const QString &, const QString &, bool, int ksSfkId, int ksViewSpecId,
                             const QString &FieldCaption, int, const QString &EditMask, int, const QString &,
                             const QString &, const QString &PrefixKey, QString &Value, bool,
                             const QString &Lookup_SQLFilter_FieldValues)
{
    Value.clear();
    // The lookup goes on every path, also when the chooser raises.
    const auto lookup = std::make_unique<TkSQLLookup>(qobject_cast<QWidget *>(Sender));
    lookup->hide();
    lookup->KeyValue.clear();
    lookup->KeyValues.clear();
    if (ksSfkCDS->Active() && kLocate(ksSfkCDS.get(), QStringLiteral("ksSfkId"), {Variant(ksSfkId)})) {
        CustomizeSQLLookup(Sender, lookup.get(), ksSfkId, ksViewSpecId, -1, -1, -1, FieldCaption, false, -1, -1);
        if (!EditMask.isEmpty())
            lookup->SetEditMask(EditMask);
        if (!PrefixKey.isEmpty() && !lookup->LookupKeyField.isEmpty())
            lookup->LookupPrefixKey = PrefixKey;
        lookup->DoExitAfterDropDown = false;
        if (!Lookup_SQLFilter_FieldValues.isEmpty())
            lookup->LookupSQLFilter_FieldValues = Lookup_SQLFilter_FieldValues;
    }
    // The filter type: 5 for the lookup's own filter, else the field's filter and its type.
    if (!lookup->LookupSQLFilter.isEmpty() || ksViewSpecId == -1) {
        lookup->LookupSQLFilterType = lookup->LookupSQLFilter.isEmpty() ? 0 : 5;
    } else {
        TClientDataSet *specs = ksViewSpecCDS.get();
        const TField *filter = specs->Active() ? specs->FindField(QStringLiteral("Lookup_SQLFilter")) : nullptr;
        if (filter && kLocate(specs, QStringLiteral("ksViewSpecId"), {Variant(ksViewSpecId)}) && !filter->AsString().isEmpty()) {
            lookup->LookupSQLFilter = filter->AsString();
            const TField *type = specs->FindField(QStringLiteral("Lookup_SQLFilterType"));
            lookup->LookupSQLFilterType = type ? StrToIntDef(type->AsString().trimmed(), 0) : 0;
        } else {
            lookup->LookupSQLFilterType = 0;
        }
    }
    ShowDropDown(lookup.get());
    Value = lookup->KeyValues;
    return Value.isEmpty() ? 2 : 1;
}
