// The pop-up menus on the form's metadata texts: translating them into the session's language and opening
// the metadata record behind them; the window-size box and the caption hints.
#include "Client/edit/TClientEdit.h"
#include "Client/edit/TEditControls.h"

#include "Client/edit/TEditBuilder.h"

#include "Client/grid/GridMetadata.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Variant.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>

namespace {

bool IsAdministrator(const TksDM &dm)
{
    return dm.UserIsAdmin == QLatin1String("1") || dm.UserIsAdmin == QLatin1String("2");
}


// Besides answering, this leaves the specification table on the record found, and callers read its
// columns straight afterwards. A missing or closed table counts as not found.
bool LocateSpec(TksDM &dm, int ksViewSpecId)
{
    TClientDataSet *specs = dm.ksViewSpecCDS.get();
    return specs && specs->Active() && kLocate(specs, QStringLiteral("ksViewSpecId"), {Variant(ksViewSpecId)});
}

// Check boxes are covered by the button case. Any other object, and null, gives an empty text.
QString WidgetText(const QObject *o)
{
    if (const auto *label = qobject_cast<const QLabel *>(o))
        return label->text();
    if (const auto *box = qobject_cast<const QAbstractButton *>(o))
        return box->text();
    return QString();
}

// The counterpart of WidgetText, for the same kinds of control; anything else is left untouched.
void SetWidgetText(QObject *o, const QString &text)
{
    if (auto *label = qobject_cast<QLabel *>(o))
        label->setText(text);
    else if (auto *box = qobject_cast<QAbstractButton *>(o))
        box->setText(text);
}

QAction *AddItem(QMenu *menu, const char *name, const QString &caption)
{
    QAction *item = menu->addAction(caption);
    item->setObjectName(QLatin1String(name));
    return item;
}

QMenu *NewMenu(QWidget *owner, const char *name)
{
    auto *menu = new QMenu(owner);
    menu->setObjectName(QLatin1String(name));
    return menu;
}

} // namespace

void TClientEdit::MakeMetadataMenus()
{
    // The label menu serves as the mark that all the menus exist, so later calls make nothing
    // twice.
    if (LabelPopupMenu)
        return;
    TksDM *dm = ksDM;
    // The fallback texts hold letters outside ASCII and are therefore read as UTF-8. They are used
    // as they are when there is no data module.
    const auto text = [dm](int code, const char *fallback) {
        return dm ? dm->DoLocalize(code, QString::fromUtf8(fallback)) : QString::fromUtf8(fallback);
    };
    // Connects an item to its click method with a guard around it: Qt does not support exceptions
    // passing through its signal delivery, so a standard one is caught here and handed to
    // AppException.
    const auto wire = [this](QAction *item, void (TClientEdit::*click)()) {
        connect(item, &QAction::triggered, this, [this, click] {
            try {
                (this->*click)();
            } catch (const std::exception &e) {
                // Without a data module there is nothing to report to, and the exception ends
                // here.
                if (ksDM)
                    ksDM->AppException(this, e);
            }
        });
    };
    LabelPopupMenu = NewMenu(this, "LabelPopupMenu");
    TranslateEditDisplayLabelPup = AddItem(LabelPopupMenu, "TranslateEditDisplayLabelPup", QStringLiteral("Translate ..."));
    TranslateViewSpecDescriptionPup = AddItem(LabelPopupMenu, "TranslateViewSpecDescriptionPup", QStringLiteral("Translate hint ..."));
    TranslateViewSpecPickListPup = AddItem(LabelPopupMenu, "TranslateViewSpecPickListPup", QStringLiteral("Translate values ..."));
    TranslateSfkPickListPup = AddItem(LabelPopupMenu, "TranslateSfkPickListPup", QStringLiteral("Translate values ..."));
    ShowViewSpecPup = AddItem(LabelPopupMenu, "ShowViewSpecPup", text(579, "Pokaži vse podatke stolpca"));
    wire(TranslateEditDisplayLabelPup, &TClientEdit::TranslateEditDisplayLabelPupClick);
    wire(TranslateViewSpecDescriptionPup, &TClientEdit::TranslateViewSpecDescriptionPupClick);
    wire(TranslateViewSpecPickListPup, &TClientEdit::TranslateViewSpecPickListPupClick);
    wire(TranslateSfkPickListPup, &TClientEdit::TranslateSfkPickListPupClick);
    wire(ShowViewSpecPup, &TClientEdit::ShowViewSpecPupClick);
    // Which items appear is decided at each opening, since it depends on the control clicked and
    // on the session.
    connect(LabelPopupMenu, &QMenu::aboutToShow, this, [this] { LabelPopupMenuPopup(); });

    // The menus of two items: a translation (or a first item) and the metadata record.
    using TClick = void (TClientEdit::*)();
    // The menu and item parameters are references to the form's members, so the call fills those
    // members. The handlers above and below rely on them being set.
    const auto twoItems = [&](QMenu *&menu, const char *menuName, QAction *&first, const char *firstName,
                              const QString &firstCaption, TClick firstClick, QAction *&second, const char *secondName,
                              const QString &secondCaption, TClick secondClick, TClick popup) {
        menu = NewMenu(this, menuName);
        first = AddItem(menu, firstName, firstCaption);
        second = AddItem(menu, secondName, secondCaption);
        wire(first, firstClick);
        wire(second, secondClick);
        // The method pointer is captured by value, because this connection outlives the call that
        // made it.
        connect(menu, &QMenu::aboutToShow, this, [this, popup] { (this->*popup)(); });
    };
    const QString translate = QStringLiteral("Translate ...");
    // ShowViewSpecPupClick serves this menu, the text-after menu and the label menu alike, as it
    // needs only the tag of PopupComponent.
    twoItems(InsertLineMenu, "InsertLineMenu", TranslateInsertLinePup, "TranslateInsertLinePup", translate,
             &TClientEdit::TranslateInsertLinePupClick, ShowViewSpecFromInsertLinePup, "ShowViewSpecFromInsertLinePup",
             text(579, "Pokaži vse podatke stolpca"), &TClientEdit::ShowViewSpecPupClick, &TClientEdit::InsertLineMenuPopup);
    twoItems(TextAfterMenu, "TextAfterMenu", TranslateTextAfterPup, "TranslateTextAfterPup", translate,
             &TClientEdit::TranslateTextAfterPupClick, ShowViewSpecFromTextAfterPup, "ShowViewSpecFromTextAfterPup",
             text(579, "Pokaži vse podatke stolpca"), &TClientEdit::ShowViewSpecPupClick, &TClientEdit::TextAfterMenuPopup);
    twoItems(StatusImagePopupMenu, "StatusImagePopupMenu", TranslateStatusCaptionPup, "TranslateStatusCaptionPup", translate,
             &TClientEdit::TranslateStatusCaptionPupClick, MenuItem2, "MenuItem2", text(581, "Pokaži vse podatke statusa"),
             &TClientEdit::MenuItem2Click, &TClientEdit::StatusImagePopupMenuPopup);
    twoItems(ToolbarMenu, "ToolbarMenu", MenuItem1, "MenuItem1", text(294, "Pokaži vse podatke View-a"),
             &TClientEdit::MenuItem1Click, Pokaiirinoinviinookna1, "Pokaiirinoinviinookna1",
             text(555, "Pokaži širino in višino okna"), &TClientEdit::Pokaiirinoinviinookna1Click,
             &TClientEdit::ToolbarMenuPopup);

    // The tab menu's items, made with the tab menu.
    MakePageControlPopupMenu();
    // Possible only after the tab menu has been made, since connecting needs the two items to
    // exist.
    wire(TranslateEditTabPup, &TClientEdit::TranslateEditTabPupClick);
    wire(Pokaivsepodatkezavihka1, &TClientEdit::Pokaivsepodatkezavihka1Click);
}

// May be called repeatedly: the menus and the form's own connection are made once, while the loops
// over check boxes and labels run each time and so reach controls added since.
void TClientEdit::WireMetadataMenus()
{
    MakeMetadataMenus();
    // The form's own menu is the toolbar menu; controls with a menu of their own keep theirs.
    if (!property("PopupWired").toBool()) {
        // Without this mark each call would connect the handler again, and one right click would
        // run it several times.
        setProperty("PopupWired", true);
        setContextMenuPolicy(Qt::CustomContextMenu);
        connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
            // The form itself becomes the component clicked, replacing whichever control opened a
            // menu before.
            PopupComponent = this;
            // A user with nothing to see gets no empty menu.
            ToolbarMenuPopup();
            // The visibility of the items is read here, so ToolbarMenuPopup has to run first;
            // waiting for the menu's own aboutToShow would be too late to decide whether to open
            // it.
            if (MenuItem1->isVisible() || Pokaiirinoinviinookna1->isVisible())
                ToolbarMenu->popup(mapToGlobal(at));
        });
    }
    if (StatusLabel)
        SetPopupMenu(*this, StatusLabel, StatusImagePopupMenu);
    for (const auto &entry : std::as_const(CompList)) {
        QObject *control = entry.second;
        // A check box carries its caption itself, so it gets the menu that other controls have on
        // their label. A tag of 0 or less names no specification.
        if (auto *box = qobject_cast<QCheckBox *>(control); box && TagOf(box) > 0)
            SetPopupMenu(*this, box, LabelPopupMenu);
    }
    for (QLabel *label : findChildren<QLabel *>()) {
        // The status label was given its own menu above and must not have it replaced here.
        if (TagOf(label) <= 0 || label == StatusLabel)
            continue;
        // A label without the property reads as 0 and counts as an ordinary caption. A label with
        // any marker not tested below gets no menu from this loop.
        const int marker = label->property("DragCursor").toInt();
        if (marker == kHeadingMarker)
            SetPopupMenu(*this, label, InsertLineMenu);
        else if (marker == kTextAfterMarker)
            SetPopupMenu(*this, label, TextAfterMenu);
        else if (marker == 0)
            SetPopupMenu(*this, label, LabelPopupMenu);
    }
}

// ---- visibility ----------------------------------------------------------------------------------------------

void TClientEdit::LabelPopupMenuPopup()
{
    // The item for the caption follows the session's translation switch alone; the other three
    // translations also need a filled column in the metadata behind the label.
    TksDM &dm = *ksDM;
    const bool translation = dm.TranslationPossible;
    TranslateEditDisplayLabelPup->setVisible(translation);
    // Hidden first, so that with translation off, or a record not found, the items don't keep the
    // state of the control clicked before.
    TranslateViewSpecDescriptionPup->setVisible(false);
    TranslateViewSpecPickListPup->setVisible(false);
    TranslateSfkPickListPup->setVisible(false);
    if (translation && LocateSpec(dm, TagOf(PopupComponent))) {
        TClientDataSet *specs = dm.ksViewSpecCDS.get();
        TranslateViewSpecDescriptionPup->setVisible(!MetaText(specs, "Description").isEmpty());
        TranslateViewSpecPickListPup->setVisible(!MetaText(specs, "PickList").isEmpty());
        const int sfk = MetaNumber(specs, "ksSfkId", -1);
        // LocateSfk also moves its table to the record, whose columns are read next. An id of -1
        // means that the specification has no such link.
        if (sfk != -1 && dm.LocateSfk(sfk)) {
            TClientDataSet *sfks = dm.ksSfkCDS.get();
            // A pick list is offered only if it has a text and the record is not marked as linked
            // to a table.
            TranslateSfkPickListPup->setVisible(MetaText(sfks, "LinkedToTable") != QLatin1String("1") &&
                                                !MetaText(sfks, "PickList").isEmpty());
        }
    }
    // Independent of translation: an administrator in a session without it sees this item alone.
    ShowViewSpecPup->setVisible(IsAdministrator(dm));
}

// No metadata is looked up here: the session's translation switch and the user's level settle both
// items.
void TClientEdit::InsertLineMenuPopup()
{
    TranslateInsertLinePup->setVisible(ksDM->TranslationPossible);
    ShowViewSpecFromInsertLinePup->setVisible(IsAdministrator(*ksDM));
}

void TClientEdit::TextAfterMenuPopup()
{
    TranslateTextAfterPup->setVisible(ksDM->TranslationPossible);
    ShowViewSpecFromTextAfterPup->setVisible(IsAdministrator(*ksDM));
}

void TClientEdit::StatusImagePopupMenuPopup()
{
    TranslateStatusCaptionPup->setVisible(ksDM->TranslationPossible);
    MenuItem2->setVisible(IsAdministrator(*ksDM));
}

// Also called directly by the form's context menu handler. Both items are for administrators, so
// an ordinary user ends up with no menu at all.
void TClientEdit::ToolbarMenuPopup()
{
    MenuItem1->setVisible(IsAdministrator(*ksDM));
    Pokaiirinoinviinookna1->setVisible(IsAdministrator(*ksDM));
}

// ---- translation -----------------------------------------------------------------------------------------------

int TClientEdit::TabTagAt(const QTabWidget *Pages, const QPoint &At)
{
    // The result is -1 for no tab widget, for a point beside the tabs and for an index without a
    // page, so callers need only one test.
    if (!Pages)
        return -1;
    // The tab bar counts hidden tabs too, so the index names the page itself.
    const int index = Pages->tabBar()->tabAt(Pages->tabBar()->mapFrom(Pages, At));
    const QWidget *page = index >= 0 ? Pages->widget(index) : nullptr;
    return page ? TagOf(page) : -1;
}

void TClientEdit::TranslateEditTabPupClick()
{
    QTabWidget *pages = PopupPages.data();
    const int tabId = TabTagAt(pages, PopupPagesAt);
    if (tabId == -1)
        return;
    // Safe to use pages here, because a null one would have given -1 above. The index is worked
    // out from the same point, as TabTagAt returns the page's tag and not its position.
    const int index = pages->tabBar()->tabAt(pages->tabBar()->mapFrom(pages, PopupPagesAt));
    // The number 4 is also the view under which Pokaivsepodatkezavihka1Click opens the tab's
    // record; 3 for specifications and 37 for statuses match in the same way.
    const QString result = ksDM->DoTranslate(pages->tabText(index), 4, QStringLiteral("Caption"), tabId,
                                             ksDM->ksEditTabCDS.get(), QString(), 1);
    pages->setTabText(index, result);
}

void TClientEdit::TranslateEditDisplayLabelPupClick()
{
    QObject *control = PopupComponent.data();
    // Trimming keeps the label's trailing blanks out of the text to be translated. A label "Name
    // " is passed as "Name", and a result "Ime" is shown as "Ime  "; a check box gets the bare
    // result.
    const QString result = ksDM->DoTranslate(WidgetText(control).trimmed(), 3, QStringLiteral("EditDisplayLabel"),
                                             TagOf(control), ksDM->ksViewSpecCDS.get(), QString(), 1);
    // A caption label keeps the two blanks that part it from its control.
    SetWidgetText(control, qobject_cast<QLabel *>(control) ? result + QStringLiteral("  ") : result);
    praviFormShow();
}

void TClientEdit::TranslateInsertLinePupClick()
{
    QObject *control = PopupComponent.data();
    // Unlike a caption label, a heading gets the result without added blanks.
    SetWidgetText(control, ksDM->DoTranslate(WidgetText(control).trimmed(), 3, QStringLiteral("InsertLine"),
                                             TagOf(control), ksDM->ksViewSpecCDS.get(), QString(), 1));
    praviFormShow();
}

void TClientEdit::TranslateTextAfterPupClick()
{
    QObject *control = PopupComponent.data();
    // The same steps as for a heading, with the TextAfter column of the same specification.
    SetWidgetText(control, ksDM->DoTranslate(WidgetText(control).trimmed(), 3, QStringLiteral("TextAfter"),
                                             TagOf(control), ksDM->ksViewSpecCDS.get(), QString(), 1));
    praviFormShow();
}

void TClientEdit::TranslateStatusCaptionPupClick()
{
    TksDM &dm = *ksDM;
    TClientDataSet *statuses = dm.ksObjectStatusCDS.get();
    // Goes on only if the status label itself was clicked. The locate also puts the status table
    // on the form's status, whose columns are read next.
    if (!StatusLabel || PopupComponent.data() != StatusLabel || !statuses || !statuses->Active() ||
        !kLocate(statuses, QStringLiteral("ksObjectStatusId"), {Variant(FObjectStatusId)}))
        return;
    // A filled Description is the column to translate; a status with an empty one has its Caption
    // translated instead.
    const QString column = MetaText(statuses, "Description").isEmpty() ? QStringLiteral("Caption") : QStringLiteral("Description");
    StatusLabel->setText(dm.DoTranslate(StatusLabel->text().trimmed(), 37, column, FObjectStatusId, statuses, QString(), 1));
    // The status panel's minimum width is computed from the label, so a new text calls for a new
    // arrangement.
    ArrangeTopPanel();
}

namespace {

// A column of the caption's specification translated in place; the form is shown again with it.
bool TranslateSpecColumn(TClientEdit &form, const char *column, int inputType)
{
    TksDM &dm = *ksDM;
    const int id = TagOf(form.PopupComponent);
    // The false result tells the caller that nothing was translated, and the form is then not
    // shown again.
    if (!LocateSpec(dm, id))
        return false;
    // The text is taken from the located record and not from the widget, which shows the caption
    // and not this column. The returned text is not used here.
    dm.DoTranslate(MetaText(dm.ksViewSpecCDS.get(), column), 3, QLatin1String(column), id, dm.ksViewSpecCDS.get(),
                   QString(), inputType);
    return true;
}

} // namespace

void TClientEdit::TranslateViewSpecDescriptionPupClick()
{
    if (TranslateSpecColumn(*this, "Description", 2))
        praviFormShow();
}

void TClientEdit::TranslateViewSpecPickListPupClick()
{
    if (TranslateSpecColumn(*this, "PickList", 1))
        praviFormShow();
}

void TClientEdit::TranslateSfkPickListPupClick()
{
    TksDM &dm = *ksDM;
    if (!LocateSpec(dm, TagOf(PopupComponent)))
        return;
    // Goes in two steps from the control's tag to its specification and from there to the linked
    // record. The translation is stored against that linked record's id, not the specification's.
    const int sfk = MetaNumber(dm.ksViewSpecCDS.get(), "ksSfkId", -1);
    if (sfk == -1 || !dm.LocateSfk(sfk))
        return;
    dm.DoTranslate(MetaText(dm.ksSfkCDS.get(), "PickList"), 12, QStringLiteral("PickList"), sfk, dm.ksSfkCDS.get(),
                   QString(), 1);
    praviFormShow();
}

// ---- the metadata records ----------------------------------------------------------------------------------------

namespace {

// Opens a metadata record like any other record: the view id picks the form and Id the record. The
// views used below are 2 for views, 3 for specifications, 4 for tabs and 37 for statuses.
void OpenMetadataRecord(TClientEdit &form, int ksViewId, int Id)
{
    ksDM->OpenEdit(&form, nullptr, ksViewId, Id, false, QString(), QString(), QString(), false, false, -1, false, -1,
                   -1, -1, -1, false, -1, QString());
}

} // namespace

void TClientEdit::ShowViewSpecPupClick() { OpenMetadataRecord(*this, 3, TagOf(PopupComponent)); }

// The form's own view id is here the id of the record to open, shown through view 2.
void TClientEdit::MenuItem1Click() { OpenMetadataRecord(*this, 2, Request.Body().Master_ksViewId()); }

void TClientEdit::Pokaivsepodatkezavihka1Click()
{
    const int tabId = TabTagAt(PopupPages.data(), PopupPagesAt);
    TClientDataSet *tabs = ksDM->ksEditTabCDS.get();
    // The form opens only if the tab's record is in the table, so a click beside the tabs does
    // nothing.
    if (tabId != -1 && tabs && tabs->Active() && kLocate(tabs, QStringLiteral("ksEditTabId"), {Variant(tabId)}))
        OpenMetadataRecord(*this, 4, tabId);
}

// Takes the status from the form and not from PopupComponent, so it does not matter which control
// was clicked.
void TClientEdit::MenuItem2Click() { OpenMetadataRecord(*this, 37, FObjectStatusId); }

void TClientEdit::Pokaiirinoinviinookna1Click()
{
    TksDM &dm = *ksDM;
    // In Qt width and height leave out the window's frame, so these are the sizes of the form's
    // inner area.
    ShowInfoBox(dm.DoLocalize(759, QStringLiteral("Podatki trenutne vnosne maske:")) + QStringLiteral("\r\n") +
                dm.DoLocalize(760, QStringLiteral("Širina:")) + QLatin1Char(' ') + QString::number(width()) +
                QStringLiteral("\r\n") + dm.DoLocalize(761, QStringLiteral("Višina:")) + QLatin1Char(' ') +
                QString::number(height()));
}

void TClientEdit::ShowControlHint(QObject *Sender)
{
    // A sender that is no widget, or one with an empty hint, opens no box.
    if (auto *control = qobject_cast<QWidget *>(Sender); control && !control->toolTip().isEmpty())
        ShowInfoBox(control->toolTip());
}
