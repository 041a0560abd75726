#pragma once

// The link items of an object activity button's pop-up menu.

class QObject;
class QString;

// Sends the link of the screen window behind an activity button, with the button's activity, in the way
// the menu item names ("...ByEmail...": a mail with the link, "...ClipBoard...": an anchor and the link on
// the clipboard, "...Desktop...": a desktop shortcut). Button is the button the menu opened for. Nothing
// happens without a screen window behind the button.
void SendLinkByEmailPupClick(QObject *Sender, QObject *Button);
// The link, the title ("node text - button caption") and the level's activity of such a button, without
// sending it; false when no screen window stands behind the button.
bool ActivityButtonLink(QObject *Button, QString &Link, QString &Title);


class QMenu;
class QWidget;
class TksDM;

// The session's pop-up menu of activity buttons (translate the caption, the activity's metadata record, the
// three link items); made on first use, freed with the data module.
QMenu *ObjectActivityPopupMenu(TksDM &dm);
// The button opens that menu on a right click; a button reused by a later fill keeps it.
void AttachObjectActivityPopupMenu(QWidget *Button);
