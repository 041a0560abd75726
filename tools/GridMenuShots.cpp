// The grid frame's menus over rows loaded from the stand-in, as an administrator opens them: the menu of
// a date filter's caption with its "Datum od" submenu open, and the record menu on a column title with
// "Računaj" open.
#include "tools/WindowShot.h"

#include "Client/actions/TActionWizards.h"

#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/PFilterInfo.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLDocument.h"

#include <QAbstractButton>
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

namespace {

TStandInLogOn &GridMenuLogOn()
{
    // Built on the first call and kept to the end of the process, so that the windows made later
    // share one log-on. ScreenWindow logs in on it again at each call, with the language asked
    // for.
    static TStandInLogOn logOn;
    return logOn;
}

// The screen window of the master screen view of the demo's screen, its grid arranged and loaded.
std::unique_ptr<QWidget> ScreenWindow(const QString &language, int screenViewId)
{
    GridMenuLogOn().LogIn(ShotUser(language));
    // Set after the log-in and before the grid is arranged, so that the frame is built and its
    // menus open with the administrator flag already in place.
    ksDM->UserIsAdmin = QStringLiteral("1");
    TClientDataSet *views = ksDM->ksScreenViewCDS.get();
    int screenId = -1, viewId = -1, layoutId = -1;
    // Walks the whole data set without stopping at a match, so the last matching row would win if
    // the id were repeated. A layout id of 0 or less becomes -1, the same value that stands for no
    // layout when nothing is found.
    for (views->First(); !views->Eof(); views->Next())
        if (views->FieldByName(QStringLiteral("ksScreenViewId"))->AsInteger() == screenViewId) {
            screenId = views->FieldByName(QStringLiteral("ksScreenId"))->AsInteger();
            viewId = views->FieldByName(QStringLiteral("ksViewId"))->AsInteger();
            const int layout = views->FieldByName(QStringLiteral("ksLayoutId"))->AsInteger();
            layoutId = layout > 0 ? layout : -1;
        }
    // Still -1 only when no row gave a view id. Throwing here stops before a window is built on
    // ids that mean nothing.
    if (viewId == -1)
        throw Exception(QStringLiteral("The demo has no screen view %1").arg(screenViewId));
    auto window = std::make_unique<TGlavni>();
    window->FNodeInfo.ksScreenId = screenId;
    // The document has to exist before GetNullRequest, which takes it by reference. The window
    // owns it, and DoArrange below gets the same document, so the ids written into the request
    // body must be in place by then.
    window->RequestDoc = std::make_unique<TXMLDocument>();
    window->Request = ksDM->GetNullRequest(*window->RequestDoc);
    window->Request.Body().Set_Master_ksViewId(viewId);
    window->Request.Body().Set_Master_ksLayoutId(layoutId);
    window->Request.Body().Set_ksDMxId(screenId);
    window->Request.Body().Set_ksScreenId(screenId);
    if (auto *placeholder = window->findChild<QLabel *>(QStringLiteral("Placeholder")))
        placeholder->hide();
    // The frame belongs to the window, so the pointer holds only as long as the window does.
    // Owner, the master flag and the screen view id are all assigned before DoArrange runs.
    TGridFrame *frame = window->MasterFrame;
    frame->Owner = window.get();
    frame->IsMasterView = true;
    frame->SimpleFilterKindBtnClick(nullptr);
    frame->AfterCreate(window.get());
    frame->Current_ksScreenViewId = screenViewId;
    frame->DoArrange(window->RequestDoc.get(), false, false, false, nullptr, -1, false, false);
    window->ShowArranged();
    window->resize(1180, 560);
    return window;
}

// The caption button of the filter of that field on the filter area, null when the area shows none.
QAbstractButton *CaptionButton(TGridFrame *frame, int ksViewSpecId)
{
    // The field's id is compared with the button's dynamic property "Tag". isVisible() is true
    // only when the parents are shown too, so a call made before the window is on screen finds
    // nothing.
    for (QAbstractButton *b : frame->FilterFPanel->findChildren<QAbstractButton *>())
        if (b->property("Tag").toInt() == ksViewSpecId && b->isVisible())
            return b;
    return nullptr;
}

} // namespace

std::vector<TShot> GridMenuShots()
{
    return {
        {"screen-filter-menu",
         [](const QString &language) {
             // The invoices: their issue date is a range filter.
             std::unique_ptr<QWidget> window = ScreenWindow(language, 4);
             TGridFrame *frame = static_cast<TGlavni *>(window.get())->MasterFrame;
             // Runs once the event loop has turned for 600 ms, by when the returned window can be
             // on screen. The frame is the timer's context object, so the callback is dropped if
             // the window is destroyed first.
             QTimer::singleShot(600, frame, [frame] {
                 PFilterInfo *date = nullptr;
                 for (PCustomFilterInfo *f : frame->Filters)
                     if (f->FieldName == QLatin1String("DatumIzdaje"))
                         date = static_cast<PFilterInfo *>(f);
                 if (!date) {
                     // A grid whose filter area shows no filters yet: the filter of the issue date alone.
                     date = frame->CreateFilter(19);
                     date->FieldName = QStringLiteral("DatumIzdaje");
                     date->Caption = QStringLiteral("Datum izdaje");
                     date->ksSfkId = 3;
                     date->FilterValueType = 1;
                     date->Enabled = date->EmptyAllowed = date->Visible = QStringLiteral("1");
                     // Two marks joined by a semicolon, in the from;to shape of a range value.
                     date->SetValue(QStringLiteral("§BOCM§;§EOCM§"));
                     // Read back through Value() after SetValue, so it takes whatever the filter
                     // now reports and not the literal above.
                     date->SistemskaVrednost = date->Value();
                 }
                 QAbstractButton *button = CaptionButton(frame, date->ksViewSpecId);
                 if (!button) {
                     // Without a caption button on show, a plain one takes its place as the
                     // sender. It carries the same "Tag" that CaptionButton compares, and the
                     // panel owns it as its parent.
                     button = new QToolButton(frame->FilterPanel);
                     button->setProperty("Tag", date->ksViewSpecId);
                 }
                 // The point is in the button's own coordinates, close to its lower left corner:
                 // for a button 22 pixels high it is (4, 20).
                 frame->FilterButtonMouseDown(button, Qt::RightButton, {}, 4, button->height() - 2);
                 // A second delay gives the caption's menu time to open and be laid out, since the
                 // geometry read below depends on its place on the screen.
                 QTimer::singleShot(400, frame, [frame] {
                     auto *from = frame->findChild<QMenu *>(QStringLiteral("SetDateFromPup"));
                     frame->FilterPopup->setActiveAction(from->menuAction());
                     // Puts the submenu at the right edge of the open menu, level with its own
                     // entry. For a menu at (200, 100) that is 180 wide, with the entry 44 pixels
                     // down, the point is (379, 144).
                     from->popup(frame->FilterPopup->geometry().topRight() +
                                 QPoint(0, frame->FilterPopup->actionGeometry(from->menuAction()).top()));
                 });
             });
             return window;
         }},
        {"screen-column-menu",
         [](const QString &language) {
             std::unique_ptr<QWidget> window = ScreenWindow(language, 1);
             TGridFrame *frame = static_cast<TGlavni *>(window.get())->MasterFrame;
             QTimer::singleShot(600, frame, [frame] {
                 QHeaderView *header = frame->Grid->horizontalHeader();
                 // The third column, or the last one when there are fewer: five columns give 2,
                 // two columns give 1.
                 const int column = std::min(2, frame->Grid->DataColumnCount() - 1);
                 // The middle of the column's title in the grid's coordinates. The viewport's x is
                 // added because section positions count from the viewport's edge: with the
                 // viewport at 30 and a section at 200 that is 100 wide, x is 280.
                 const QPoint at(frame->Grid->viewport()->geometry().x() + header->sectionViewportPosition(column) +
                                         header->sectionSize(column) / 2,
                                 header->height() / 2);
                 // No real mouse press happens here, so the point is stored by hand before
                 // PopupMenuPopup prepares the menu. The menu itself needs the same point in
                 // screen coordinates.
                 frame->Grid->MouseDownCoordiantes = at;
                 frame->PopupMenuPopup();
                 frame->PopupMenu->popup(frame->Grid->mapToGlobal(at));
                 QTimer::singleShot(400, frame, [frame] {
                     auto *functions = frame->findChild<QMenu *>(QStringLiteral("AgregateFunctionPup"));
                     frame->PopupMenu->setActiveAction(functions->menuAction());
                     functions->popup(frame->PopupMenu->geometry().topRight() +
                                      QPoint(0, frame->PopupMenu->actionGeometry(functions->menuAction()).top()));
                 });
             });
             return window;
         }},
        {"screen-record-menu",
         [](const QString &language) {
             // The invoices of an administrator, two rows selected: the record menu of a data row with the
             // row's activities and the print submenu open.
             std::unique_ptr<QWidget> window = ScreenWindow(language, 4);
             TGridFrame *frame = static_cast<TGlavni *>(window.get())->MasterFrame;
             QTimer::singleShot(600, frame, [frame] {
                 TClientDataSet *ds = frame->ClientDataSet.get();
                 // Record numbers count from 1, and the loop goes up to record 3, so fewer than
                 // three records leave the selection empty.
                 if (ds->Active() && ds->RecordCount() >= 3) {
                     for (int row : {2, 3}) {
                         ds->SetRecNo(row);
                         // The bookmark is that of the current record, so SetRecNo has to come
                         // first in each pass.
                         frame->Grid->SelectedRows().Add(ds->GetBookmark());
                     }
                     // The loop ends on record 3. Going back to record 2 makes the current record
                     // the one under the menu's point below.
                     ds->SetRecNo(2);
                 }
                 // Four pixels into the second row of an unscrolled grid: with the viewport at y
                 // 25 and rows 20 high, y is 49.
                 const QPoint at(frame->Grid->viewport()->geometry().x() + 120,
                                 frame->Grid->viewport()->geometry().y() + frame->Grid->rowHeight(0) + 4);
                 frame->Grid->MouseDownCoordiantes = at;
                 frame->PopupMenuPopup();
                 frame->PopupMenu->popup(frame->Grid->mapToGlobal(at));
                 QTimer::singleShot(400, frame, [frame] {
                     // When the print entry is absent, hidden or has no submenu, the record menu
                     // stays open alone.
                     QAction *print = frame->MenuItem(QStringLiteral("PrintEditPup"));
                     if (!print || !print->menu() || !print->isVisible())
                         return;
                     frame->PopupMenu->setActiveAction(print);
                     print->menu()->popup(frame->PopupMenu->geometry().topRight() +
                                          QPoint(0, frame->PopupMenu->actionGeometry(print).top()));
                 });
             });
             return window;
         }},
        {"screen-activity",
         [](const QString &language) {
             // The invoices after "Potrdi račun" on the first draft: the confirmed invoices with the one just
             // confirmed current, and the activity buttons that fit its status.
             std::unique_ptr<QWidget> window = ScreenWindow(language, 4);
             TGridFrame *frame = static_cast<TGlavni *>(window.get())->MasterFrame;
             QTimer::singleShot(600, frame, [frame] {
                 PFilterInfo *status = nullptr;
                 for (PCustomFilterInfo *f : frame->Filters)
                     if (f->FieldName == QLatin1String("ksObjectStatusId"))
                         status = static_cast<PFilterInfo *>(f);
                 if (status) {
                     // Narrows the grid to status 1 before a record is taken, so that the first
                     // row is one the activity applies to. The display text is recomputed and the
                     // data reloaded after each change of the value.
                     status->SetValue(QStringLiteral("1"));
                     frame->RecomputeFilterDisplayText(status, true, false);
                     frame->DoRefreshDataSet(false, true);
                 }
                 TClientDataSet *ds = frame->ClientDataSet.get();
                 // With no rows there is nothing to confirm, and the picture keeps the grid as it
                 // is.
                 if (!ds->Active() || ds->IsEmpty())
                     return;
                 const QString key = frame->PrimaryIndexFields;
                 // The key is kept now because the reload below replaces the rows, after which
                 // neither the position nor the current record can be relied on.
                 const int id = ds->FieldByName(key)->AsInteger();
                 // Stands in for the clicked menu entry and carries the activity's number in
                 // "Tag". It lives on the stack, so it is valid only until this callback returns.
                 QAction confirm;
                 confirm.setProperty("Tag", 1);
                 frame->ObjectActivityClick(&confirm);
                 if (status) {
                     status->SetValue(QStringLiteral("2"));
                     frame->RecomputeFilterDisplayText(status, true, false);
                     frame->DoRefreshDataSet(false, true);
                 }
                 // Finds the same invoice again among the reloaded rows. The record change is
                 // announced by hand only when it was found, so that the frame follows the current
                 // record.
                 if (ds->Locate(key, Variant(id), {}))
                     frame->DoCurrentRecordChange(ds, false, true, true, nullptr);
             });
             return window;
         }},
        {"dialog-mass-set",
         [](const QString &language) {
             // "Nastavi vsem ..." on three selected partners: the choice of the field.
             RegisterActionWizards();
             std::unique_ptr<QWidget> window = ScreenWindow(language, 1);
             TGridFrame *frame = static_cast<TGlavni *>(window.get())->MasterFrame;
             QTimer::singleShot(600, frame, [frame] {
                 TClientDataSet *ds = frame->ClientDataSet.get();
                 // Stops at three selected rows or at the end of the data, so a grid of two
                 // records selects both. The selection's own count is the loop's limit, so rows
                 // selected earlier would count too.
                 for (ds->First(); ds->Active() && !ds->Eof() && frame->Grid->SelectedRows().Count() < 3; ds->Next())
                     frame->Grid->SelectedRows().Add(ds->GetBookmark());
                 // Calls the click handler directly, with the menu's own entry as the sender, so
                 // the menu need not be opened first.
                 frame->NastaviPupClick(frame->MenuItem(QStringLiteral("NastaviPup")));
             });
             return window;
         }},
    };
}
