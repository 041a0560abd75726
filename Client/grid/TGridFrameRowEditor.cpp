// Opening the current row from the scheduler view: the navigator's Edit or View activity by code, or the
// record edit form on the row, on the record a lookup field points to, or on the row's own object.
#include "Client/grid/TGridFrame.h"

#include "Client/grid/GridHost.h"
#include "Client/grid/GridMetadata.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"

#include <QApplication>

namespace {

// Opens the current record of the frame's dataset for editing or viewing, going down a ladder of
// targets where the first that applies ends the call. A configured activity code comes first.
// Without one, the parent form is validated and, where the frame demands it, saved; then come the
// record behind a listed id field, the row's own object and last the row in the frame's own form.
// The navigator buttons decide whether anything opens, and the read-only state is settled once for
// all the forms.
int RowEditorId(const QString &text) { return StrToIntDef(text.trimmed(), -1); }

// Needed beside RowEditorId, which gives -1 both for the text "-1" and for text that is no number;
// here "-1" is a number and "VIEW_ID" is not.
bool RowEditorIsNumber(const QString &text)
{
    bool ok = false;
    text.trimmed().toInt(&ok);
    return ok;
}

} // namespace

void TGridFrame::OpenRowObjectEditor(QObject *ASender, int Id)
{
    // The target is the dataset's current record, so the frame must already stand on the wanted
    // row when this is called.
    Q_UNUSED(Id);
    if (!ksDM)
        return;
    TksDM &dm = *ksDM;
    TClientDataSet *ds = ClientDataSet.get();
    // 1
    const bool edit = Current_NavBtns.contains(QLatin1String("Edit"));
    if (!edit && !Current_NavBtns.contains(QLatin1String("View")))
        return;
    // 2: the scheduler asks as the navigator's Edit button does, by the frame's view-mode setting.
    const bool viewOnly = ShowInViewMode;
    // With only a View button the form is read-only even when ShowInViewMode is off.
    const bool readOnly = viewOnly || !edit;
    // 3
    const QString code = Current_NavBtnActions && !Current_NavBtnActions->IsEmpty()
                                 ? Current_NavBtnActions->Value(viewOnly ? QStringLiteral("View") : QStringLiteral("Edit"))
                                 : QString();
    // 4
    if (!code.isEmpty()) {
        int activity = -1;
        // The view must be located before ObjectField and Default_ksObjectId are read from its
        // metadata row.
        if (dm.LocateView(GetObjectInstanceViewId(), false)) {
            TClientDataSet *views = dm.ksViewCDS.get();
            TClientDataSet *activities = dm.ksObjectActivityCDS.get();
            const QString objectField = MetaText(views, "ObjectField");
            // Leaves activity unchanged on a miss, so the -1 tests below still tell that nothing
            // was found.
            const auto find = [&](int object) {
                if (kLocate(activities, QStringLiteral("ksObjectId;Code"), {Variant(object), Variant(code)}))
                    activity = MetaNumber(activities, "ksObjectActivityId", -1);
            };
            if (!objectField.isEmpty() && ds->Active() && ds->FindField(objectField))
                find(RowEditorId(ds->FieldByName(objectField)->AsString()));
            if (activity == -1)
                find(MetaNumber(views, "Default_ksObjectId", -1));
        }
        if (activity != -1)
            xObjectActivityClick(ASender, activity, true, QString(), false);
        else
            ShowErrorBox(QStringLiteral("Action with code \"") + code + QStringLiteral("\" could not be executed."));
        // A configured code never falls through to the edit form, even when its activity is
        // missing.
        return;
    }

    // 5.1
    if (IsOnEdit && ParentEdit) {
        QWidget *form = ParentEdit->GridHostWidget();
        // A control outside the grid may hold an entry not yet validated; a refusal stops here,
        // before the parent is saved or a form opens.
        if (QApplication::focusWidget() != Grid && form && !ValidateActiveControl(form, QApplication::focusWidget()))
            return;
    }
    // 5.2
    if (!ds->Active() || ds->IsEmpty())
        return;
    // 5.3
    if (IsIndependentOnEditFF) {
        if (!ParentEdit || ParentEdit->CheckAndTrySave(true, false, true, true, true) == 0)
            return;
        const IXMLRequest request = GetRequest();
        if (!request.IsNull() && request.Body().ChildValue("MasterViewIsInsert").trimmed().toLower() == QLatin1String("true"))
            return;
    }
    const QString setValues = Init_WizardInputs + QStringLiteral("¤") + Init_SetFieldNames;
    const auto open = [&](int viewId, int id, int rootViewId) {
        dm.OpenEdit(this, nullptr, viewId, id, false, QString(), QString(), setValues, false, readOnly, -1, false, -1,
                    -1, -1, -1, false, rootViewId, QString());
    };
    // 5.4
    const TField *idField = !OBJECT_INSTANCE_ID_FIELD.isEmpty() ? ds->FindField(OBJECT_INSTANCE_ID_FIELD) : nullptr;
    // The setting is either a view number used for every row, such as "12", or the name of a field
    // that holds the row's own view.
    const QString viewSetting = OBJECT_INSTANCE_VIEWID_FIELD.trimmed();
    const TField *viewField = !viewSetting.isEmpty() && !RowEditorIsNumber(viewSetting) ? ds->FindField(viewSetting) : nullptr;
    const bool viewKnown = RowEditorIsNumber(viewSetting) ? RowEditorId(viewSetting) != -1 : viewField && !viewField->AsString().isEmpty();
    bool instance = idField && !viewSetting.isEmpty() && viewKnown && !idField->AsString().isEmpty();
    if ((!Standard_Update_Action.isEmpty() || !Specific_Update_Action.isEmpty()) && GetObjectInstanceActionsFrom() == 1)
        instance = false;
    // 5.5
    if (!OBJECT_INSTANCE_ID_FIELD.isEmpty() && viewSetting.isEmpty()) {
        // Fields are tried in the listed order, and an absent or empty one passes to the next:
        // with "A;B" and A empty, B's id is opened.
        for (const QString &listed : OBJECT_INSTANCE_ID_FIELD.split(QLatin1Char(';'))) {
            const TField *field = ds->FindField(listed.trimmed());
            if (!field || field->AsString().isEmpty())
                continue;
            const int id = RowEditorId(field->AsString());
            if (field->FieldName().compare(PrimaryIndexFields, Qt::CaseInsensitive) == 0) {
                open(Current_ksViewId, id, -1);
                return;
            }
            // Each lookup positions the dataset that the next one reads: the column's spec gives
            // ksSfkId, and that row gives ksViewId. The order of the conditions therefore matters,
            // and a failed step moves on to the next listed field.
            if (kLocate(dm.ksViewSpecCDS.get(), QStringLiteral("ksViewId;FieldName"),
                        {Variant(Current_ksViewId), Variant(field->FieldName())}) &&
                kLocate(dm.ksSfkCDS.get(), QStringLiteral("ksSfkId"), {Variant(MetaNumber(dm.ksViewSpecCDS.get(), "ksSfkId", -1))}) &&
                !MetaText(dm.ksSfkCDS.get(), "ksViewId").trimmed().isEmpty()) {
                open(MetaNumber(dm.ksSfkCDS.get(), "ksViewId", -1), id, Current_ksViewId);
                return;
            }
        }
        return;
    }
    // 5.6
    if (instance) {
        const TField *link = IsOnDezaDizu ? ds->FindField(QStringLiteral("DVLINK")) : nullptr;
        if (link && !link->AsString().isEmpty()) {
            if (IksGridMainHost *main = IksGridMainHost::Application())
                main->ProcessUrl(link->AsString(), true);
            return;
        }
        // When the setting is a field name, viewKnown has already made sure that viewField is not
        // null.
        const int view = RowEditorIsNumber(viewSetting) ? RowEditorId(viewSetting) : RowEditorId(viewField->AsString());
        open(view, RowEditorId(idField->AsString()), Current_ksViewId);
        return;
    }
    // 5.7
    const int key = dm.GetCurentPosition(ds, PrimaryIndexFields, true, true);
    const IXMLRequest request = GetRequest();
    if (!request.IsNull()) {
        TXMLBody body = request.Body();
        if (IsMasterView) {
            body.Set_MasterViewPosition(key);
            body.Set_MasterViewIsInsert(false);
        } else if (IsSubDetailView) {
            body.Set_SubDetailViewPosition(key);
            body.Set_SubDetailViewIsInsert(false);
        } else {
            body.Set_DetailViewPosition(key);
            body.Set_DetailViewIsInsert(false);
        }
    }
    // Unlike the open helper, this passes the frame itself as second argument and -1 for view and
    // id; the row's key was written to the request just above, when there is one.
    dm.OpenEdit(this, this, -1, -1, false, QString(), QString(), setValues, false, readOnly, -1, false, -1, -1, -1, -1,
                false, -1, QString());
}
