// Record edit forms of the demo organisation as the stand-in answers them: the partner P001's form, an
// invoice's form and the form with a field of every control kind (shown editable, so that the colours of
// obligatory fields and the hints show), the settings form with every list kind, the documents form, an
// invoice on its lines' tab, each opened with its record (request 4) and laid out on its tabs; the partner's
// form as the edit opening shows it (in a tab, and as a window of its own), a form whose re-show failed,
// the partner's tax number refused when it is left; the question a changed partner's form asks when it is
// closed, an editable invoice with its status and lines, a draft invoice's activities with its activity
// menu open; the every-kind form's tab on demand in its window; a payment order's sending toolbar; an
// invoice's partner offering several matches and dropping down its chooser; and the route-map dialog on
// the stand-in's route page.
#include "tools/WindowShot.h"

#include "Client/actions/TActionWizards.h"
#include "Client/controls/kSQLLookup.h"
#include "Client/edit/TClientEdit.h"
#include "Client/edit/TGoogleMapFrm.h"
#include "Client/shell/MainpChooser.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace {

TStandInLogOn &LogOn(const QString &language)
{
    static TStandInLogOn logOn;
    logOn.LogIn(ShotUser(language));
    return logOn;
}

std::unique_ptr<QWidget> RecordForm(const QString &language, int viewId, int id, bool editable = false)
{
    LogOn(language);
    auto form = std::make_unique<TClientEdit>();
    const IXMLBody body = form->Request.Body();
    body.Set_Master_ksViewId(viewId);
    body.Set_MasterViewPosition(id);
    body.Set_MasterViewIsInsert(false);
    // Shown read-only unless the picture is of the editable colours.
    form->EditInViewMode = !editable;
    form->DoOnFormShow(form.get(), false);
    form->FormShow();
    form->EditActivated = true;
    return form;
}

// The partner's tax number with a wrong check digit is left: its check's message over the form.
int CheckFailedShot(const QString &language)
{
    // The form stays to the program's end: it must not outlive the application as a static would.
    QWidget *form = RecordForm(language, 1, 1, true).release();
    auto *edit = static_cast<TClientEdit *>(form);
    form->resize(760, 420);
    form->show();
    edit->ClientDataSet->Edit();
    auto *tax = qobject_cast<QLineEdit *>(edit->CompListControl(QStringLiteral("DavcnaStevilka")));
    if (!tax)
        return 1;
    form->activateWindow();
    tax->setFocus();
    QApplication::processEvents();
    edit->CompEnter(tax);
    tax->setText(QStringLiteral("12345678"));
    QApplication::processEvents();
    edit->CompExit(tax, true);
    return 0;
}

} // namespace

std::vector<TShot> EditShots()
{
    return {
        {"edit-partner-construction", [](const QString &language) { return RecordForm(language, 1, 1); }},
        {"edit-layout", [](const QString &language) { return RecordForm(language, 3, 1); }},
        {"edit-kinds", [](const QString &language) { return RecordForm(language, 3101, 1, true); }},
        {"edit-lists", [](const QString &language) { return RecordForm(language, 3301, 1, true); }},
        {"edit-invoice-lines",
         [](const QString &language) {
             std::unique_ptr<QWidget> form = RecordForm(language, 3, 1);
             auto *edit = static_cast<TClientEdit *>(form.get());
             // The lines' tab, with its grid below the tab's fields.
             if (TTabInfo *lines = edit->TabInfo(QStringLiteral("5")))
                 edit->ePageControl->setCurrentWidget(lines->TabSheet);
             return form;
         }},
        {"edit-documents",
         [](const QString &language) {
             // Rich text, documents, the XML, HTML and PDF fields.
             return RecordForm(language, 4101, 1, true);
         }},
        {"edit-partner", [](const QString &language) { return RecordForm(language, 1, 1, true); }},
        // An invoice's partner typed as "P00": the codes that begin so, offered in "Izbor".
        {"lookup-choice",
         [](const QString &language) {
             RegisterActionWizards();
             std::unique_ptr<QWidget> form = RecordForm(language, 3, 1, true);
             auto *edit = static_cast<TClientEdit *>(form.get());
             QTimer::singleShot(600, edit, [edit] {
                 if (auto *partner = dynamic_cast<TkSQLLookup *>(edit->CompListControl(QStringLiteral("PartnerId")))) {
                     partner->SetFocus();
                     partner->SetEditText(QStringLiteral("P00"));
                     partner->EditExit(partner);
                 }
             });
             return form;
         }},
        // The partner's drop-down: the partners' screen as the chooser over the invoice.
        {"lookup-dropdown",
         [](const QString &language) {
             RegisterDropDownChooser(nullptr);
             std::unique_ptr<QWidget> form = RecordForm(language, 3, 1, true);
             auto *edit = static_cast<TClientEdit *>(form.get());
             QTimer::singleShot(600, edit, [edit] {
                 if (auto *partner = dynamic_cast<TkSQLLookup *>(edit->CompListControl(QStringLiteral("PartnerId")))) {
                     partner->SetFocus();
                     partner->DropDownButtonClick();
                 }
             });
             return form;
         }},
        // A payment order is sent and closed: the toolbar's captions beside its pictures.
        {"edit-toolbar-send", [](const QString &language) { return RecordForm(language, 5, 1, true); }},
        {"edit-window",
         [](const QString &language) {
             std::unique_ptr<QWidget> form = RecordForm(language, 1, 2, true);
             // A window of its own: framed by five pixels.
             form->setContentsMargins(5, 5, 5, 5);
             return form;
         }},
        {"edit-error",
         [](const QString &language) {
             std::unique_ptr<QWidget> form = RecordForm(language, 1, 1, true);
             auto *edit = static_cast<TClientEdit *>(form.get());
             // The record is gone when the form shows again: the reason fills the form.
             edit->Request.Body().Set_MasterViewPosition(999999);
             edit->praviFormShow(edit, true, true, true, true, -1, false);
             return form;
         }},
        {"edit-check-failed", nullptr, CheckFailedShot},
        {"tab-on-demand", nullptr,
         [](const QString &language) {
             // The field "Dodatno" of the every-kind form: its button opens the tab on demand in a window.
             RegisterActionWizards();
             QWidget *form = RecordForm(language, 3101, 1, true).release();
             auto *edit = static_cast<TClientEdit *>(form);
             form->resize(760, 560);
             form->show();
             QWidget *summary = edit->CompListControl(QStringLiteral("Zavihek"));
             auto *button = summary ? qobject_cast<QPushButton *>(edit->Component(edit->ComponentIndex(summary) + 1)) : nullptr;
             if (!button)
                 return 1;
             QTimer::singleShot(300, edit, [edit, button] { edit->ButtonTabOnDemandClick(button); });
             return QApplication::exec();
         }},
        {"edit-close-question", nullptr,
         [](const QString &language) {
             std::unique_ptr<QWidget> form = RecordForm(language, 1, 1, true);
             auto *edit = static_cast<TClientEdit *>(form.get());
             edit->resize(700, 460);
             edit->show();
             // The partner's name changed, then the form's Cancel: the save question stays up for the picture.
             edit->ClientDataSet->Edit();
             edit->ClientDataSet->FieldByName(QStringLiteral("Naziv"))->SetAsString(QStringLiteral("Kovinarstvo Kranj d.d."));
             QTimer::singleShot(300, edit, [edit] { edit->CancelBtnClick(edit->CancelBtn); });
             return QApplication::exec();
         }},
        {"edit-invoice",
         [](const QString &language) {
             std::unique_ptr<QWidget> form = RecordForm(language, 3, 1, true);
             auto *edit = static_cast<TClientEdit *>(form.get());
             // The invoice's status above its tabs, the lines' tab open.
             if (TTabInfo *lines = edit->TabInfo(QStringLiteral("5")))
                 edit->ePageControl->setCurrentWidget(lines->TabSheet);
             return form;
         }},
        {"edit-activities",
         [](const QString &language) {
             // The draft invoice: its header buttons, the button beside the due date, the activity menu open.
             std::unique_ptr<QWidget> form = RecordForm(language, 3, 4, true);
             auto *edit = static_cast<TClientEdit *>(form.get());
             edit->resize(760, 520);
             QTimer::singleShot(600, edit, [edit] {
                 QPushButton *button = edit->ToolbarButton(QStringLiteral("ActivityBtn"));
                 if (button && edit->ActivityMenu)
                     edit->ActivityMenu->popup(button->mapToGlobal(QPoint(0, button->height())));
             });
             return form;
         }},
        {"edit-sendlink-menu",
         [](const QString &language) {
             // The draft invoice's "Pošlji bližnjico" menu with the e-mail command's activities open.
             std::unique_ptr<QWidget> form = RecordForm(language, 3, 4, true);
             auto *edit = static_cast<TClientEdit *>(form.get());
             edit->resize(760, 520);
             QTimer::singleShot(600, edit, [edit] {
                 QPushButton *button = edit->ToolbarButton(QStringLiteral("SendLinkBtn"));
                 if (!button || !button->menu())
                     return;
                 button->setVisible(true);
                 QMenu *menu = button->menu();
                 menu->popup(button->mapToGlobal(QPoint(0, button->height())));
                 QTimer::singleShot(300, menu, [menu] {
                     if (QAction *mail = menu->actions().value(0); mail && mail->menu()) {
                         menu->setActiveAction(mail);
                         mail->menu()->popup(menu->mapToGlobal(menu->actionGeometry(mail).topRight()));
                     }
                 });
             });
             return form;
         }},
        {"dialog-routemap",
         [](const QString &language) -> std::unique_ptr<QWidget> {
             LogOn(language);
             auto dialog = std::make_unique<TGoogleMapFrm>();
             dialog->LoadMap(QStringLiteral("Ljubljana, Tržaška cesta 2"), QStringLiteral("Maribor, Slovenija"));
             return dialog;
         }},
    };
}
