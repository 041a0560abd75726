#include "Platform/ui/Screen.h"

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QWidget>

namespace {
QPointer<QWidget> mainForm;
int screenCursor = crDefault;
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
        const QCursor shape(cursor == crAppStart ? Qt::BusyCursor : cursor == crHourGlass ? Qt::WaitCursor : Qt::ArrowCursor);
        if (QApplication::overrideCursor())
            QApplication::changeOverrideCursor(shape);
        else
            QApplication::setOverrideCursor(shape);
    }
    screenCursor = cursor;
}
