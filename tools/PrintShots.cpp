// The partners' screen with the print button's report menu open, and the partners' list printout in the
// print preview.
#include "tools/WindowShot.h"

#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TksDM.h"
#include "Client/shell/Mainp.h"
#include "Platform/data/ClientDataSet.h"

#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>
#include <QToolButton>

std::vector<TShot> PrintShots()
{
    return {
        {"screen-print-menu",
         [](const QString &language) { return PartnersScreen(language, [](TGridFrame *f) { f->PrintBtnClick(f->PrintBtn); }); }},
        {"print-preview",
         [](const QString &language) {
             return PartnersScreen(language, [](TGridFrame *f) {
                 TksDM::TListPrintout p;
                 p.Title = f->ViewCaption.isEmpty() ? QStringLiteral("Partnerji") : f->ViewCaption;
                 p.FilterDescription = QStringLiteral("Kraj: Ljubljana");
                 p.MasterDataSet = f->ClientDataSet.get();
                 // Shown beside the window rather than run modally, so that the picture holds it.
                 auto *printer = new QPrinter(QPrinter::HighResolution);
                 auto *document = new QTextDocument;
                 document->setHtml(TksDM::ListPrintoutHtml(p));
                 auto *preview = new QPrintPreviewDialog(printer, f->window());
                 preview->setAttribute(Qt::WA_DeleteOnClose);
                 QObject::connect(preview, &QPrintPreviewDialog::paintRequested, preview,
                                  [document](QPrinter *target) { document->print(target); });
                 QObject::connect(preview, &QObject::destroyed, [printer, document] {
                     delete document;
                     delete printer;
                 });
                 preview->resize(900, 700);
                 preview->show();
             });
         }},
    };
}
