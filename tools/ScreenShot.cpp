// dv_screen_shot N: logs in to the stand-in server over the "DLL" connection (the server library from
// beside this program, on a fresh database), opens the Nth screen that has screen views (by id) in a
// screen window and sets its master grid
// up over a fixture packet: the columns of the screen's first view and layout, the navigator and the tool
// row. With "loaded" the master grid is arranged and loads its rows from the stand-in as a screen does;
// with "error" the server's next data packet is damaged first, so the grid shows its error panel.
// ./run shot screen N takes the pictures.
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TksDM.h"
#include "Client/transport/TDCOMConnection.h"
#include "Client/session/kSessionLogin.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLDocument.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextStream>
#include <QToolButton>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// The demo organisation's partners, as the grid request of the partners' view would bring them.
const char16_t *const kPartners[][8] = {
    {u"1", u"KUP001", u"Trgovina Zelenjava d.o.o.", u"SI12345678", u"Tržaška cesta 12", u"1000", u"Ljubljana",
     u"SI56 0110 0600 0012 345"},
    {u"2", u"KUP002", u"Mizarstvo Hrast s.p.", u"SI23456789", u"Kidričeva 5", u"4000", u"Kranj",
     u"SI56 0510 0801 2345 678"},
    {u"3", u"DOB001", u"Papirnica Vevče d.d.", u"SI34567890", u"Papirniški trg 1", u"1260", u"Ljubljana - Polje",
     u"SI56 0201 0001 2345 678"},
    {u"4", u"DOB002", u"Elektro Sava d.o.o.", u"SI45678901", u"Savska loka 2", u"4000", u"Kranj",
     u"SI56 2900 0005 5555 555"},
    {u"5", u"KUP003", u"Gostilna Pri lipi", u"SI56789012", u"Glavni trg 7", u"2000", u"Maribor",
     u"SI56 0451 5000 1234 567"},
};

TFieldType FieldTypeOfKind(int sfk)
{
    switch (sfk) {
    case 2: return ftInteger;
    case 3: return ftDateTime;
    case 4: case 5: return ftFloat;
    default: return ftWideString;
    }
}

// A packet of the view's fields: the partners for view 1, a few numbered rows for any other view.
void FillFixture(TClientDataSet &cds, int ksViewId)
{
    TClientDataSet *specs = ksDM->ksViewSpecCDS.get();
    QStringList names;
    for (specs->First(); !specs->Eof(); specs->Next()) {
        if (specs->FieldByName(QStringLiteral("ksViewId"))->AsInteger() != ksViewId)
            continue;
        const QString name = specs->FieldByName(QStringLiteral("FieldName"))->AsString();
        const TFieldType type = FieldTypeOfKind(specs->FieldByName(QStringLiteral("ksSfkId"))->AsInteger());
        cds.FieldDefs()->Add(name, type, type == ftWideString ? 100 : 0);
        names << name;
    }
    cds.CreateDataSet();
    if (ksViewId == 1) {
        for (const auto &row : kPartners) {
            std::vector<Variant> values;
            for (int i = 0; i < names.size() && i < 8; ++i)
                values.push_back(i == 0 ? Variant(QString::fromUtf16(row[i]).toInt()) : Variant(QString::fromUtf16(row[i])));
            cds.AppendRecord(values);
        }
    } else {
        for (int r = 1; r <= 5; ++r) {
            std::vector<Variant> values;
            for (int i = 0; i < cds.FieldCount(); ++i) {
                const TFieldType type = cds.Fields(i)->DataType();
                values.push_back(type == ftWideString ? Variant(QStringLiteral("Vrstica %1").arg(r))
                                 : type == ftDateTime ? Variant(TDateTime(45300.0 + r))
                                                      : Variant(r * 10));
            }
            cds.AppendRecord(values);
        }
    }
    cds.MergeChangeLog();
    cds.First();
}

// The stand-in's switch: its next master-grid reply carries no data packet.
void DamageNextPacket(const QString &databaseFile)
{
    sqlite3 *db = nullptr;
    const QByteArray name = QFile::encodeName(databaseFile);
    const bool ok = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                    sqlite3_exec(db, "INSERT INTO dv_grid_switch (request_type, kind) VALUES (2, 'damaged')", nullptr,
                                 nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    if (!ok)
        throw Exception(QStringLiteral("The stand-in's database %1 takes no switch").arg(databaseFile));
}

int Run(int screenNumber, const QString &mode)
{
    QTemporaryDir dir;
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "DV_REGISTRY_MACHINE_DIR"})
        qputenv(name, QFile::encodeName(dir.filePath(QString::fromLatin1(name))));
    if (qEnvironmentVariableIsEmpty("DV_STRING_CIPHER_KEY"))
        qputenv("DV_STRING_CIPHER_KEY", "dv_screen_shot stand-in key");
    // The server library opens its database when it starts: a fresh one, seeded with the demo.
    qputenv("DV_APPSERVER_DB", QFile::encodeName(dir.filePath(QStringLiteral("appserver.db"))));

    auto dm = std::make_unique<TksDM>();
    dm->SQLServerName = dm->PlainSQLServerName = QStringLiteral("localhost");
    dm->SQLDatabaseName = QStringLiteral("SorvelDemo");
    dm->DCOMConnection->ProgramFolder = QApplication::applicationDirPath();
    UseServerAddress(*dm, QStringLiteral("dll:"));
    TXMLDocument loginDoc;
    TLoginInput input;
    input.UserName = QStringLiteral("demo");
    input.Password = QStringLiteral("demo");
    const TLoginResult result = LogInToServer(*dm, loginDoc, input, true);
    if (!result.Ok)
        throw Exception(QStringLiteral("The log-in failed: ") + result.ErrorText);
    dm->DoOnCreate(nullptr);
    if (!dm->DoAfterCreate(false, nullptr))
        throw Exception(QStringLiteral("The metadata did not come"));

    // The screens that have screen views, by id; N counts among them (1: the partners of the demo).
    TClientDataSet *views = dm->ksScreenViewCDS.get();
    QList<int> screens;
    for (views->First(); !views->Eof(); views->Next()) {
        const int id = views->FieldByName(QStringLiteral("ksScreenId"))->AsInteger();
        if (!screens.contains(id))
            screens.append(id);
    }
    std::sort(screens.begin(), screens.end());
    if (screenNumber < 1 || screenNumber > screens.size())
        throw Exception(QStringLiteral("No screen %1: the screens with screen views are 1 to %2")
                                .arg(screenNumber)
                                .arg(screens.size()));
    const int screenId = screens[screenNumber - 1];
    const QString screenCaption =
            dm->LocateScreen(screenId) ? dm->ksScreenCDS->FieldByName(QStringLiteral("Caption"))->AsString() : QString();
    // Its master view: its first screen view without a master.
    int screenViewId = -1, viewId = -1, layoutId = -1, order = INT_MAX;
    for (views->First(); !views->Eof(); views->Next()) {
        if (views->FieldByName(QStringLiteral("ksScreenId"))->AsInteger() != screenId ||
            views->FieldByName(QStringLiteral("Master_ksScreenViewId"))->AsInteger() > 0)
            continue;
        const int o = views->FieldByName(QStringLiteral("FOrder"))->AsInteger();
        if (o < order) {
            order = o;
            screenViewId = views->FieldByName(QStringLiteral("ksScreenViewId"))->AsInteger();
            viewId = views->FieldByName(QStringLiteral("ksViewId"))->AsInteger();
            const TField *layout = views->FieldByName(QStringLiteral("ksLayoutId"));
            layoutId = layout->AsInteger() > 0 ? layout->AsInteger() : -1;
        }
    }
    if (viewId == -1)
        throw Exception(QStringLiteral("Screen %1 has no master view").arg(screenId));

    TGlavni window;
    window.setWindowTitle(screenCaption);
    window.FNodeInfo.ksScreenId = screenId;
    window.NodeText = screenCaption;
    window.RequestDoc = std::make_unique<TXMLDocument>();
    window.Request = dm->GetNullRequest(*window.RequestDoc);
    window.Request.Body().Set_Master_ksViewId(viewId);
    window.Request.Body().Set_Master_ksLayoutId(layoutId);
    if (auto *placeholder = window.findChild<QLabel *>(QStringLiteral("Placeholder")))
        placeholder->hide();

    TGridFrame *frame = window.MasterFrame;
    frame->Owner = &window;
    frame->IsMasterView = true;
    frame->SimpleFilterKindBtnClick(nullptr);
    frame->AfterCreate(&window);
    if (mode == QLatin1String("loaded") || mode == QLatin1String("error")) {
        if (mode == QLatin1String("error"))
            DamageNextPacket(dir.filePath(QStringLiteral("appserver.db")));
        window.Request.Body().Set_ksDMxId(screenId);
        window.Request.Body().Set_ksScreenId(screenId);
        frame->Current_ksScreenViewId = screenViewId;
        frame->DoArrange(window.RequestDoc.get(), false, false, false, nullptr, -1, false, false);
        window.ShowArranged();
        window.resize(1240, 520);
        window.show();
        return QApplication::exec();
    }
    frame->Current_ksScreenViewId = screenViewId;
    frame->Current_ksViewId = viewId;
    frame->Current_ksLayoutId = layoutId;
    frame->FillLayoutDifferences(layoutId, -1);
    if (frame->Current_Diff_DisplayLabel->IsEmpty())
        frame->FillLayoutDifferencesFromViewSpecs(viewId);
    if (dm->LocateView(viewId, false))
        frame->PrimaryIndexFields = dm->ksViewCDS->FieldByName(QStringLiteral("PrimaryIndexFields"))->AsString();
    if (layoutId != -1 && dm->LocateLayout(layoutId))
        frame->LayoutBtn->setText(dm->ksLayoutCDS->FieldByName(QStringLiteral("Caption"))->AsString());
    FillFixture(*frame->ClientDataSet, viewId);
    frame->SetupDataSet(frame->ClientDataSet.get(), true, true, true);
    frame->show();

    window.resize(1240, 440);
    window.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    bool ok = false;
    const int screenNumber = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt(&ok) : 0;
    if (!ok) {
        std::fprintf(stderr, "usage: dv_screen_shot SCREEN-NUMBER [loaded|error]\n");
        return 2;
    }
    try {
        return Run(screenNumber, argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    } catch (const Exception &e) {
        std::fprintf(stderr, "dv_screen_shot: %s\n", e.Message().toLocal8Bit().constData());
        return 1;
    }
}
