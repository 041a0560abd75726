// An invoice's form with the print button's report menu open, and the list of renamed documents that a
// delivery of documents shows when their names were taken.
#include "tools/WindowShot.h"

#include "Client/actions/TActionWizards.h"
#include "Client/edit/TClientEdit.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

namespace {

TStandInLogOn &PrintLogOn(const QString &language)
{
    static TStandInLogOn logOn;
    logOn.LogIn(ShotUser(language));
    return logOn;
}

std::unique_ptr<QWidget> InvoicePrintMenu(const QString &language)
{
    PrintLogOn(language);
    auto form = std::make_unique<TClientEdit>();
    const IXMLBody body = form->Request.Body();
    body.Set_Master_ksViewId(30);
    body.Set_MasterViewPosition(1);
    body.Set_MasterViewIsInsert(false);
    form->DoOnFormShow(form.get(), false);
    form->FormShow();
    form->EditActivated = true;
    // Wide enough for every toolbar button to show its caption whole.
    form->resize(1000, 520);
    TClientEdit *edit = form.get();
    QTimer::singleShot(600, edit, [edit] { edit->PrintBtnClick(edit->ToolbarButton(QStringLiteral("PrintBtn"))); });
    return form;
}

QString DocumentItem(const QString &name, const QString &title, int version)
{
    return name + QLatin1Char('|') + title + QLatin1Char('|') + QString::number(version) + QLatin1Char('|') +
           QString::fromLatin1(QByteArray("%PDF-1.4 dokument").toBase64());
}

int DuplicatesList(const QString &language)
{
    PrintLogOn(language);
    RegisterActionWizards();
    TNameValueList prm;
    prm.SetText(QStringLiteral("ShowDuplicates=1\r\nSavePath=") + ksDM->SessionTempFolder());
    const QString docs = QStringList{DocumentItem(QStringLiteral("Pogodba.pdf"), QStringLiteral("Pogodba"), 1),
                                     DocumentItem(QStringLiteral("Pogodba.pdf"), QStringLiteral("Pogodba"), 2),
                                     DocumentItem(QStringLiteral("Pogodba.pdf"), QStringLiteral("Pogodba"), 3),
                                     DocumentItem(QStringLiteral("Racun 2024-0001.pdf"), QString(), 4),
                                     DocumentItem(QStringLiteral("Racun 2024-0001.pdf"), QString(), 5)}
                                 .join(QLatin1Char('#'));
    // Any type but saving into a folder or mailing: the files stay in the session's folder.
    ksDM->SaveEmailDocs(QStringLiteral("DOCSHOW"), docs, prm);
    return 0;
}

} // namespace

std::vector<TShot> EditPrintShots()
{
    return {
            {"edit-print-menu", InvoicePrintMenu},
            {"docs-duplicates", nullptr, DuplicatesList},
    };
}
