// After a save, whatever opened the form shows the saved record: the lookup, the grid on another edit
// form (or that form itself), a grid on a wizard or a tree, or the grids of the screen window behind the
// opener, each kept on the saved row.
#include "Client/edit/TClientEdit.h"

#include "Client/controls/kSQLLookup.h"
#include "Client/grid/GridHost.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kSmallHelpers.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/NumberFormat.h"

namespace {

// The three refresh shapes of a grid frame, the position kept.
void RefreshRow(TGridFrame *Frame, int Id, bool OnlyCurrentRecord = false)
{
    Frame->xDoRefreshDataSet(false, -1, true, Id, OnlyCurrentRecord, false, false, -1, false, false, nullptr, -1);
}

void RefreshTree(TGridFrame *Frame, int Id)
{
    QString caption;
    const int parent = Frame->GetParentNode(false, caption, true);
    Frame->xDoRefreshDataSet(false, parent, true, Id, false, false, false, -1, false, false, nullptr, -1);
}

void RefreshAll(TGridFrame *Frame, bool OnlyCurrentRecord)
{
    Frame->xDoRefreshDataSet(false, -1, true, -1, OnlyCurrentRecord, false, false, -1, false, false, nullptr, -1);
}

bool Shows(const TGridFrame *Frame, int ViewId)
{
    if (!Frame)
        return false;
    if (Frame->Current_ksViewId == ViewId)
        return true;
    return ItemPosInList(QString::number(ViewId), Frame->Current_RefreshOnViews, QStringLiteral(";"), false) > 0;
}

int KeyOf(TGridFrame *Frame)
{
    TClientDataSet *ds = Frame ? Frame->ClientDataSet.get() : nullptr;
    const QString key = Frame ? Frame->PrimaryIndexFields.section(QLatin1Char(';'), 0, 0) : QString();
    const TField *f = ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(key) : nullptr;
    return f ? StrToIntDef(f->AsString(), -1) : -1;
}

// Puts the grid on the row with the key unless it stands there.
void Position(TGridFrame *Frame, int Id)
{
    TClientDataSet *ds = Frame ? Frame->ClientDataSet.get() : nullptr;
    if (!ds || !ds->Active() || KeyOf(Frame) == Id)
        return;
    ds->Locate(Frame->PrimaryIndexFields.section(QLatin1Char(';'), 0, 0), Variant(Id), {});
}

// A detail or sub-detail level that shows the view: a tree expands the saved row's parent; otherwise the
// level above refreshes its current record and this one moves to the saved row.
void RefreshLowerLevel(TGridFrame *Upper, TGridFrame *Level, int ViewId, int SavedId)
{
    if (Level->DisplayType == 2) {
        RefreshTree(Level, SavedId);
        return;
    }
    if (Upper)
        RefreshAll(Upper, true);
    if (Level->Current_ksViewId == ViewId)
        Position(Level, SavedId);
}

} // namespace

void TClientEdit::RefreshUnderlayingGrid()
{
    TksDM *dm = ksDM;
    if (!dm || Request.IsNull())
        return;
    dm->_ClientLog(QStringLiteral("TClientEdit.RefreshUnderlayingGrid;"));
    if (LikeWizard)
        return;
    const int viewId = Request.Body().Master_ksViewId();
    const int savedId = Request.Body().MasterViewPosition();
    // 1.
    if (auto *lookup = dynamic_cast<TkSQLLookup *>(SenderComponent.data())) {
        lookup->DoRefresh();
        return;
    }
    auto *component = qobject_cast<TGridFrame *>(SenderComponent.data());
    auto *sender = qobject_cast<TGridFrame *>(SenderForm.data());
    if (!sender)
        sender = component;
    // 2.
    if (component && component->IsIndependentOnEdit && component->Current_ksViewId == viewId) {
        auto *parentEdit = dynamic_cast<TClientEdit *>(component->ParentEdit);
        QString calcFields;
        if (component->Current_ksEditTabId != -1 && dm->ksEditTabCDS &&
            dm->ksEditTabCDS->FindField(QStringLiteral("UpdateMasterCalcFields")) &&
            kLocate(dm->ksEditTabCDS.get(), QStringLiteral("ksEditTabId"),
                    std::vector<Variant>{Variant(component->Current_ksEditTabId)}))
            calcFields = dm->ksEditTabCDS->FieldByName(QStringLiteral("UpdateMasterCalcFields"))->AsString().trimmed();
        if (!calcFields.isEmpty() && parentEdit) {
            if (calcFields == QLatin1String("WHOLEEDIT")) {
                parentEdit->FormShow();
            } else {
                bool newData = false;
                parentEdit->DoDataRequest(142, true, calcFields, false, false, newData, savedId);
            }
        } else {
            RefreshRow(component, savedId);
        }
        return;
    }
    // 3.
    if (viewId == 41 && sender && savedId == sender->Current_ksLayoutId) {
        sender->DoArrange(nullptr, true, false, true, nullptr, -1, false, false);
        return;
    }
    // 4.
    if (sender && sender->IsOnWizard) {
        RefreshAll(sender, false);
        return;
    }
    // 5.
    if (sender && sender->IsIndependentOnEditFF && (Shows(sender, viewId) || sender->Current_ksViewId == Root_ksViewId)) {
        if (sender->DisplayType == 2)
            RefreshTree(sender, savedId);
        else
            RefreshRow(sender, savedId, viewId != sender->Current_ksViewId);
        return;
    }
    // 6.
    auto *screen = dynamic_cast<TGridScreenHost *>(dm->GetGlavniFromSender(SenderForm ? SenderForm.data() : this));
    if (!screen)
        return;
    TGridFrame *m = screen->MasterFrame, *d = screen->DetailFrame, *s = screen->SubDetailFrame;
    const int level = !sender ? 0 : sender == m ? 1 : sender == d ? 2 : sender == s ? 3 : 0;
    auto qualifies = [&](TGridFrame *Frame, int View) {
        return Frame && (Shows(Frame, View) || (Root_ksViewId != -1 && Frame->Current_ksViewId == Root_ksViewId));
    };
    TClientDataSet *record = ClientDataSet.get();
    if (Original_ksViewId != -1 && Root_ksViewId == -1 && record && record->Active() &&
        !Original_PrimaryIndexFields.isEmpty() && record->FindField(Original_PrimaryIndexFields.section(QLatin1Char(';'), 0, 0))) {
        // 6.1: the server answered with another view; the grids show the one asked for.
        const int key = StrToIntDef(record->FieldByName(Original_PrimaryIndexFields.section(QLatin1Char(';'), 0, 0))->AsString(), -1);
        if (Shows(m, Original_ksViewId)) {
            if (m->DisplayType == 2)
                RefreshTree(m, key);
            else
                RefreshRow(m, key);
        } else if (Shows(d, Original_ksViewId)) {
            RefreshAll(m, true);
            Position(d, key);
        } else if (Shows(s, Original_ksViewId)) {
            RefreshAll(d, true);
            Position(s, key);
        }
        return;
    }
    // 6.2: from the master down.
    if (qualifies(m, viewId)) {
        if (m->DisplayType == 2) {
            RefreshTree(m, savedId);
        } else if (level == 2) {
            RefreshAll(m, true);
            if (Shows(d, viewId))
                Position(d, savedId);
        } else {
            RefreshRow(m, savedId, viewId != m->Current_ksViewId);
        }
    } else if (qualifies(d, viewId)) {
        RefreshLowerLevel(m, d, viewId, savedId);
    } else if (qualifies(s, viewId)) {
        RefreshLowerLevel(d, s, viewId, savedId);
    }
}
