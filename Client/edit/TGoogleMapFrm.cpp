/*
 * Shows a driving route on a web page in a dialog and reads the route's length back from it.
 * LoadMap puts the request script into a page template and hands the page to the browser. When the
 * page has loaded, and on each timer tick, GetCalculation asks it for the total, and ShowLength
 * keeps the number, shows it and emits CalculationRead. The template and its base address are
 * shared by all dialogs through one static, filled on first use by EnsureTemplate or beforehand by
 * SetPageTemplate.
 */
#include "Client/edit/TGoogleMapFrm.h"

#include "Client/helpers/kSmallHelpers.h"
#include "Client/session/TksDM.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/os/Registry.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/web/WebEngine.h"

#include <QEventLoop>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// The template read once for the program's life, and the address it came from.
struct TRouteTemplate
{
    bool Loaded = false;
    QString Html;
    QUrl Base;
};

TRouteTemplate &RouteTemplate()
{
    static TRouteTemplate t;
    return t;
}

constexpr qint64 kMaxTemplateBytes = 1 << 20;
constexpr int kTemplateWaitMs = 5000;

// Reads one value of the RouteMap key, the user's before the machine's. A missing or blank value,
// or a root that throws, passes the search on to the next root; an empty result means that neither
// had it.
QString Setting(const QString &name)
{
    for (const TRegRoot root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        try {
            TRegistry reg(root);
            if (reg.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\Sorvel\\dv\\Client\\RouteMap")) && reg.ValueExists(name)) {
                const QString value = reg.ReadString(name).trimmed();
                if (!value.isEmpty())
                    return value;
            }
        } catch (const ERegistryException &) {
            // An unreadable setting is no setting.
        }
    }
    return QString();
}

// The template's text from a local file or a web address, bounded; empty when it cannot be had.
QString FetchTemplate(const QUrl &address)
{
    if (address.isLocalFile()) {
        QFile file(address.toLocalFile());
        // A file over the limit is refused whole, since a template cut off at 1 MiB would be a
        // broken page.
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxTemplateBytes)
            return QString();
        return QString::fromUtf8(file.read(kMaxTemplateBytes));
    }
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return QString();
    // The download waits in a local event loop: the function returns only when the reply has
    // finished or the time is up, and the program's other events are still handled meanwhile.
    QNetworkAccessManager network;
    QNetworkRequest request(address);
    request.setTransferTimeout(kTemplateWaitMs);
    QNetworkReply *reply = network.get(request);
    QByteArray body;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        body += reply->readAll();
        // Past the limit, abort() finishes the reply with an error, which quits the loop and makes
        // the result empty.
        if (body.size() > kMaxTemplateBytes) {
            body.clear();
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Bounds the whole wait. The transfer timeout above starts anew whenever bytes arrive, so a
    // slow trickle could outlast it.
    QTimer::singleShot(kTemplateWaitMs, &loop, &QEventLoop::quit);
    // A reply that has already finished would send no further signal to quit the loop.
    if (!reply->isFinished())
        loop.exec();
    // Picks up bytes not yet read by the handler above; after an error or a timeout the partial
    // text is dropped.
    if (reply->isFinished() && reply->error() == QNetworkReply::NoError)
        body += reply->readAll();
    else
        body.clear();
    reply->deleteLater();
    return QString::fromUtf8(body);
}

void EnsureTemplate()
{
    TRouteTemplate &t = RouteTemplate();
    if (t.Loaded)
        return;
    // The PageTemplate setting wins; without it the address is derived from ServerURL or, when
    // that is empty, from the web connection's URL.
    QString address = Setting(QStringLiteral("PageTemplate"));
    if (address.isEmpty() && ksDM) {
        const QString server = !ksDM->ServerURL.isEmpty() ? ksDM->ServerURL
                               : ksDM->WebConnection    ? ksDM->WebConnection->URL()
                                                        : QString();
        address = TGoogleMapFrm::ServerPageAddress(server).toString();
    }
    const QUrl url = QUrl::fromUserInput(address);
    t.Html = address.isEmpty() ? QString() : FetchTemplate(url);
    const QString base = Setting(QStringLiteral("MapAddress"));
    // The page is loaded under this address, so its relative links resolve against it; without a
    // MapAddress setting it is the template's own address.
    t.Base = base.isEmpty() ? url : QUrl(base);
    const QString key = Setting(QStringLiteral("MapKey"));
    // The key is put into the shared copy, so a changed MapKey setting has no effect once a
    // template is loaded.
    t.Html.replace(QStringLiteral("§key§"), QString::fromLatin1(QUrl::toPercentEncoding(key)));
    // A template that could not be had is asked for again next time.
    t.Loaded = !t.Html.isEmpty();
}

// A script string of the text: quotes, backslashes and line ends escaped, and "</" broken so that no
// text ends the page's script element.
QString ScriptString(const QString &text)
{
    // The text is encoded as a one-element array and the brackets are cut off: a"b becomes
    // ["a\"b"] and then "a\"b", with its quotes included.
    QString json = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    json = json.mid(1, json.size() - 2);
    json.replace(QStringLiteral("</"), QStringLiteral("<\\/"));
    // These two line separators may stand unescaped in JSON, but in older JavaScript they end the
    // line and so break a string literal.
    json.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    json.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return json;
}

// Evaluates to the value attribute of the last input whose id is "total" in any letter case, or ''
// when there is none; with two such inputs holding 100 and 250 it gives 250.
const char *const kLastTotal =
        "(function () { var v = ''; var inputs = document.getElementsByTagName('input');"
        " for (var i = 0; i < inputs.length; i++) { if ((inputs[i].id || '').toLowerCase() === 'total') {"
        " var a = inputs[i].getAttribute('value'); v = a === null ? '' : a; } } return v; })()";

} // namespace

TGoogleMapFrm::TGoogleMapFrm(QWidget *owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Izračun poti"));
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);
    resize(626, 375);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    WebBrowser1 = new QWebEngineView(this);
    WebBrowser1->setPage(new QWebEnginePage(WebProfile(), WebBrowser1));
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    column->addWidget(WebBrowser1, 1);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(41);
    column->addWidget(Panel1);
    auto *row = new QHBoxLayout(Panel1);
    row->setContentsMargins(16, 6, 11, 10);
    Label1 = new QLabel(QStringLiteral("Dolžina poti:"), Panel1);
    lblDolzina = new QLabel(QStringLiteral("..."), Panel1);
    lblDolzina->setObjectName(QStringLiteral("lblDolzina"));
    btnOk = new QPushButton(QStringLiteral("OK"), Panel1);
    btnOk->setFixedSize(75, 25);
    btnCancel = new QPushButton(QStringLiteral("Prekliči"), Panel1);
    btnCancel->setFixedSize(75, 25);
    row->addWidget(Label1);
    row->addWidget(lblDolzina);
    row->addStretch(1);
    row->addWidget(btnOk);
    row->addWidget(btnCancel);
    connect(btnOk, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    // The page reports a route only when it has one: the length is read when the page is ready and
    // again every five seconds, so that a route the user drags shows its new length.
    Timer1 = new QTimer(this);
    Timer1->setInterval(5000);
    connect(Timer1, &QTimer::timeout, this, [this] { GetCalculation(); });
    connect(WebBrowser1, &QWebEngineView::loadFinished, this, [this](bool) { GetCalculation(); });
    Timer1->start();
}

TGoogleMapFrm::~TGoogleMapFrm() = default;

// Asks for a round trip: the start is both origin and destination and the end is a stopover, so A
// and B give the route A, B, A. When either place is empty, the request is Ljubljana to Ljubljana.
QString TGoogleMapFrm::RequestScript(const QString &startPos, const QString &endPos)
{
    static const QString eol = QStringLiteral("\r\n");
    if (startPos.isEmpty() || endPos.isEmpty())
        return QStringLiteral("var request = {") + eol + QStringLiteral("       origin: \"Ljubljana\",") + eol +
               QStringLiteral("       destination: \"Ljubljana\",") + eol +
               QStringLiteral("       travelMode: google.maps.DirectionsTravelMode.DRIVING") + eol +
               QStringLiteral("     };") + eol;
    const QString s = ScriptString(startPos), e = ScriptString(endPos);
    return QStringLiteral("var request = {") + eol + QStringLiteral("       origin: ") + s + QStringLiteral(",") + eol +
           QStringLiteral("       destination: ") + s + QStringLiteral(",") + eol +
           QStringLiteral("       waypoints:[{location: ") + e + QStringLiteral(", stopover: true}],") + eol +
           QStringLiteral("       travelMode: google.maps.DirectionsTravelMode.DRIVING") + eol +
           QStringLiteral("     };") + eol;
}

QUrl TGoogleMapFrm::ServerPageAddress(const QString &serverUrl)
{
    // The server's folder: its address without the gateway's file name.
    QString folder = serverUrl.trimmed();
    if (folder.isEmpty())
        return QUrl();
    // resolved() drops whatever follows the last slash. A last level with a dot counts as the file
    // name and goes, so /dv/gate.dll gives /dv/pages/routemap.html; /dv has no dot and gets a
    // slash, without which dv would be lost.
    if (!folder.section(QLatin1Char('/'), -1).contains(QLatin1Char('.')) && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return QUrl(folder).resolved(QUrl(QStringLiteral("pages/routemap.html")));
}

QString TGoogleMapFrm::LengthText(int metres)
{
    // Dividing by 1000.0 keeps the fraction: 1500 metres are 1.5 before rounding, where an integer
    // division would give 1.
    return FloatToStr(RoundMoney(metres / 1000.0)) + QStringLiteral(" km");
}

QString TGoogleMapFrm::PageTemplate()
{
    EnsureTemplate();
    return RouteTemplate().Html;
}

QUrl TGoogleMapFrm::MapAddress()
{
    EnsureTemplate();
    return RouteTemplate().Base;
}

// Takes the text as it is, without replacing §key§. An empty html leaves Loaded false, so the next
// use fetches the template as usual.
void TGoogleMapFrm::SetPageTemplate(const QString &html, const QUrl &base)
{
    TRouteTemplate &t = RouteTemplate();
    t.Html = html;
    t.Base = base;
    t.Loaded = !html.isEmpty();
}

void TGoogleMapFrm::LoadMap(const QString &startPos, const QString &endPos)
{
    QString page = PageTemplate();
    // Only this local copy is changed; the shared template keeps its §request§ marker for the next
    // route.
    page.replace(QStringLiteral("§request§"), RequestScript(startPos, endPos));
    WebBrowser1->setHtml(page, MapAddress());
}

void TGoogleMapFrm::GetCalculation()
{
    if (!WebBrowser1 || !WebBrowser1->page())
        return;
    // The script's result arrives later, possibly after the dialog is gone; the guarded pointer is
    // null by then and the result is ignored.
    QPointer<TGoogleMapFrm> self(this);
    WebBrowser1->page()->runJavaScript(QString::fromLatin1(kLastTotal), [self](const QVariant &value) {
        if (self)
            self->ShowLength(value.toString());
    });
}

void TGoogleMapFrm::ShowLength(const QString &value)
{
    bool ok = false;
    const int metres = value.trimmed().toInt(&ok);
    // Empty text, or text that is not a whole number, counts as 0 metres. The signal below is sent
    // even then, so a listener cannot take it as proof of a route.
    dolzinaM = ok ? metres : 0;
    lblDolzina->setText(LengthText(dolzinaM));
    emit CalculationRead();
}
