#pragma once

// A main window session whose test opens record edit forms: the forms found by view and record, and freed
// with the test.
#include "Client/edit/TClientEdit.h"
#include "tests/Client/shell/MainWindowSession.h"

#include <QApplication>
#include <QList>
#include <QPointer>

class EditFormsSessionTest : public MainWindowSessionTest
{
protected:
    ~EditFormsSessionTest() override
    {
        // A form takes its own windows (menus) with it: the list is read before anything goes.
        QList<QPointer<QWidget>> forms;
        for (QWidget *w : QApplication::allWidgets())
            if (qobject_cast<TClientEdit *>(w))
                forms << w;
        for (const QPointer<QWidget> &w : forms)
            delete w.data();
    }

    static TClientEdit *OpenedForm(int viewId, int id)
    {
        for (QWidget *w : QApplication::allWidgets())
            if (auto *f = qobject_cast<TClientEdit *>(w); f && f->EditViewId() == viewId && f->EditRecordId() == id)
                return f;
        return nullptr;
    }
};
