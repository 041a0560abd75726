/*
 * Keeps the field list, the state and the filter settings of a data set and sends its events to
 * the linked sources. Opening, closing, posting and filtering run through virtual methods of the
 * derived table, around which this code sets the order of states and notifications. State changes
 * go through SetState to DataEvent, which passes them to each source unless DisableControls is in
 * force. An edit ends through CheckBrowseMode, which first lets the controls write back what they
 * hold.
 */
#include "Platform/data/DataSet.h"

#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"

#include <algorithm>

TDataSet::TDataSet(QObject *owner)
    : QObject(owner)
    , fieldDefs(std::make_unique<TFieldDefs>(this))
{
}

// The derived table is already destroyed when this runs, so its virtual methods can no longer be
// reached. Sources are therefore unlinked before the fields go. The loop walks a copy because
// SetDataSet removes the source from dataSources.
TDataSet::~TDataSet()
{
    // The sources tell their controls, whose handlers may fail: each source and field still goes.
    for (TDataSource *s : std::vector<TDataSource *>(dataSources))
        RunClosingStep([&] { s->SetDataSet(nullptr); });
    // Emptying the list first means that nothing run by a field's deletion finds a half-deleted
    // list, and the cleared dataSet keeps the field from reaching back here.
    std::vector<TField *> owned;
    owned.swap(fields);
    for (TField *f : owned) {
        f->dataSet = nullptr;
        RunClosingStep([&] { delete f; });
    }
}

namespace {

// Folding keeps a name's length, so names of other lengths differ without a comparison.
bool SameName(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    if (a.isEmpty())
        return true;
    // Two ASCII first letters that differ without case part the names at once.
    const char16_t x = a.front().unicode(), y = b.front().unicode();
    // Setting bit 0x20 folds ASCII letters, as N (0x4E) becomes n (0x6E). Other characters may
    // coincide too, but such a pair only goes on to the full comparison.
    if (x < 128 && y < 128 && (x | 0x20) != (y | 0x20))
        return false;
    return a == b || a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

TField *TDataSet::FindField(const QString &name) const
{
    // A few fields are searched in order; a wide table (a grid of 300 columns sets each one up by name)
    // by a hash. The first field of a name wins either way.
    constexpr size_t IndexedFrom = 24;
    if (fields.size() < IndexedFrom) {
        for (TField *f : fields)
            if (SameName(f->FieldName(), name))
                return f;
        return nullptr;
    }
    // The index is rebuilt when marked invalid or when the number of fields has changed. A change
    // that keeps the number, such as a new name for a field, is not noticed here and needs
    // InvalidateFieldIndex.
    if (!fieldIndexValid || fieldIndexCount != fields.size()) {
        fieldIndex.clear();
        fieldIndex.reserve(qsizetype(fields.size()));
        fieldIndexShared = false;
        for (TField *f : fields) {
            const QString key = f->FieldName().toCaseFolded();
            // QHash::insert would replace an earlier entry, so the test is what lets the first
            // field of a name win.
            if (!fieldIndex.contains(key))
                fieldIndex.insert(key, f);
            else
                fieldIndexShared = true;
        }
        fieldIndexCount = fields.size();
        fieldIndexValid = true;
    }
    return fieldIndex.value(name.toCaseFolded());
}

TField *TDataSet::FieldByName(const QString &name) const
{
    TField *f = FindField(name);
    // The arg call with two texts fills both places in one pass, so a "%2" inside the data set's
    // name is not taken for a marker.
    if (!f)
        throw EDatabaseError(Name().isEmpty() ? QStringLiteral("Field '%1' not found").arg(name)
                                              : QStringLiteral("%1: Field '%2' not found").arg(Name(), name));
    return f;
}

QStringList TDataSet::GetFieldNames() const
{
    QStringList out;
    for (TField *f : fields)
        out << f->FieldName();
    return out;
}

void TDataSet::AddField(TField *field)
{
    // A new field may take the place in memory of one deleted: the index starts again.
    InvalidateFieldIndex();
    if (std::find(fields.begin(), fields.end(), field) == fields.end())
        fields.push_back(field);
}

// Only takes the field off the list. It is not deleted, and the destructor will no longer delete
// it.
void TDataSet::RemoveField(TField *field)
{
    InvalidateFieldIndex();
    fields.erase(std::remove(fields.begin(), fields.end(), field), fields.end());
}

void TDataSet::ClearFields()
{
    // Active is also true during dsOpening, so InternalOpen cannot call this either.
    if (Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    std::vector<TField *> owned;
    owned.swap(fields);
    InvalidateFieldIndex();
    for (TField *f : owned) {
        f->dataSet = nullptr;
        delete f;
    }
    DataEvent(deFieldListChange);
}

std::vector<TField *> TDataSet::GetFieldList(const QString &names) const
{
    std::vector<TField *> out;
    // Blank parts are skipped and names trimmed: "A; ;B" gives A and B. The first missing name
    // throws, so no partial list is returned.
    for (const QString &n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString t = n.trimmed();
        if (!t.isEmpty())
            out.push_back(FieldByName(t));
    }
    return out;
}

void TDataSet::SetActive(bool value)
{
    if (value == Active())
        return;
    if (value) {
        Fire(BeforeOpen);
        // Active() is already true while InternalOpen runs; code that must tell the two apart has
        // to test for dsOpening.
        SetState(dsOpening);
        try {
            InternalOpen();
        } catch (...) {
            state = dsInactive;
            throw;
        }
        SetState(dsBrowse);
        DataEvent(deDataSetChange);
        Fire(AfterOpen);
        Fire(AfterScroll);
    } else {
        Fire(BeforeClose);
        // The pending edit is dropped by plain assignment, so it is not posted and BeforeCancel
        // and AfterCancel do not fire from here.
        if (state == dsEdit || state == dsInsert)
            state = dsBrowse;
        InternalClose();
        SetState(dsInactive);
        DataEvent(deDataSetChange);
        Fire(AfterClose);
    }
}

void TDataSet::SetState(TDataSetState value)
{
    if (state == value)
        return;
    state = value;
    // Each real change of state starts with a clean flag, cleared before listeners hear of it.
    // Setting the current state again leaves the flag alone.
    modified = false;
    DataEvent(deUpdateState);
}

namespace {

// Assigns the non-empty values to the fields in order and posts; cancels if anything throws.
void PostValues(TDataSet &ds, const std::vector<TField *> &fields, const std::vector<Variant> &values)
{
    try {
        // The shorter list ends the loop. With five fields and the values 1, empty, 3, only the
        // first and third fields are set.
        for (size_t i = 0; i < values.size() && i < fields.size(); ++i)
            if (!VarIsEmpty(values[i]))
                fields[i]->SetValue(values[i]);
        ds.Post();
    } catch (...) {
        ds.Cancel();
        throw;
    }
}

} // namespace

void TDataSet::AppendRecord(const std::vector<Variant> &values)
{
    // Stands outside the try in PostValues, so a failure to start the record does not lead to
    // Cancel.
    Append();
    PostValues(*this, fields, values);
}

void TDataSet::InsertRecord(const std::vector<Variant> &values)
{
    Insert();
    PostValues(*this, fields, values);
}

void TDataSet::CheckBrowseMode()
{
    if (state == dsEdit || state == dsInsert) {
        // Must come before the test of modified: controls may write their text to the fields only
        // now, and that can set the flag. Tested earlier, such an edit would be cancelled.
        UpdateRecord();
        if (modified)
            Post();
        else
            Cancel();
    } else if (state == dsSetKey) {
        Post();
    }
}

void TDataSet::SetFilter(const QString &text)
{
    if (text == filterText)
        return;
    filterText = text;
    if (Active() && filtered)
        FilterChanged();
}

void TDataSet::SetFiltered(bool value)
{
    if (value == filtered)
        return;
    filtered = value;
    // Switching off matters as much as switching on, so unlike SetFilter this does not ask whether
    // filtered is set.
    if (Active())
        FilterChanged();
}

void TDataSet::SetFilterOptions(TFilterOptions value)
{
    if (value == filterOptions)
        return;
    filterOptions = value;
    if (Active() && filtered)
        FilterChanged();
}

void TDataSet::DisableControls()
{
    // Calls nest, and only the outermost one remembers the state that EnableControls compares
    // with.
    if (disableCount++ == 0)
        disabledState = state;
}

void TDataSet::EnableControls()
{
    if (disableCount == 0)
        return;
    // After two DisableControls calls the count goes 2, 1, 0 and only the last step sends events.
    // The state goes out before the data change, so links are active when they reload. An edit
    // begun and ended in between leaves the state equal and sends no deUpdateState.
    if (--disableCount == 0) {
        const bool stateChanged = disabledState != state;
        if (stateChanged)
            DataEvent(deUpdateState);
        DataEvent(deDataSetChange);
        pendingChange = false;
    }
}

void TDataSet::DataEvent(TDataEvent event, qintptr info)
{
    // Events are dropped here, not queued; EnableControls makes up for them with one general
    // refresh.
    if (disableCount > 0) {
        if (event != deUpdateState)
            pendingChange = true;
        return;
    }
    // Walks a copy, as a handler may link or unlink a source and so change dataSources.
    for (TDataSource *s : std::vector<TDataSource *>(dataSources))
        s->DataEvent(event, info);
}

void TDataSet::UpdateRecord()
{
    if (state != dsEdit && state != dsInsert && state != dsSetKey)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    DataEvent(deUpdateRecord);
}

void TDataSet::FieldChanged(TField *field)
{
    // Set before the event, so that handlers already see Modified() as true.
    modified = true;
    DataEvent(deFieldChange, reinterpret_cast<qintptr>(field));
}
