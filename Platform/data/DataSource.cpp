/*
 * Carries events from a data set to the controls that follow it, and edit requests the other way.
 * A source registers itself with its data set and passes each event first to its links, then to
 * its signal and callback. A link turns the source's state into its active and editing flags and
 * calls an overridable method when one changes. The field link narrows this to one named field,
 * which it looks up when the link becomes active or the layout changes.
 */
#include "Platform/data/DataSource.h"

#include "Platform/data/DataSet.h"
#include "Platform/data/Field.h"

#include <algorithm>

TDataSource::TDataSource(QObject *owner)
    : QObject(owner)
{
}

TDataSource::~TDataSource()
{
    // The links are still attached here, so they hear that the data set is gone before each is
    // unlinked.
    SetDataSet(nullptr);
    for (TDataLink *l : std::vector<TDataLink *>(links))
        l->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet *value)
{
    if (value == dataSet)
        return;
    if (dataSet) {
        auto &v = dataSet->dataSources;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    dataSet = value;
    if (dataSet)
        dataSet->dataSources.push_back(this);
    DataEvent(deUpdateState, 0);
    // Calls NotifyLinks directly because DataEvent stops when there is no data set, and the links
    // must also reload when it is taken away.
    NotifyLinks(deDataSetChange, 0);
}

void TDataSource::SetEnabled(bool value)
{
    if (enabled == value)
        return;
    enabled = value;
    // State() reports dsInactive for a disabled source, so the links see disabling as a close and
    // enabling as an open.
    DataEvent(deUpdateState, 0);
}

TDataSetState TDataSource::State() const
{
    return dataSet && enabled ? dataSet->State() : dsInactive;
}

void TDataSource::Edit()
{
    // State() gives dsBrowse only when a data set is present, so the pointer needs no test of its
    // own.
    if (AutoEdit && State() == dsBrowse)
        dataSet->Edit();
}

bool TDataSource::IsLinkedTo(TDataSet *ds) const { return dataSet == ds; }

void TDataSource::DataEvent(TDataEvent event, qintptr info)
{
    // Handled before the test of enabled and dataSet, since turning inactive must still reach the
    // links. Storing lastState first stops a nested event with the same state.
    if (event == deUpdateState) {
        const TDataSetState s = State();
        if (s != lastState) {
            lastState = s;
            for (TDataLink *l : std::vector<TDataLink *>(links))
                l->UpdateState();
            emit StateChanged();
            if (OnStateChange)
                OnStateChange(this);
        }
        return;
    }
    if (!enabled || !dataSet)
        return;
    NotifyLinks(event, info);
    if (event == deFieldChange || event == deRecordChange || event == deDataSetChange || event == deDataSetScroll
        || event == deLayoutChange) {
        // Only deFieldChange carries a field in info; for a scroll it is a distance and must not
        // be cast to a pointer.
        TField *f = event == deFieldChange ? reinterpret_cast<TField *>(info) : nullptr;
        emit DataChanged(f);
        if (OnDataChange)
            OnDataChange(this, f);
    } else if (event == deUpdateRecord) {
        emit UpdatingData();
        if (OnUpdateData)
            OnUpdateData(this);
    }
}

void TDataSource::NotifyLinks(TDataEvent event, qintptr info)
{
    for (TDataLink *l : std::vector<TDataLink *>(links))
        l->Event(event, info);
}

TDataLink::TDataLink() = default;

// During this destructor virtual calls reach TDataLink's own empty methods, so a derived link gets
// no ActiveChanged or EditingChanged from it.
TDataLink::~TDataLink() { SetDataSource(nullptr); }

void TDataLink::SetDataSource(TDataSource *value)
{
    if (value == dataSource)
        return;
    if (dataSource) {
        auto &v = dataSource->links;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    dataSource = value;
    if (dataSource)
        dataSource->links.push_back(this);
    UpdateState();
}

TDataSet *TDataLink::DataSet() const { return dataSource ? dataSource->DataSet() : nullptr; }

bool TDataLink::Active() const { return active; }

bool TDataLink::Edit()
{
    if (!ReadOnly && dataSource)
        dataSource->Edit();
    // The flag is set by UpdateState when the data set's change of state comes back through the
    // source, so it tells whether the edit really began.
    return editing;
}

// While updating is set, Event drops field and record changes, so the control is not reloaded by
// its own write.
void TDataLink::UpdateRecord()
{
    // A control whose write fails must still see later changes of the record.
    updating = true;
    struct Done { bool &flag; ~Done() { flag = false; } } done{updating};
    UpdateData();
}

void TDataLink::UpdateState()
{
    const TDataSetState s = dataSource ? dataSource->State() : dsInactive;
    const bool nowActive = s != dsInactive;
    // Activity comes before editing, so a field link has looked up its field when EditingChanged
    // runs. dsSetKey counts as active but not as editing.
    if (nowActive != active) {
        active = nowActive;
        ActiveChanged();
    }
    const bool nowEditing = s == dsEdit || s == dsInsert;
    if (nowEditing != editing) {
        editing = nowEditing && !ReadOnly;
        EditingChanged();
    }
}

void TDataLink::Event(TDataEvent event, qintptr info)
{
    switch (event) {
    case deFieldChange: case deRecordChange:
        if (!updating)
            RecordChanged(reinterpret_cast<TField *>(info));
        break;
    case deDataSetChange: DataSetChanged(); break;
    case deDataSetScroll: DataSetScrolled(int(info)); break;
    case deLayoutChange: LayoutChanged(); break;
    case deUpdateRecord: UpdateRecord(); break;
    case deUpdateState: UpdateState(); break;
    case deFocusControl: FocusControl(reinterpret_cast<TField *>(info)); break;
    default: break;
    }
}

void TFieldDataLink::SetFieldName(const QString &value)
{
    fieldName = value;
    UpdateField();
}

bool TFieldDataLink::CanModify() const { return !ReadOnly && field && field->CanModify(); }

void TFieldDataLink::Reset()
{
    // Cleared before the callback: the control is about to reload, so its unsaved change no longer
    // counts.
    modified = false;
    if (OnDataChange)
        OnDataChange();
}

void TFieldDataLink::UpdateField()
{
    TDataSet *ds = DataSet();
    // FindField gives null for an unknown name instead of throwing, and Reset then lets the
    // control show that it has no field.
    field = Active() && ds && !fieldName.isEmpty() ? ds->FindField(fieldName) : nullptr;
    Reset();
}

void TFieldDataLink::ActiveChanged()
{
    // Comes first so that OnActiveChange already sees the new Field().
    UpdateField();
    if (OnActiveChange)
        OnActiveChange();
}

void TFieldDataLink::LayoutChanged() { UpdateField(); }

void TFieldDataLink::RecordChanged(TField *f)
{
    // A null field means that the whole record may have changed.
    if (!f || f == field)
        Reset();
}

void TFieldDataLink::EditingChanged()
{
    if (OnEditingChange)
        OnEditingChange();
}

void TFieldDataLink::UpdateData()
{
    if (modified) {
        // If the callback throws, modified stays set and the change still counts as unsaved.
        // Without a field the change is dropped.
        if (field && OnUpdateData)
            OnUpdateData();
        modified = false;
    }
}
