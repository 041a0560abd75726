#pragma once

class QRect;
class QWidget;

// The screen and application state, as far as the client asks it: which form is active,
// which is the main form, and the screen cursor.

// The window that has the focus, or nullptr.
QWidget *ScreenActiveForm();
// The application's main form; nullptr until one is set.
QWidget *ApplicationMainForm();
void SetApplicationMainForm(QWidget *form);

// Screen cursor values, as the server's messages name them.
enum : int { crDefault = 0, crHourGlass = -11, crAppStart = -19 };
int ScreenCursor();
// crDefault shows the normal cursor; any other value is shown over every window until set back.
void SetScreenCursor(int cursor);

// The screen's work area (the primary screen's available geometry); a set area stands in for it until
// it is set back to an empty one, so that sizes against the work area can be checked.
QRect ScreenWorkArea();
void SetScreenWorkArea(const QRect &area);
