// The newer server's grid frame on a screen window: the demo partners set up from a schema made of the
// cached view specifications, the context's filter applied and "Kraj" added from the filters offered for
// the grid. The offer is read from the stand-in's database as the newer server answers it: the filter
// fields of the grid's view that its context lacks. "screen-new": the XML-based screen "Partnerji in
// računi (XML)" whose tabs, contexts and rows the newer server's stand-in answers over the same database.
// "edit-new": a partner in the XML-context edit form with its invoices tab.
#include "tools/WindowShot.h"

#include "Client/edit/CEditNew.h"
#include "Client/grid/TGridFrameNew.h"
#include "Client/session/TNameValueList.h"
#include "Client/helpers/kWizardLaunchers.h"
#include "Client/screens/TGlavniNew.h"
#include "Client/session/TksDM.h"
#include "Client/session/kNewServerAnswers.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLDocument.h"
#include "Platform/xml/XMLTree.h"

#include <QEventLoop>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTabBar>
#include <QTabWidget>

#include <sqlite3.h>

namespace {

constexpr int kPartnersView = 1;
const QString kGridId = QStringLiteral("039-partnerji");

TStandInLogOn &LogOn()
{
    static TStandInLogOn logOn;
    return logOn;
}

// The stand-in's database, read for the newer server's grids and the partners' rows.
sqlite3 *Database()
{
    static sqlite3 *db = [] {
        sqlite3 *opened = nullptr;
        if (sqlite3_open_v2(LogOn().DatabaseFile().toUtf8().constData(), &opened, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK)
            throw Exception(QStringLiteral("The stand-in's database does not open"));
        return opened;
    }();
    return db;
}

QString Column(sqlite3_stmt *stmt, int col)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, col));
    return text ? QString::fromUtf8(text) : QString();
}

// The pick of the filter offer: "Kraj" when it is offered, else the first field.
class TTownPick : public IInputWizard
{
public:
    int ShowModal() override
    {
        const QStringList offered = PickValues.split(QLatin1Char(';'));
        Value = offered.contains(QStringLiteral("Kraj")) ? QStringLiteral("Kraj") : offered.value(0);
        return 1;
    }
};

// The schema a load would bring: the cached view specifications of the partners.
void FillSchema(TGridFrameNew *frame)
{
    TClientDataSet &schema = *frame->DSchemaCDS;
    schema.CreateDataSet();
    TClientDataSet *specs = ksDM->ksViewSpecCDS.get();
    for (specs->First(); !specs->Eof(); specs->Next()) {
        if (specs->FieldByName(QStringLiteral("ksViewId"))->AsInteger() != kPartnersView)
            continue;
        schema.Append();
        for (const char *name : {"ksViewSpecId", "FieldName", "ksSfkId", "Visible", "Description", "PickList",
                                 "PickValues", "DisplayFormat", "EditMask"})
            if (const TField *from = specs->FindField(QString::fromLatin1(name)))
                schema.FieldByName(QString::fromLatin1(name))->SetAsString(from->AsString());
        schema.FieldByName(QStringLiteral("ksViewId"))->SetAsInteger(kPartnersView);
        schema.FieldByName(QStringLiteral("Order"))->SetAsString(specs->FieldByName(QStringLiteral("FOrder"))->AsString());
        schema.FieldByName(QStringLiteral("Label"))->SetAsString(specs->FieldByName(QStringLiteral("DisplayLabel"))->AsString());
        schema.FieldByName(QStringLiteral("Width"))->SetAsString(specs->FieldByName(QStringLiteral("DisplayWidth"))->AsString());
        schema.Post();
    }
}

// The rows a load would bring: the first partners of the demo.
void FillRows(TGridFrameNew *frame)
{
    TClientDataSet &cds = *frame->ClientDataSet;
    if (cds.Active())
        cds.Close();
    cds.FieldDefs()->Clear();
    cds.ClearFields();
    const char *names[] = {"PartnerId", "Sifra", "Naziv", "DavcnaStevilka", "Ulica", "Posta", "Kraj", "IBAN"};
    for (const char *name : names)
        cds.FieldDefs()->Add(QString::fromLatin1(name), name == names[0] ? ftInteger : ftWideString, 60);
    cds.CreateDataSet();
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(Database(),
                       "SELECT id, code, name, tax_number, street, post_code, city, iban FROM partner ORDER BY id LIMIT 14",
                       -1, &stmt, nullptr);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        std::vector<Variant> row{Variant(int(sqlite3_column_int(stmt, 0)))};
        for (int c = 1; c < 8; ++c)
            row.push_back(Variant(Column(stmt, c)));
        cds.AppendRecord(row);
    }
    sqlite3_finalize(stmt);
    cds.First();
}

// The answer to "addFilters?id=": one element per filter field of the partners that the context lacks.
QString OfferedFilters(const QString &Context)
{
    QString fields;
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(Database(),
                       "SELECT FieldName, COALESCE(NULLIF(Caption, ''), DisplayLabel, FieldName) FROM ksViewSpec "
                       "WHERE ksViewId = 1 AND IsFilter = '1' ORDER BY FOrder",
                       -1, &stmt, nullptr);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
        if (!Context.contains(QStringLiteral("FieldName=\"") + Column(stmt, 0) + QLatin1Char('"')))
            fields += QStringLiteral("<Field FieldName=\"%1\" Label=\"%2\"/>")
                              .arg(Column(stmt, 0).toHtmlEscaped(), Column(stmt, 1).toHtmlEscaped());
    sqlite3_finalize(stmt);
    return QStringLiteral("<Filters><Fields>") + fields + QStringLiteral("</Fields></Filters>");
}

QString GridContextText()
{
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(Database(), "SELECT Context FROM ns_grid WHERE GridId = '039-partnerji'", -1, &stmt, nullptr);
    const QString context = stmt && sqlite3_step(stmt) == SQLITE_ROW ? Column(stmt, 0) : QString();
    sqlite3_finalize(stmt);
    return context;
}

std::unique_ptr<QWidget> NewerGridWindow(const QString &language)
{
    LogOn().LogIn(ShotUser(language));
    ksDM->UserIsAdmin = QStringLiteral("1");
    ksDM->NewServerRequestStep = [](const QString &action, const QString &, QString &out) {
        if (action != QStringLiteral("addFilters?id=") + kGridId)
            return 400;
        out = OfferedFilters(GridContextText());
        return 200;
    };
    WizardWindows().InputWizard = [](QWidget *) { return std::unique_ptr<IInputWizard>(new TTownPick); };
    auto window = std::make_unique<TGlavniNew>();
    window->RequestDoc = std::make_unique<TXMLDocument>();
    window->Request = ksDM->GetNullRequest(*window->RequestDoc);
    window->Request.Body().Set_Master_ksViewId(kPartnersView);
    window->Request.Body().Set_Master_ksLayoutId(-1);
    if (auto *placeholder = window->findChild<QLabel *>(QStringLiteral("Placeholder")))
        placeholder->hide();
    auto *frame = qobject_cast<TGridFrameNew *>(window->MasterFrame);
    if (!frame)
        throw Exception(QStringLiteral("The newer screen window made no newer grid frame"));
    frame->Owner = window.get();
    frame->IsMasterView = true;
    frame->CommonPanelAvailable = true;
    frame->AfterCreate(window.get());
    frame->GridId = kGridId;
    frame->SetGridContext(GridContextText());
    frame->DoArrange(window->RequestDoc.get(), false, false, false, nullptr, -1, false, false);
    // What the load will do: rows and schema, the context's filters, then the columns.
    FillSchema(frame);
    FillRows(frame);
    frame->ApplyContextFilters(frame->GridContext());
    frame->SetupDataSet(frame->ClientDataSet.get(), true, false, false);
    frame->ShowFilterPupClick(nullptr);
    window->ShowArranged();
    frame->RefreshFilterPanel();
    window->resize(1180, 520);
    return window;
}

// The stand-in server's front for the newer server's actions, for this session.
void UseNewerServerFront()
{
    ksDM->NewServerRequestStep = [](const QString &action, const QString &data, QString &out) {
        static QNetworkAccessManager network;
        QNetworkRequest request(QUrl(QString(ksDM->WebConnection->URL()).replace(QStringLiteral("httpsrvr.dll"),
                                                                                 QStringLiteral("newer"))));
        request.setRawHeader("X-Dv-Action", action.toUtf8());
        request.setRawHeader("X-Dv-Session", QByteArray::number(ksDM->kuaSessionId));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml; charset=utf-8"));
        QNetworkReply *reply = network.post(request, data.toUtf8());
        QEventLoop wait;
        QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
        wait.exec();
        out = QString::fromUtf8(reply->readAll());
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    };
}

// The XML-based partners screen as the main window opens it: the screen answer fills the tabs and their
// contexts, the master tab is chosen and loads through "getGrid", then the partner's invoices below.
std::unique_ptr<QWidget> NewerScreenWindow(const QString &language)
{
    constexpr int kScreen = 44;
    LogOn().LogIn(ShotUser(language));
    UseNewerServerFront();
    auto window = std::make_unique<TGlavniNew>();
    window->RequestDoc = std::make_unique<TXMLDocument>();
    window->Request = ksDM->GetNullRequest(*window->RequestDoc);
    window->Request.Body().Set_ksScreenId(kScreen);
    window->FNodeInfo.ksScreenId = kScreen;
    if (auto *placeholder = window->findChild<QLabel *>(QStringLiteral("Placeholder")))
        placeholder->hide();
    QString answer;
    if (!ksDM->DoNewServerRequest(QStringLiteral("getScreen?ksScreenId=%1").arg(kScreen), QString(), answer))
        throw Exception(QStringLiteral("The newer server gave no screen"));
    window->TabsContext = std::make_unique<TNameValueList>();
    LoadScreenTabsXml(window->ScreenTabsCDS.get(), ksDM->ScreenTabFieldDefs.get(), answer, *window->TabsContext, false);
    window->MasterTabs = QStringList{QStringLiteral("440")};
    window->MasterTabControl->addTab(QStringLiteral("Partnerji"));
    window->resize(1180, 640);
    window->MasterTabControlChange(0);
    window->ShowArranged();
    window->RefreshDetailTabs(false, 1, 440, nullptr, false);
    return window;
}

// A partner in the XML-context edit form, its edit container opened at the stand-in newer server, on its
// invoices tab, which the server's grid fills.
std::unique_ptr<QWidget> EditNewWindow(const QString &language)
{
    LogOn().LogIn(ShotUser(language));
    UseNewerServerFront();
    auto form = std::make_unique<TClientEditNew>();
    form->XMLBasedEdit = true;
    form->Request = ksDM->GetNullRequest(*form->RequestDoc);
    form->Request.Body().Set_Master_ksViewId(kPartnersView);
    form->Request.Body().Set_MasterViewPosition(1);
    if (!form->DoOnFormShow(form.get(), false))
        throw Exception(QStringLiteral("The XML-context edit form did not open"));
    form->resize(900, 560);
    for (int i = 0; i < form->ePageControl->count(); ++i)
        if (TClientEdit::EditTabId(form->ePageControl->widget(i)) == 2) {
            form->ePageControl->setCurrentIndex(i);
            form->DoOnePageControlChange(form->ePageControl, true, false, false, -1);
        }
    return form;
}

} // namespace

std::vector<TShot> NewerGridShots()
{
    return {{"screen-newer-grid", NewerGridWindow}, {"screen-new", NewerScreenWindow}, {"edit-new", EditNewWindow}};
}
