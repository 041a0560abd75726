// The object activity kinds the grid carries out itself (open a screen, refresh, the navigator's insert,
// edit and delete, an edit form, close, print, preview, verify, application pages), the kind that runs
// another activity in its place and the kinds that only choose the view and position the request is about.
#include "Client/grid/GridHost.h"
#include "Client/grid/TGridFrame.h"

#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kFieldReferences.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"

#include <QAbstractButton>
#include <QCursor>
#include <QVariant>

namespace {

int Number(const QString &text, int fallback = -1)
{
    return StrToIntDef(text.trimmed(), fallback);
}

// The row's value of a field as a number; fallback when the field is missing or holds no number.
int RowNumber(const TDataSet *ds, const QString &fieldName, int fallback = -1)
{
    const TField *f = ds && ds->Active() && !fieldName.isEmpty() ? ds->FindField(fieldName) : nullptr;
    return f ? Number(f->AsString(), fallback) : fallback;
}

// The view table's position kept across a lookup of another view.
struct TKeepViewPosition
{
    TClientDataSet *Views;
    TBookmark Here;
    explicit TKeepViewPosition(TClientDataSet *views) : Views(views), Here(views->GetBookmark()) {}
    ~TKeepViewPosition()
    {
        // Nothing may leave a destructor: what a step raises is shown and the rest goes on.
        RunClosingStep([&] {
            if (Views->BookmarkValid(Here))
                Views->GotoBookmark(Here);
        });
    }
};

// The program module of a view, the view table put back afterwards.
int ViewModule(int ksViewId)
{
    TksDM &dm = *ksDM;
    TKeepViewPosition keep(dm.ksViewCDS.get());
    dm.LocateView(ksViewId, true);
    return Number(dm.ksViewCDS->FieldByName(QStringLiteral("ksProgramModuleId"))->AsString());
}

} // namespace

int TGridFrame::ActivityRunAsView(bool FieldOnly) const
{
    TClientDataSet *acts = ksDM->ksObjectActivityCDS.get();
    if (const TField *column = acts->FindField(QStringLiteral("RunAs_ksViewId_Field"))) {
        const QString value = column->AsString().trimmed();
        if (value.isEmpty())
            return -1;
        bool number = false;
        const int id = value.toInt(&number);
        return number ? id : RowNumber(ClientDataSet.get(), value);
    }
    return FieldOnly ? -1 : Number(ActivityText("RunAs_ksViewId"));
}

TGridFrame::TKindResult TGridFrame::RunActivityKind(TActivityRun &Run)
{
    TksDM &dm = *ksDM;
    TClientDataSet *ds = ClientDataSet.get();
    TClientDataSet *acts = dm.ksObjectActivityCDS.get();
    const int activityId = Run.ObjectActivityId;
    int kind = Number(ActivityText("ksActivityId"));

    // 22: a new screen window with root filters from the row.
    if (kind == 22) {
        if (IksGridMainHost *main = IksGridMainHost::Application())
            main->OpenActivityScreen(*this, Number(ActivityText("ksScreenId")), ActivityText("Init_SetFieldNames"));
        return TKindResult::EndRun;
    }

    // 17: another activity in this one's place.
    if (kind == 17) {
        Run.RunAsView = ActivityRunAsView(false);
        const QString positionField = ActivityText("RunAs_PositionField");
        if (!positionField.isEmpty())
            Run.RunAsPosition = RowNumber(ds, positionField);
        const QString objectField = ActivityText("RunAs_ObjectField");
        const QString code = ActivityText("RunAs_ActionCode");
        bool found = false;
        if (!objectField.isEmpty()) {
            const int objectId = RowNumber(ds, objectField);
            if (objectId == -1) {
                ShowInfoBox(dm.DoLocalize(671, QStringLiteral("Podatki za \"Run As\" akcijo niso na voljo.")));
                return TKindResult::EndRun;
            }
            found = kLocate(acts, QStringLiteral("ksObjectId;Code"), {Variant(objectId), Variant(code)});
        } else {
            found = kLocate(acts, QStringLiteral("ksViewId;Code"), {Variant(Run.RunAsView), Variant(code)});
        }
        if (!found) {
            ShowInfoBox(dm.DoLocalize(672, QStringLiteral("\"Run As\" akcije ni moč najti.")));
            return TKindResult::EndRun;
        }
        Run.ObjectActivityId = Number(ActivityText("ksObjectActivityId"));
        const int currentView = Number(dm.ksViewCDS->FieldByName(QStringLiteral("ksViewId"))->AsString());
        if (Run.RunAsView != -1 && currentView != Run.RunAsView)
            Run.RunAsModule = ViewModule(Run.RunAsView);
        LocateActivity(Run.ObjectActivityId);
        kind = Number(ActivityText("ksActivityId"));
    }

    // 2, 15, 11, 10: the row's own object instance.
    if (kind == 2 || kind == 15 || kind == 11 || kind == 10) {
        const int instanceView = GetObjectInstanceViewId();
        if (Run.RunAsView == -1 && !OBJECT_INSTANCE_VIEWID_FIELD.isEmpty() &&
            Number(ActivityText("ksViewId")) == instanceView) {
            Run.RunAsView = instanceView;
            Run.RunAsPosition = RowNumber(ds, OBJECT_INSTANCE_ID_FIELD);
            Run.RunAsModule = ViewModule(instanceView);
            LocateActivity(Run.ObjectActivityId);
        }
        return TKindResult::GoOn;
    }

    // The navigator's buttons, driven by the activity; the action field is emptied also on refusal.
    const auto navigate = [&](TNavigateBtn button, QString *actionField) {
        CallFromAction = true;
        if (actionField)
            *actionField = QString::number(activityId);
        const auto reset = ScopeGuard([&] {
            CallFromAction = false;
            if (actionField)
                actionField->clear();
        });
        try {
            ClickNavigatorButton(button, false);
        } catch (const EAbort &) {
        }
    };

    switch (kind) {
    case 4:
        DoRefreshDataSet(false, false, -1, false, true, false, -1, false, nullptr, -1);
        return TKindResult::EndRun;
    case 19:
        navigate(nbInsert, &Specific_Create_Action);
        return TKindResult::EndRun;
    case 20:
        navigate(nbEdit, &Specific_Update_Action);
        return TKindResult::EndRun;
    case 6:
        navigate(nbDelete, nullptr);
        return TKindResult::EndRun;
    case 5:
    case 7: {
        // Field references read the owning record, the parent frame's row or the edit form's record.
        TDataSet *source = nullptr;
        if (TDataSetField *nested = ds->DataSetField())
            source = nested->DataSet();
        else if (ParentFrame)
            source = ParentFrame->ClientDataSet.get();
        const auto expand = [&](const QString &text) {
            QString out;
            ExpandFieldReferences(text, ds, false, out, source, 0, nullptr, QStringLiteral("$"), QStringLiteral("$"),
                                  1, TReferenceQuoting::AsWritten);
            return out;
        };
        Init_WizardInputs.clear();
        if (acts->FindField(QStringLiteral("Init_WizardInputs")))
            Init_WizardInputs = expand(ActivityText("Init_WizardInputs"));
        Init_SetFieldNames = expand(ActivityText("Init_SetFieldNames"));
        const auto clear = ScopeGuard([this] {
            Init_SetFieldNames.clear();
            Init_WizardInputs.clear();
        });
        const auto openEdit = [&](int viewId, int id, bool insert) {
            dm.OpenEdit(this, nullptr, viewId, id, insert, QString(), QString(),
                        Init_WizardInputs + QStringLiteral("¤") + Init_SetFieldNames, false, false, -1,
                        IsIndependentOnEditFF || IsOnEdit, -1, -1, -1, -1, false, Current_ksViewId, QString());
        };
        if (kind == 5) {
            const int view = ActivityRunAsView(false);
            if (view == -1)
                navigate(nbInsert, &Standard_Create_Action);
            else
                openEdit(view, -1, true);
        } else {
            const QString positionField = ActivityText("RunAs_PositionField");
            if (!positionField.isEmpty()) {
                const int view = ActivityRunAsView(false);
                const int position = RowNumber(ds, positionField);
                openEdit(view, position, position == -1);
            } else {
                navigate(nbEdit, &Standard_Update_Action);
            }
        }
        return TKindResult::EndRun;
    }
    case 8:
        return TKindResult::GoOn;
    case 28:
        if (IksGridMainHost *main = IksGridMainHost::Application())
            main->CloseActivityScreen(*this);
        return TKindResult::EndRun;
    case 13:
    case 14: {
        const int view = kind == 14 ? ActivityRunAsView(true) : Run.RunAsView;
        if (kind == 14)
            Run.RunAsView = view;
        const QString code = ActivityText("RunAs_ActionCode");
        if (code.isEmpty()) {
            if (kind == 13)
                PrintBtnClick(Run.Sender);
            else
                ShowPreviewMenu(Run.Sender, QCursor::pos(), view, QString(), false);
            return TKindResult::EndRun;
        }
        int reportId = Number(code);
        if (reportId == -1)
            reportId = RowNumber(ds, code);
        TClientDataSet *reports = dm.ksReportCDS.get();
        if (!reports->Active() || !kLocate(reports, QStringLiteral("ksReportId"), {Variant(reportId)}))
            return TKindResult::EndRun;
        const int purpose = kind == 14 ? 1 : 2;
        const bool preview = kind == 14;
        const TField *dataSource = reports->FindField(QStringLiteral("DataSourceType"));
        if (reports->FieldByName(QStringLiteral("Code"))->AsString() == QLatin1String("DEFAULT_REPORT"))
            RunGridReport(purpose, preview, -2);
        else if (dataSource && dataSource->AsString() == QLatin1String("2"))
            RunGridReport(purpose, preview, reportId);
        else
            RunRowReport(purpose, preview, reportId, dm.Language, QString());
        return TKindResult::EndRun;
    }
    case 23: {
        auto *button = qobject_cast<QAbstractButton *>(Run.Sender);
        if (!button) {
            ShowErrorBox(QStringLiteral("This type of action is supported only on button!"));
            return TKindResult::EndRun;
        }
        button->setProperty("Tag", 3);
        const auto back = ScopeGuard([&] { button->setProperty("Tag", activityId); });
        PreviewBtnClick(button);
        return TKindResult::EndRun;
    }
    case 24: {
        const QString field = ActivityText("RunAs_PositionField");
        const TField *f = !field.isEmpty() && ds->Active() ? ds->FindField(field) : nullptr;
        if (f)
            dm.Show_VerifyXMLSigForm(this, false, f->AsString());
        return TKindResult::EndRun;
    }
    case 27:
    case 29: {
        const IXMLRequest request = GetRequest();
        const TXMLBody body = request.IsNull() ? TXMLBody() : request.Body();
        const int position = request.IsNull() ? -1 : Number(body.ChildValue("MasterViewPosition"));
        const QString params =
                MergeNameValueText(request.IsNull() ? QString() : body.CurObject().ChildValue("Params"), Run.InitialParams, false);
        if (kind == 27) {
            dm.OpenAppPage(this, ds, position, request.IsNull() ? QString() : body.ChildValue("MasterViewSelectedRows"),
                           params);
            return TKindResult::EndRun;
        }
        const int result = dm.OpenAppPageForm(this, ds, PrimaryIndexFields, position,
                                              GetSelectedRowsCode(1, PrimaryIndexFields, false), params);
        return result == 1 ? TKindResult::GoOn : TKindResult::EndRun;
    }
    default:
        return TKindResult::GoOn;
    }
}
