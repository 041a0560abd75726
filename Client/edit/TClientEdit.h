#pragma once

#include "Client/transport/Request.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class PCustomFilterInfo;
class QTabWidget;
class TClientDataSet;
class TXMLDocument;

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

    // What the grid frames on its tabs read: the form's request document (theirs too), the edited
    // record's table, the form's filters (owned by the form), the control focused again on activation
    // and the page control, whose pages carry their ksEditTabId.
    IXMLRequest Request;
    std::unique_ptr<TXMLDocument> RequestDoc;
    std::unique_ptr<TClientDataSet> ClientDataSet;
    QList<PCustomFilterInfo *> Filters;
    QPointer<QWidget> LastFocusedControl;
    QTabWidget *ePageControl = nullptr;
    // A page of the page control for the edit tab; its ksEditTabId is the page's Tag.
    int AddEditTabPage(QWidget *Page, const QString &Caption, int ksEditTabId);
    static int EditTabId(const QWidget *Page);
};
