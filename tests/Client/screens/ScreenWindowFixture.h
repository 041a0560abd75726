#pragma once

// A screen window over hand-filled screen views: screen 5 has the master view 1 with the detail views 2
// ("A") and 3 ("B"), the right view 4 ("R", AlwaysShowOnLayer 4) and the subdetail view 5 ("S") under 2;
// screen 6 has the master 7 and its detail 8 ("C"), reached through DetailsFrom_ksScreenViewId. The
// levels below the master show special frames, so arranging them asks no server.

#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Platform/xml/XMLDocument.h"
#include "tests/Client/session/SessionTablesFixture.h"

#include <QStringList>
#include <QTabBar>

#include <memory>

struct TScreenViewRow
{
    int Id, Screen, Master, DetailView, DetailLayout;
    QString Caption, OnLayer, AlwaysShow, Vis, Alone, FrameMinimized;
    int DetailsFrom;
};

class ScreenWindowTest : public SessionTablesTest
{
protected:
    static std::vector<TScreenViewRow> DefaultRows()
    {
        return {
                {1, 5, -1, -1, -1, "Glavni", "", "0", "", "", "0", -1},
                {2, 5, 1, 20, 21, "A", "", "", "", "", "0", -1},
                {3, 5, 1, 30, 31, "B", "", "", "", "", "0", -1},
                {4, 5, 1, -1, -1, "R", "4", "", "", "", "1", -1},
                {5, 5, 2, 50, 51, "S", "", "", "", "", "0", -1},
                {7, 6, -1, -1, -1, "Drugi", "", "", "", "", "0", 1},
                {8, 6, 7, 80, 81, "C", "", "", "", "", "0", -1},
        };
    }

    // With Optional the table carries the optional columns; a cache without them reads as before them.
    void FillScreenViews(const std::vector<TScreenViewRow> &rows, bool Optional = true)
    {
        QString fields = QStringLiteral("ksScreenViewId:i;ksScreenId:i;Master_ksScreenViewId:i;ksViewId:i;ksLayoutId:i;"
                                        "Detail_ksViewId:i;Detail_ksLayoutId:i;ScreenViewType:s;MasterConnections:s;"
                                        "Caption:s;FOrder:i");
        if (Optional)
            fields += QStringLiteral(";AlwaysShowOnLayer:s;AlwaysShowDetailTabs:s;VisConstraintFields:s;"
                                     "ShowTabWhenAlone:s;FrameMinimized:s;DetailsFrom_ksScreenViewId:i");
        std::vector<std::vector<Variant>> values;
        const auto id = [](int v) { return v == -1 ? Variant() : Variant(v); };
        for (const TScreenViewRow &r : rows) {
            std::vector<Variant> row{Variant(r.Id),       Variant(r.Screen),        id(r.Master),
                                     Variant(10 * r.Id),  Variant(10 * r.Id + 1),   id(r.DetailView),
                                     id(r.DetailLayout),  Variant(r.Master == -1 ? QStringLiteral("0") : QStringLiteral("1")),
                                     Variant(QStringLiteral("Id=Id")), Variant(r.Caption), Variant(r.Id)};
            if (Optional)
                for (const Variant &v : {Variant(r.OnLayer), Variant(r.AlwaysShow), Variant(r.Vis), Variant(r.Alone),
                                         Variant(r.FrameMinimized), id(r.DetailsFrom)})
                    row.push_back(v);
            values.push_back(row);
        }
        FillTable(dm->ksScreenViewCDS.get(), fields, values);
    }

    std::unique_ptr<TGlavni> Window(int Width = 1000, int Height = 900)
    {
        auto g = std::make_unique<TGlavni>();
        g->Request.Body().Set_ksScreenId(5);
        g->MasterFrame->Current_ksScreenViewId = 1;
        g->MasterFrame->Current_ksViewId = 10;
        g->resize(Width, Height);
        return g;
    }

    // The master frame's rows: one per town.
    static void MasterRows(TGlavni &g, const QStringList &Towns)
    {
        std::vector<std::vector<Variant>> rows;
        int id = 1;
        for (const QString &town : Towns)
            rows.push_back({Variant(id++), Variant(town)});
        FillTable(g.MasterFrame->ClientDataSet.get(), QStringLiteral("Id:i;Kraj:s"), rows);
        g.MasterFrame->PrimaryIndexFields = QStringLiteral("Id");
        g.MasterFrame->PrimaryIndexFields_Obstaja = true;
    }

public:
    static QString TabTexts(const QTabBar *bar)
    {
        QStringList texts;
        for (int i = 0; i < bar->count(); ++i)
            texts << bar->tabText(i);
        return texts.join(QLatin1Char(','));
    }
};
