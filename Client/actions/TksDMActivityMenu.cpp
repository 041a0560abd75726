// The pop-up menu of the activity buttons that AddActivities places on panels and beside fields.
#include "Client/actions/ActivityLinks.h"

#include "Client/edit/TClientEdit.h"
#include "Client/grid/TGridFrame.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QPointer>

namespace {

// Dynamic property of the session that keeps the built menu, so each session builds one and its
// buttons share it.
constexpr const char *kMenuProperty = "ObjectActivityPopupMenu";

// Null until a button has opened the menu, or when the stored object is not a button.
QAbstractButton *MenuButton(const QMenu *menu)
{
    return qobject_cast<QAbstractButton *>(menu->property("PopupComponent").value<QObject *>());
}

// An exact text match: any other value, an empty one included, keeps the activity data entry
// hidden.
bool IsAdministrator(const TksDM &dm)
{
    return dm.UserIsAdmin == QLatin1String("1") || dm.UserIsAdmin == QLatin1String("2");
}

// The record edit form the button belongs to, else the screen window behind its grid, else the session.
QObject *MetadataSender(TksDM &dm, QObject *button)
{
    for (QObject *o = button; o; o = o->parent()) {
        if (qobject_cast<TClientEdit *>(o))
            return o;
        if (auto *frame = qobject_cast<TGridFrame *>(o)) {
            if (auto *screen = dynamic_cast<QObject *>(dm.GetGlavniFromSender(frame)))
                return screen;
            // The nearest grid ends the walk: without a screen behind it the session is the
            // sender, even if an edit form lies further up.
            break;
        }
    }
    return &dm;
}

// Hands a std::exception to AppException together with the sender, because an exception must not
// leave a slot and pass through Qt's signal delivery.
void Guarded(TksDM &dm, QObject *sender, const std::function<void()> &step)
{
    try {
        step();
    } catch (const std::exception &e) {
        dm.AppException(sender, e);
    }
}

} // namespace

QMenu *ObjectActivityPopupMenu(TksDM &dm)
{
    if (auto *made = qobject_cast<QMenu *>(dm.property(kMenuProperty).value<QObject *>()))
        return made;
    auto *menu = new QMenu;
    menu->setObjectName(QStringLiteral("ObjectActivityPopupMenu"));
    dm.setProperty(kMenuProperty, QVariant::fromValue<QObject *>(menu));
    // The menu has no parent that would free it, so it goes when the session is destroyed.
    QObject::connect(&dm, &QObject::destroyed, menu, [menu] { delete menu; });
    QAction *translate = menu->addAction(QStringLiteral("Translate ..."));
    translate->setObjectName(QStringLiteral("TranslateObjecActivityPup"));
    menu->addSeparator();
    QAction *metadata = menu->addAction(dm.DoLocalize(1530, QStringLiteral("Pokaži vse podatke aktivnosti")));
    metadata->setObjectName(QStringLiteral("MenuItem1"));
    menu->addSeparator();
    QList<QAction *> links;
    for (const char *name : {"actSendLinkByEmailPup", "actSendLinkToClipBoardPup", "actSendLinkToDesktopPup"}) {
        QAction *item = menu->addAction(QString());
        item->setObjectName(QLatin1String(name));
        links << item;
    }
    // Read afresh at every opening, so visibility and link texts follow the session's present
    // state, while the data entry's text is fixed when the menu is built. The indexes follow the
    // order of the names above: 0 e-mail, 1 clipboard, 2 desktop.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [&dm, translate, metadata, links] {
        translate->setVisible(dm.TranslationPossible);
        metadata->setVisible(IsAdministrator(dm));
        links[0]->setText(dm.DoLocalize(804, QStringLiteral("Pošlji bližnjico po E-pošti")));
        links[1]->setText(dm.DoLocalize(805, QStringLiteral("Pošlji bližnjico v odložišče")));
        links[2]->setText(dm.DoLocalize(806, QStringLiteral("Ustvari bližnjico na namizju")));
    });
    QObject::connect(translate, &QAction::triggered, menu, [&dm, menu] {
        QAbstractButton *button = MenuButton(menu);
        if (!button)
            return;
        Guarded(dm, button, [&] {
            // The caption changes only after DoTranslate returns, so a failed translation leaves
            // the old text. A button without a "Tag" passes 0.
            button->setText(dm.DoTranslate(button->text(), 38, QStringLiteral("Caption"), button->property("Tag").toInt(),
                                           dm.ksObjectActivityCDS.get(), QString(), 1));
        });
    });
    QObject::connect(metadata, &QAction::triggered, menu, [&dm, menu] {
        QAbstractButton *button = MenuButton(menu);
        if (!button)
            return;
        Guarded(dm, button, [&] {
            dm.OpenEdit(MetadataSender(dm, button), nullptr, 38, button->property("Tag").toInt(), false, QString(),
                        QString(), QString(), false, false, -1, false, -1, -1, -1, -1, false, -1, QString());
        });
    });
    for (QAction *item : links)
        QObject::connect(item, &QAction::triggered, menu, [&dm, menu, item] {
            QAbstractButton *button = MenuButton(menu);
            Guarded(dm, button, [&] { SendLinkByEmailPupClick(item, button); });
        });
    return menu;
}

void AttachObjectActivityPopupMenu(QWidget *Button)
{
    // The mark keeps a second call from connecting a second handler to the same button.
    if (!Button || Button->property("ActivityMenuWired").toBool())
        return;
    Button->setProperty("ActivityMenuWired", true);
    Button->setContextMenuPolicy(Qt::CustomContextMenu);
    // The session of the moment: a button may outlive the one that placed it.
    QObject::connect(Button, &QWidget::customContextMenuRequested, Button, [Button](const QPoint &at) {
        if (!ksDM)
            return;
        QMenu *menu = ObjectActivityPopupMenu(*ksDM);
        // One menu serves all buttons and popup returns at once, so the button must be stored
        // before the menu shows; the chosen action reads it later.
        menu->setProperty("PopupComponent", QVariant::fromValue<QObject *>(Button));
        menu->popup(Button->mapToGlobal(at));
    });
}
