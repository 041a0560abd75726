/*
 * Lets the user edit four connection settings of the web application, test them and store them on
 * the server. Showing the dialog fills the edits from the session's server variables. Both action
 * buttons run TestParams, which logs in to the primary and the secondary address from this
 * computer and then sends request 168; the save button goes on to SaveParams only when that
 * passed. Test and save build their request with one helper and differ in its MasterViewIsInsert
 * flag and in where the texts travel. All server access goes through the global session object
 * ksDM, so without a session the edits stay blank and a test is refused.
 */
#include "Client/shell/SEdit.h"

#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/helpers/kStringCipher.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/session/TksDM.h"
#include "Client/transport/TNetClient.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/DialogService.h"
#include "Platform/ui/Screen.h"
#include "Platform/xml/XMLDocument.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>

namespace {

const char16_t *const kDescription =
        u"Polja:\r\n"
        u" - Application - ime aplikacije s katero se bo klient prijavljal na server\r\n"
        u" - PrimaryURL - url naslov primarnega strežnika\r\n"
        u" - SecondaryURL - url naslov sekundarnega strežnika\r\n"
        u" - InternalURL - url naslov s katerim se na strežnik prijavlja SQL assembly\r\n"
        u"\r\n"
        u"Uporaba:\r\n"
        u" - za uspešno sinhronizacijo prijavnice klientov morajo biti izpolnjena vsa 3 polja (Application, "
        u"PrimaryURL, SecondaryURL)\r\n"
        u" - ustrezno je potrebno popraviti morebitne backup/test sql job-e\r\n"
        u" - Notifier sistemska (NotifierURL) mora biti nastavljena (če je v uporabi)\r\n";

// The one status of a LogOff request that lets an address pass; any other number, 200 included,
// fails the test.
constexpr int kLogOffStatus = 204;

QString Variable(const char *code)
{
    // Without a session, or with the variables' data set absent or closed, the result is empty, so
    // the dialog still opens with blank edits.
    if (!ksDM || !ksDM->ksVariableCDS || !ksDM->ksVariableCDS->Active())
        return QString();
    TClientDataSetRecords variables(ksDM->ksVariableCDS.get());
    return GetVariableValue(QString::fromLatin1(code), &variables, false).ToString();
}

// Request 168 with what both uses share.
IXMLRequest WebAppRequest(TksDM &dm, TXMLDocument &doc, bool isInsert)
{
    IXMLRequest request = dm.GetNullRequest(doc);
    const IXMLBody body = request.Body();
    body.Set_kuaRequestTypeId(168);
    body.Set_ksProgramModuleId(ProjectKind(dm.ProjectName, dm.SQLDatabaseName));
    const IXMLPrintProcessor processor = body.PrintProcessor();
    processor.Set_Language(dm.Language);
    // The request starts with empty lists. SaveParams relies on this, because its values are told
    // apart by their position among the print fields.
    body.FilterValues().Clear();
    processor.Print_Id().Clear();
    processor.PrintField().Clear();
    // This flag is what separates the two uses of request 168: false for a test, true for a save.
    body.Set_MasterViewIsInsert(isInsert);
    return request;
}

} // namespace

TSmallEdit::TSmallEdit(QWidget *parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("SmallEdit"));
    setWindowTitle(QStringLiteral("WebApp parameters"));
    setSizeGripEnabled(true);
    // The constructor's coordinates belong to this size of 426 by 399. resizeEvent repeats the
    // same numbers, so a control moved here must be moved there too. Qt delivers the resize event
    // of a hidden widget only before it is shown, when the controls it touches exist.
    resize(426, 399);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    auto label = [this](int y, const char *text) {
        auto *l = new QLabel(QString::fromLatin1(text), this);
        // The caption sits 3 pixels below the top of its 21-pixel edit so that the two texts line
        // up.
        l->move(24, y + 3);
        return l;
    };
    auto edit = [this](int y) {
        auto *e = new QLineEdit(this);
        e->setGeometry(104, y, 305, 21);
        return e;
    };
    Label1 = label(24, "Application");
    Label2 = label(51, "PrimaryURL");
    Label3 = label(78, "SecondaryURL");
    Label4 = label(105, "InternalURL");
    txtApplication = edit(24);
    txtPrimaryURL = edit(51);
    txtSecondaryURL = edit(78);
    txtInternalURL = edit(105);
    lblOpis = new QLabel(this);
    lblOpis->setGeometry(24, 144, 377, 193);
    lblOpis->setWordWrap(true);
    lblOpis->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto button = [this](int x, int w, const char *text) {
        auto *b = new QPushButton(QString::fromLatin1(text), this);
        b->setGeometry(x, 360, w, 25);
        return b;
    };
    btnTest = button(146, 88, "Test");
    sOkBtn = button(240, 88, "Test / Save");
    sCancelBtn = button(334, 75, "Cancel");
    connect(btnTest, &QPushButton::clicked, this, [this] { btnTestClick(); });
    connect(sOkBtn, &QPushButton::clicked, this, [this] { sOkBtnClick(); });
    connect(sCancelBtn, &QPushButton::clicked, this, [this] { sCancelBtnClick(); });
    MakeNetClient = [] { return std::make_unique<TNetClient>(nullptr, QCoreApplication::applicationDirPath()); };
}

TSmallEdit::~TSmallEdit() = default;

void TSmallEdit::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Filling the edits again then would overwrite what the user has typed.
    if (!event->spontaneous())
        FormShow();
}

void TSmallEdit::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Everything is placed by its difference from the design size, not from its last position, so
    // rounding or limits never add up. At a width of 526, dw is 100: the edits become 405 wide and
    // the Test button moves to x 246. At a width of 126, dw is -300 and the edits stop at 40
    // instead of shrinking to 5.
    const int dw = width() - 426, dh = height() - 399;
    for (QLineEdit *e : {txtApplication, txtPrimaryURL, txtSecondaryURL, txtInternalURL})
        e->resize(qMax(40, 305 + dw), 21);
    lblOpis->resize(qMax(40, 377 + dw), qMax(20, 193 + dh));
    btnTest->move(146 + dw, 360 + dh);
    sOkBtn->move(240 + dw, 360 + dh);
    sCancelBtn->move(334 + dw, 360 + dh);
}

void TSmallEdit::FormShow()
{
    txtApplication->setText(Variable("WebAppApplication"));
    txtPrimaryURL->setText(Variable("WebAppAddress"));
    txtSecondaryURL->setText(Variable("WebAppAddress2"));
    txtInternalURL->setText(Variable("WebAppInternalAddress"));
    lblOpis->setText(QString::fromUtf16(kDescription));
}

void TSmallEdit::btnTestClick()
{
    if (TestParams())
        ShowInfoBox(QStringLiteral("Test successful!"));
}

void TSmallEdit::sOkBtnClick()
{
    modalResult = 0;
    // The order matters: nothing is stored unless the test passed. When either step fails, the
    // dialog stays open with the entered texts.
    if (TestParams() && SaveParams()) {
        modalResult = mrOk;
        done(mrOk);
    }
}

void TSmallEdit::sCancelBtnClick()
{
    modalResult = mrCancel;
    done(mrCancel);
}

// Needs a session; TestParams checks ksDM before it calls this. Each address gets a client of its
// own, so nothing of the first login carries over to the second.
void TSmallEdit::TestAddress(const QString &Address)
{
    TksDM &dm = *ksDM;
    const std::unique_ptr<TNetClient> client = MakeNetClient();
    // The login identifies itself in one of two ways: with signing on, by the certificate's
    // thumbprint and an empty user name, otherwise by the user name and an empty thumbprint.
    const QString thumbprint = dm.DoSign ? dm.SelectedCertificateThumbprint : QString();
    const QString user = dm.DoSign ? QString() : dm.LoginUserName;
    // The session password in the clear lives only for the call.
    QString password;
    // Set up ahead of the decryption so that it runs however the function is left, by a normal
    // return or by an exception.
    auto wipe = ScopeGuard([&password] { password.fill(QLatin1Char(' ')); });
    if (!dm.Password.isEmpty())
        DecryptText(dm.Password, password);
    QString proxy = dm.ProxyType;
    // Only this mode carries the proxy's address: with a proxy of host:8080 the text becomes
    // "UPORABI:host:8080". Other modes are passed on unchanged.
    if (proxy == QLatin1String("UPORABI") && dm.WebConnection)
        proxy += QLatin1Char(':') + dm.WebConnection->Proxy;
    client->SetConnectionParameters(Address, Address, dm.ApplicationId, user, password, thumbprint, proxy,
                                    dm.DebugMode, dm.Language);
    QString errorText;
    client->NewServerLogin(errorText);
    // The login reports its failure as text. It is turned into an exception so that TestParams
    // handles every failed address in one place.
    if (!errorText.isEmpty())
        throw Exception(errorText);
    QString out;
    const int status = client->NewServerRequest(QStringLiteral("LogOff"), QString(), out);
    if (status != kLogOffStatus)
        throw Exception(QStringLiteral("Server returned: ") + QString::number(status));
}

bool TSmallEdit::TestParams()
{
    if (!ksDM) {
        ShowErrorBox(QStringLiteral("The web application's parameters need a session."));
        return false;
    }
    QString status;
    try {
        // The status is set before each attempt, so the handler below can say which of the two
        // addresses failed. A failing primary address ends the test before the secondary one is
        // tried.
        status = QStringLiteral("Testing primary address: ") + txtPrimaryURL->text();
        TestAddress(txtPrimaryURL->text());
        status = QStringLiteral("Testing secondary address: ") + txtSecondaryURL->text();
        TestAddress(txtSecondaryURL->text());
    } catch (const std::exception &e) {
        SetDefaultCursor();
        // The program's own exceptions carry their text as a QString; the text of other standard
        // exceptions is read as UTF-8.
        const QString message = dynamic_cast<const Exception *>(&e) ? static_cast<const Exception &>(e).Message()
                                                                     : QString::fromUtf8(e.what());
        TMessageBoxRequest box;
        box.Owner = this;
        box.Caption = ksDM->DoLocalize(441, QStringLiteral("Napaka"));
        box.Text = status + QStringLiteral("\r\n") + message;
        box.Flags = MB_OK | MB_ICONERROR;
        Dialogs().MessageBox(box);
        return false;
    }
    TXMLDocument doc;
    IXMLRequest request = WebAppRequest(*ksDM, doc, false);
    const IXMLBody body = request.Body();
    // The two sort-field entries only serve as carriers here: the internal address goes in the
    // master one, the application name in the detail one. The public addresses are not sent, as
    // they were tested above.
    body.Set_Master_SortFields(txtInternalURL->text());
    body.Set_Detail_SortFields(txtApplication->text());
    return ksDM->DoServerRequest(request);
}

bool TSmallEdit::SaveParams()
{
    TXMLDocument doc;
    IXMLRequest request = WebAppRequest(*ksDM, doc, true);
    const TXMLPrintFieldList fields = request.Body().PrintProcessor().PrintField();
    // The values travel as field names and are known only by their order: application, primary,
    // secondary, internal. Changing this order would change which setting receives which text.
    for (const QLineEdit *e : {txtApplication, txtPrimaryURL, txtSecondaryURL, txtInternalURL})
        fields.Add().Set_FieldName(e->text());
    if (!ksDM->DoServerRequest(request))
        return false;
    // The changed server variables are read again at once.
    ksDM->UpdateLocalTables(true, nullptr);
    return true;
}

void ShowWebAppParameters()
{
    TSmallEdit dialog(ApplicationMainForm());
    try {
        Dialogs().ExecModalForm(&dialog);
    } catch (const std::exception &e) {
        // The error display belongs to the session object, so without one the exception goes on to
        // the caller.
        if (!ksDM)
            throw;
        ksDM->AppException(&dialog, e);
    }
}
