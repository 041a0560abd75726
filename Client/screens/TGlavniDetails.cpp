/*
 * Builds the row of detail tabs under the master grid and keeps the detail grid on the master's
 * current record. ArrangeDetails collects the tabs from the screen view table and opens the first
 * one, DetailTabControlChange writes the chosen tab's view and layout into the request and
 * arranges the detail frame, and RefreshDetailFor reloads that frame when the master's key
 * changes. They share DetailTabs, whose order matches the tab control, and DetailMasterKey, the
 * master key the detail was last loaded for.
 */
#include "Client/screens/TGlavni.h"

#include "Client/grid/TGridFrame.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLDocument.h"

#include <QSignalBlocker>
#include <QTabBar>

namespace {

QString Text(const TClientDataSet *rows, const char *name)
{
    const TField *f = rows->FindField(QString::fromLatin1(name));
    return f ? f->AsString() : QString();
}

// A missing field, blank text and text that is no number all read as -1, so callers test a single
// value.
int Number(const TClientDataSet *rows, const char *name) { return StrToIntDef(Text(rows, name).trimmed(), -1); }

// The key of the master's current row as text; "" without one.
QString MasterKey(TGridFrame *master)
{
    TClientDataSet *ds = master->ClientDataSet.get();
    if (!ds || !ds->Active() || ds->IsEmpty())
        return QString();
    const TField *key = ds->FindField(master->PrimaryIndexFields);
    return key ? key->AsString() : QString();
}

} // namespace

void TGlavni::ArrangeDetails()
{
    QWidget *detail = DetailTabControl->parentWidget();
    DetailTabs.clear();
    {
        // Removing the current tab emits currentChanged, which would run DetailTabControlChange in
        // the middle of the rebuild.
        const QSignalBlocker quiet(DetailTabControl);
        while (DetailTabControl->count() > 0)
            DetailTabControl->removeTab(0);
    }
    TClientDataSet *rows = ksDM ? ksDM->ksScreenViewCDS.get() : nullptr;
    const int master = MasterFrame->Current_ksScreenViewId;
    if (!rows || !rows->Active() || master == -1 || WindowRequest().IsNull()) {
        detail->hide();
        return;
    }
    // The table's row is put back: the arrangement of the master reads it.
    const QByteArray back = rows->GetBookmark();
    QStringList captions;
    bool showAlone = false;
    for (rows->First(); !rows->Eof(); rows->Next()) {
        if (Number(rows, "Master_ksScreenViewId") != master || Text(rows, "isDetail") != QLatin1String("1"))
            continue;
        // The id and the caption are appended together, so a tab's index is also its index in
        // DetailTabs.
        DetailTabs << QString::number(Number(rows, "ksScreenViewId"));
        captions << Text(rows, "Caption");
        showAlone = showAlone || Text(rows, "ShowTabWhenAlone") == QLatin1String("1");
    }
    if (!back.isEmpty() && rows->BookmarkValid(back))
        rows->GotoBookmark(back);
    if (DetailTabs.isEmpty()) {
        detail->hide();
        return;
    }
    {
        const QSignalBlocker quiet(DetailTabControl);
        for (const QString &caption : std::as_const(captions))
            DetailTabControl->addTab(caption);
        DetailTabControl->setCurrentIndex(0);
    }
    // A single tab shows no tab row unless its row has ShowTabWhenAlone "1"; the detail grid below
    // is shown either way.
    DetailTabControl->setVisible(DetailTabs.size() > 1 || showAlone);
    static const char *const kConnected = "DetailTabsConnected";
    // The property marks the window as connected. ArrangeDetails can run again, and a second
    // connection would run the handler twice for one click.
    if (!property(kConnected).toBool()) {
        setProperty(kConnected, true);
        connect(DetailTabControl, &QTabBar::currentChanged, this, [this](int index) { DetailTabControlChange(index); });
    }
    // The detail follows the master's row; the frame's own loads move the row without asking for it.
    MasterFrame->ClientDataSet->AfterScroll = [this](TDataSet *dataSet) {
        MasterFrame->DoCurrentRecordChange(dataSet, false, false, false, nullptr);
    };
    detail->show();
    // Subdetail grids come with their own tab row; until then their place stays empty and hidden.
    SubDetailTabControl->parentWidget()->hide();
    // Called directly because the index was set while the signals were blocked.
    DetailTabControlChange(0);
}

void TGlavni::DetailTabControlChange(int Index)
{
    if (Index < 0 || Index >= DetailTabs.size() || !ksDM || WindowRequest().IsNull())
        return;
    const int screenViewId = DetailTabs.at(Index).toInt();
    TClientDataSet *rows = ksDM->ksScreenViewCDS.get();
    const QByteArray back = rows->GetBookmark();
    const bool found = rows->Locate(QStringLiteral("ksScreenViewId"), Variant(screenViewId), 0);
    // View and layout are read before the bookmark is restored, since restoring it moves the table
    // off the located row.
    const int viewId = found ? Number(rows, "ksViewId") : -1;
    const int layoutId = found ? Number(rows, "ksLayoutId") : -1;
    if (!back.isEmpty() && rows->BookmarkValid(back))
        rows->GotoBookmark(back);
    if (!found)
        return;
    const TXMLBody body = Request.Body();
    body.Set_Detail_ksViewId(viewId);
    body.Set_Detail_ksLayoutId(layoutId);
    DetailFrame->Owner = this;
    DetailFrame->ParentFrame = MasterFrame;
    DetailFrame->Current_ksScreenViewId = screenViewId;
    // Recorded before the load, so RefreshDetailFor treats this master row as already served.
    DetailMasterKey = MasterKey(MasterFrame);
    DetailFrame->DoArrange(RequestDoc.get(), false, false, false, nullptr, -1, false, false);
    DetailFrame->show();
    ++DetailRefreshCount;
}

void TGlavni::RefreshDetailFor(TGridFrame *Master, bool TrySavePosition)
{
    if (Master != MasterFrame || DetailTabs.isEmpty() || DetailFrame->Refreshing || DetailFrame->Current_ksViewId == -1)
        return;
    const QString key = MasterKey(MasterFrame);
    if (key == DetailMasterKey)
        return;
    // Set before the reload, so a nested call for the same master row ends at the comparison
    // above.
    DetailMasterKey = key;
    DetailFrame->DoRefreshDataSet(false, false, -1, TrySavePosition, false, false, -1, false, nullptr, -1);
    ++DetailRefreshCount;
}
