// The column set-up of a newer-server grid: the fields of the loaded table dressed from the schema that
// came with the load, the layout lists in force and the request's transposed fields.
#include "Client/grid/GridHost.h"
#include "Client/grid/GridMetadata.h"
#include "Client/grid/GridPainting.h"
#include "Client/grid/TGridFrameNew.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/helpers/kSmallHelpers.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/Aggregates.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/FormatSettings.h"
#include "Platform/rtl/NumberFormat.h"

#include <QHash>
#include <QSet>

#include <optional>

namespace {

// One schema row as the set-up reads it.
struct TSchemaRow : TColumnDisplayTexts
{
    QString FieldName, Visible, Label;
    int Width = -1;
    int Sfk = -1;
};

// Copies the schema into memory in one pass, so that later steps can look rows up by name without
// moving its cursor, which is left at the end. A missing or closed schema, or one without a
// FieldName column, gives an empty list, and the caller then sets up each field by its defaults.
std::vector<TSchemaRow> ReadSchema(TClientDataSet *schema)
{
    std::vector<TSchemaRow> rows;
    if (!schema || !schema->Active())
        return rows;
    auto col = [schema](const char *name) { return schema->FindField(QString::fromLatin1(name)); };
    const TField *name = col("FieldName"), *visible = col("Visible"), *label = col("Label"), *width = col("Width"),
                 *sfk = col("ksSfkId");
    if (!name)
        return rows;
    const TColumnDisplayReader display(schema);
    rows.reserve(size_t(schema->RecordCount()));
    for (schema->First(); !schema->Eof(); schema->Next()) {
        TSchemaRow r;
        static_cast<TColumnDisplayTexts &>(r) = display.Read();
        r.FieldName = name->AsString();
        r.Visible = MetaText(visible);
        r.Label = MetaText(label);
        // An absent column, a null and unreadable text all become -1, meaning no width given,
        // while a stored 0 stays a real width.
        r.Width = width && !width->IsNull() ? StrToIntDef(width->AsString(), -1) : -1;
        r.Sfk = sfk && !sfk->IsNull() ? StrToIntDef(sfk->AsString(), -1) : -1;
        rows.push_back(std::move(r));
    }
    return rows;
}

bool RightAlignedSchemaKind(int sfk)
{
    static const QSet<int> kinds = {3,    5,    24,   30,   31,   45,   48,   115,  2018, 2019,
                                    2020, 2021, 2031, 2095, 2098, 2099, 2107, 2108};
    return kinds.contains(sfk);
}

// The time formats of kinds 91 and 92 where the field has no format of its own.
void TimeFormatByKind(TDateTimeField *Field, int Sfk)
{
    // A format that is already set wins, so the caller must assign the layout or schema format
    // before it calls this.
    if (!Field->DisplayFormat.isEmpty())
        return;
    // With ':' as the separator, kind 91 gives hh:nn and kind 92 gives hh:nn:ss; another kind
    // leaves the format empty.
    const QString separator(FormatSettings().TimeSeparator);
    if (Sfk == 91)
        Field->DisplayFormat = QStringLiteral("hh") + separator + QStringLiteral("nn");
    else if (Sfk == 92)
        Field->DisplayFormat = QStringLiteral("hh") + separator + QStringLiteral("nn") + separator + QStringLiteral("ss");
}

} // namespace

// The schema decides the columns: the base's filter creation, overrides and index change do not apply.
void TGridFrameNew::SetupDataSet(TClientDataSet *DataSet, bool, bool, bool)
{
    // 1
    TSetupRun run(*this, DataSet);
    TksDM &dm = *ksDM;
    QStringList customAggregates;

    // 2
    dm.LocateView(Current_ksViewId, true);
    const TClientDataSet *view = dm.ksViewCDS.get();
    const QString captionFields = MetaText(view, "CaptionFields");
    const QString treeIsLeaf = MetaText(view, "TreeIsLeafField");
    FieldFor_SQL_GRUPIRANJE_DREVO = captionFields.section(QLatin1Char(';'), 0, 0);
    // Step 8 appends to the edit list, so without this reset a second set-up would list the fields
    // of the first again.
    GridEditFields.clear();
    GridCheckBoxField.clear();
    // Multi-selection starts switched on in this local copy, and step 8 takes it out again once it
    // finds an editable field.
    TDBGridOptions options = Grid->Options() | dgMultiSelect;
    const std::vector<TSchemaRow> schema = ReadSchema(DSchemaCDS.get());
    const bool hasConstraints = DSchemaCDS && DSchemaCDS->FindField(QStringLiteral("GridEditAllowedConstraints"));
    const bool hasColorField = DSchemaCDS && DSchemaCDS->FindField(QStringLiteral("ColorField"));
    // The map holds pointers into schema, so that vector must not grow or move after this. Where
    // two rows carry one name, the first wins here, whereas step 8 walks both rows, so there the
    // later one has the last word.
    QHash<QString, const TSchemaRow *> rowByName;
    rowByName.reserve(int(schema.size()));
    for (const TSchemaRow &r : schema)
        if (!rowByName.contains(r.FieldName))
            rowByName.insert(r.FieldName, &r);

    // Names are lowered before each lookup in these three lists; a name passed in its own case
    // could miss its layout value.
    const QHash<QString, QString> widths = LayoutListByName(Current_Diff_DisplayWidth.get());
    const QHash<QString, QString> formats = LayoutListByName(Current_Diff_DisplayFormat.get());
    const QHash<QString, QString> functions = LayoutListByName(Current_Diff_AgregateFunction.get());
    const std::vector<std::pair<QString, QString>> transposed = RequestTransposedFields();

    // 4: per data field
    for (int i = 0, n = DataSet->FieldCount(); i < n; ++i) {
        TField *f = DataSet->Fields(i);
        const QString name = f->FieldName();
        // A field without a schema row keeps the defaults: shown under its own name.
        if (const TSchemaRow *row = rowByName.value(name)) {
            f->Visible = row->Visible != QLatin1String("0");
            f->SetDisplayLabel(row->Label);
            if (row->Width >= 0)
                f->SetDisplayWidth(row->Width);
        } else {
            f->Visible = true;
            f->SetDisplayLabel(name);
        }
        f->Alignment = IsNumericFieldClass(f) || IsDateTimeFieldClass(f) ? taRightJustify : taLeftJustify;
        for (const auto &[tField, tValue] : transposed) {
            if (tField.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            f->SetDisplayLabel(tValue + QLatin1Char(' '));
            // A transposed copy takes its number formats from the row of the field it was made
            // from, found by the unqualified name.
            if (const TSchemaRow *base = rowByName.value(StripQualifier(name)))
                if (auto *numeric = dynamic_cast<TNumericField *>(f)) {
                    numeric->DisplayFormat = dm.TvoriDisplayFormat(base->DisplayFormat, DataSet);
                    numeric->EditFormat = dm.TvoriDisplayFormat(base->EditFormat, DataSet);
                }
            break;
        }
        bool working = IsCompanionField(name);
        // In the linear tree the caption fields and the leaf mark are working data: step 6 shows
        // trv__Caption in their place.
        if (DisplayType == 2 && (captionFields.contains(name, Qt::CaseInsensitive) ||
                                 (!treeIsLeaf.isEmpty() && name.compare(treeIsLeaf, Qt::CaseInsensitive) == 0)))
            working = true;
        if (working)
            f->Visible = false;
    }

    // 5: the layout's titles, groups and column order
    int position = 0;
    QStringList treeCaption;
    int treeWidth = 0;
    WalkLayoutTitles(DataSet, widths, formats, [&](const QString &entry, const QString &value) {
        // A transposed field's copies take their places only where they are in the table.
        if (IsTransposingFunction(StrToIntDef(functions.value(entry.toLower()), 0)))
            for (const auto &t : transposed)
                if (TField *f = DataSet->FindField(t.first)) {
                    // The index is capped at the last field: with 3 fields, position 5 gives index
                    // 2.
                    f->SetIndex(std::min(position, DataSet->FieldCount() - 1));
                    ++position;
                }
        if (TField *f = DataSet->FindField(entry))
            f->SetIndex(std::min(position, DataSet->FieldCount() - 1));
        if (DisplayType == 2 && captionFields.contains(entry, Qt::CaseInsensitive)) {
            treeCaption.append(value);
            // When the entry has a field, it has just been moved to this position, so its name
            // leads to the listed width. Past the end of the table nothing is added to the sum.
            if (position < DataSet->FieldCount()) {
                const auto w = widths.constFind(StripQualifier(DataSet->Fields(position)->FieldName()).toLower());
                if (w != widths.constEnd())
                    treeWidth += ListedDisplayWidth(*w);
            }
        }
        // An entry without a field in the table also uses up a position.
        ++position;
    });

    // 6: the linear tree's caption column
    if (DisplayType == 2)
        if (TField *caption = DataSet->FindField(QStringLiteral("trv__Caption"))) {
            caption->Visible = true;
            const auto w = widths.constFind(QStringLiteral("trv__caption"));
            // Half as much again as the listed widths together, rounded down, and 10 where that is
            // below 11: a sum of 20 gives 30, a sum of 7 gives 10. A width listed for trv__Caption
            // itself goes before this.
            int width = treeWidth * 3 / 2;
            if (width < 11)
                width = 10;
            caption->SetDisplayWidth(w != widths.constEnd() ? ListedDisplayWidth(*w) : width);
            caption->SetDisplayLabel(treeCaption.join(QStringLiteral(", ")) + QLatin1Char(' '));
            // Placed after the walk, so that no later move can push the caption column from the
            // front.
            caption->SetIndex(0);
        }

    // 7: the values now shown count as executed
    MarkFiltersExecuted();

    // 8: per schema row, in column order
    const bool onEdit = IsOnEdit || IsIndependentOnEdit;
    TClientDataSet *editRecord = onEdit && ParentEdit ? ParentEdit->EditDataSet() : nullptr;
    // Caches the mask by kind, so LocateSfk runs once for each kind however many rows share it.
    QHash<int, QString> kindMasks;
    bool multiSelect = true;
    for (const TSchemaRow &r : schema) {
        // Called before the test for fields, so a schema row passes on its kind even where the
        // table has no such column.
        TakeFilterFieldKind(r.FieldName, r.Sfk, r.PickList, r.PickValues);
        const std::vector<TField *> fields = FieldWithCopies(DataSet, r.FieldName);
        if (fields.empty())
            continue;
        const bool hasKind = r.Sfk != -1;
        if (hasKind && !kindMasks.contains(r.Sfk)) {
            dm.LocateSfk(r.Sfk);
            kindMasks.insert(r.Sfk, MetaText(dm.ksSfkCDS.get(), "EditMask"));
        }
        const bool pickList = !r.PickValues.isEmpty() && !r.PickList.isEmpty();
        for (TField *f : fields) {
            const QString name = f->FieldName();
            if (hasKind) {
                f->Alignment = RightAlignedSchemaKind(r.Sfk) || IsNumericFieldClass(f) ? taRightJustify : taLeftJustify;
                f->Tag = DisplayCodeOfKind(r.Sfk);
                // A kind without a display code of its own still counts as a code list when the
                // row brings both values and captions.
                if (f->Tag == 0 && pickList)
                    f->Tag = dcCodeList;
                if (f->Tag == dcCodeList) {
                    // Values and captions pair by place, and surplus entries of the longer list
                    // are dropped. For a field Status, values 1;2 with captions Open;Closed add
                    // Status_1 as Open and Status_2 as Closed. The key uses the field's own name,
                    // so each transposed copy gets its own set.
                    const QStringList values = r.PickValues.split(QLatin1Char(';'));
                    const QStringList captions = r.PickList.split(QLatin1Char(';'));
                    for (qsizetype k = 0; k < std::min(values.size(), captions.size()); ++k)
                        nnDDListValues->Add(name + QLatin1Char('_') + values[k], captions[k]);
                }
            }
            if (hasColorField && !r.ColorField.isEmpty() && DataSet->FindField(r.ColorField) &&
                ColorFields->IndexOfName(name) < 0)
                ColorFields->Add(name, r.ColorField);
            // Copies share the layout format of their base field because the qualifier is
            // stripped; in each branch below it goes before the schema's.
            const QString layoutFormat = formats.value(StripQualifier(name).toLower());
            if (auto *date = dynamic_cast<TDateTimeField *>(f)) {
                const QString format = layoutFormat.isEmpty() ? r.DisplayFormat : layoutFormat;
                date->DisplayFormat = format.isEmpty() ? QString() : dm.TvoriDisplayFormat(format, DataSet);
                TimeFormatByKind(date, r.Sfk);
            } else if (auto *numeric = dynamic_cast<TNumericField *>(f)) {
                const QString format = layoutFormat.isEmpty() ? r.DisplayFormat : layoutFormat;
                numeric->DisplayFormat = format.isEmpty() ? QString() : dm.TvoriDisplayFormat(format, DataSet);
                numeric->EditFormat = r.EditFormat.isEmpty() ? QString() : dm.TvoriDisplayFormat(r.EditFormat, DataSet);
            } else {
                // The layout's mask comes first, then the row's, then that of the kind. If all are
                // empty the field keeps its present mask, unlike the display formats above, which
                // are reset to empty.
                QString mask = layoutFormat.isEmpty() ? r.EditMask : layoutFormat;
                if (mask.isEmpty() && hasKind)
                    mask = kindMasks.value(r.Sfk);
                if (!mask.isEmpty())
                    f->EditMask = dm.TvoriEditMask(mask, DataSet);
            }
            const QString &allowed = r.GridEditAllowed;
            // 1 allows editing on a record form, 2 elsewhere and 3 in both; FrameUpdDisabled
            // overrules them all.
            bool editable = !FrameUpdDisabled && (onEdit ? allowed == QLatin1String("1") || allowed == QLatin1String("3")
                                                         : allowed == QLatin1String("2") || allowed == QLatin1String("3"));
            // On a form the constraints are tested against the form's own record, and without such
            // a record the field stays read-only.
            if (editable && onEdit && hasConstraints && !r.GridEditAllowedConstraints.isEmpty())
                editable = editRecord && dm.ZapisIzpolnjujePogoje(editRecord, r.GridEditAllowedConstraints, false);
            if (editable) {
                GridEditFields += name + QLatin1Char(';');
                Grid->AllowGridEditing = true;
                multiSelect = false;
                if (r.Sfk == 9 || r.Sfk == 4)
                    GridCheckBoxField = name;
            }
        }
    }
    if (!multiSelect)
        options &= ~TDBGridOptions(dgMultiSelect);

    // 9-10
    const bool footerNeeded = SetupTotals(DataSet, customAggregates);

    // 11: layout formats of fields the schema does not describe; no kind or edit format of another row
    ApplyLayoutFormatsOfUndescribed(DataSet, [&rowByName](const QString &Name) { return rowByName.contains(Name); });

    // 12-13
    FinishSetup(DataSet, options, customAggregates, footerNeeded);
    // 14
    run.Finish();
}
