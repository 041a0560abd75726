// The central bank's B2B receive: every waiting package of a report group fetched through the managed
// library, booked by the application server (request 164) and then confirmed to the central bank.
#include "Client/session/TksDM.h"

#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/helpers/Request.h"
#include "Client/session/kNetClientCalls.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/xml/XMLDocument.h"

#include <QFile>

namespace {

// The service's code for a queue with nothing waiting.
const QString kB2BEmptyQueueCode = QStringLiteral("Rendal-90853");
const QString kB2BNothingWaiting = QStringLiteral("Na Rendal na vas ne čaka nobeno sporočilo.");
// A run never takes more packages than this; the service would otherwise keep it busy for ever.
constexpr int kB2BMaxRounds = 1000;

// A variable set that is missing or closed gives an empty text, so a flag read through it counts
// as off and the location shrinks to the proxy part alone.
QString B2BVariableText(TksDM &dm, const char *code)
{
    if (!dm.ksVariableCDS || !dm.ksVariableCDS->Active())
        return QString();
    TClientDataSetRecords variables(dm.ksVariableCDS.get());
    return GetVariableValue(QString::fromLatin1(code), &variables, false).ToString();
}

// The text has to be exactly "1": an empty text, "true" or "1 " all mean off.
bool B2BVariableFlag(TksDM &dm, const char *code) { return B2BVariableText(dm, code) == QLatin1String("1"); }

} // namespace

// Returns how many packages were both booked and confirmed, also when the run stops early on an
// error. A round has a fixed order: fetch, book, confirm, count. An unsupported type throws before
// a certificate is asked for or a package fetched.
int TksDM::ReceiveAndConfirmDataFromB2BWS(const QString &REPORTGROUPTYPE, bool ShowEmptyMessages)
{
    QString subjectArea;
    if (REPORTGROUPTYPE == QLatin1String("2"))
        subjectArea = QStringLiteral("VRP2");
    else if (REPORTGROUPTYPE == QLatin1String("1"))
        subjectArea = QStringLiteral("SMO2");
    else
        throw Exception(QStringLiteral("Unsupported report group type: ") + REPORTGROUPTYPE);

    // A certificate already selected is used without a question. If the user has to be asked and
    // none results, the run ends with 0 before it reaches the service.
    QString thumbprint = SelectedCertificateThumbprint;
    if (thumbprint.isEmpty())
        thumbprint = SelectUserCert(subjectArea, 0, nullptr);
    if (thumbprint.isEmpty())
        return 0;

    TXMLDocument requestDoc;
    IXMLRequest request = GetNullRequest(requestDoc);
    // Declared outside the try block so that the handlers below can still return the packages
    // confirmed before the failure.
    int counter = 0;
    try {
        int waiting = 0;
        int rounds = 0;
        do {
            QString fileName, uniqueId, result;
            // The proxy part may carry credentials: the location goes to the library and nowhere else.
            QString proxy;
            // The settings are read afresh in each round, and the proxy text is joined straight
            // onto the location. The confirmation further down uses this same location.
            GetProxySettings(proxy);
            const QString location = B2BVariableText(*this, "RendalB2B_WSLocation") + proxy;
            {
                ShowWaitMessage(subjectArea + QStringLiteral(": Prejemanje v teku ..."), nullptr, 2000);
                // The inner block ends right after the fetch, so the wait message is gone before a
                // box below appears, and also when the fetch throws.
                auto clear = ScopeGuard([this] { ClearWaitMessage(nullptr); });
                NetClientGetB2BPackage(location, subjectArea,
                                       B2BVariableFlag(*this, "Velmora_SignRequired"),
                                       B2BVariableFlag(*this, "Velmora_CryptRequired"),
                                       B2BVariableFlag(*this, "Velmora_CompressRequired"), thumbprint, QString(), fileName,
                                       uniqueId, waiting, result);
            }
            // Whatever is not "OK" ends the run. An empty queue is an ordinary end, told to the
            // user just on request, while other results are shown as errors; packages of earlier
            // rounds stay counted.
            if (result != QLatin1String("OK")) {
                if (result.contains(kB2BEmptyQueueCode)) {
                    if (ShowEmptyMessages)
                        ShowInfoBox(kB2BNothingWaiting);
                } else {
                    ShowErrorBox(QStringLiteral("Pri prejemu je prišlo do napake: ") + result);
                }
                return counter;
            }
            // No file and nothing waiting books nothing: the round falls through and the loop
            // condition ends the run.
            if (fileName.isEmpty()) {
                // Packages said to wait but none came: asking again would bring the same answer for ever.
                if (waiting > 0) {
                    ShowErrorBox(QStringLiteral("Pri prejemu je prišlo do napake: ")
                                 + QStringLiteral("Rendal ni poslal nobenega sporočila, čeprav jih čaka še %1.").arg(waiting));
                    return counter;
                }
            } else {
                QByteArray content;
                {
                    // The inner block closes the file before it is removed, since Windows does not
                    // delete a file that is held open this way.
                    QFile file(fileName);
                    if (!file.open(QIODevice::ReadOnly))
                        throw Exception(QStringLiteral("Cannot read file \"%1\".").arg(fileName));
                    content = file.readAll();
                }
                QFile::remove(fileName);
                SetToRequest(request, 164, -1, -1);
                TXMLBody body = request.Body();
                // The selection fields carry the package here: its id as the master rows, its
                // content in Base64 as the detail rows and the report group as the sub-detail
                // rows.
                body.Set_ksProgramModuleId(ProjectKind(ProjectName, SQLDatabaseName));
                body.Set_MasterViewSelectedRows(uniqueId);
                body.Set_DetailViewSelectedRows(PackStreamToBase64(content));
                body.Set_SubDetailViewSelectedRows(REPORTGROUPTYPE);
                // A booking that fails leaves the package unconfirmed, so that it is offered again.
                if (!DoServerRequest(request, subjectArea + QStringLiteral(": Knjiženje odgovora v teku ..."), nullptr))
                    return counter;
                {
                    ShowWaitMessage(subjectArea + QStringLiteral(": Potrjevanje prejema v teku ..."), nullptr, 2000);
                    auto clear = ScopeGuard([this] { ClearWaitMessage(nullptr); });
                    // Comes after the booking on purpose, with the id and certificate of the
                    // fetch. If it fails, the package is booked but not counted, and the run
                    // stops.
                    NetClientConfirmB2BPackage(location, uniqueId, thumbprint, result);
                }
                if (result != QLatin1String("OK")) {
                    ShowErrorBox(QStringLiteral("Pri potrditvi prejema je prišlo do napake: ") + result);
                    return counter;
                }
                ++counter;
            }
            // With 5 packages still waiting after round 1000 the run stops with a box; with 0
            // waiting after that same round it ends normally.
            if (++rounds >= kB2BMaxRounds && waiting != 0) {
                ShowErrorBox(QStringLiteral("Pri prejemu je prišlo do napake: ")
                             + QStringLiteral("prejem se je ustavil po %1 sporočilih, čaka jih še %2.").arg(rounds).arg(waiting));
                return counter;
            }
        } while (waiting != 0);
    } catch (const EAbort &) {
        // An abort passes on to the caller without a box.
        throw;
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        // In a thrown text the code must be followed by a colon, as in "Rendal-90853: ...", which
        // is stricter than the test on the result above.
        if (text.contains(kB2BEmptyQueueCode + QLatin1Char(':'))) {
            if (ShowEmptyMessages)
                ShowInfoBox(kB2BNothingWaiting);
        } else {
            ShowErrorBox(text);
        }
        return counter;
    }
    // Reached when a round leaves nothing waiting; the early returns above skip this closing
    // message.
    if (counter > 0)
        ShowInfoBox(subjectArea + QStringLiteral(": Število prevzetih sporočil: ") + QString::number(counter)
                    + QStringLiteral("\r\nSporočila si lahko ogledate v opciji »Izmenjava z Rendal\\Prejeto«."));
    else if (ShowEmptyMessages)
        ShowInfoBox(kB2BNothingWaiting);
    return counter;
}
