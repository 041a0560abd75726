#pragma once

#include "Client/edit/TActionManager.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QTextEdit;

// The rich-text document editor, so far with what the main window's tab row uses: its tab, its action
// list and its edit control; the editing itself comes with the rich-text subsystem.
class TRVEditor : public QWidget
{
    Q_OBJECT

public:
    explicit TRVEditor(QWidget *parent = nullptr);
    ~TRVEditor() override;
    TRVEditor(const TRVEditor &) = delete;
    TRVEditor &operator=(const TRVEditor &) = delete;

    // The editor's tab in the main window's tab row; -1 while it has none.
    int MultiTabIndex = -1;
    TActionManager ActionManager1;
    // Its document's Modified flag is the flag the editor saves by.
    QTextEdit *RichViewEdit1 = nullptr;

    // The document the editor works on and the check-in activity its close runs (-1: none), with the
    // document's version and the form it was opened for.
    QString FileName;
    int CheckInOutAction = -1;
    int kdsDocumentVersionId = -1;
    QPointer<QObject> SenderForm;
    // Ends the editing before the window goes (the document's pending input is taken).
    virtual void PrepareForClose();
    // The close handler its opener gives it; without one the close only gives up its tab.
    std::function<void(TRVEditor *)> OnClose;

protected:
    void closeEvent(QCloseEvent *event) override;
};
