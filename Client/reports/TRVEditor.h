#pragma once

#include "Client/edit/TActionManager.h"

#include <QWidget>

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

protected:
    void closeEvent(QCloseEvent *event) override;
};
