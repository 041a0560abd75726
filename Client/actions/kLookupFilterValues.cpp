/*
 * Finds the filter list of the grid frame or edit form a lookup stands on and gathers from it, the
 * bound record or a preset text the field values the lookup's SQL filter needs.
 */
#include "Client/actions/kLookupFilterValues.h"

#include "Client/edit/TClientEdit.h"
#include "Client/grid/EditFltr.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kFieldReferences.h"
#include "Platform/data/DataSource.h"

const QList<PCustomFilterInfo *> *LookupOwnerFilters(const QWidget *Control)
{
    // The nearest matching ancestor wins. A filter editor whose Sender is no grid frame is passed
    // over and the walk goes on. The pointer returned is the owner's own member, so it is valid
    // only while the owner lives.
    for (const QObject *o = Control ? Control->parent() : nullptr; o; o = o->parent()) {
        if (const auto *editor = dynamic_cast<const TEditFilter *>(o))
            if (const auto *frame = qobject_cast<const TGridFrame *>(editor->Sender))
                return &frame->Filters;
        if (const auto *frame = qobject_cast<const TGridFrame *>(o))
            return &frame->Filters;
        if (const auto *form = qobject_cast<const TClientEdit *>(o))
            return &form->Filters;
    }
    return nullptr;
}

QString LookupFilterFieldValues(const QWidget *Control, const QString &SQLFilter, const QString &Preset,
                                TDataSource *Source, bool ForDropDown)
{
    const QList<PCustomFilterInfo *> *filters = LookupOwnerFilters(Control);
    TDataSet *bound = Source ? Source->DataSet() : nullptr;
    auto gather = [&](TDataSet *dataSet) {
        QString values;
        // An empty filter names no fields, so the result is an empty text.
        if (!SQLFilter.isEmpty())
            GatherFieldValuesText(SQLFilter, dataSet, true, values, filters, filters != nullptr);
        return values;
    };
    if (ForDropDown) {
        // A bound record outranks the preset here, the reverse of the value questions below.
        if (bound)
            return gather(bound);
        if (!Preset.isEmpty() || !filters)
            return Preset;
        return gather(nullptr);
    }
    if (!Preset.isEmpty())
        return Preset;
    if (bound)
        return gather(bound);
    if (filters)
        return gather(nullptr);
    return QString();
}
