#pragma once

// A main window logged in to the stand-in server, as the log-in leaves it, for the tests of screens and
// links; and a short text of a parsed link (the fields that differ from the parser's defaults).
#include "Client/grid/PContextInfo.h"
#include "Client/session/TksDM.h"
#include "Client/shell/Mainp.h"
#include "tests/support/StandInSession.h"

#include <QStringList>

#include <memory>

class MainWindowSessionTest : public StandInSessionTest
{
protected:
    void SetUp() override
    {
        StartServer();
        server->SetFilesFolder(env.Path(QStringLiteral("files")));
        QDir().mkpath(env.Path(QStringLiteral("files")));
    }
    void TearDown() override { main.reset(); }

    TMain &Open(bool ddMode = false)
    {
        if (!dm)
            CreatedSession();
        main.reset();
        main = std::make_unique<TMain>(ddMode);
        main->OpenShellTarget = [](const QUrl &) { return true; };
        if (ddMode)
            main->FormShow();
        else
            main->AfterFormShow(main.get());
        main->ProgramStarted = true;
        return *main;
    }

    // The screen window of a demo screen, laid out as the program tree opens it (the tree's nodes name
    // their DMx by the screen's number).
    TGlavni *OpenDemoScreen(int screenId)
    {
        if (!main)
            Open();
        TGlavni *g = main->CreateNewGlavni(main.get(), false, false, screenId);
        TNodeValues v;
        v.ksProgramModuleId = 15;
        v.ksDMxId = screenId;
        v.ksScreenId = screenId;
        v.Text = QStringLiteral("Vozlišče");
        main->AssignNodeInfoToGlavni(g, v);
        EXPECT_TRUE(main->PostimajDesnoStran(g, nullptr));
        return g;
    }

    std::unique_ptr<TMain> main;
};

// "Field=value" for each field that differs from the parser's defaults, in declaration order.
inline QString Describe(const PContextInfo &c)
{
    const PContextInfo d;
    QStringList out;
    const auto i = [&](const char *name, int value, int byDefault) {
        if (value != byDefault)
            out << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(value);
    };
    const auto s = [&](const char *name, const QString &value) {
        if (!value.isEmpty())
            out << QStringLiteral("%1=%2").arg(QLatin1String(name), value);
    };
    const auto b = [&](const char *name, bool value, bool byDefault) {
        if (value != byDefault)
            out << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(value ? 1 : 0);
    };
#define DV_I(f) i(#f, c.f, d.f)
#define DV_S(f) s(#f, c.f)
#define DV_B(f) b(#f, c.f, d.f)
    DV_I(ActionType); DV_I(ViewId); DV_S(PositionId); DV_I(ActionId); DV_I(Master_ActionId); DV_I(Detail_ActionId);
    DV_I(SubDetail_ActionId); DV_I(ActivePage); DV_I(ActiveComp); DV_I(ActiveCompSelStart); DV_I(ActiveCompSelLength);
    DV_I(ksProgramModuleId); DV_I(ksDMxId); DV_I(ksScreenId); DV_I(ksProgTreeId); DV_I(ReportId);
    DV_I(Original_ksProgTreeId); DV_S(LnkText); DV_B(HasChildren); DV_I(ImageIndex); DV_I(SelectedIndex);
    DV_S(PrefixKeyField); DV_S(PrefixKey); DV_S(SQLFilter_FieldValues); DV_I(SQLFilter_ksViewSpecId);
    DV_I(SQLFilter_ksScreenViewId); DV_I(SQLFilter_ksScreenViewLayoutId); DV_I(SQLFilter_ksLayoutId);
    DV_I(SQLFilter_ksSfkId); DV_I(SQLFilterType); DV_S(lnkURL); DV_S(FileName); DV_B(FilterAlsoRoot);
    DV_B(IsFromFilter); DV_I(RootPositionId); DV_I(MasterViewPosition); DV_I(DetailViewPosition);
    DV_I(SubDetailViewPosition); DV_I(MasterViewPosition_RecNo); DV_I(DetailViewPosition_RecNo);
    DV_I(SubDetailViewPosition_RecNo); DV_I(MasterActiveTab); DV_I(DetailActiveTab); DV_I(SubDetailActiveTab);
    DV_I(Master_ksLayoutId); DV_I(Detail_ksLayoutId); DV_I(SubDetail_ksLayoutId); DV_S(Params);
    DV_B(MasterGridWasAlreadyOpened); DV_B(DetailGridWasAlreadyOpened); DV_B(SubDetailGridWasAlreadyOpened);
    DV_S(MasterFilters); DV_S(DetailFilters); DV_S(SubDetailFilters);
#undef DV_I
#undef DV_S
#undef DV_B
    return out.join(QLatin1Char(' '));
}
