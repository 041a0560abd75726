/*
 * Runs single operations of the managed library through a bridge object that lives for one call,
 * and turns the library's error text into a result string. The signing and package calls clear
 * their outputs, get a client from the replaceable factory or the default constructor, and let
 * exceptions through; NetClientSignPdfOutcome and OpenSyntaxEditor turn them into text or an error
 * box. Before the editor opens, its metadata files can be brought up to date: the row versions
 * kept in a text file go out with the request, and the reply's versions and files are stored. That
 * step needs the global session ksDM and raises an exception without it.
 */
#include "Client/session/kNetClientCalls.h"

#include "Client/helpers/Request.h"
#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/session/TksDM.h"
#include "Client/transport/TNetClient.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/xml/XMLDocument.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

TNetClientFactory &Factory()
{
    // A function-local static is built on first use, so a setter that runs during static
    // initialization still finds a constructed object.
    static TNetClientFactory factory;
    return factory;
}

std::unique_ptr<TNetClient> ShortLivedClient()
{
    // An empty std::function tests false. The default client is therefore used until a factory is
    // set, and again once an empty one has been set.
    if (Factory())
        return Factory()();
    return std::make_unique<TNetClient>(nullptr, QCoreApplication::applicationDirPath());
}

// The library signals success by an empty error text, which becomes "OK" here; any other text is
// returned unchanged.
QString OkUnlessError(const QString &error) { return error.isEmpty() ? QStringLiteral("OK") : error; }

// The cached view table's file; the editor finds its metadata files beside it.
QString ViewTableFile()
{
    // Only ksViewCDS is tested for null here. ksDM must have been checked by the caller, as
    // RefreshEditorMetadata and OpenSyntaxEditor do.
    const QString file = ksDM->ksViewCDS ? ksDM->ksViewCDS->FileName : QString();
    return file.isEmpty() ? ksDM->LocalTablesPath + QStringLiteral("_ksView.is") : file;
}

// absolutePath() ends without a separator, and the callers append bare file names, so the slash is
// added here.
QString ViewTableFolder() { return QFileInfo(ViewTableFile()).absolutePath() + QLatin1Char('/'); }

// A metadata file replaced whole: the decoded bytes go to a temporary file renamed over the old one.
void WriteDecodedFile(const QString &fileName, const QString &base64)
{
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, out.errorString()));
    // Should the decoding throw, out is destroyed without a commit, which drops the temporary file
    // and leaves the old metadata file as it was.
    Base64ToFileStream(base64, out);
    // commit() also fails when an earlier write failed, so a short write during decoding is
    // reported here.
    if (!out.commit())
        throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, out.errorString()));
}

// Request 159 and the files it keeps up to date.
void RefreshEditorMetadata()
{
    if (!ksDM)
        throw Exception(QStringLiteral("There is no session to ask for the editor's metadata."));
    TXMLDocument doc;
    IXMLRequest request = ksDM->GetNullRequest(doc);
    const IXMLBody body = request.Body();
    body.Set_kuaRequestTypeId(159);
    body.Set_ksProgramModuleId(ProjectKind(ksDM->ProjectName, ksDM->SQLDatabaseName));
    const QString folder = ViewTableFolder();
    const QString versionsFile = folder + QStringLiteral("QuellithIRowVersions.txt");
    // Without a versions file, as on a first run, the request goes out with no row versions set.
    if (QFileInfo::exists(versionsFile)) {
        QFile f(versionsFile);
        if (!f.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(versionsFile, f.errorString()));
        QString line = QString::fromUtf8(f.readAll()).trimmed();
        // Cuts the text up to the next semicolon off the front of line. From "12;34;56;" the first
        // call gives "12" and leaves "34;56;".
        auto take = [&line]() {
            const qsizetype semicolon = line.indexOf(QLatin1Char(';'));
            const QString value = line.left(semicolon);
            line = line.mid(semicolon + 1);
            return value;
        };
        // A value counts only when its semicolon is there. A file cut short to "12;34" sends 12 as
        // the master version and leaves the other two unset.
        if (line.contains(QLatin1Char(';')))
            body.Set_MasterViewSelectedRows(take());
        if (line.contains(QLatin1Char(';')))
            body.Set_DetailViewSelectedRows(take());
        if (line.contains(QLatin1Char(';')))
            body.Set_SubDetailViewSelectedRows(take());
    }
    if (!ksDM->DoServerRequest(request))
        throw Exception(QStringLiteral("The server did not answer the editor's metadata request."));
    // The answer comes back in the same request object, so the body is fetched again after the
    // call.
    const IXMLBody reply = request.Body();
    {
        QSaveFile out(versionsFile);
        const QByteArray line = (reply.MasterViewSelectedRows() + QLatin1Char(';') + reply.DetailViewSelectedRows() +
                                 QLatin1Char(';') + reply.SubDetailViewSelectedRows() + QStringLiteral(";\r\n"))
                                        .toUtf8();
        // The conditions are tried in order, so commit() runs only after a complete write; a
        // failure at any of them keeps the old versions file.
        if (!out.open(QIODevice::WriteOnly) || out.write(line) != line.size() || !out.commit())
            throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(versionsFile, out.errorString()));
    }
    const std::pair<QString, const char *> files[] = {{reply.Master_AgregateFunctionFields(), "_ksView.dt"},
                                                      {reply.Detail_AgregateFunctionFields(), "_ksViewSpec.dt"},
                                                      {reply.SubDetail_AgregateFunctionFields(), "_ksVariable.dt"}};
    // An empty field in the reply leaves its file on disk untouched.
    for (const auto &[data, name] : files)
        if (!data.isEmpty())
            WriteDecodedFile(folder + QLatin1String(name), data);
}

} // namespace

void RefreshSyntaxEditorMetadata() { RefreshEditorMetadata(); }

void SetShortLivedNetClientFactory(TNetClientFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<TNetClient> NewShortLivedNetClient() { return ShortLivedClient(); }

void NetClientSignPdf(const QString &InputFile, const QString &OutputFile, const QString &Thumbprint, bool SaveAsPDFA,
                      int SignaturePosition, quint32 SignatureColor, QString &Result)
{
    // Cleared before the client is made, so that an exception does not leave the caller with the
    // text of an earlier call.
    Result.clear();
    const std::unique_ptr<TNetClient> client = ShortLivedClient();
    // The colour keeps its 32 bits through the cast: 0xFF000000 arrives as -16777216.
    Result = OkUnlessError(client->SignPDF(InputFile, OutputFile, Thumbprint.trimmed(), SaveAsPDFA, SignaturePosition,
                                           int(SignatureColor)));
}

QString NetClientSignPdfOutcome(const QString &InputFile, const QString &OutputFile, const QString &Thumbprint,
                                bool SaveAsPDFA, int SignaturePosition, int SignatureColor)
{
    QString outcome;
    try {
        NetClientSignPdf(InputFile, OutputFile, Thumbprint, SaveAsPDFA, SignaturePosition, quint32(SignatureColor), outcome);
    } catch (const Exception &e) {
        // Handlers are tried in order, so this one stands before the general one and takes the
        // message as a QString without decoding what().
        outcome = e.Message();
    } catch (const std::exception &e) {
        outcome = QString::fromUtf8(e.what());
    }
    return outcome;
}

void NetClientSendB2BPackage(const QString &WSUrl, const QString &FileName, const QString &SubjectArea,
                             const QString &UniqueId, bool Sign, bool Encrypt, bool Zip,
                             const QString &UserCertThumbprint, const QString &AppCertThumbprint, QString &Result)
{
    Result.clear();
    const std::unique_ptr<TNetClient> client = ShortLivedClient();
    // The bridge takes the flags as sign, zip, encrypt, while this function takes sign, encrypt,
    // zip. All are bool, so the compiler would not notice a swap.
    Result = OkUnlessError(client->RendalB2BSendPkg(WSUrl, FileName, SubjectArea, UniqueId, UserCertThumbprint.trimmed(),
                                                    AppCertThumbprint, Sign, Zip, Encrypt, false));
}

void NetClientGetB2BPackage(const QString &WSUrl, const QString &SubjectArea, bool Sign, bool Encrypt, bool Zip,
                            const QString &UserCertThumbprint, const QString &AppCertThumbprint, QString &FileName,
                            QString &UniqueId, int &RestPackages, QString &Result)
{
    Result.clear();
    // The outputs are reset as well, so a call that throws cannot leave the name or id of an
    // earlier package behind.
    FileName.clear();
    UniqueId.clear();
    RestPackages = 0;
    const std::unique_ptr<TNetClient> client = ShortLivedClient();
    Result = OkUnlessError(client->RendalB2BGetPkg(WSUrl, SubjectArea, UserCertThumbprint.trimmed(), AppCertThumbprint,
                                                   Sign, Zip, Encrypt, false, FileName, UniqueId, RestPackages));
}

void NetClientConfirmB2BPackage(const QString &WSUrl, const QString &UniqueId, const QString &UserCertThumbprint,
                                QString &Result)
{
    Result.clear();
    const std::unique_ptr<TNetClient> client = ShortLivedClient();
    Result = OkUnlessError(client->RendalB2BConfirmPkg(WSUrl, UniqueId, UserCertThumbprint.trimmed()));
}

void OpenSyntaxEditor(int EditorType, const QString &Text, bool Syntax, int ksViewId, bool IsReadOnly, QString &Result)
{
    Result.clear();
    // Puts the cursor back on every way out, including an exception while the hourglass shows.
    auto cursor = ScopeGuard([] { SetDefaultCursor(); });
    try {
        const std::unique_ptr<TNetClient> client = ShortLivedClient();
        SetHourglassCursor();
        if (Syntax)
            RefreshEditorMetadata();
        // The waiting ends here: the hourglass must not stay on while the user works in the
        // editor.
        SetDefaultCursor();
        // Without a session the editor gets an empty table name. That happens only when Syntax is
        // off, because the refresh above throws first otherwise.
        Result = client->OpenSyntaxEditor(EditorType, Text, ksDM ? ViewTableFile() : QString(), ksViewId, Syntax, IsReadOnly);
    } catch (const std::exception &e) {
        Result.clear();
        ShowErrorBox(DoLocalize(1165, QStringLiteral("Napaka pri odpiranju zunanjega urejevalnika: %s1%"),
                                {QStringLiteral("\r\n") + QString::fromUtf8(e.what())}));
    }
}
