// Rich-text and document fields edited in the editor window: the compact fields' "Uredi" buttons and the
// template items a rich-text template may insert.
#include "Client/edit/TClientEdit.h"
#include "Client/edit/TemplateItems.h"

#include "Client/controls/kRichNav.h"
#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kRichTextMarkers.h"
#include "Client/session/TksDM.h"
#include "Client/session/kInputDispatcher.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSet.h"
#include "Platform/data/Field.h"
#include "Platform/richtext/DBRichViewEdit.h"
#include "Platform/richtext/RichEdit.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"


namespace {

// Builds the list of items a rich-text template can insert, and runs the two button handlers that
// open a field's content in the input wizard and write the result back. Both handlers find the
// field's specification through the button's Tag, focus the compact control if it is usable, fill
// a TInputValueRequest, and on result 1 put the record in edit state before writing. The handlers
// and the item list share the metadata data sets of ksDM and move their current rows, so positions
// are located again or bookmarked where a later step depends on them.
QString ColumnOf(TDataSet *table, const char *column)
{
    // An absent table or column reads as empty text, which callers cannot tell from an empty
    // value. Numeric uses then get 0 from toInt or the default given to StrToIntDef.
    const TField *field = table ? table->FindField(QString::fromLatin1(column)) : nullptr;
    return field ? field->AsString() : QString();
}

// The user's phone has no caption text of the server's: the client's own, as the field picker shows it.
QString MacroCaption(TksDM &dm, const TMacro &m)
{
    return m.Id < 0 ? LocalizeText(kUserPhoneCaptionTextId, QStringLiteral("Uporabnik (telefon)"))
                    : dm.DoLocalize(m.Id, QString::fromUtf16(m.Caption));
}

// The view's tables: the view of each edit tab that shows one, then one line per layout of that view.
void AddTabTables(TksDM &dm, int viewId, QStringList &list)
{
    TClientDataSet *tabs = dm.ksEditTabCDS.get();
    TClientDataSet *views = dm.ksViewCDS.get();
    TClientDataSet *layouts = dm.ksLayoutCDS.get();
    const QString table = dm.DoLocalize(729, QStringLiteral("Tabela"));
    // The ids are collected first, so the walk over the edit tabs is finished before LocateView is
    // called for any of them.
    QList<int> tabViews;
    // The walk starts at the row LocateEditTab found and stops at the first row of another view,
    // so it relies on the tabs of one view standing together. A Tab_ksViewId that is empty or no
    // number gives -1 and is left out.
    if (dm.LocateEditTab(viewId, -1))
        for (; !tabs->Eof() && ColumnOf(tabs, "ksViewId").toInt() == viewId; tabs->Next())
            if (const int tabView = StrToIntDef(ColumnOf(tabs, "Tab_ksViewId").trimmed(), -1); tabView != -1)
                tabViews << tabView;
    for (int tabView : std::as_const(tabViews)) {
        if (!dm.LocateView(tabView, false))
            continue;
        const QString caption = ColumnOf(views, "Caption"), master = ColumnOf(views, "MasterTable");
        // With the default texts, caption Stranke and master table CUST give "Tabela: Stranke
        // (osnovni pogled)=§table:CUST§".
        list << table + QStringLiteral(": ") + caption + QStringLiteral(" (") +
                        dm.DoLocalize(733, QStringLiteral("osnovni pogled")) + QStringLiteral(")=§table:") + master +
                        QStringLiteral("§");
        // Without an open layout table that has a ksViewId column, a tab's view keeps just its
        // basic line.
        if (!layouts || !layouts->Active() || !layouts->FindField(QStringLiteral("ksViewId")))
            continue;
        const QString view = dm.DoLocalize(734, QStringLiteral("pogled"));
        // Layouts are filtered by view id from the first row on, so their order does not matter. A
        // layout with Code A1 of master table CUST gives the marker §table:CUST-A1§. The table is
        // left at its end.
        for (layouts->First(); !layouts->Eof(); layouts->Next())
            if (ColumnOf(layouts, "ksViewId").toInt() == tabView)
                list << table + QStringLiteral(": ") + caption + QStringLiteral(" (") + view + QStringLiteral(": ") +
                                ColumnOf(layouts, "Caption") + QStringLiteral(")=§table:") + master + QLatin1Char('-') +
                                ColumnOf(layouts, "Code") + QStringLiteral("§");
    }
}

} // namespace

// Entries have the form caption=marker. Everything up to the page break is independent of the
// record; filters, fields and tables follow only when the record names a view that LocateView
// finds, so an early return still hands over the fixed part.
QStringList TemplateItemList(TClientEdit &Form)
{
    TksDM &dm = *ksDM;
    QStringList list;
    // 1. Leaf variables: pictures and system values.
    TClientDataSet *variables = dm.ksVariableCDS.get();
    if (variables && variables->Active()) {
        const QString picture = dm.DoLocalize(721, QStringLiteral("Slika"));
        const QString system = dm.DoLocalize(722, QStringLiteral("Sistemska nastavitev"));
        for (variables->First(); !variables->Eof(); variables->Next()) {
            // IsLeaf is compared as text, so a row with an empty value or a missing column is
            // skipped like one with 0.
            if (ColumnOf(variables, "IsLeaf") != QLatin1String("1"))
                continue;
            const QString kind = ColumnOf(variables, "ksSfkId").trimmed();
            const QString caption = ColumnOf(variables, "Caption"), code = ColumnOf(variables, "Code");
            // The kind decides the marker's prefix: code LOGO gives §picture:LOGO§ for kinds 2001
            // and 2008, and §system:LOGO§ for any other.
            if (kind == QLatin1String("2001") || kind == QLatin1String("2008"))
                list << picture + QStringLiteral(": ") + caption + QStringLiteral("=§picture:") + code + QStringLiteral("§");
            else
                list << system + QLatin1Char(' ') + caption + QStringLiteral("=§system:") + code + QStringLiteral("§");
        }
    }
    // 2. Date and user macros, page numbering and page break.
    const QString date = dm.DoLocalize(723, QStringLiteral("Sistemski datum"));
    // The marker is taken whole from the macro table, so no § signs are added here as they are for
    // the other items.
    for (const TMacro &m : DateMacros)
        list << date + QLatin1Char(' ') + MacroCaption(dm, m) + QLatin1Char('=') + QString::fromUtf16(m.Marker);
    const QString user = dm.DoLocalize(722, QStringLiteral("Sistemska nastavitev"));
    for (const TMacro &m : UserMacros)
        list << user + QLatin1Char(' ') + MacroCaption(dm, m) + QLatin1Char('=') + QString::fromUtf16(m.Marker);
    const QString printing = dm.DoLocalize(724, QStringLiteral("Tiskanje"));
    // The word for the page is localised inside the marker too: the default texts give
    // §PageNumber:Stran: &P/&C§.
    list << printing + QStringLiteral(": ") + dm.DoLocalize(726, QStringLiteral("Številčenje strani")) +
                    QStringLiteral("=§PageNumber:") + dm.DoLocalize(727, QStringLiteral("Stran")) +
                    QStringLiteral(": &P/&C§");
    list << printing + QStringLiteral(": ") + dm.DoLocalize(725, QStringLiteral("Prelom strani")) +
                    QStringLiteral("=§PageBreak§");

    // 3. The record's view, when it names one. A record without the field has the fixed items only: its
    // rich-text fields still open and edit.
    TClientDataSet *record = Form.ClientDataSet.get();
    const TField *viewField = record && record->Active() ? record->FindField(QStringLiteral("ksViewId")) : nullptr;
    if (!viewField)
        return list;
    const QString viewText = viewField->AsString().trimmed();
    const int viewId = StrToIntDef(viewText, -1);
    // Text that is no number and a stored -1 both count as no view. LocateView stands last, so it
    // is called only with a usable id.
    if (viewText.isEmpty() || viewId == -1 || !dm.LocateView(viewId, false))
        return list;

    // 4.-6. Fields and filters, then tables, with the metadata put back where it stood.
    TClientDataSet *specs = dm.ksViewSpecCDS.get();
    TClientDataSet *views = dm.ksViewCDS.get();
    // Taken after LocateView, so the rows put back are those current at this point, not the ones
    // the caller had before. RichEditBtnClick therefore reads its specification values before it
    // asks for the list.
    const QByteArray specsAt = specs->Active() ? specs->GetBookmark() : QByteArray();
    const QByteArray viewsAt = views->GetBookmark();
    // Runs on leaving the function, after AddTabTables has located other views. A bookmark that is
    // no longer valid is passed over.
    const auto back = ScopeGuard([&] {
        if (!specsAt.isEmpty() && specs->BookmarkValid(specsAt))
            specs->GotoBookmark(specsAt);
        if (!viewsAt.isEmpty() && views->BookmarkValid(viewsAt))
            views->GotoBookmark(viewsAt);
    });
    // The presence of the column counts, not its value: a record with an empty ksReportId is still
    // treated as a report.
    const bool report = record->FindField(QStringLiteral("ksReportId")) != nullptr;
    const QString field = dm.DoLocalize(677, QStringLiteral("Podatkovno polje"));
    const QString filter = dm.DoLocalize(728, QStringLiteral("Filter"));
    if (specs->Active())
        for (specs->First(); !specs->Eof(); specs->Next()) {
            if (ColumnOf(specs, "ksViewId").toInt() != viewId)
                continue;
            const QString caption = ColumnOf(specs, "Caption"), name = ColumnOf(specs, "FieldName");
            // In a report, a column with VisibleAllowed 1 gives two lines, §field:NAME§ and
            // §filter:NAME§. Any other column, and every column outside a report, gives the filter
            // line alone.
            if (report && ColumnOf(specs, "VisibleAllowed") == QLatin1String("1"))
                list << field + QStringLiteral(": ") + caption + QStringLiteral("=§field:") + name + QStringLiteral("§");
            list << filter + QStringLiteral(": ") + caption + QStringLiteral("=§filter:") + name + QStringLiteral("§");
        }
    AddTabTables(dm, viewId, list);
    return list;
}

// The list is built anew on each call from the record's current ksViewId, so it must be called
// again when the record's view changes.
void TClientEdit::FillTemplateItemList(TkRichNavigator *Navigator)
{
    if (Navigator)
        Navigator->SetInsertFields(TemplateItemList(*this));
}

namespace {

// The field's specification by the button's Tag; false when the cache has none.
bool LocateButtonSpec(QObject *Sender)
{
    TClientDataSet *specs = ksDM->ksViewSpecCDS.get();
    // Sender is tested before its Tag is read. On success the specifications stand on the button's
    // row, and the handlers read their values from that current row.
    return Sender && specs->Active() &&
           kLocate(specs, QStringLiteral("ksViewSpecId"), {Variant(Sender->property("Tag").toInt())});
}

// Edit is called only from other states, so a record being inserted stays an insert.
void EnsureEditing(TDataSet *record)
{
    if (record->State() != dsEdit && record->State() != dsInsert)
        record->Edit();
}

} // namespace

// Unlike RichViewEditBtnClick, this handler does not open a field whose editing is disabled. The
// wizard works on a local copy of the bytes, so any result other than 1 leaves the field
// unwritten.
void TClientEdit::RichEditBtnClick(QObject *Sender)
{
    TksDM &dm = *ksDM;
    if (!LocateButtonSpec(Sender) || !IsViewSpecEditEnabled())
        return;
    TClientDataSet *specs = dm.ksViewSpecCDS.get();
    const QString fieldName = ColumnOf(specs, "FieldName");
    // Focus moves before the field's bytes are read, so that a change still pending in the control
    // being left can reach the record first.
    if (QWidget *control = CompListControl(fieldName); control && control->isEnabled() && control->isVisible()) {
        control->setFocus(Qt::OtherFocusReason);
        // The field's exit may have moved the specifications.
        LocateButtonSpec(Sender);
    }
    TField *field = ClientDataSet->FieldByName(fieldName);
    QByteArray content = field->AsBytes();
    const int kind = StrToIntDef(ColumnOf(specs, "ksSfkId"), -1);
    TInputValueRequest r;
    r.Sender = this;
    r.Title = ColumnOf(specs, "Caption");
    r.Sfk = kind;
    r.ksViewSpecId = Sender->property("Tag").toInt();
    r.MemoLines = StrToIntDef(ColumnOf(specs, "MemoLines"), 0);
    r.DisplayWidth = StrToIntDef(ColumnOf(specs, "EditDisplayWidth"), 0);
    // Kinds 7 and 2048 are the ones offered template items. The request's specification values are
    // already read here, because building the list can move the specifications.
    if (kind == 7 || kind == 2048)
        r.RichNavInsertFields = TemplateItemList(*this);
    r.ValueInStream = &content;
    if (InputValueWizard(r) != 1)
        return;
    EnsureEditing(ClientDataSet.get());
    field->Clear();
    field->SetAsBytes(content);
    // The form's Save follows the change made in the editor.
    UpdateChanged();
}

void TClientEdit::RichViewEditBtnClick(QObject *Sender)
{
    TksDM &dm = *ksDM;
    if (!LocateButtonSpec(Sender))
        return;
    TClientDataSet *specs = dm.ksViewSpecCDS.get();
    // Worked out while the specifications still stand on this field's row, before the focus change
    // below can move them.
    const bool readOnly = !IsViewSpecEditEnabled();
    const QString fieldName = ColumnOf(specs, "FieldName");
    if (QWidget *control = CompListControl(fieldName); control && control->isEnabled() && control->isVisible()) {
        control->setFocus(Qt::OtherFocusReason);
        LocateButtonSpec(Sender);
    }
    // The wizard runs between this point and the write, so the row is marked here and restored
    // before the result is stored.
    const QByteArray specAt = specs->GetBookmark();
    TClientDataSet *record = ClientDataSet.get();
    TField *field = record->FieldByName(fieldName);
    const int kind = StrToIntDef(ColumnOf(specs, "ksSfkId"), -1);
    // These two kinds are exchanged as UTF-8 text and written back as a string; the others travel
    // as raw bytes and also get an HTML copy.
    const bool textKind = kind == 2060 || kind == 2062;
    TInputValueRequest r;
    r.Sender = this;
    r.Title = ColumnOf(specs, "Caption");
    r.ReadOnly = readOnly;
    r.Sfk = kind;
    r.ksViewSpecId = Sender->property("Tag").toInt();
    r.MemoLines = StrToIntDef(ColumnOf(specs, "MemoLines"), 0);
    r.DisplayWidth = StrToIntDef(ColumnOf(specs, "EditDisplayWidth"), 0);
    // Texts of the XML kinds, the stored document of the others.
    QByteArray content = textKind ? field->AsString().toUtf8() : field->AsBytes();
    if (kind == 2062) {
        // A MasterField named Customer with the value 12 gives the connection Customer=12. An
        // empty name or a field the record lacks leaves the connection unset.
        const QString master = ColumnOf(specs, "MasterField");
        if (const TField *m = master.isEmpty() ? nullptr : record->FindField(master))
            r.MasterConnection = master + QLatin1Char('=') + m->AsString();
    }
    if (textKind)
        r.TemplateDataSet = record;
    // A report definition gives its page settings.
    if (record->FindField(QStringLiteral("ksReportId"))) {
        // Missing or non-numeric values fall back to -1 for the ids and 0 for the margins.
        r.ksReportId = StrToIntDef(ColumnOf(record, "ksReportId"), -1);
        r.ksViewId = StrToIntDef(ColumnOf(record, "ksViewId"), -1);
        r.LeftMargin = StrToIntDef(ColumnOf(record, "LeftMargin"), 0);
        r.RightMargin = StrToIntDef(ColumnOf(record, "RightMargin"), 0);
        r.PaperSize = ColumnOf(record, "PaperSize");
        r.IsLandscape = ColumnOf(record, "Landscape");
    } else {
        // Without a report definition the view is the one the field's specification belongs to.
        r.ksViewId = StrToIntDef(ColumnOf(specs, "ksViewId"), -1);
    }
    r.ValueInStream = &content;
    // A read-only document is never written back, even when the wizard returns 1.
    if (InputValueWizard(r) != 1 || readOnly)
        return;
    if (specs->BookmarkValid(specAt))
        specs->GotoBookmark(specAt);
    EnsureEditing(record);
    // A filled r.Value wins; otherwise the stream bytes are decoded as UTF-8, matching the
    // encoding used when content was filled.
    if (textKind) {
        // The editor hands an XML document back as its text, else in the stream.
        field->SetAsString(r.Value.isEmpty() ? QString::fromUtf8(content) : r.Value);
    } else {
        // The document and its HTML copy; the view shows it read-only again with the form's look.
        field->Clear();
        field->SetAsBytes(content);
        // The HTML copy is made from the same bytes just stored, so the document and its copy
        // agree. The compact control is reloaded afterwards, if it is a TDBRichViewEdit.
        SaveRichViewHTML(fieldName, content);
        if (auto *view = dynamic_cast<TDBRichViewEdit *>(CompListControl(fieldName)))
            RichViewLoadDocument(view);
    }
    UpdateChanged();
}
