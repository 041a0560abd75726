#pragma once

#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TksDM.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

// The screen window benchmarks' set-up: a data module of cached metadata only, with the user's data and
// settings in folders of its own; the benchmark fills the tables, then opens the window.
struct TScreenBenchBase
{
    TScreenBenchBase()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        dm = std::make_unique<TksDM>();
        dm->InstallLocalTableHandlers();
        dm->StructureVersions.Add(QStringLiteral("2"), QStringLiteral("002.052"));
    }

    // The screen's window, its master frame on this screen view and view.
    void OpenWindow(int screen, int masterScreenView, int masterView)
    {
        window = std::make_unique<TGlavni>();
        window->Request.Body().Set_ksScreenId(screen);
        window->resize(1600, 1000);
        window->MasterFrame->Current_ksScreenViewId = masterScreenView;
        window->MasterFrame->Current_ksViewId = masterView;
    }

    QTemporaryDir dir;
    std::unique_ptr<TksDM> dm;
    std::unique_ptr<TGlavni> window;
};
