/*
 * Builds a link menu on an edit form's toolbar button and turns a clicked item into an application
 * link with its text. The menu is created once, and each time it is about to show, the sub-menus
 * of its commands are rebuilt from the current record. A click that sends a link goes through Run,
 * which picks the handler for the way; the handler calls BuildRecordLink and passes the result to
 * mail, the clipboard or a desktop shortcut. The Tag property of an item joins the two halves,
 * since BuildRecordLink decides by it what to link to. ksDM must be set before a link is built.
 */
#include "Client/edit/TClientEditLinks.h"

#include "Client/edit/TClientEdit.h"
#include "Client/edit/TEditControls.h"
#include "Client/helpers/kAppLink.h"
#include "Client/helpers/kOfficeChecks.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/session/TksDM.h"
#include "Client/session/TksDMActivityFill.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

namespace {

constexpr const char *kLinkWay = "LinkWay";

// The control that holds the focus, or the one that stands for it (a spin box's own line edit).
QWidget *FocusedControl()
{
    QWidget *w = QApplication::focusWidget();
    // With the spin box itself returned, the tag is read from it and not from its inner editor,
    // while the selection functions below match none of their casts and give -1.
    if (w && qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
        return w->parentWidget();
    return w;
}


QString FieldText(TClientDataSet *ds, const QString &name)
{
    // No data set, an empty name, an unknown field and a null value all read as an empty text, so
    // callers need only test for that.
    TField *f = ds && !name.isEmpty() ? ds->FindField(name) : nullptr;
    return f && !f->IsNull() ? f->AsString() : QString();
}

QString ConnectionAddress(TksDM &dm)
{
    if (dm.ConnectionType.compare(QLatin1String("DCOM"), Qt::CaseInsensitive) == 0)
        return dm.ComputerName;
    // The connection object's own URL goes first; ServerURL is used only while there is no such
    // object.
    return dm.WebConnection ? dm.WebConnection->URL() : dm.ServerURL;
}

void Run(TClientEdit &form, QObject *sender, TRecordLinkWay way)
{
    switch (way) {
    case TRecordLinkWay::Email: SendLinkByEmailPupClick(form, sender); break;
    case TRecordLinkWay::Clipboard: SendLinkToClipBoardPupClick(form, sender); break;
    case TRecordLinkWay::Desktop: SendLinkToDesktopPupClick(form, sender); break;
    }
}

} // namespace

int ScreenActiveControlTag()
{
    QWidget *w = FocusedControl();
    return w ? TagOf(w) : -1;
}

int ScreenActiveControlSelStart()
{
    QWidget *w = FocusedControl();
    // QLineEdit gives -1 as selectionStart without a selection, so the caret position stands in. A
    // caret at 5 with nothing selected yields start 5 and length 0.
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->hasSelectedText() ? int(e->selectionStart()) : e->cursorPosition();
    if (auto *p = qobject_cast<QPlainTextEdit *>(w))
        return p->textCursor().selectionStart();
    if (auto *t = qobject_cast<QTextEdit *>(w))
        return t->textCursor().selectionStart();
    return -1;
}

int ScreenActiveControlSelLength()
{
    QWidget *w = FocusedControl();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return int(e->selectedText().size());
    // A text cursor keeps start and end in order whichever way the text was selected: 3 to 8 gives
    // length 5, and a bare caret gives 0.
    if (auto *p = qobject_cast<QPlainTextEdit *>(w))
        return p->textCursor().selectionEnd() - p->textCursor().selectionStart();
    if (auto *t = qobject_cast<QTextEdit *>(w))
        return t->textCursor().selectionEnd() - t->textCursor().selectionStart();
    return -1;
}

// A control of another window (the main window's tree or tab row while a tab is pinned) is none of this
// form's: its tag would focus an unrelated control when the link opens the form again.
bool TClientEdit::HoldsScreenActiveControl() const
{
    // isAncestorOf is false for the widget itself, hence the separate test for the form holding
    // the focus.
    QWidget *w = FocusedControl();
    return w && (w == this || isAncestorOf(w));
}

int TClientEdit::GetScreenActiveControlTag() const { return HoldsScreenActiveControl() ? ScreenActiveControlTag() : -1; }

int TClientEdit::GetScreenActiveControlSelStart() const
{
    return HoldsScreenActiveControl() ? ScreenActiveControlSelStart() : -1;
}

int TClientEdit::GetScreenActiveControlSelLength() const
{
    return HoldsScreenActiveControl() ? ScreenActiveControlSelLength() : -1;
}

bool FillSendToItem(TClientEdit &Form, QAction *Item, TRecordLinkWay Way)
{
    TksDM *dm = ksDM;
    if (!dm || !Item)
        return false;
    // The old sub-menu goes before the checks that follow, so a command that ends up without one
    // sends the record's own link when clicked.
    delete Item->menu();
    Item->setMenu(nullptr);
    if (Form.Request.Body().MasterViewIsInsert())
        return false;
    // The action only shows the menu and does not own it: it lives until the next fill deletes it
    // or its parent goes.
    auto *menu = new QMenu(Form.ButtonsPanel ? static_cast<QWidget *>(Form.ButtonsPanel) : &Form);
    TAddActivitiesEx a;
    a.Sender = &Form;
    a.Place = 1;
    a.PopupMenu = menu;
    a.DoClear = true;
    a.ForLinkMenu = true;
    a.HideAfterSteps = Form.mrOkResultWhenSaved;
    a.DataSet = Form.EditDataSet();
    a.OnClick = [&Form, Way](QObject *Sender) { Run(Form, Sender, Way); };
    a.ObjectIds = {Form.ObjectId()};
    a.ObjectStatusIds = {Form.ObjectStatusId()};
    // The second object gets the status -1 so that ids and statuses stay paired by index: ids 12
    // and 30 go with the status of 12 and -1.
    if (Form.DefaultObjectId != -1 && Form.DefaultObjectId != Form.ObjectId()) {
        a.ObjectIds << Form.DefaultObjectId;
        a.ObjectStatusIds << -1;
    }
    AddActivitiesEx(*dm, a);
    // The menu is not attached to the command yet, so it has to be deleted here; otherwise one
    // more would pile up under the parent at each opening.
    if (a.MenuItemCount == 0) {
        delete menu;
        return false;
    }
    // Taken before anything is inserted, as the anchor for what goes in front. The final order is
    // source record, own item, separator, activities.
    QAction *first = menu->actions().value(0);
    auto *own = new QAction(Form.ViewCaption, menu);
    own->setProperty("Tag", -1);
    // The status tip is more than a hint: BuildRecordLink uses it as the mail text of this item.
    own->setStatusTip(Form.windowTitle());
    QObject::connect(own, &QAction::triggered, &Form, [&Form, own, Way] { Run(Form, own, Way); });
    menu->insertAction(first, own);
    menu->insertSeparator(first);
    const int masterView = Form.Request.Body().Master_ksViewId();
    TClientDataSet *ds = Form.EditDataSet();
    const QString keyField = Form.Original_PrimaryIndexFields;
    // LocateView stands last in the condition because the caption is read from ksViewCDS right
    // after it and relies on the row it found.
    if (Form.Original_ksViewId != -1 && Form.Original_ksViewId != masterView && ds && !keyField.isEmpty() &&
        ds->FindField(keyField) && dm->LocateView(Form.Original_ksViewId, false)) {
        const QString caption = dm->ksViewCDS->FieldByName(QStringLiteral("Caption"))->AsString();
        // With "K12" and "North" the hint becomes "K12 - North"; with one of them it is that one
        // alone, and with neither it falls back to the view's caption.
        QString hint = FieldText(ds, keyField + QStringLiteral("__A"));
        const QString description = FieldText(ds, keyField + QStringLiteral("__T0"));
        if (!description.isEmpty())
            hint += (hint.isEmpty() ? QString() : QStringLiteral(" - ")) + description;
        if (hint.isEmpty())
            hint = caption;
        auto *source = new QAction(caption, menu);
        source->setProperty("Tag", -2);
        source->setStatusTip(hint);
        QObject::connect(source, &QAction::triggered, &Form, [&Form, source, Way] { Run(Form, source, Way); });
        menu->insertAction(own, source);
    }
    Item->setMenu(menu);
    return true;
}

void SendToMenuPopup(TClientEdit &Form, QMenu *SendToMenu)
{
    // A command without the LinkWay property would read as 0, which is Email.
    for (QAction *command : SendToMenu->actions())
        FillSendToItem(Form, command, TRecordLinkWay(command->property(kLinkWay).toInt()));
}

QMenu *InstallSendToMenu(TClientEdit &Form)
{
    QPushButton *button = Form.ToolbarButton(QStringLiteral("SendLinkBtn"));
    if (!button)
        return nullptr;
    auto *menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("SendToMenu"));
    struct TCommand
    {
        int Id;
        const char16_t *Caption;
        TRecordLinkWay Way;
    };
    const TCommand commands[] = {{804, u"Pošlji bližnjico po E-pošti", TRecordLinkWay::Email},
                                 {805, u"Pošlji bližnjico v odložišče", TRecordLinkWay::Clipboard},
                                 {806, u"Ustvari bližnjico na namizju", TRecordLinkWay::Desktop}};
    for (const auto &[id, caption, way] : commands) {
        const QString text = QString::fromUtf16(caption);
        QAction *command = menu->addAction(ksDM ? ksDM->DoLocalize(id, text) : text);
        command->setProperty(kLinkWay, int(way));
        // The command itself sends the record's link; with a sub-menu it only opens it.
        QObject::connect(command, &QAction::triggered, &Form, [&Form, command, way = way] {
            if (!command->menu())
                Run(Form, command, way);
        });
    }
    // The sub-menus depend on the record and its status at the moment of opening, so they are
    // filled now and not at installation. With the form as context, the connection ends with the
    // form.
    QObject::connect(menu, &QMenu::aboutToShow, &Form, [&Form, menu] { SendToMenuPopup(Form, menu); });
    button->setMenu(menu);
    return menu;
}

TRecordLink BuildRecordLink(TClientEdit &Form, QObject *Sender, TRecordLinkWay Way)
{
    TksDM &dm = *ksDM;
    auto *item = qobject_cast<QAction *>(Sender);
    // The three commands carry no Tag, so they count as -1 like the own item, and so does a sender
    // that is not an action.
    const int tag = item && item->property("Tag").isValid() ? TagOf(item) : -1;
    QString viewId = QString::number(Form.Request.Body().Master_ksViewId()),
            positionId = QString::number(Form.Request.Body().MasterViewPosition()), actionId;
    if (item && tag > 0) {
        actionId = QString::number(tag);
    } else if (item && tag == -2) {
        // The source record's position is the value the edited record holds in its key field,
        // paired with the view that field came from.
        viewId = QString::number(Form.Original_ksViewId);
        positionId = FieldText(Form.EditDataSet(), Form.Original_PrimaryIndexFields);
    }
    // Names and values are matched by position, so whatever is added to one list must be added to
    // the other at the same place. ActionId appears in both or in neither.
    QStringList names{QStringLiteral("ConnectionType"), QStringLiteral("ConnectionAddress"), QStringLiteral("ViewId"),
                      QStringLiteral("PositionId")};
    QStringList values{dm.ConnectionType, ConnectionAddress(dm), viewId, positionId};
    if (!actionId.isEmpty()) {
        names << QStringLiteral("ActionId");
        values << actionId;
    }
    names << QStringLiteral("ActivePage") << QStringLiteral("ActiveComp") << QStringLiteral("ActiveCompSelStart")
          << QStringLiteral("ActiveCompSelLength");
    values << QString::number(Form.ActivePageTag) << QString::number(Form.GetScreenActiveControlTag())
           << QString::number(Form.GetScreenActiveControlSelStart())
           << QString::number(Form.GetScreenActiveControlSelLength());
    TRecordLink link;
    link.Link = BuildAppLink(dm.SQLDatabaseName, names, values, true, true);
    const QString caption = Form.windowTitle();
    if (item && tag > 0) {
        // Menu texts may hold "&" as a shortcut mark, which must not show in the link. "&Print" on
        // a form titled "Order 7" gives "Print:  Order 7"; for the desktop the colon is left out,
        // a character Windows does not allow in file names.
        const QString itemCaption = QString(item->text()).remove(QLatin1Char('&'));
        link.Text = itemCaption + (Way == TRecordLinkWay::Desktop ? QStringLiteral("  ") : QStringLiteral(":  ")) + caption;
    } else if (item && tag == -2) {
        link.Text = Way == TRecordLinkWay::Email ? item->statusTip() : QString(item->text()).remove(QLatin1Char('&'));
    } else {
        // For mail the own item supplies its status tip, which FillSendToItem set to the form's
        // title; the other ways take the title directly.
        link.Text = Way == TRecordLinkWay::Email ? (item ? item->statusTip() : QString()) : caption;
    }
    return link;
}

void SendLinkByEmailPupClick(TClientEdit &Form, QObject *Sender)
{
    const TRecordLink l = BuildRecordLink(Form, Sender, TRecordLinkWay::Email);
    SendLinkByMail(&Form, l.Link, l.Text);
}

void SendLinkToClipBoardPupClick(TClientEdit &Form, QObject *Sender)
{
    // The plain link also goes along as the second argument, unescaped because it stands outside
    // the markup.
    const TRecordLink l = BuildRecordLink(Form, Sender, TRecordLinkWay::Clipboard);
    // The text is the user's and the link may hold quotes: both are escaped in the anchor.
    CopyHtmlToClipboard(QStringLiteral("<a href=\"") + l.Link.toHtmlEscaped() + QStringLiteral("\">") + l.Text.toHtmlEscaped() +
                                QStringLiteral("</a>"),
                        l.Link);
}

void SendLinkToDesktopPupClick(TClientEdit &Form, QObject *Sender)
{
    const TRecordLink l = BuildRecordLink(Form, Sender, TRecordLinkWay::Desktop);
    CreateDesktopShortcut(l.Link, l.Text);
}
