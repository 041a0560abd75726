/*
 * Answers questions about the main form, the screen cursor and the work area from three variables
 * that live as long as the program. The active window and the real screen geometry are asked of Qt
 * at each call instead.
 */
#include "Platform/ui/Screen.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace {
// Turns null by itself when the form is destroyed, so no caller gets a dangling pointer.
QPointer<QWidget> mainForm;
int screenCursor = crDefault;
QRect workAreaOverride;
} // namespace

QWidget *ScreenActiveForm() { return QApplication::activeWindow(); }

QWidget *ApplicationMainForm() { return mainForm.data(); }

void SetApplicationMainForm(QWidget *form) { mainForm = form; }

int ScreenCursor() { return screenCursor; }

void SetScreenCursor(int cursor)
{
    if (cursor == screenCursor)
        return;
    // One override cursor stands for the screen cursor; it is replaced, never stacked.
    if (cursor == crDefault) {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    } else {
        // Any other value shows the arrow, yet ScreenCursor still returns the value that was set.
        const QCursor shape(cursor == crAppStart ? Qt::BusyCursor : cursor == crHourGlass ? Qt::WaitCursor : Qt::ArrowCursor);
        if (QApplication::overrideCursor())
            QApplication::changeOverrideCursor(shape);
        else
            QApplication::setOverrideCursor(shape);
    }
    screenCursor = cursor;
}

QRect ScreenWorkArea()
{
    if (!workAreaOverride.isEmpty())
        return workAreaOverride;
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void SetScreenWorkArea(const QRect &area) { workAreaOverride = area; }
