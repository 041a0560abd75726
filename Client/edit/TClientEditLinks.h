#pragma once

#include <QString>

class QAction;
class QMenu;
class QObject;
class TClientEdit;

// The edit form's "Pošlji bližnjico" menu: dv: links that reopen the edited record (optionally running one
// of its activities, or showing the record it was reached from) with the same tab, control and text
// selection, sent by mail, put on the clipboard as an anchor, or written as a desktop shortcut.
enum class TRecordLinkWay { Email, Clipboard, Desktop };

// The focused control's Tag (-1 without one) and, when it is an edit box, its selection (else -1).
int ScreenActiveControlTag();
int ScreenActiveControlSelStart();
int ScreenActiveControlSelLength();

// The menu with its three commands (texts 804-806: "Pošlji bližnjico po E-pošti", "Pošlji bližnjico v
// odložišče", "Ustvari bližnjico na namizju"), each carrying its way in "LinkWay"; the form's SendLinkBtn
// opens it and refills it before it opens.
QMenu *InstallSendToMenu(TClientEdit &Form);
void SendToMenuPopup(TClientEdit &Form, QMenu *SendToMenu);
// Fills the command's sub-menu with the record's activities, its own item (-1) and the source record's
// (-2); false (and no sub-menu) for a new record or when no activity applies.
bool FillSendToItem(TClientEdit &Form, QAction *Item, TRecordLinkWay Way);

struct TRecordLink
{
    QString Link, Text;
};
// The link and its accompanying text for the clicked item (an activity item, -2, -1 or the command).
TRecordLink BuildRecordLink(TClientEdit &Form, QObject *Sender, TRecordLinkWay Way);
void SendLinkByEmailPupClick(TClientEdit &Form, QObject *Sender);
void SendLinkToClipBoardPupClick(TClientEdit &Form, QObject *Sender);
void SendLinkToDesktopPupClick(TClientEdit &Form, QObject *Sender);
