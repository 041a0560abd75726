/*
 * Turns an opened table into what the grid shows, by merging the current layout, the view's column
 * specifications and the request's transposed fields. SetupDataSet drives the work: it resets the
 * old state, settles each field's visibility, title, width and order, lays formats, pick lists and
 * edit rights over them, then adds totals and builds the grid's columns. The steps talk through
 * the fields themselves and through frame lists such as ColorFields, CalcFields and
 * nnDDListValues, so later steps rely on what earlier ones left there. TSetupRun keeps the table's
 * controls disabled meanwhile and enables them again on every way out of SetupDataSet. Afterwards
 * CellText, reached through handlers hung on the fields, draws coded, enciphered and duration
 * values from the same lists.
 */
#include "Client/grid/TGridFrame.h"

#include "Client/controls/kCSFooterControl.h"
#include "Client/controls/kDBDuration.h"
#include "Client/grid/GridHost.h"
#include "Client/grid/GridMetadata.h"
#include "Client/grid/GridPainting.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/Aggregates.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Expression.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/FormatSettings.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"

#include <QFontMetrics>
#include <QHash>
#include <QSet>

#include <chrono>
#include <optional>

namespace {

// One view specification as the set-up reads it.
struct TSpec : TColumnDisplayTexts
{
    int Id = -1;
    QString FieldName;
    QString SQLFieldName;
    // -1 means no field kind; SetupDataSet then looks up no kind row and keeps the alignment
    // chosen by field class.
    int Sfk = -1;
    // ExtraSettings holds either a field name or literal settings, told apart by an equals sign;
    // ReadOnlyField counts only when it is "1".
    QString ExtraSettings, EditSetNullFields, ReadOnlyField;
};

// The kind rows the set-up needs, each located once.
struct TSfkRow
{
    QString PickValues, PickList, EditMask;
};

// Copies the rows of one view in table order, so the later steps do not depend on the cursor,
// which this walk leaves at the end. A closed table, or one lacking ksViewId or FieldName, gives
// an empty list; the other columns looked up here are optional.
std::vector<TSpec> ReadSpecs(TClientDataSet *specs, int ksViewId)
{
    std::vector<TSpec> out;
    if (!specs->Active())
        return out;
    auto col = [specs](const char *name) { return specs->FindField(QString::fromLatin1(name)); };
    const TField *view = col("ksViewId"), *id = col("ksViewSpecId"), *name = col("FieldName"), *sql = col("SQLFieldName"),
                 *sfk = col("ksSfkId"), *ex = col("ExtraLayoutSettingsField"), *sn = col("EditSetNullFields"),
                 *ro = col("ReadOnlyField");
    if (!view || !name)
        return out;
    const TColumnDisplayReader display(specs);
    for (specs->First(); !specs->Eof(); specs->Next()) {
        if (view->AsInteger() != ksViewId)
            continue;
        TSpec s;
        // Assigning through the base reference fills only the inherited display texts; the members
        // TSpec adds are set one by one below.
        static_cast<TColumnDisplayTexts &>(s) = display.Read();
        s.Id = id ? id->AsInteger() : -1;
        s.FieldName = name->AsString();
        s.SQLFieldName = MetaText(sql);
        // Read as text so that a null, an empty string or something like "abc" all end as -1
        // instead of raising.
        s.Sfk = sfk && !sfk->IsNull() && !sfk->AsString().isEmpty() ? StrToIntDef(sfk->AsString(), -1) : -1;
        s.ExtraSettings = MetaText(ex);
        s.EditSetNullFields = MetaText(sn);
        s.ReadOnlyField = MetaText(ro);
        out.push_back(std::move(s));
    }
    return out;
}

// Alignment by field kind.
bool RightAlignedKind(int sfk)
{
    // Being listed outweighs the field's class: a text field of kind 24 is right-aligned too. A
    // kind not listed here is centred if it is 33 and otherwise aligned by class in SetupDataSet.
    static const QSet<int> kinds = {3,    5,    24,   30,   31,   45,   48,   91,   92,   115,  2018,
                                    2019, 2020, 2021, 2031, 2095, 2098, 2099, 2107, 2108};
    return kinds.contains(sfk);
}

// The expression of an aggregate parsed over the table's fields: a field that is missing or a text that
// does not parse raises here, where the column it belongs to is known.
void CheckAggregateExpression(TClientDataSet *ds, const QString &expression)
{
    // The parsed object is thrown away; it is built only for the exception its construction can
    // raise.
    DataExpr::Expression parsed(
            expression,
            [ds](const QString &name) {
                // The parser works with field indexes, and -1 tells it that the name is unknown.
                const TField *f = ds->FindField(name);
                return f ? f->Index() : -1;
            },
            0, true);
}

} // namespace

// The session is checked before the controls are disabled, so that exception leaves the table
// untouched. Constructing the run also does the reset, which must come before any step that adds
// to the frame's lists.
TGridFrame::TSetupRun::TSetupRun(TGridFrame &Frame, TClientDataSet *DataSet) : dataSet(DataSet)
{
    if (!ksDM)
        throw Exception(QStringLiteral("SetupDataSet: no session"));
    // A steady clock is used because only the difference matters, and a change of the system time
    // must not distort it.
    started = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    dataSet->DisableControls();
    Frame.ResetSetup(dataSet);
}

// Enables the controls only if Finish did not: after the early return for a view that is not
// found, or when a step raised.
TGridFrame::TSetupRun::~TSetupRun()
{
    // Nothing may leave a destructor: what a step raises is shown and the rest goes on.
    RunClosingStep([&] {
        if (controlsDisabled)
            dataSet->EnableControls();
    });
}

void TGridFrame::TSetupRun::Finish()
{
    // Cleared before the call, so that if EnableControls raises, the destructor does not enable
    // the controls a second time.
    controlsDisabled = false;
    dataSet->EnableControls();
    // Taken after EnableControls, so the logged time includes the work that re-enabling sets off.
    const qint64 now =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    ksDM->_ClientTimeLog(QStringLiteral("SetupDataSet (stolpci, editmaski, ...) %1 ms").arg(now - started), 2);
}

// Clears what the set-up only ever adds to. Step 8 skips fields already listed in ColorFields and
// CalcFields, so leftovers would win over the new specifications, and AllowGridEditing is only
// switched on there, never off.
void TGridFrame::ResetSetup(TClientDataSet *DataSet)
{
    nnDDListValues->Clear();
    Grid->AllowGridEditing = false;
    // Aggregates are switched off before their list is emptied; FinishSetup switches them on again
    // once the new ones are in place.
    DataSet->SetAggregatesActive(false);
    DataSet->Aggregates()->Clear();
    CalcFields->Clear();
    ColorFields->Clear();
}

// Returns pairs of field name and value in the request's order. That order decides the column
// positions in step 5, and the value becomes the column title in step 4. A null request gives an
// empty list.
std::vector<std::pair<QString, QString>> TGridFrame::RequestTransposedFields() const
{
    std::vector<std::pair<QString, QString>> transposed;
    const IXMLRequest request = GetRequest();
    if (!request.IsNull()) {
        const IXMLTransposeFieldsList list = request.Body().TransposeFields();
        for (int i = 0, n = list.Count(); i < n; ++i)
            transposed.emplace_back(list[i].FieldName(), list[i].Value());
    }
    return transposed;
}

// Recognises helper columns that must not show as data. The four tree names must match whole,
// while the marks count anywhere in the name and in either case, so "Price__C" matches and so does
// "trv__Caption", which step 6 has to show again.
bool TGridFrame::IsCompanionField(const QString &Name)
{
    // Entries must be in lower case, since the name is lowered before the lookup.
    static const QSet<QString> treeFields = {QStringLiteral("trv__level"), QStringLiteral("trv__expanded"),
                                             QStringLiteral("trv_imageindex"), QStringLiteral("trv__isleaf")};
    if (treeFields.contains(Name.toLower()))
        return true;
    for (const char *mark : {"__C", "__A", "__T", "__I"})
        if (Name.contains(QLatin1String(mark), Qt::CaseInsensitive))
            return true;
    return false;
}

// A field with the exact name is returned alone. Otherwise the numbered copies are collected up to
// the first gap, followed by the "999." one: with 1.Qty, 2.Qty, 4.Qty and 999.Qty the result is 1,
// 2 and 999. The "999." field is not looked for when there is no "1." field. The fields still
// belong to the table.
std::vector<TField *> TGridFrame::FieldWithCopies(TClientDataSet *DataSet, const QString &Name)
{
    std::vector<TField *> out;
    if (TField *f = DataSet->FindField(Name)) {
        out.push_back(f);
        return out;
    }
    for (int k = 1;; ++k) {
        TField *f = DataSet->FindField(QString::number(k) + QLatin1Char('.') + Name);
        if (!f)
            break;
        out.push_back(f);
    }
    if (!out.empty())
        if (TField *total = DataSet->FindField(QStringLiteral("999.") + Name))
            out.push_back(total);
    return out;
}

// Takes a snapshot of each filter. It runs before step 8, so ExecutedDisplayText keeps the text as
// it was before TakeFilterFieldKind works out a new DisplayText.
void TGridFrame::MarkFiltersExecuted()
{
    for (PCustomFilterInfo *filter : std::as_const(Filters)) {
        filter->ExecutedValue = filter->Value();
        filter->ExecutedNegation = filter->Negation;
        filter->ExecutedMasterValue = filter->MasterValue;
        filter->ExecutedDisplayText = filter->DisplayText;
    }
}

// Brings a filter on this field into line with the specification. A different kind always takes
// over the lists too; with the same kind, differing lists matter only when IzvorPickValues is 2.
// In all other cases the filter keeps its lists and its display text.
void TGridFrame::TakeFilterFieldKind(const QString &FieldName, int Sfk, const QString &PickList, const QString &PickValues)
{
    PCustomFilterInfo *filter = FindFilterInfoByFieldName(Filters, FieldName);
    if (!filter || (filter->ksSfkId == Sfk &&
                    (filter->IzvorPickValues != 2 || (filter->PickList == PickList && filter->PickValues == PickValues))))
        return;
    filter->ksSfkId = Sfk;
    filter->PickList = PickList;
    filter->PickValues = PickValues;
    // Worked out last, because it is computed from the kind and lists stored just above.
    filter->DisplayText = ksDM->FilterGetDisplayTextForValue(
            this, filter->FieldName, filter->ksSfkId, filter->ksViewSpecId, filter->MasterValue, filter->Value(),
            filter->PickValues, filter->PickList, filter->EditMask, filter->DisplayFormat);
}

// Applies one layout entry ending in an asterisk to all fields that begin with the text before it.
// "Stock*" covers StockA and StockB, and with the value LEAVEORIGINAL their titles become "A" and
// "B". An entry of a bare asterisk has an empty prefix and matches every field. It runs in step 5,
// so it can show fields that step 4 hid for want of a title of their own.
void TGridFrame::ApplyPrefixLayoutEntry(TClientDataSet *DataSet, const QString &entry, const QString &value,
                                        const QHash<QString, QString> &widths, const QHash<QString, QString> &formats)
{
    TksDM &dm = *ksDM;
    const QString prefix = entry.chopped(1);
    // Widths and formats are listed under the whole entry, asterisk included, hence "stock*" and
    // not "stock".
    const QString key = entry.toLower();
    const auto w = widths.constFind(key);
    // An entry without a listed width leaves each field's width as it is, rather than forcing a
    // default.
    const std::optional<int> width = w != widths.constEnd() ? std::optional<int>(ListedDisplayWidth(*w)) : std::nullopt;
    QString format = formats.value(key);
    // Variables are resolved once, before the loop, as the result is the same for every matching
    // field; with the variables table closed the format is used as written.
    if (!format.isEmpty() && dm.ksVariableCDS->Active()) {
        TClientDataSetRecords variables(dm.ksVariableCDS.get());
        format = ResolveVariableText(format, &variables);
    }
    for (int k = 0, m = DataSet->FieldCount(); k < m; ++k) {
        TField *f = DataSet->Fields(k);
        if (!f->FieldName().startsWith(prefix, Qt::CaseInsensitive))
            continue;
        f->Visible = true;
        f->SetDisplayLabel(value == QLatin1String("LEAVEORIGINAL") ? f->FieldName().mid(prefix.size()) : value);
        if (width)
            f->SetDisplayWidth(*width);
        if (!format.isEmpty()) {
            // Date fields take the format as an edit mask and numeric ones as a display format;
            // fields of other classes ignore it.
            if (IsDateTimeFieldClass(f))
                f->EditMask = format;
            else if (auto *numeric = dynamic_cast<TNumericField *>(f))
                numeric->DisplayFormat = format;
        }
    }
}

// Walks the layout's titles in order and calls step for every entry, asterisk entries included,
// after their prefix has been applied. The callback may therefore count on the matching fields
// being visible and titled.
void TGridFrame::WalkLayoutTitles(TClientDataSet *DataSet, const QHash<QString, QString> &widths,
                                  const QHash<QString, QString> &formats,
                                  const std::function<void(const QString &entry, const QString &value)> &step)
{
    for (int i = 0, n = Current_Diff_DisplayLabel->Count(); i < n; ++i) {
        const QString entry = Current_Diff_DisplayLabel->Name(i);
        const QString value = Current_Diff_DisplayLabel->ValueFromIndex(i);
        if (entry.endsWith(QLatin1Char('*')))
            ApplyPrefixLayoutEntry(DataSet, entry, value, widths, formats);
        step(entry, value);
    }
}

// The order of the steps matters: titles and widths come before ordering, ordering before the tree
// caption is moved to the front, specifications before grid options, and columns last, since they
// copy the finished fields. Needs a session and the Current_ layout lists already filled for the
// layout in question.
void TGridFrame::SetupDataSet(TClientDataSet *DataSet, bool CreateFilters, bool DoApplyOverrides, bool DoChangeIndex)
{
    Q_UNUSED(CreateFilters);
    Q_UNUSED(DoApplyOverrides);
    Q_UNUSED(DoChangeIndex);
    // 1. Reset; fields move and change one by one below: the grid hears of it once, when its columns are set.
    TSetupRun run(*this, DataSet);
    TksDM &dm = *ksDM;
    QStringList customAggregates;
    ExtraLayoutSettingsField->Clear();
    CSFooterControl->ExtraLayoutSettingsField.clear();
    // A value revealed before this set-up is forgotten, so enciphered cells start masked again.
    RevealedField.clear();
    RevealedKey.clear();

    // 2. The layout's colour and extra-settings lists.
    if (dm.ksLayoutCDS->Active() && dm.ksLayoutCDS->FindField(QStringLiteral("Diff_ExtraSettingsFields")) &&
        dm.LocateLayout(Current_ksLayoutId)) {
        // The layout's lists go in first. Step 8 adds a specification's entry only for fields not
        // yet listed, so the layout wins.
        ColorFields->SetText(MetaText(dm.ksLayoutCDS->FindField(QStringLiteral("Diff_ColorFields"))));
        ExtraLayoutSettingsField->SetText(MetaText(dm.ksLayoutCDS->FindField(QStringLiteral("Diff_ExtraSettingsFields"))));
        CSFooterControl->ExtraLayoutSettingsField = ExtraLayoutSettingsField->Lines();
    }

    // 3. The view.
    if (!dm.LocateView(Current_ksViewId, true))
        return;
    // Reads the row LocateView has just moved to. When there is none, the return above ends the
    // set-up with the old state cleared and no columns rebuilt.
    const TClientDataSet *view = dm.ksViewCDS.get();
    const QString captionFields = MetaText(view->FindField(QStringLiteral("CaptionFields")));
    // For "Code;Name" this is "Code"; the set below holds both names, trimmed and in lower case
    // for the comparisons in steps 4 and 5.
    FieldFor_SQL_GRUPIRANJE_DREVO = captionFields.section(QLatin1Char(';'), 0, 0);
    QSet<QString> captionSet;
    for (const QString &c : captionFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        captionSet.insert(c.trimmed().toLower());
    const QString treeIsLeaf = MetaText(view->FindField(QStringLiteral("TreeIsLeafField")));
    GridEditFields.clear();
    GridCheckBoxField.clear();
    // Starts with multiple selection on; step 8 takes it away if an editable check box column
    // turns up.
    TDBGridOptions options = Grid->Options() | dgMultiSelect;

    const QHash<QString, QString> labels = LayoutListByName(Current_Diff_DisplayLabel.get());
    const QHash<QString, QString> widths = LayoutListByName(Current_Diff_DisplayWidth.get());
    const QHash<QString, QString> svlVisible = LayoutListByName(Current_SVL_Diff_Visible.get());
    const QHash<QString, QString> visConstraints = LayoutListByName(Current_Diff_VisConstraintFields.get());
    const QHash<QString, QString> formats = LayoutListByName(Current_Diff_DisplayFormat.get());
    const QHash<QString, QString> functions = LayoutListByName(Current_Diff_AgregateFunction.get());
    // An empty title list means the layout chooses nothing, and step 4 then starts with every
    // field visible instead of none.
    const bool labelsEmpty = Current_Diff_DisplayLabel->IsEmpty();

    const std::vector<std::pair<QString, QString>> transposed = RequestTransposedFields();
    QHash<QString, QList<QString>> transposedByField;
    for (const auto &t : transposed)
        transposedByField[t.first.toLower()].append(t.second);

    const std::vector<TSpec> specs = ReadSpecs(dm.ksViewSpecCDS.get(), Current_ksViewId);
    QHash<QString, const TSpec *> specByName;
    specByName.reserve(int(specs.size()));
    for (const TSpec &s : specs) {
        // The first specification of a name wins. The map points into specs, which must therefore
        // stay unchanged and alive until step 11 has used the map.
        const QString key = LayoutColumnName(s.FieldName).toLower();
        if (!specByName.contains(key))
            specByName.insert(key, &s);
    }

    // The record a visibility condition reads.
    TClientDataSet *conditionRecord = DataSet;
    // On an edit form conditions read the record being edited, in a detail view the parent's
    // table, and otherwise the table itself. Without a ParentEdit the pointer is null, and fields
    // that carry a condition are hidden.
    if (IsOnEdit || IsIndependentOnEdit)
        conditionRecord = ParentEdit ? ParentEdit->EditDataSet() : nullptr;
    else if ((IsDetailView || IsSubDetailView) && ParentFrame)
        conditionRecord = ParentFrame->ClientDataSet.get();

    // 4. Per field.
    const bool visibilityRules = !IsOnDezaDizu && !IsRightView;
    // Settles visibility from the broadest rule to the narrowest. A field the layout does not
    // title is hidden and skips the rest of the turn.
    for (int i = 0, n = DataSet->FieldCount(); i < n; ++i) {
        TField *f = DataSet->Fields(i);
        const QString name = f->FieldName();
        const QString key = LayoutColumnName(name).toLower();
        if (labelsEmpty) {
            f->Visible = true;
        } else if (labels.contains(key)) {
            f->Visible = true;
            f->SetDisplayLabel(labels.value(key));
        } else {
            f->Visible = false;
            continue;
        }
        f->Alignment = IsNumericFieldClass(f) || IsDateTimeFieldClass(f) ? taRightJustify : taLeftJustify;
        if (visibilityRules) {
            // An entry in this list decides alone: "0" hides the field, anything else shows it,
            // and the condition, width and companion checks below are passed over.
            if (svlVisible.contains(key)) {
                f->Visible = svlVisible.value(key) != QLatin1String("0");
                continue;
            }
            // The null test comes first, so the condition is evaluated only when there is a record
            // to read.
            if (visConstraints.contains(key) &&
                !(conditionRecord && dm.ZapisIzpolnjujePogoje(conditionRecord, visConstraints.value(key), false, &Filters))) {
                f->Visible = false;
                continue;
            }
        }
        const auto t = transposedByField.constFind(name.toLower());
        if (t != transposedByField.constEnd()) {
            // The request's value replaces the layout's title; if a field name occurs more than
            // once in the request, its last value is used.
            f->SetDisplayLabel(t->last() + QLatin1Char(' '));
            if (const TSpec *s = specByName.value(key)) {
                if (auto *numeric = dynamic_cast<TNumericField *>(f)) {
                    numeric->DisplayFormat = dm.TvoriDisplayFormat(s->DisplayFormat, DataSet);
                    numeric->EditFormat = dm.TvoriDisplayFormat(s->EditFormat, DataSet);
                }
            }
        }
        const auto w = widths.constFind(key);
        // Widths are in characters, 20 when the layout lists none; FinishSetup turns them into
        // pixels.
        f->SetDisplayWidth(w != widths.constEnd() ? ListedDisplayWidth(*w) : 20);
        bool working = IsCompanionField(name);
        // In the tree display the caption fields and the leaf marker are hidden too, as step 6
        // gathers the caption titles into one column.
        if (DisplayType == 2 && (captionSet.contains(name.toLower()) ||
                                 (!treeIsLeaf.isEmpty() && name.compare(treeIsLeaf, Qt::CaseInsensitive) == 0)))
            working = true;
        // Comes last in the turn, so a title in the layout does not make a helper column visible.
        if (working)
            f->Visible = false;
    }

    // 5. Column order and prefix entries.
    int position = -1;
    QStringList treeCaption;
    int treeWidth = 0;
    // Moves fields to rising positions, so those already placed keep their order. With fields
    // Code, Name, Qty and titles Qty, Code, Name, moving Qty to 0 gives Qty, Code, Name, and the
    // other two moves change nothing. Entries without a field still use up a position, hence the
    // cap at the last index.
    WalkLayoutTitles(DataSet, widths, formats, [&](const QString &entry, const QString &value) {
        const QString entryKey = entry.toLower();
        ++position;
        // Transposed columns take the place of the entry they came from. If the entry stands at 2
        // and there are three of them, they go to 2, 3 and 4, the entry's own field, if there is
        // one, to 5, and the next entry to 6.
        if (IsTransposingFunction(StrToIntDef(functions.value(entryKey), 0)))
            for (const auto &t : transposed) {
                if (TField *f = DataSet->FindField(t.first))
                    f->SetIndex(std::min(position, DataSet->FieldCount() - 1));
                ++position;
            }
        if (TField *f = DataSet->FindField(entry))
            f->SetIndex(std::min(position, DataSet->FieldCount() - 1));
        if (DisplayType == 2 && captionSet.contains(entryKey)) {
            treeCaption.append(value);
            treeWidth += ListedDisplayWidth(widths.value(entryKey));
        }
    });

    // 6. The linear tree's caption column.
    if (DisplayType == 2)
        if (TField *caption = DataSet->FindField(QStringLiteral("trv__Caption"))) {
            // Step 4 hid this column because its name contains "__C". It is moved to the front
            // only after the ordering, which would otherwise push it aside.
            caption->Visible = true;
            caption->SetIndex(0);
            caption->SetDisplayLabel(treeCaption.join(QStringLiteral(", ")) + QLatin1Char(' '));
            const auto w = widths.constFind(QStringLiteral("trv__caption"));
            // Without a listed width the column gets one and a half times the caption fields'
            // widths together, but at least 10: widths 8 and 15 give 23 * 3 / 2 = 34, while a
            // single 4 gives 6 and so 10.
            caption->SetDisplayWidth(w != widths.constEnd() ? ListedDisplayWidth(*w) : std::max(10, treeWidth * 3 / 2));
        }

    // 7. Every filter's value counts as sent.
    MarkFiltersExecuted();

    // 8. Per view specification.
    QHash<int, TSfkRow> sfkRows;
    // Looks a kind up once and remembers it, even when not found, as an empty row. The pointer
    // leads into the hash, and a later insert may move its rows, so it must not be kept beyond the
    // current specification.
    auto sfkRow = [&](int sfk) -> const TSfkRow * {
        auto it = sfkRows.find(sfk);
        if (it == sfkRows.end()) {
            TSfkRow row;
            if (dm.ksSfkCDS->Active() && dm.LocateSfk(sfk)) {
                const TClientDataSet *kinds = dm.ksSfkCDS.get();
                row.PickValues = MetaText(kinds->FindField(QStringLiteral("PickValues")));
                row.PickList = MetaText(kinds->FindField(QStringLiteral("PickList")));
                row.EditMask = MetaText(kinds->FindField(QStringLiteral("EditMask")));
            }
            it = sfkRows.insert(sfk, row);
        }
        return &*it;
    };
    const bool onEditOrWizard = IsOnEdit || IsIndependentOnEdit || IsOnWizard;
    const bool hasConstraintsColumn = dm.ksViewSpecCDS->FindField(QStringLiteral("GridEditAllowedConstraints"));
    const QString timeSeparator = QString(FormatSettings().TimeSeparator);
    bool multiSelect = true;
    for (const TSpec &s : specs) {
        // Done before the field is looked up, so a filter is brought up to date even if the table
        // lacks its field.
        TakeFilterFieldKind(s.FieldName, s.Sfk, s.PickList, s.PickValues);
        const TSfkRow *kind = s.Sfk != -1 ? sfkRow(s.Sfk) : nullptr;
        // The field itself, or the columns of a transposed field: "1.", "2.", ... then "999.".
        TField *f = DataSet->FindField(s.FieldName);
        int number = 0;
        // number stays 0 for a plain field, which ends the loop after one turn. For a transposed
        // one it counts 1, 2 and so on, then jumps to 999, after which the next call returns null.
        // Unlike FieldWithCopies, it tries "999." even when there is no "1." field.
        auto nextTransposed = [&]() -> TField * {
            if (number < 999) {
                if (TField *next = DataSet->FindField(QString::number(number + 1) + QLatin1Char('.') + s.FieldName)) {
                    ++number;
                    return next;
                }
                number = 999;
                return DataSet->FindField(QStringLiteral("999.") + s.FieldName);
            }
            return nullptr;
        };
        if (!f)
            f = nextTransposed();
        for (; f; f = number > 0 ? nextTransposed() : nullptr) {
            const QString name = f->FieldName();
            // A field kind overrides the alignment from step 4; without one, that alignment stays.
            if (kind) {
                if (RightAlignedKind(s.Sfk))
                    f->Alignment = taRightJustify;
                else if (s.Sfk == 33)
                    f->Alignment = taCenter;
                else
                    f->Alignment = IsNumericFieldClass(f) ? taRightJustify : taLeftJustify;
            }
            // A specification's own pick list applies with or without a field kind, so that its values
            // never show bare.
            f->Tag = kind ? DisplayCodeOfKind(s.Sfk) : 0;
            // Each value with its caption, for the painter; the specification's own lists must pair.
            auto addPickList = [&](const QString &pickValues, const QString &pickList, bool checkCount) {
                // Values "0;1" with captions "No;Yes" on a field Active are stored as Active_0=No
                // and Active_1=Yes. CellText builds the same key, so the two must change together.
                const QStringList values = pickValues.split(QLatin1Char(';'));
                const QStringList captions = pickList.split(QLatin1Char(';'));
                // A mismatch in the specification's own lists stops the set-up with an error
                // naming the field. Lists from the kind row are not checked, and their surplus
                // entries are dropped by the shorter count below.
                if (checkCount && values.size() != captions.size())
                    throw Exception(QStringLiteral("Incorrect number of picklist/pickvalues for field \"") + name +
                                    QStringLiteral("\":\r\nPickValues: ") + pickValues +
                                    QStringLiteral("\r\nPickList: ") + pickList);
                f->Tag = dcCodeList;
                for (int k = 0; k < std::min(values.size(), captions.size()); ++k)
                    nnDDListValues->Add(name + QLatin1Char('_') + values[k], captions[k]);
            };
            // Pick lists apply only where the kind gave no display code, so enciphered and
            // duration fields keep theirs. The specification's list goes before the kind's.
            if (f->Tag == 0 && !s.PickValues.isEmpty() && !s.PickList.isEmpty())
                addPickList(s.PickValues, s.PickList, true);
            else if (f->Tag == 0 && kind && !kind->PickValues.isEmpty() && !kind->PickList.isEmpty())
                addPickList(kind->PickValues, kind->PickList, false);
            // A colour field is noted only if the table really has it and the layout named none
            // for this column.
            if (ColorFields->IndexOfName(name) < 0 && !s.ColorField.isEmpty() && DataSet->FindField(s.ColorField))
                ColorFields->Add(name, s.ColorField);
            // Text with an equals sign is taken as literal settings; anything else must name a
            // field of the table or it is ignored. Accepted entries go to the footer's list as
            // well, to keep the two alike.
            if (ExtraLayoutSettingsField->IndexOfName(name) < 0 && !s.ExtraSettings.isEmpty() &&
                (s.ExtraSettings.contains(QLatin1Char('=')) || DataSet->FindField(s.ExtraSettings))) {
                ExtraLayoutSettingsField->Add(name, s.ExtraSettings);
                CSFooterControl->ExtraLayoutSettingsField.append(name + QLatin1Char('=') + s.ExtraSettings);
            }
            // For all three field groups below a layout format goes before the one in the
            // specification.
            const QString layoutFormat = formats.value(LayoutColumnName(name).toLower());
            if (auto *date = dynamic_cast<TDateTimeField *>(f)) {
                const QString format = layoutFormat.isEmpty() ? s.DisplayFormat : layoutFormat;
                date->DisplayFormat = format.isEmpty() ? QString() : dm.TvoriDisplayFormat(format, DataSet);
                // Kinds 91 and 92 fall back to hours and minutes, with seconds for 92, when no
                // format came out above. The separator is the one in the format settings, so a
                // colon gives "hh:nn".
                if (date->DisplayFormat.isEmpty() && s.Sfk == 91)
                    date->DisplayFormat = QStringLiteral("hh") + timeSeparator + QStringLiteral("nn");
                else if (date->DisplayFormat.isEmpty() && s.Sfk == 92)
                    date->DisplayFormat = QStringLiteral("hh") + timeSeparator + QStringLiteral("nn") + timeSeparator +
                                          QStringLiteral("ss");
            } else if (auto *numeric = dynamic_cast<TNumericField *>(f)) {
                const QString format = layoutFormat.isEmpty() ? s.DisplayFormat : layoutFormat;
                numeric->DisplayFormat = format.isEmpty() ? QString() : dm.TvoriDisplayFormat(format, DataSet);
                numeric->EditFormat = s.EditFormat.isEmpty() ? QString() : dm.TvoriDisplayFormat(s.EditFormat, DataSet);
            } else {
                // The mask is the first non-empty one of layout, specification and kind; if all
                // are empty, the field's present mask is left alone.
                QString mask = layoutFormat;
                if (mask.isEmpty())
                    mask = s.EditMask;
                if (mask.isEmpty() && kind)
                    mask = kind->EditMask;
                if (!mask.isEmpty())
                    f->EditMask = dm.TvoriEditMask(mask, DataSet);
            }
            const QString &allowed = s.GridEditAllowed;
            // "1" allows editing on edit forms and wizards, "2" elsewhere, "3" in both, and any
            // other value nowhere. FrameUpdDisabled overrules them all.
            bool editable = !FrameUpdDisabled &&
                            (onEditOrWizard ? allowed == QLatin1String("1") || allowed == QLatin1String("3")
                                            : allowed == QLatin1String("2") || allowed == QLatin1String("3"));
            // Evaluated once for the column during set-up, against the table itself, not row by
            // row.
            if (editable && hasConstraintsColumn && !s.GridEditAllowedConstraints.isEmpty())
                editable = dm.ZapisIzpolnjujePogoje(DataSet, s.GridEditAllowedConstraints, false);
            if (editable) {
                // Each name is followed by a semicolon, the last one too: "Qty;Price;".
                GridEditFields += name + QLatin1Char(';');
                Grid->AllowGridEditing = true;
                // With several editable check box columns the last one is remembered, and a single
                // one is enough to end multiple selection.
                if (s.Sfk == 9 || s.Sfk == 4) {
                    GridCheckBoxField = name;
                    multiSelect = false;
                } else if (!s.EditSetNullFields.isEmpty() || s.Sfk == 90002) {
                    // The handler holds a pointer to this frame, so it must not fire after the
                    // frame is gone; the same goes for OnGetText below.
                    f->OnSetText = [this](TField *field, const QString &text) { GridFieldSetText(field, text); };
                }
            }
            // Only fields still visible after steps 4 to 6 are listed, each with its SQL name; a
            // second specification for the same field changes nothing.
            if (onEditOrWizard && f->Visible && s.ReadOnlyField == QLatin1String("1") && CalcFields->IndexOfName(name) < 0)
                CalcFields->Add(name, s.SQLFieldName);
            // These are the four codes CellText treats specially; a new code there needs adding
            // here too, or its cells will show the plain value.
            if (f->Tag == dcEnciphered || f->Tag == dcCodeList || f->Tag == dcDuration
                || f->Tag == dcDurationSeconds)
                f->OnGetText = [this](TField *field, QString &text, bool displayText) {
                    // Only text for display is replaced, so an editor still gets the stored value
                    // and not a caption or the mask.
                    if (displayText)
                        text = CellText(field);
                };
        }
    }
    if (!multiSelect)
        options &= ~TDBGridOptions(dgMultiSelect);

    // 9-10. Totals and groupings.
    const bool footerNeeded = SetupTotals(DataSet, customAggregates);

    // 11. Layout formats of fields without a specification.
    ApplyLayoutFormatsOfUndescribed(DataSet, [&specByName](const QString &Name) {
        return specByName.contains(LayoutColumnName(Name).toLower());
    });

    // 12-13. Grid options, columns and footer.
    FinishSetup(DataSet, options, customAggregates, footerNeeded);
    // 14. How long it took, in the timing log.
    run.Finish();
}

// Fields with a specification got their layout format in step 8, so they are skipped here. Dates
// only have their variables resolved, or take the format as written if the variables table is
// closed; numbers and masks go through the same calls as in step 8.
void TGridFrame::ApplyLayoutFormatsOfUndescribed(TClientDataSet *DataSet,
                                                 const std::function<bool(const QString &)> &Described)
{
    TksDM &dm = *ksDM;
    for (int i = 0, n = Current_Diff_DisplayFormat->Count(); i < n; ++i) {
        const QString entry = Current_Diff_DisplayFormat->Name(i);
        TField *f = DataSet->FindField(entry);
        if (!f || Described(entry))
            continue;
        const QString format = Current_Diff_DisplayFormat->ValueFromIndex(i);
        if (auto *date = dynamic_cast<TDateTimeField *>(f)) {
            TClientDataSetRecords variables(dm.ksVariableCDS.get());
            date->DisplayFormat = dm.ksVariableCDS->Active() ? ResolveVariableText(format, &variables) : format;
        } else if (auto *numeric = dynamic_cast<TNumericField *>(f)) {
            numeric->DisplayFormat = dm.TvoriDisplayFormat(format, DataSet);
        } else if (!format.isEmpty()) {
            f->EditMask = dm.TvoriEditMask(format, DataSet);
        }
    }
}

// Totals take two routes: sums become aggregates of the table, while first and last values go to
// the grid as texts such as "Price=LAST". The result tells whether any total was asked for;
// groupings alone do not set it. The table's current index must be set beforehand, as the
// groupings are tied to it.
bool TGridFrame::SetupTotals(TClientDataSet *DataSet, QStringList &CustomAggregates)
{
    TksDM &dm = *ksDM;
    const QHash<QString, QString> functions = LayoutListByName(Current_Diff_AgregateFunction.get());
    bool footerNeeded = false;
    // 9. Totals.
    const bool grouped = DisplayType == 3 || DisplayType == 5;
    // The aggregates' names, folded, as the aggregates' own search compares them: a wide grid's fields are
    // not each looked for along all the aggregates.
    QSet<QString> aggregated;
    for (int i = 0, n = DataSet->Aggregates()->Count(); i < n; ++i)
        aggregated.insert(DataSet->Aggregates()->Items(i)->AggregateName.toCaseFolded());
    auto addAggregate = [&](const QString &fieldName, const QString &expression, int messageId, const char16_t *message) {
        try {
            // Checked before the aggregate is added, so a bad expression leaves no half-made entry
            // in the table.
            CheckAggregateExpression(DataSet, expression);
            TAggregate *a = DataSet->Aggregates()->Add();
            a->AggregateName = fieldName;
            aggregated.insert(fieldName.toCaseFolded());
            a->Expression = expression;
        } catch (const Exception &e) {
            // Raised again with the field's name, which the parser's own message need not contain.
            throw Exception(dm.DoLocalize(messageId, QString::fromUtf16(message), {fieldName, e.Message()}));
        }
        footerNeeded = true;
    };
    for (int i = 0, n = Current_Diff_FSum->Count(); i < n; ++i) {
        const QString entry = Current_Diff_FSum->Name(i);
        const QString value = Current_Diff_FSum->ValueFromIndex(i);
        const int code = PrintTotalCode(value);
        const bool leaf = value == QLatin1String("2");
        // A transposed field gets a separate total for each of its copies, the "999." one
        // included.
        for (TField *f : FieldWithCopies(DataSet, entry)) {
            const QString name = f->FieldName();
            // In these two display types no table aggregate is added; the grid only receives the
            // field's name with a fixed marker.
            if (grouped) {
                if (code == ptGrandTotal || code == ptLastValue || code == ptFirstValue || leaf) {
                    CustomAggregates.append(name + QStringLiteral("=KRNEKI"));
                    footerNeeded = true;
                }
                continue;
            }
            // Two layout entries can lead to the same field; the first one that made an aggregate
            // is kept.
            if (aggregated.contains(name.toCaseFolded()))
                continue;
            if (leaf) {
                // Multiplying by IsLeaf keeps parent rows out of the sum: leaves of 40 and 60
                // under a parent of 100 give 1*40 + 1*60 + 0*100 = 100, not 200. The table must
                // have an IsLeaf field, or the check raises.
                addAggregate(name, QStringLiteral("sum([IsLeaf] * [") + name + QStringLiteral("])"), 687,
                             u"Pri nastavljanju SUM LEAF agregata na polju \"%s1%\" se je zgodila napaka: \"%s2%\"");
            } else if (code == ptGrandTotal || code == ptSubtotalsOnly) {
                addAggregate(name, QStringLiteral("sum([") + name + QStringLiteral("])"), 686,
                             u"Pri nastavljanju SUM agregata na polju \"%s1%\" se je zgodila napaka: \"%s2%\"");
            } else if (code == ptLastValue) {
                const int function = StrToIntDef(functions.value(LayoutColumnName(name).toLower()), 0);
                const bool sumLast = function == afSumAndBalanceBySubtotals || function == afBalanceBySubtotals;
                CustomAggregates.append(name + (sumLast ? QStringLiteral("=SUMLAST") : QStringLiteral("=LAST")));
                footerNeeded = true;
            } else if (code == ptFirstValue && Current_Diff_FGroupBy->IsEmpty()) {
                // Reached only when the layout has no group-by entries; with any present, a first
                // value adds nothing here.
                CustomAggregates.append(name + QStringLiteral("=FIRST"));
                footerNeeded = true;
            }
        }
    }

    // 10. Groupings, bound to the current index.
    const QString indexName = DataSet->IndexName();
    // Groupings count fields of the index, so without an index none are made.
    if (!indexName.isEmpty() && DisplayType != 5) {
        for (int i = 0, n = Current_Diff_FGroupBy->Count(); i < n; ++i) {
            const QString value = Current_Diff_FGroupBy->ValueFromIndex(i);
            if (value != QLatin1String("1") && value != QLatin1String("2") && value != QLatin1String("3") &&
                value != QLatin1String("4"))
                continue;
            for (TField *f : FieldWithCopies(DataSet, Current_Diff_FGroupBy->Name(i))) {
                const QString stripped = LayoutColumnName(f->FieldName());
                std::vector<std::pair<QString, int>> groupings;
                // Display type 3 uses two levels per entry after one for the total: the total is
                // level 1, the first entry 2 and 3, the second 4 and 5. Other types use one level
                // per entry, 1, 2 and so on. Entries skipped above still count in i, so the index
                // must follow the layout's full list.
                if (DisplayType == 3) {
                    // True only until the first grouping is added, so the total level is made
                    // once.
                    if (DataSet->Aggregates()->Count() == 0)
                        groupings.emplace_back(QStringLiteral("GROUPING_Total_Ord"), 1);
                    groupings.emplace_back(QStringLiteral("GROUPING_") + stripped + QStringLiteral("__G"), 2 * (i + 1));
                    groupings.emplace_back(QStringLiteral("GROUPING_") + stripped + QStringLiteral("__O"), 2 * (i + 1) + 1);
                } else {
                    groupings.emplace_back(QStringLiteral("GROUPING_") + stripped, i + 1);
                }
                for (const auto &[groupName, level] : groupings) {
                    // A level cannot reach past the index's fields: the second entry in display
                    // type 3 needs an index of at least five.
                    if (level > DataSet->IndexFieldCount())
                        throw Exception(dm.DoLocalize(
                                688, QStringLiteral("Pri nastavljanju GROUP agregata na polju \"%s1%\" se je zgodila napaka: \"%s2%\""),
                                {f->FieldName(), QStringLiteral("grouping level %1 is beyond the %2 fields of index %3")
                                                         .arg(level)
                                                         .arg(DataSet->IndexFieldCount())
                                                         .arg(indexName)}));
                    TAggregate *a = DataSet->Aggregates()->Add();
                    a->AggregateName = groupName;
                    a->GroupingLevel = level;
                    a->IndexName = indexName;
                }
            }
        }
    }

    return footerNeeded;
}

// The caller holds the table's controls disabled; the grid's model is reset here once.
void TGridFrame::FinishSetup(TClientDataSet *DataSet, TDBGridOptions Options, const QStringList &CustomAggregates,
                             bool FooterNeeded)
{
    // 12. Grid options.
    Options &= ~TDBGridOptions(dgEditing);
    // Row selection and cell editing exclude each other: a grid with an editable column selects
    // cells, any other grid whole rows.
    if (Grid->AllowGridEditing)
        Options &= ~TDBGridOptions(dgRowSelect);
    else
        Options |= dgRowSelect;
    Grid->SetOptions(Options);
    Grid->SetCustomAggregates(CustomAggregates);

    // 13. The footer.
    TAggregates *aggregates = DataSet->Aggregates();
    bool showFooter = false;
    // Without table aggregates the footer depends on the grid's custom totals alone, and display
    // types 6 and 7 are not exempted here.
    if (aggregates->Count() == 0) {
        showFooter = !CustomAggregates.isEmpty();
    } else {
        for (int i = 0; i < aggregates->Count(); ++i) {
            TAggregate *a = aggregates->Items(i);
            try {
                // Each aggregate is activated separately so that a failure can be reported with
                // its name, expression and index; the common switch follows once all have passed.
                a->Active = true;
            } catch (const Exception &e) {
                throw Exception(QStringLiteral("Error \"") + e.Message() + QStringLiteral("\" when activating aggregate:") +
                                QStringLiteral("\r\nAggregateName: ") + a->AggregateName +
                                QStringLiteral("\r\nExpression: ") + a->Expression + QStringLiteral("\r\nIndexName: ") +
                                a->IndexName);
            }
        }
        DataSet->SetAggregatesActive(true);
        // FooterNeeded is asked rather than the count, because groupings are aggregates too and
        // need no footer.
        showFooter = FooterNeeded && DisplayType != 6 && DisplayType != 7;
    }
    // The grid's columns: the shown fields in their order, as wide as their widths in characters.
    const int charWidth = QFontMetrics(Grid->font()).horizontalAdvance(QLatin1Char('0'));
    std::vector<TColumn> &columns = Grid->Columns();
    // The list is the grid's own, changed in place, so the grid learns of it only through
    // ColumnsChanged at the end.
    columns.clear();
    for (int i = 0, n = DataSet->FieldCount(); i < n; ++i) {
        const TField *f = DataSet->Fields(i);
        if (!f->Visible)
            continue;
        TColumn column;
        column.FieldName = f->FieldName();
        column.Alignment = f->Alignment;
        // Character width becomes pixels plus 6 to spare: 20 characters at 8 pixels a digit make
        // 166.
        column.Width = f->DisplayWidth() * charWidth + 6;
        columns.push_back(column);
    }
    // The one reset of the grid's model, while the table still holds its controls: the footer it lays out
    // walks the table without a word to the grid, and the re-enabling below only repaints the rows.
    CSFooterControl->setVisible(showFooter);
    Grid->ColumnsChanged();
}

// Only text of exactly 20 characters starting with "00" is shortened, and only for kind 90002; a
// code typed as 18 digits, or any other text, is stored unchanged.
void TGridFrame::GridEditSetText(TField *Field, int ksSfkId, const QString &Text)
{
    // A scanned SSCC label carries the application identifier "00" before the 18 digits of the code.
    if (ksSfkId == 90002 && Text.size() == 20 && Text.startsWith(QStringLiteral("00")))
        Field->SetAsString(Text.right(18));
    else
        Field->SetAsString(Text);
}

// Gives the text shown in a cell, chosen by the code step 8 put in Tag. Coded fields are worked
// out from the stored value, the rest use their normal display text.
QString TGridFrame::CellText(TField *Field) const
{
    if (Field->Tag == dcEnciphered) {
        // Enciphered text shows in clear only in the one cell the user revealed.
        const TField *key = PrimaryIndexFields.isEmpty() ? nullptr : Field->DataSet()->FindField(PrimaryIndexFields);
        // The field and the row's key must both match what RevealValue stored. An empty stored key
        // matches nothing, so a table without a usable key shows no value in clear.
        const bool revealed = key && !RevealedKey.isEmpty() &&
                              Field->FieldName().compare(RevealedField, Qt::CaseInsensitive) == 0 &&
                              key->AsString() == RevealedKey;
        // The mask has a fixed length and so does not give away how long the text is; a null shows
        // as blank.
        return revealed ? Field->AsString() : (Field->IsNull() ? QString() : QStringLiteral("••••••"));
    }
    if (Field->Tag == dcCodeList) {
        // A value without a caption in the list is shown as stored, so unknown codes stay visible.
        const QString caption = nnDDListValues->Value(Field->FieldName() + QLatin1Char('_') + Field->AsString());
        return caption.isEmpty() ? Field->AsString() : caption;
    }
    if (Field->Tag == dcDuration || Field->Tag == dcDurationSeconds)
        return Field->IsNull() ? QString() : DurationToText(Variant(Field->AsFloat()), Field->Tag == dcDurationSeconds);
    return Field->DisplayText();
}

// Remembers the field and the key of the current row, replacing the cell revealed before. Without
// a key field or an open table the stored key is empty, and CellText goes on masking.
void TGridFrame::RevealValue(const QString &FieldName)
{
    const TField *key = PrimaryIndexFields.isEmpty() ? nullptr : ClientDataSet->FindField(PrimaryIndexFields);
    RevealedField = FieldName;
    RevealedKey = key && ClientDataSet->Active() ? key->AsString() : QString();
}
