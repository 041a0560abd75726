#pragma once

#include <QWidget>

// The record edit form, so far with the members its hosts read (the main window's tab row, the grid
// frames it hosts); its fields, tabs and record handling come with the edit subsystem.
class TClientEdit : public QWidget
{
    Q_OBJECT

public:
    explicit TClientEdit(QWidget *parent = nullptr);
    ~TClientEdit() override;
    TClientEdit(const TClientEdit &) = delete;
    TClientEdit &operator=(const TClientEdit &) = delete;

    // The form's tab in the main window's tab row; -1 while it has none.
    int MultiTabIndex = -1;
};
