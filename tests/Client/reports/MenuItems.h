#pragma once

// The report menu tests' helpers: a menu as text, each item as "caption|tag", separators as "-|-1"; the
// fill arguments for one view's menu.
#include "Client/session/TksDM.h"

#include <QAction>
#include <QMenu>
#include <QStringList>

#include <string>

inline std::string MenuItems(const QMenu &menu)
{
    QStringList items;
    for (const QAction *a : menu.actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text()) + QLatin1Char('|') + QString::number(a->data().toInt());
    return items.join(QStringLiteral(", ")).toStdString();
}

inline TksDM::TAddReports MenuArgs(QMenu &menu, int view, int screenView, int layout, int purpose)
{
    TksDM::TAddReports a;
    a.ksViewId = view;
    a.ksLayoutId = layout;
    a.ksScreenViewId = screenView;
    a.ReportPurpose = purpose;
    a.Menu = &menu;
    return a;
}
