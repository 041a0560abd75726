// The filters of a newer-server grid: made from the load's schema and the grid context, changed by the
// user, and added from what the server offers for the grid.
#include "Client/grid/GridMenus.h"
#include "Client/grid/GridMetadata.h"
#include "Client/grid/TGridFrameNew.h"
#include "Client/grid/kFilterValueText.h"
#include "Client/helpers/kDateHelpers.h"
#include "Client/session/PFilterInfo.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Client/transport/kLogMasking.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLTree.h"

#include <QScrollArea>
#include <QToolButton>

namespace {

// The attribute's first character; empty when it is missing or empty.
QString FirstCharOf(const QString &Text) { return Text.left(1); }

// The attribute of that name in any case; Found tells whether the element has it.
QString ContextAttribute(const TXMLTag *Tag, const QString &Name, bool *Found = nullptr)
{
    // The first attribute that matches wins. An attribute that is present but empty returns the
    // same text as a missing one, so a caller that must tell them apart has to pass Found.
    const TXMLParams &params = Tag->Params();
    for (int i = 0; i < params.Count(); ++i)
        if (params.Name(i).compare(Name, Qt::CaseInsensitive) == 0) {
            if (Found)
                *Found = true;
            return params.Value(i);
        }
    if (Found)
        *Found = false;
    return QString();
}

} // namespace

// Although const, this moves the schema's cursor. On true it rests on the field's row, and
// CreateContextFilter reads the caption, masks and ids from there; on false after a scan it stands
// at the end. The comparison is exact, including case.
bool TGridFrameNew::LocateSchemaRow(const QString &FieldName) const
{
    TClientDataSet *schema = DSchemaCDS.get();
    if (!schema || !schema->Active() || FieldName.isEmpty())
        return false;
    // Fetched once before the loop: the field object gives the value of whichever row is current,
    // so it follows the scan.
    const TField *name = schema->FindField(QStringLiteral("FieldName"));
    if (!name)
        return false;
    for (schema->First(); !schema->Eof(); schema->Next())
        if (name->AsString() == FieldName)
            return true;
    return false;
}

// Builds the controls and the filter from the schema row that LocateSchemaRow leaves current, so
// nothing in between may move that cursor. The value is settled in stages, each able to replace
// the one before: the passed value, one kept under an alias, then one from an existing filter.
// Returns null, with nothing created, when the schema lacks the field.
PFilterInfo *TGridFrameNew::CreateContextFilter(const QString &FieldName, const QString &Caption,
                                                int AlreadyExistsFrom, PFilterInfo *ExistingFilter,
                                                bool IsMasterDetailFilter, const QString &EmptyAllowed,
                                                const QString &Enabled, const QString &Visible,
                                                const QString &Negation, const QString &DisplayText,
                                                const QString &Value, QWidget *Panel, const QString &Purpose)
{
    // 1
    if (!LocateSchemaRow(FieldName))
        return nullptr;
    TksDM &dm = *ksDM;
    TClientDataSet *schema = DSchemaCDS.get();
    const int ksViewSpecId = MetaNumber(schema, "ksViewSpecId", 0);
    // 2-3
    QToolButton *captionBtn = CreateFilterControls(Panel, ksViewSpecId, MetaText(schema, "Description"));
    // Replaces the schema's description, with which the controls were created, by the caption of
    // the caller.
    captionBtn->setText(Caption);
    // 4
    auto *f = new PFilterInfo;
    // The filter gets its frame and list here, but it is not in the list until step 13. The lookup
    // of the parent filter in step 10 therefore cannot find the filter itself.
    f->Owner = this;
    f->OwnerList = &Filters;
    f->Caption = Caption;
    f->ksViewSpecId = ksViewSpecId;
    f->FieldName = MetaText(schema, "FieldName");
    f->ksSfkId = MetaNumber(schema, "ksSfkId", 0);
    // 5-6
    if (Value == QStringLiteral("§GLOBAL§")) {
        // The placeholder stays in SistemskaVrednost while FValue takes what is stored for the
        // field, so the filter still shows where its value came from.
        f->GlobalFilter = true;
        f->SistemskaVrednost = Value;
        f->FValue = dm.Get_GlobalFilter(FieldName);
    } else if (Value == QStringLiteral("§COMPUTER§")) {
        f->ComputerFilter = true;
        f->SistemskaVrednost = Value;
        f->FValue = dm.Get_ComputerFilter(FieldName);
    } else {
        // Any other value is used as it stands, and SystemValueOf decides what is remembered as
        // its system form.
        f->FValue = Value;
        f->SistemskaVrednost = SystemValueOf(Value);
    }
    // Tested on the value passed in, before an alias or an existing filter can replace it; step 12
    // relies on this to recognise a select filter.
    f->SQL = IsSelectFilterValue(Value) ? Value : QString();
    // 7: a value kept under the field's alias
    if ((f->Value().isEmpty() || ApplyFilterValues != 1) && KeepFilterAliases && FilterAliasValues) {
        // The lookup has two stages: the field name gives an alias, and the alias gives the value.
        // Fields of different views that share an alias thus share the value. A filter that
        // already has a value takes part only when ApplyFilterValues is not 1.
        const QString alias = KeepFilterAliases->Value(FieldName);
        const QString kept = alias.isEmpty() ? QString() : FilterAliasValues->Value(alias);
        // An empty kept value leaves the filter's own value alone.
        if (!kept.isEmpty()) {
            f->FValue = kept;
            // The kept value stands in place of what the select would give, so the filter counts
            // as changed by the user.
            if (!f->SQL.isEmpty())
                f->ModifiedByUser = true;
        }
    }
    // 8
    f->Negation = Negation.isEmpty() ? QStringLiteral("0") : FirstCharOf(Negation);
    // Just the first character counts, so "1" and "10" mean the same, and an empty text stays
    // empty. Negation alone has a default, "0".
    f->EmptyAllowed = FirstCharOf(EmptyAllowed);
    f->Enabled = FirstCharOf(Enabled);
    f->Visible = FirstCharOf(Visible);
    // The test is needed because at(0) on an empty string is out of range.
    f->Purpose = Purpose.isEmpty() ? QChar() : Purpose.at(0);
    f->IsMasterDetailFilter = IsMasterDetailFilter;
    // 9
    const QString mask = MetaText(schema, "EditMask");
    if (!mask.isEmpty())
        f->EditMask = dm.TvoriEditMask(mask, schema);
    f->PickList = MetaText(schema, "PickList");
    f->PickValues = MetaText(schema, "PickValues");
    f->IzvorPickValues = 2;
    f->DisplayFormat = dm.TvoriDisplayFormat(MetaText(schema, "DisplayFormat"), schema);
    // 10
    f->ParentFilter = MetaText(schema, "ParentField");
    // Only a parent already in Filters hands over its value, so a parent has to be created before
    // the filters that depend on it; otherwise MasterValue stays unset.
    if (!f->ParentFilter.isEmpty())
        if (PCustomFilterInfo *master = FindFilterInfoByFieldName(Filters, f->ParentFilter))
            f->MasterValue = dm.PretvoriPrekoVsehSpremenljivk(this, master->FieldName, nullptr, master->Value(), true);
    // 11
    f->FilterIndex = MetaNumber(schema, "Order", 0);
    // 12: what a kept or the parent's filter hands over
    const bool keepsOwn = !f->Value().isEmpty() && f->SQL.isEmpty() && f->SistemskaVrednost != FilterNotEmptyValue() &&
                          !IsDatePlaceholder(f->SistemskaVrednost) &&
                          !IsDatePlaceholder(f->SistemskaVrednost.section(QLatin1Char(';'), 0, 0));
    // A kept filter gives way only to a definite value of the new one. A select, the "not empty"
    // value and date placeholders do not count as definite, and for a value such as "a;b" the part
    // before the semicolon is tested as well. With an empty new value the kept one is taken over
    // whole.
    if (ExistingFilter && AlreadyExistsFrom == efKept && !keepsOwn) {
        f->FValue = ExistingFilter->Value();
        f->SistemskaVrednost = ExistingFilter->SistemskaVrednost;
        f->Negation = ExistingFilter->Negation;
        f->DisplayText = ExistingFilter->DisplayText;
        f->ModifiedByUser = ExistingFilter->ModifiedByUser;
    } else if (ExistingFilter && AlreadyExistsFrom == efParent) {
        // The parent's value replaces the new filter's own even when that is set. Unlike a kept
        // filter, it does not pass on ModifiedByUser.
        f->FValue = ExistingFilter->Value();
        f->SistemskaVrednost = ExistingFilter->SistemskaVrednost;
        f->Negation = ExistingFilter->Negation;
        f->DisplayText = ExistingFilter->DisplayText;
    } else {
        // A display text without a value would describe a filter that filters nothing, so it is
        // dropped.
        f->DisplayText = f->Value().isEmpty() ? QString() : DisplayText;
    }
    // 13
    Filters.append(f);
    // The list already holds the pointer; the caller may change the filter but does not own it.
    return f;
}

// Brings Filters in line with the grid context, one child element per filter: a known field is
// updated in place, an unknown one is created. New filters need the schema, so it must be loaded
// first, as xDoRefreshDataSet does through LoadGridAnswer.
void TGridFrameNew::ApplyContextFilters(const TXMLTag *Context)
{
    const TXMLTag *root = Context;
    // A caller may hand over the whole tree or its root element; both end at the element whose
    // children are the filters.
    if (const auto *tree = dynamic_cast<const TXMLTree *>(Context))
        root = tree->DocumentElement();
    if (!root)
        return;
    for (int i = 0; i < root->Count(); ++i) {
        const TXMLTag *element = root->Items(i);
        // One mark per attribute in the order read below, from 0 for Value to 7 for DisplayText.
        // They separate an attribute given as empty, which clears the filter's text, from one left
        // out.
        bool has[8] = {};
        const QString value = ContextAttribute(element, QStringLiteral("Value"), &has[0]);
        const QString negation = ContextAttribute(element, QStringLiteral("Negation"), &has[1]);
        const QString visible = ContextAttribute(element, QStringLiteral("Visible"), &has[2]);
        const QString enabled = ContextAttribute(element, QStringLiteral("Enabled"), &has[3]);
        const QString caption = ContextAttribute(element, QStringLiteral("Caption"), &has[4]);
        const QString fieldName = ContextAttribute(element, QStringLiteral("FieldName"), &has[5]);
        const QString purpose = ContextAttribute(element, QStringLiteral("FilterPurpose"), &has[6]);
        const QString displayText = ContextAttribute(element, QStringLiteral("DisplayText"), &has[7]);
        // Goes by the field name, so a second element for the same field updates the filter that
        // the first one made.
        auto *filter = static_cast<PFilterInfo *>(FindFilterInfoByFieldName(Filters, fieldName));
        if (filter) {
            // What the element leaves out stays as the filter has it.
            if (has[7])
                filter->DisplayText = displayText;
            if (has[4])
                filter->Caption = caption;
            if (has[0])
                filter->FValue = value;
            if (has[1])
                filter->Negation = FirstCharOf(negation);
            if (has[2])
                filter->Visible = FirstCharOf(visible);
            if (has[3])
                filter->Enabled = FirstCharOf(enabled);
            // Cleared whatever the element says, which matches the empty text that a newly created
            // filter gets below.
            filter->EmptyAllowed.clear();
        } else {
            // There is nothing earlier to keep for a new filter, so attributes left out go in as
            // empty texts. A field that the schema lacks gives null, hence the test that follows.
            filter = CreateContextFilter(fieldName, caption, efNone, nullptr, false, QString(), enabled, visible,
                                         negation, displayText, value, FilterFPanel, purpose);
        }
        if (filter && filter->ksSfkId == 0)
            filter->ksSfkId = 1;
    }
}

void TGridFrameNew::DoFilterChanged(PFilterInfo *FilterInfo)
{
    // Set before the refresh, so that whatever the refresh asks of the filter already sees the
    // change.
    FilterInfo->ModifiedByUser = true;
    RefreshAfterFilterChange();
}

// Asks the server which filters it offers, lets the user tick some, and then shows or creates each
// one. A failed request, an unreadable answer or a cancelled dialog leaves the filters untouched.
void TGridFrameNew::ShowFilterPupClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    TksDM &dm = *ksDM;
    // 1
    QString answer;
    if (!dm.DoNewServerRequest(QStringLiteral("addFilters?id=") + GridId, QString(), answer) || answer.isEmpty())
        return;
    // 2: an answer the safe parse refuses leaves the filters as they are
    TXMLTree tree;
    try {
        tree.LoadFromString(answer);
    } catch (const Exception &e) {
        dm._ClientLog(QStringLiteral("addFilters: ") + e.Message() + QStringLiteral(" ") + ReplyExcerpt(answer), false,
                      true);
        return;
    }
    QStringList names, labels;
    TNameValueList pairs;
    const TXMLTag *root = tree.DocumentElement();
    if (root && root->Count() > 0) {
        // Only the root's first child is read; its children are the offered fields.
        const TXMLTag *offer = root->Items(0);
        for (int i = 0; i < offer->Count(); ++i) {
            const TXMLTag *item = offer->Items(i);
            bool hasName = false;
            const QString name = ContextAttribute(item, QStringLiteral("FieldName"), &hasName);
            // Names and labels grow together, one entry each per item, because the dialog pairs
            // them by position. The name-to-label pairs, used later for the captions, take only
            // items that have a name attribute.
            names << name;
            labels << ContextAttribute(item, QStringLiteral("Label"));
            if (hasName)
                pairs.Add(name, labels.last());
        }
    }
    // 3
    if (names.join(QLatin1Char(';')).trimmed().isEmpty())
        return;
    QStringList chosen;
    if (!AskCheckList(this, ::DoLocalize(310, QStringLiteral("Pokaži filtre")),
                      ::DoLocalize(311, QStringLiteral("V seznamu označite filtre, ki jih želite pokazati")), labels,
                      names, chosen))
        return;
    // 4
    for (const QString &name : std::as_const(chosen)) {
        // A filter that exists already, perhaps hidden, is just made visible and keeps its value.
        if (auto *shown = static_cast<PFilterInfo *>(FindFilterInfoByFieldName(Filters, name))) {
            shown->Visible = QStringLiteral("1");
            continue;
        }
        // A field the schema lacks ends the adding; the panel shows the filters added so far later.
        if (!LocateSchemaRow(name))
            return;
        int existingFrom = efNone;
        // The place where an earlier filter was found comes back in existingFrom, and
        // CreateContextFilter chooses by it how much to take over: efKept respects a definite own
        // value, efParent does not.
        PFilterInfo *existing = Get_AlreadyExists(QString(), name, QStringLiteral("1"), true, existingFrom);
        // The label from the server becomes the caption. The filter starts enabled, visible, not
        // negated and without a value, and may stay empty.
        if (PFilterInfo *added = CreateContextFilter(name, pairs.Value(name), existingFrom, existing, false,
                                                     QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"),
                                                     QStringLiteral("0"), QString(), QString(), FilterFPanel, QString()))
            added->Visible = QStringLiteral("1");
    }
    // 5
    RefreshFilterPanel();
}
