// Documents of the edited record: the server registers a document of one of the view's document reports
// (119) and the report renders it here, it goes up as the document's new version (151) and is stored in
// the user's documents or temporary folder, where it opens; or the server hands over a stored document to
// attach (120).
#include "Client/edit/TClientEdit.h"

#include "Client/grid/GridDocuments.h"
#include "Client/grid/GridHost.h"
#include "Client/grid/GridMetadata.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/DialogService.h"
#include "Platform/ui/ExitVeto.h"
#include "Platform/xml/XMLDocument.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>

namespace {

// Text that is empty or not a whole number becomes -1, so a blank value in the form's own request
// goes up as an explicit -1 in the new one. Surrounding blanks are harmless: " 42 " gives 42.
int DocumentRequestInt(const QString &Text) { return StrToIntDef(Text.trimmed(), -1); }

// Collects only the top-level entries that act when clicked: separators and submenu headings are
// left out, and the entries inside a submenu are not looked at. GenDocBtnClick decides by this
// list whether to ask, to pop the menu up or to refuse.
QList<QAction *> DocumentMenuItems(const QMenu *Menu)
{
    QList<QAction *> items;
    for (QAction *item : Menu->actions())
        if (!item->isSeparator() && !item->menu())
            items << item;
    return items;
}

} // namespace

// Fills one popup in two passes, reports to generate (purpose 3) and then reports to attach
// (purpose 4), and acts on the number of entries: one is run after a question, several are offered
// as a menu, none gives a message.
void TClientEdit::GenDocBtnClick(QObject *Sender)
{
    if (!ksDM)
        return;
    TksDM &dm = *ksDM;
    // 1
    if (!ciTestExit() || !SaveBeforeReport())
        return;
    // 2: below the toolbar's button, or below the activity's own button; an action stands for its button.
    QObject *source = Sender;
    // An action without a valid ActionComponent stays the source itself; the cast to a button then
    // gives null and the click ends in the error box below.
    if (auto *action = qobject_cast<QAction *>(Sender); action && action->property("ActionComponent").isValid())
        source = action->property("ActionComponent").value<QObject *>();
    QPoint at;
    auto *button = qobject_cast<QAbstractButton *>(source);
    // Other buttons know their position only relative to their parent, so the parent maps it to
    // the screen: a button at y 10 with height 25 puts the menu at y 35 of the parent.
    if (button && button->objectName() == QLatin1String("GenDocBtn"))
        at = BelowToolbarButton("GenDocBtn");
    else if (button && button->parentWidget())
        at = button->parentWidget()->mapToGlobal(QPoint(button->x(), button->y() + button->height()));
    else {
        ShowErrorBox(QStringLiteral("Action cannot be executed from this option."));
        return;
    }
    // 3
    QMenu *menu = EnsurePrintPopup();
    menu->setProperty("Tag", 0);
    menu->setProperty("DesignInfo", 0);
    TksDM::TAddReports a;
    a.ksViewId = Request.Body().Master_ksViewId();
    a.ksLayoutId = -1;
    a.ForEdit = true;
    a.ksScreenViewId = -1;
    a.AddDataSetSourceTypeReports = false;
    a.AddCurrentRowSourceTypeReports = true;
    a.DataSet = ClientDataSet.get();
    a.Menu = menu;
    a.ksObjectId = FObjectId;
    // Qt does not support exceptions that leave a slot, so a failing menu item is reported here
    // under its own text.
    const auto guarded = [](const QObject *Item, std::function<void()> Handler) {
        try {
            Handler();
        } catch (...) {
            ReportUiError(std::current_exception(), UiActionText(Item));
        }
    };
    a.ReportPurpose = 3;
    a.AddCaption = dm.DoLocalize(712, QStringLiteral("Izdelaj")) + QLatin1Char(' ');
    a.DoClear = true;
    // guarded is captured by value because popup() returns before the user picks an item, when
    // this function's locals are gone. The inner lambda runs at once, so it may hold Item by
    // reference.
    a.OnClick = [this, guarded](QObject *Item) { guarded(Item, [&] { GenerateDocumentItemClick(Item); }); };
    dm.AddEditReports(a);
    // Taken between the two passes, this counts the generating items alone. When the finished menu
    // has a single item, 1 here means that it generates and 0 that it attaches.
    const int generating = DocumentMenuItems(menu).size();
    a.ReportPurpose = 4;
    // "Pripni" has six letters and "Izdelaj" seven, hence two blanks here and one there: both
    // prefixes must have the same length for the name to be cut off below.
    a.AddCaption = dm.DoLocalize(713, QStringLiteral("Pripni")) + QStringLiteral("  ");
    // The second pass must add to the menu, since the items of the first are still needed for the
    // choice and the count.
    a.DoClear = false;
    a.OnClick = [this, guarded](QObject *Item) { guarded(Item, [&] { AttachDocumentItemClick(Item); }); };
    dm.AddEditReports(a);
    const QList<QAction *> items = DocumentMenuItems(menu);
    // 4: both prefixes are eight characters long; the name follows them.
    if (items.size() == 1) {
        QAction *only = items.first();
        const QString name = only->text().mid(8, 100);
        if (ConfirmDelete(dm.DoLocalize(715, QStringLiteral("Ali res želeti izdelati/pripeti dokument \"%s1%\"?"),
                                        {name})) == IDYES) {
            if (generating == 1)
                GenerateDocumentItemClick(only);
            else
                AttachDocumentItemClick(only);
        }
    } else if (items.size() > 1) {
        menu->popup(at);
    } else {
        ShowInfoBox(dm.DoLocalize(758, QStringLiteral("Za izbrani zapis akcija ni mogoča.")));
    }
}

// The item's Tag goes on as the report's id; a null sender gives -1.
void TClientEdit::GenerateDocumentItemClick(QObject *Sender)
{
    CallDocumentation(3, Sender ? Sender->property("Tag").toInt() : -1, ksDM->Language);
}

void TClientEdit::AttachDocumentItemClick(QObject *Sender)
{
    CallDocumentation(4, Sender ? Sender->property("Tag").toInt() : -1, ksDM->Language);
}

// Works on a separate request and only reads the form's own, apart from the report id reset at the
// end. Purpose 3 makes two round trips with the same request object, one to register the document
// and one to upload the rendered file; purpose 4 needs only the first and goes straight on to the
// refreshes in steps 5 and 6.
void TClientEdit::CallDocumentation(int ReportPurpose, int ksReportId, const QString &Language)
{
    TksDM &dm = *ksDM;
    dm._ClientLog(QStringLiteral("TClientEdit.CallDocumentation(ReportPurpose, ksReportId: Integer; Language: String);"));
    // 7: whatever way this ends, the form's own request forgets the report.
    const auto reset = ScopeGuard([this] { Request.Body().PrintProcessor().Set_ksReportId(-1); });
    // 1
    TXMLDocument doc;
    IXMLRequest request = dm.GetNullRequest(doc);
    const IXMLBody own = Request.Body();
    {
        const IXMLBody body = request.Body();
        body.Set_kuaRequestTypeId(ReportPurpose == 4 ? 120 : 119);
        body.Set_Original_ksProgTreeId(DocumentRequestInt(own.ChildValue("Original_ksProgTreeId")));
        body.Set_ksProgTreeId(DocumentRequestInt(own.ChildValue("ksProgTreeId")));
        body.Set_Master_ksViewId(own.Master_ksViewId());
        body.Set_MasterViewPosition(own.MasterViewPosition());
        body.Set_Master_ksLayoutId(own.Master_ksLayoutId());
        const IXMLPrintProcessor pp = body.PrintProcessor();
        pp.Set_ksReportId(ksReportId);
        pp.Set_ReportPurpose(ReportPurpose);
        pp.Set_Language(Language);
        body.Set_ksProgramModuleId(12);
        // The request concerns the one record at MasterViewPosition, so it carries no row
        // selection and is not marked as an insert.
        body.Set_MasterViewSelectedRows(QString());
        body.Set_MasterViewIsInsert(false);
        const IXMLEditContext from = own.EditContext();
        const IXMLEditContext to = body.EditContext();
        to.Set_Source_ksScreenViewId(DocumentRequestInt(from.ChildValue("Source_ksScreenViewId")));
        to.Set_Source_ksScreenViewLayoutId(DocumentRequestInt(from.ChildValue("Source_ksScreenViewLayoutId")));
        to.Set_Source_ksEditTabId(DocumentRequestInt(from.ChildValue("Source_ksEditTabId")));
    }
    // Without a record position there is nothing to document, and the method leaves before
    // anything is sent.
    if (own.MasterViewPosition() == -1)
        return;
    // 2
    const QString wait = dm.DoLocalize(718, QStringLiteral("Dokument v izdelavi ..."));
    if (!dm.DoServerRequest(request, wait, this))
        return;
    // 3
    dm.DownloadFileList(this, request.Body().DownloadFileList());
    TClientDataSet *reports = dm.ksReportCDS.get();
    // MetaText reads the row the cursor stands on, so the report must be located first. If it is
    // not found, both texts stay empty and no companion file is looked for.
    const bool reportFound =
            reports && reports->Active() && kLocate(reports, QStringLiteral("ksReportId"), {Variant(ksReportId)});
    const QString reportType = reportFound ? MetaText(reports, "ReportType").trimmed() : QString();
    const QString direct = reportFound ? MetaText(reports, "DirectPrintUnavailable").trimmed() : QString();
    dm.LocateView(own.Master_ksViewId(), true);
    const QString refetch = MetaText(dm.ksViewCDS.get(), "RefetchEditAfterCallDoc").trimmed();
    // 4
    if (ReportPurpose == 3) {
        // 4.1
        QString file;
        DoPrintReport(3, 4, ksReportId, own.Master_ksViewId(), own.MasterViewPosition(), Language, file,
                      request.Body().ClientData());
        // A path with no file behind it counts as no document. The second request still goes out,
        // with an empty file name; only the placing of the document is skipped.
        if (!file.isEmpty() && !QFileInfo::exists(file))
            file.clear();
        // 4.2
        QString companion;
        // For this combination an XML file of the same name goes up too if it exists: beside
        // "offer.docx" that is "offer.xml".
        if (!file.isEmpty() && reportType == QLatin1String("8") && direct == QLatin1String("4")) {
            const QString candidate = DocumentNameWithExtension(file, QStringLiteral(".xml"));
            if (QFileInfo::exists(candidate))
                companion = candidate;
        }
        // 4.3 to 4.5: the reply's own download list was carried out above; only the produced files go back.
        const bool addin = PrepareDocumentUpload(request.Body(), file, companion);
        const bool uploaded = dm.DoServerRequest(request, wait, this);
        // Emptied before the result is tested, so the list is cleared after a failed upload too. A
        // failure also skips the refreshes in steps 5 and 6.
        request.Body().DownloadFileList().Clear();
        if (!uploaded)
            return;
        // 4.6 to 4.13
        const IXMLBody reply = request.Body();
        // Either flag is enough for the file to be placed. Letter case and surrounding blanks do
        // not matter; any other text, or none, counts as false.
        const bool out = reply.ChildValue("MasterViewPositionChanged").trimmed().toLower() == QLatin1String("true");
        const bool temporary = reply.ChildValue("DetailViewPositionChanged").trimmed().toLower() == QLatin1String("true");
        if ((out || temporary) && !file.isEmpty())
            PlaceGeneratedDocument(dm, reply, file, companion, addin, true, this);
    }
    // 5
    if (IksScreenWindow *window = SenderForm ? dm.GetGlavniFromSender(this) : nullptr)
        if (auto *screen = dynamic_cast<TGridScreenHost *>(window);
            screen && screen->MasterFrame && screen->MasterFrame->IsMasterView && screen->DetailFrame &&
            screen->TabControlVisible(screen->DetailTabControl) && !screen->MasterFrame->ArrangingFrame)
            screen->DetailFrame->DoRefreshDataSet(false, true);
    // 6
    if (dm.CheckModuleStructure(2, QStringLiteral("001.099")) && refetch == QLatin1String("1"))
        xFormShow(this, true, false, false, false, -1, false);
}
