// The field constraints of the current view specification, as the grid's edited rows are checked.

#include "Client/session/TksDM.h"

#include "Client/grid/GridMetadata.h"
#include "Client/helpers/kClientTextIds.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"

bool TksDM::ViewSpecIsObligatory(TClientDataSet *ClientDataSet, bool CheckStatusConstraints)
{
    Q_UNUSED(ClientDataSet);
    Q_UNUSED(CheckStatusConstraints);
    TClientDataSet *specs = ksViewSpecCDS.get();
    return specs && specs->Active() && !specs->Eof() && MetaText(specs, "Value_Obligatory").trimmed() == QLatin1String("1");
}

bool TksDM::CheckFieldConstraints(TClientDataSet *ClientDataSet, TField *Field, const QString &FieldCaption,
                                  bool FieldExists, bool FieldVisible, bool FieldEnabled, bool Value_EmptyOk,
                                  QString &ErrorMessage)
{
    Q_UNUSED(ClientDataSet);
    ErrorMessage.clear();
    if (!Field || !FieldExists || !FieldVisible || !FieldEnabled || Value_EmptyOk)
        return true;
    if (!Field->IsNull() && !Field->AsString().trimmed().isEmpty())
        return true;
    TClientDataSet *specs = ksViewSpecCDS.get();
    const QString own = specs && specs->Active() && !specs->Eof() ? MetaText(specs, "Value_ObligatoryErrMsg") : QString();
    ErrorMessage = !own.trimmed().isEmpty()
            ? own
            : DoLocalize(kRequiredValueTextId, QStringLiteral("Podatek \"%s1%\" je obvezen."), {FieldCaption});
    return false;
}
