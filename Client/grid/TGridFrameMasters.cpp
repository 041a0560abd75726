/*
 * Turns the connection text of a dependent grid, lines of the form name=specification, into lines
 * carrying current values from the parent's filters or from the current row of its data set.
 * ResolveMasterConnections drives this: it gets the text from MasterConnectionText, resolves the
 * lines against the parent edit or the parent frame, then decides whether the detail is hidden.
 * Both resolvers go through ResolveLines and FinishLine, so the two markers act alike in both.
 * Compound SQL text is not resolved line by line; CompoundConnectionValues packs the values
 * gathered for a text into one escaped string, while GatherMasterFieldValues looks up $NAME$
 * references.
 */
#include "Client/grid/TGridFrame.h"

#include "Client/grid/GridHost.h"
#include "Client/grid/GridMetadata.h"
#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kFieldReferences.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/helpers/kSqlFieldReferences.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Variant.h"

namespace {

// The markers are matched case-sensitively and may stand anywhere in the specification.
const QString kOptional = QStringLiteral(":OPTIONAL");
const QString kStrict = QStringLiteral(":STRICT");

// A connection specification without its markers, and which markers it had.
struct TSpec
{
    QString Text;
    bool Optional = false, Strict = false;
};

// A connection line's name and specification; false for a line without "=", which stays as written.
bool ReadLine(const QString &line, QString &name, TSpec &spec)
{
    // Only the first "=" separates, so the specification may itself contain "=".
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    name = line.left(eq);
    spec.Text = line.mid(eq + 1);
    // The flags must be read before the markers are cut out of the text below; afterwards nothing
    // would show that they were there.
    spec.Optional = spec.Text.contains(kOptional);
    spec.Strict = spec.Text.contains(kStrict);
    spec.Text.remove(kOptional);
    spec.Text.remove(kStrict);
    return true;
}

// A filter reference "{FIELD}" or "{FIELD[n]}": the field and the part (-1 the whole value).
bool ReadFilterReference(const QString &part, QString &field, int &index)
{
    if (!part.startsWith(QLatin1Char('{')) || !part.endsWith(QLatin1Char('}')))
        return false;
    field = part.mid(1, part.size() - 2);
    index = TakeIndexSuffix(field);
    return true;
}

// A field's value in the current row, a date-time as stored date text; false when the table lacks it.
bool RowValue(TDataSet *table, const QString &name, QString &value)
{
    // A missing field and an empty table are different results: without the field the answer is
    // false and value stays untouched, while an empty table that has the field answers true with
    // an empty value.
    TField *field = table && table->Active() ? table->FindField(name) : nullptr;
    if (!field)
        return false;
    if (table->IsEmpty())
        value.clear();
    else if (auto *date = dynamic_cast<TDateTimeField *>(field))
        value = DateTimeToStoredText(false, false, date->AsDateTime());
    else
        value = field->AsString();
    return true;
}

// Takes at most one ";" off each end, so ";5;" becomes "5". Parts cleaned this way can be joined
// with ";" without doubling the separator.
QString Cut(const QString &value)
{
    QString r = value;
    if (r.startsWith(QLatin1Char(';')))
        r.remove(0, 1);
    if (r.endsWith(QLatin1Char(';')))
        r.chop(1);
    return r;
}

// The line that a resolved value gives: removed (empty), "@EMPTY@" or the value.
bool FinishLine(const QString &name, const TSpec &spec, const QString &value, bool emptyValue, QStringList &out)
{
    // Optional is tested first, so a specification with both markers loses its line instead of
    // getting "@EMPTY@". Without a marker, an empty value still yields "NAME=".
    if (spec.Optional && emptyValue)
        return false;
    out.append(name + QLatin1Char('=') + (spec.Strict && emptyValue ? QStringLiteral("@EMPTY@") : value));
    return true;
}

// Escapes ";", "=" and the escape character itself of a compound item's reference or value.
QString EscapeCompoundPart(const QString &text)
{
    QString r;
    r.reserve(text.size());
    // A single pass over the source keeps the added backslashes from being escaped again: "a;b=c"
    // becomes "a\;b\=c".
    for (QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char(';') || c == QLatin1Char('='))
            r += QLatin1Char('\\');
        r += c;
    }
    return r;
}

// Every line of a connection text, in order and each once also when an earlier one was dropped; a line
// without "=" stays as written, any other is resolved into out by resolve(line, name, spec, marker, out).
template <class Resolve>
QStringList ResolveLines(const QStringList &lines, Resolve resolve)
{
    QStringList out;
    for (const QString &line : lines) {
        QString name;
        TSpec spec;
        if (ReadLine(line, name, spec))
            resolve(line, name, spec, spec.Optional || spec.Strict, out);
        else
            out.append(line);
    }
    return out;
}

} // namespace

// Resolves each ";"-separated part by itself, a braced one from the filters and a plain one from
// the master row, then joins the results. With filter A holding ";5;" and field B holding 7,
// "X={A};B" gives "X=5;7".
QStringList TGridFrame::ResolveScreenConnections(const QStringList &Lines, const TFilterInfoList &MasterFilters,
                                                 TDataSet *MasterTable)
{
    return ResolveLines(Lines, [&](const QString &line, const QString &name, const TSpec &spec, bool marker,
                                   QStringList &out) {
        const QStringList parts = spec.Text.split(QLatin1Char(';'));
        const bool several = parts.size() > 1;
        QStringList values;
        bool resolved = false;
        for (const QString &part : parts) {
            QString field, value;
            int index = -1;
            bool known = false;
            if (ReadFilterReference(part, field, index)) {
                if (PCustomFilterInfo *f = FindFilterInfoByFieldName(MasterFilters, field)) {
                    known = true;
                    // A filter that exists but has no converted value still counts as known.
                    // Standing alone it gives the placeholder, which the final step treats as
                    // empty; among several parts it gives an empty string that keeps its position,
                    // as in ";7".
                    if (!f->ConvertedValue.isEmpty())
                        value = index < 0 ? f->FValue : ExtractDelimitedPart(f->FValue, index, QLatin1Char(';'));
                    else if (!several)
                        value = QStringLiteral("<PRAZEN_MASTER_FILTER>");
                } else {
                    // With a marker, a missing filter counts as a known empty value, which leaves
                    // the outcome to the Optional and Strict rules.
                    known = marker;
                }
            } else {
                // RowValue has to stand before the marker test, because the short circuit would
                // otherwise skip the call that fills value.
                known = RowValue(MasterTable, part, value) || marker;
            }
            resolved = resolved || known;
            // Unknown parts are left out without a gap: if only the second of two fields exists,
            // the result is that field's value alone.
            if (known)
                values.append(several ? Cut(value) : value);
        }
        // Only a line without markers gets here, since a marker makes each part known. It is
        // passed on exactly as written.
        if (!resolved) {
            out.append(line);
            return;
        }
        const QString value = values.join(QLatin1Char(';'));
        FinishLine(name, spec, value, value.isEmpty() || value == QLatin1String("<PRAZEN_MASTER_FILTER>"), out);
    });
}

// Unlike the screen version, this takes the whole specification as one reference and does not
// split it at ";". A name found nowhere becomes a literal, so "KIND=5" stays "KIND=5" when the
// edit table has no field "5"; with a marker it becomes empty instead.
QStringList TGridFrame::ResolveEditTabConnections(const QStringList &Lines, const TFilterInfoList &EditFilters,
                                                  TDataSet *EditTable)
{
    return ResolveLines(Lines, [&](const QString &, const QString &name, const TSpec &spec, bool marker,
                                   QStringList &out) {
        QString field, value;
        int index = -1;
        if (ReadFilterReference(spec.Text, field, index)) {
            if (PCustomFilterInfo *f = FindFilterInfoByFieldName(EditFilters, field))
                value = index < 0 ? f->FValue : ExtractDelimitedPart(f->FValue, index, QLatin1Char(';'));
            else if (!marker)
                value = field;
        } else if (!RowValue(EditTable, spec.Text, value) && !marker) {
            value = spec.Text;
        }
        FinishLine(name, spec, value, value.isEmpty(), out);
    });
}

// ResolveMasterConnections and MasterConnectionText both test this, so a frame that fails it gets
// empty text, no lines and no hidden detail.
bool TGridFrame::DependsOnMaster() const
{
    return !IsMasterView && !IsOnEdit && !IsOnWizard && !IsOnDezaDizu;
}

// ScreenViewFound becomes true only when ksScreenViewCDS has been moved to this frame's row, which
// tells the caller that other columns of that row may be read. Text taken from
// MasterRecordConnections leaves it false.
QString TGridFrame::MasterConnectionText(bool &ScreenViewFound)
{
    ScreenViewFound = false;
    if (!DependsOnMaster())
        return QString();
    if (IsIndependentOnEdit)
        return MasterRecordConnections ? MasterRecordConnections->Text() : QString();
    TksDM &dm = *ksDM;
    TClientDataSet *views = dm.ksScreenViewCDS.get();
    if (Current_ksDMxId != -1 && dm.ksDMxCDS->Active())
        dm.LocateDMx(Current_ksDMxId);
    if (!views->Active() || !views->Locate(QStringLiteral("ksScreenViewId"), Variant(Current_ksScreenViewId), 0))
        return QString();
    ScreenViewFound = true;
    return MetaText(views, "MasterConnections");
}

void TGridFrame::ResolveMasterConnections(TMasterConnections &Out)
{
    // The reset comes first so that the early return below cannot leave results of an earlier call
    // in Out.
    Out = TMasterConnections();
    bool found = false;
    Out.Text = MasterConnectionText(found);
    if (!DependsOnMaster())
        return;
    // For compound text Lines stays empty, and the caller has to go by the Compound flag and Text.
    Out.Compound = IsCompoundSqlText(Out.Text);
    if (!Out.Compound && !Out.Text.isEmpty()) {
        TNameValueList lines;
        lines.SetText(Out.Text);
        if (IsIndependentOnEdit) {
            if (ParentEdit)
                Out.Lines = ResolveEditTabConnections(lines.Lines(), ParentEdit->EditFilters(), ParentEdit->EditDataSet());
        } else if (ParentFrame) {
            Out.Lines = ResolveScreenConnections(lines.Lines(), ParentFrame->Filters, ParentFrame->ClientDataSet.get());
        }
    }
    // This reads the row that MasterConnectionText located, so nothing in between may move
    // ksScreenViewCDS.
    if (found && !IsIndependentOnEdit)
        Out.HideDetail = DetailHiddenFor(MetaText(ksDM->ksScreenViewCDS.get(), "Visible"));
}

// "0" hides the detail unconditionally, while "2" and "3" make it depend on the leaf field of the
// parent's current row, with opposite meanings. Where that field cannot be determined, the detail
// stays visible.
bool TGridFrame::DetailHiddenFor(const QString &Visible) const
{
    if (Visible == QLatin1String("0"))
        return true;
    if (Visible != QLatin1String("2") && Visible != QLatin1String("3"))
        return false;
    if (!ParentFrame)
        return false;
    TksDM &dm = *ksDM;
    TClientDataSet *views = dm.ksViewCDS.get();
    if (!views->Active())
        return false;
    // The view table's row is put back afterwards: the refresh reads this frame's own view from it.
    const QByteArray back = views->GetBookmark();
    QString leafField;
    if (views->Locate(QStringLiteral("ksViewId"), Variant(ParentFrame->Current_ksViewId), 0))
        leafField = MetaText(views, "TreeIsLeafField");
    if (!back.isEmpty())
        views->GotoBookmark(back);
    QString leaf;
    if (leafField.isEmpty() || !RowValue(ParentFrame->ClientDataSet.get(), leafField, leaf))
        return false;
    // Any text other than "0" counts as a leaf, an empty one included: "2" then hides the detail
    // and "3" shows it.
    return Visible == QLatin1String("2") ? leaf != QLatin1String("0") : leaf == QLatin1String("0");
}

// Appends name=value for the $NAME$ references that the source data set can answer. FieldName must
// be listed among this frame's differing labels or required fields, otherwise nothing is added.
void TGridFrame::GatherMasterFieldValues(const QString &SQLFieldName, const QString &FieldName, QStringList &Values)
{
    if (!SQLFieldName.contains(QLatin1Char('$')))
        return;
    if (Current_Diff_DisplayLabel->IndexOfName(FieldName) < 0 && Current_Diff_RequiredFields->IndexOfName(FieldName) < 0)
        return;
    // The edit's data set takes precedence over the parent frame's. On a wizard there is no
    // source, so no value is appended.
    TDataSet *source = nullptr;
    if (!IsOnWizard) {
        if ((IsOnEdit || IsIndependentOnEdit) && ParentEdit)
            source = ParentEdit->EditDataSet();
        else if (IsDetailView && ParentFrame)
            source = ParentFrame->ClientDataSet.get();
        else if (IsSubDetailView && ParentFrame)
            source = ParentFrame->ClientDataSet.get();
    }
    // For "F($A$,$B$)" the pieces are "A", ",", "B" and ")". The text between two names is tried
    // as a name too and drops out because no field is called that.
    const QStringList pieces = SQLFieldName.mid(SQLFieldName.indexOf(QLatin1Char('$')) + 1).split(QLatin1Char('$'));
    // The text after the last "$" closes no name.
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        const QString &name = pieces[i];
        if (name.isEmpty() || name == QLatin1String("MASTER_ID") || name == QLatin1String("DETAIL_ID"))
            continue;
        bool listed = false;
        // A name already in Values keeps its first value, so entries supplied by the caller win
        // over the source row.
        for (const QString &line : std::as_const(Values))
            listed = listed || line.section(QLatin1Char('='), 0, 0) == name;
        if (listed || !source || !source->Active())
            continue;
        TField *field = source->FindField(name);
        if (!field)
            continue;
        // An empty table, a null and an empty text all give "-1", so these cases look the same to
        // the reader of Values.
        QString value;
        if (source->IsEmpty() || field->IsNull() || field->AsString().isEmpty())
            value = QStringLiteral("-1");
        else if (auto *date = dynamic_cast<TDateTimeField *>(field))
            value = FormatStoredDateTime(true, false, true, date->AsDateTime(), false);
        else
            value = field->AsString();
        Values.append(name + QLatin1Char('=') + value);
    }
}

QString TGridFrame::CompoundConnectionValues(const QString &Text)
{
    QStringList lines;
    const bool onEdit = IsIndependentOnEdit;
    TDataSet *table = onEdit ? (ParentEdit ? ParentEdit->EditDataSet() : nullptr)
                             : (ParentFrame ? ParentFrame->ClientDataSet.get() : nullptr);
    const TFilterInfoList *filters = !onEdit && ParentFrame ? &ParentFrame->Filters : nullptr;
    // This local data set takes the place of a missing parent, so the gathering call gets one in
    // either case. It lives only until this method returns.
    TClientDataSet empty;
    csGeatherFieldValues(lines, true, Text, filters, filters != nullptr, true, nullptr, 0, QStringLiteral("$"),
                         QStringLiteral("$"), 0, true, table ? table : &empty);
    // Name and value are escaped separately, which leaves the bare "=" and ";" as the only
    // separators: "A=1;2" and "B=3" become "A=1\;2;B=3".
    QStringList parts;
    for (const QString &line : std::as_const(lines)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        parts.append(EscapeCompoundPart(line.left(eq)) + QLatin1Char('=') + EscapeCompoundPart(line.mid(eq + 1)));
    }
    return parts.join(QLatin1Char(';'));
}
