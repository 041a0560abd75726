// The lookup's drop-down: the chooser window offers the lookup's records under its root, and the record
// picked there becomes the lookup's value.
#include "Client/session/TksDM.h"

#include "Client/actions/kDropDownChooser.h"
#include "Client/actions/kLookupFilterValues.h"
#include "Client/controls/kSQLLookup.h"
#include "Client/edit/TClientEdit.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/ExitVeto.h"
#include "Platform/ui/Screen.h"

#include <QGuiApplication>

TDropDownChooserFactory &DropDownChooserFactory()
{
    static TDropDownChooserFactory factory;
    return factory;
}

namespace {

QString ColumnText(TClientDataSet *table, const char *column)
{
    const TField *field = table->FindField(QString::fromLatin1(column));
    return field ? field->AsString() : QString();
}

bool HasColumn(TClientDataSet *table, const char *column)
{
    return table && table->Active() && table->FindField(QString::fromLatin1(column));
}

// The form that holds the control: the edit form it stands on, else its window.
QWidget *HoldingForm(QWidget *control)
{
    for (QWidget *w = control->parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<TClientEdit *>(w) || w->isWindow())
            return w;
    return nullptr;
}

// The owner whose request names the lookup's tree node: the edit form or grid frame it stands on; null
// for a lookup on neither (it has no request).
QObject *RequestOwner(QWidget *control)
{
    for (QObject *o = control->parent(); o; o = o->parent())
        if (qobject_cast<TClientEdit *>(o) || qobject_cast<TGridFrame *>(o))
            return o;
    return nullptr;
}

// The next control of the form's focus chain after the lookup, as the Tab key would reach it.
QWidget *NextInChain(QWidget *lookup, QWidget *form)
{
    for (QWidget *w = lookup->nextInFocusChain(); w && w != lookup; w = w->nextInFocusChain()) {
        if (lookup->isAncestorOf(w) || !form->isAncestorOf(w))
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible())
            return w;
    }
    return nullptr;
}

// The key field of the chosen record: the lookup's key field, or the view's primary field when its
// server column is the lookup's key field.
QString ChosenKeyField(TksDM &dm, const TkSQLLookup &lookup)
{
    TClientDataSet *specs = dm.ksViewSpecCDS.get();
    if (!HasColumn(specs, "SQLFieldNameCST") || !dm.LocateView(lookup.ksViewId, false))
        return lookup.LookupKeyField;
    const QString primary = ColumnText(dm.ksViewCDS.get(), "PrimaryIndexFields");
    if (primary.isEmpty() ||
        !kLocate(specs, QStringLiteral("ksViewId;FieldName"), std::vector<Variant>{Variant(lookup.ksViewId), Variant(primary)}))
        return lookup.LookupKeyField;
    if (ColumnText(specs, "SQLFieldNameCST").compare(lookup.LookupKeyField, Qt::CaseInsensitive) == 0)
        return ColumnText(specs, "FieldName");
    return lookup.LookupKeyField;
}

} // namespace

void TksDM::ShowDropDown(QObject *Sender)
{
    auto *lookup = dynamic_cast<TkSQLLookup *>(Sender);
    if (!lookup)
        return;
    // 1. A typed alias other than the shown one is looked up first: its key is where the chooser starts.
    QString startKey;
    if (!lookup->KeyValueNotAlwaysExists && !lookup->LookupAliasField.isEmpty() &&
        lookup->GetCurrentValue() != lookup->AliasValue) {
        QString alias = lookup->GetCurrentValue(), text, image;
        GetLookupValue(lookup, true, startKey, alias, text, image);
    }

    SetScreenCursor(crHourGlass);
    const auto cursor = ScopeGuard([] { SetScreenCursor(crDefault); });
    const TDropDownChooserFactory &factory = DropDownChooserFactory();
    if (!factory)
        return;

    // 2.-5. The chooser's root and the lookup's filter.
    TDropDownRoot root;
    root.TreeView = lookup->ShowTreeInDropDown;
    root.ksProgramModuleId = lookup->ksProgramModuleId;
    root.ksDMxId = lookup->ksDMxId;
    root.ksScreenId = lookup->ksScreenId;
    root.ksProgTreeId = StrToIntDef(startKey.isEmpty() ? lookup->KeyValue : startKey, -1);
    if (QObject *owner = RequestOwner(lookup))
        if (const IXMLRequest request = GetRequestFromSender(owner); !request.IsNull())
            root.Original_ksProgTreeId = StrToIntDef(request.Body().ChildValue("Original_ksProgTreeId").trimmed(), -1);
    root.Text = lookup->Caption;
    root.HasChildren = lookup->HasChildren;
    root.ImageIndex = lookup->ImageIndex;
    root.SelectedIndex = lookup->SelectedIndex;
    root.PrefixKeyField = lookup->LookupPrefixKeyField;
    root.PrefixKey = lookup->LookupPrefixKey;
    root.SQLFilter_FieldValues = LookupFilterFieldValues(lookup, lookup->LookupSQLFilter,
                                                         lookup->LookupSQLFilter_FieldValues, lookup->DataSource(), true);
    TDataSet *bound = lookup->DataSource() ? lookup->DataSource()->DataSet() : nullptr;
    TClientDataSet *specs = ksViewSpecCDS.get();
    if (HasColumn(specs, "Lookup_FilterMappings") && lookup->ksViewSpecId != -1 && bound &&
        kLocate(specs, QStringLiteral("ksViewSpecId"), {Variant(lookup->ksViewSpecId)})) {
        const QString mappings = ColumnText(specs, "Lookup_FilterMappings");
        if (!mappings.isEmpty()) {
            root.FilterMappings = std::make_unique<QStringList>();
            // The record is given, so no sender is needed to find it.
            EveluateRootFilterValues(nullptr, mappings, *root.FilterMappings, dynamic_cast<TClientDataSet *>(bound),
                                     nullptr);
        }
    }
    root.SQLFilter_ksViewSpecId = lookup->ksViewSpecId;
    root.SQLFilter_ksScreenViewId = lookup->ksScreenViewId;
    root.SQLFilter_ksScreenViewLayoutId = lookup->ksScreenViewLayoutId;
    root.SQLFilter_ksLayoutId = lookup->ksLayoutId;
    root.SQLFilter_ksSfkId = lookup->ksSfkId;
    root.SQLFilterType = lookup->LookupSQLFilterType;
    root.IsFromFilter = lookup->IsOnFilter;
    root.TreeIsLeafField = lookup->LookupTreeIsLeafField;
    root.TreeDDResult = lookup->LookupTreeDDResult;

    // 6. The chooser goes with this scope, also when an exception passes.
    const std::unique_ptr<IksDropDownChooser> chooser = factory(root);
    if (!chooser || chooser->ShowModal() != 1)
        return;

    // 7. The chosen record, and every selected one.
    TGridFrame *frame = chooser->ChosenFrame();
    if (!frame || !frame->ClientDataSet->Active())
        return;
    const QString keyField = ChosenKeyField(*this, *lookup);
    const TField *key = frame->ClientDataSet->FindField(keyField);
    lookup->UseKeyValueOnExit = true;
    lookup->KeyValue = key ? key->AsString() : QString();
    lookup->KeyValues = frame->GetSelectedRowsCode(1, keyField, true);

    // 8.
    if (lookup->AfterDropDown)
        lookup->AfterDropDown(lookup);

    // 9. Leaving the field: on to the next field of an activated edit form, else the lookup's own exit.
    QWidget *form = HoldingForm(lookup);
    auto *edit = qobject_cast<TClientEdit *>(form);
    if (lookup->DoExitAfterDropDown && QGuiApplication::applicationState() == Qt::ApplicationActive && edit &&
        edit->EditActivated) {
        edit->GoToNextComponent = true;
        QWidget *next = NextInChain(lookup, edit);
        // Leaving the key edit runs its exit; when the focus is elsewhere already, the exit runs here.
        if (!lookup->Focused() || !next)
            lookup->EditExit(lookup);
        if (next)
            MoveFocusChecked(next);
    } else {
        if (edit)
            edit->GoToNextComponent = false;
        lookup->EditExit(lookup);
    }
}
