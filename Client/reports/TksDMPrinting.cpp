/*
 * Settles which printer a job uses and turns path templates into usable paths. kPrinterDialog
 * looks up the printer stored for a report, asks the user where needed, makes the choice current
 * and records it in the shared PrinterSettings members that PrintFiles reads. The index it returns
 * has meaning only against the list from AvailablePrinters. ParsePathConsts replaces the client's
 * own tokens first and leaves the rest to the managed library or, without it, to the environment.
 */
#include "Client/session/TksDM.h"

#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/session/kNetClientCalls.h"
#include "Client/transport/TNetClient.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/ui/DialogService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>

namespace {

// The remembered printer of a report on this computer: "printer;bin".
QString ReportPrinterValueName(int ksReportId, const QString &computerName)
{
    // Report 12 on computer PC1 gives "ksReport_12_PC1", so each computer keeps its own choice.
    return QStringLiteral("ksReport_%1_%2").arg(ksReportId).arg(computerName);
}

// %NAME% of the environment; other tokens stay as written.
QString EnvironmentTokens(const QString &path)
{
    static const QRegularExpression token(QStringLiteral("%([A-Za-z_][A-Za-z0-9_]*)%"));
    QString result;
    qsizetype last = 0;
    for (auto it = token.globalMatch(path); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString value = qEnvironmentVariable(m.captured(1).toLocal8Bit().constData());
        // Skipping leaves "last" where it was, so an unset or empty variable's token is copied
        // unchanged with the next piece of text.
        if (value.isEmpty())
            continue;
        result += path.mid(last, m.capturedStart() - last) + value;
        last = m.capturedEnd();
    }
    return result + path.mid(last);
}

} // namespace

QStringList TksDM::AvailablePrinters() const
{
    // A PrinterNames function, when set, replaces the system's list for everything that works with
    // printer indexes here.
    return PrinterNames ? PrinterNames() : QPrinterInfo::availablePrinterNames();
}

// Returns an index into AvailablePrinters, or -1 when the dialog is cancelled or answers outside
// the list. Copies and UserBinCode supply the dialog's starting values and are left unchanged on
// -1.
int TksDM::kPrinterDialog(int &Copies, int &UserBinCode, int ksReportId, bool DoNotShowPrinterDialog)
{
    const QStringList printers = AvailablePrinters();
    const QString valueName = ReportPrinterValueName(ksReportId, ComputerName);
    int remembered = -1, rememberedBin = -1;
    // A report id of -1 stands for no report: nothing is looked up here and nothing is stored at
    // the end.
    if (ksReportId != -1) {
        const QStringList parts = GetFromCurrentUser(valueName).split(QLatin1Char(';'));
        // With "Office;3" stored, the index is that of "Office" in today's list and the bin is 3.
        // A printer no longer listed gives -1, as an empty value does, and a missing or unreadable
        // bin also becomes -1.
        remembered = parts.first().isEmpty() ? -1 : int(printers.indexOf(parts.first()));
        bool ok = false;
        const int bin = parts.value(1).toInt(&ok);
        rememberedBin = ok ? bin : -1;
    }
    // The remembered printer becomes the current one, in the orientation the current one has.
    if (remembered >= 0)
        MakeCurrentPrinter(printers[remembered], rememberedBin < 0 ? 0 : rememberedBin);
    // The dialog can be skipped only when the stored printer still exists; otherwise it is shown
    // despite the flag. This way out leaves the copy count alone.
    if (DoNotShowPrinterDialog && remembered >= 0) {
        UserBinCode = rememberedBin;
        PrinterSettings_PrinterIndex = remembered;
        PrinterSettings_UserBinCode = rememberedBin;
        return remembered;
    }
    TPrintDialogRequest request;
    request.Owner = DialogOwnerForm();
    request.Printers = printers;
    request.PrinterIndex = remembered;
    request.Copies = Copies;
    // The bin belongs to its printer, so the caller's bin is offered only when no printer was
    // remembered.
    request.BinCode = remembered >= 0 ? rememberedBin : UserBinCode;
    // The answer is checked before anything is stored, so a cancelled dialog leaves the shared
    // printer settings as they were.
    if (!Dialogs().PrintDialog(request) || request.PrinterIndex < 0 || request.PrinterIndex >= printers.size())
        return -1;
    MakeCurrentPrinter(printers[request.PrinterIndex], request.BinCode);
    Copies = request.Copies;
    UserBinCode = request.BinCode;
    PrinterSettings_PrinterIndex = request.PrinterIndex;
    PrinterSettings_Copies = Copies;
    PrinterSettings_UserBinCode = UserBinCode;
    // The name is stored, not the index, because the list may be ordered differently next time.
    if (ksReportId != -1)
        SetToCurrentUser(valueName, printers[request.PrinterIndex] + QLatin1Char(';') + QString::number(UserBinCode));
    return request.PrinterIndex;
}


void TksDM::MakeCurrentPrinter(const QString &PrinterName, int Bin)
{
    // The orientation is read before the printer changes, since choosing another printer can
    // replace the page layout.
    QPrinter &current = CurrentPrinter();
    const QPageLayout::Orientation orientation = current.pageLayout().orientation();
    current.setPrinterName(PrinterName);
    current.setPageOrientation(orientation);
    SetBinSelection(Bin);
}

QString TksDM::ParsePathConsts(const QString &Path)
{
    const auto folder = [](const QString &path) { return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/'); };
    QString result = Path;
    // A site's document folder (often on a share) stands before the user's own.
    const QString override = VariableText(QStringLiteral("CheckInCheckOutDocOverride"));
    // This must come before the tokens below: once %MYDOCSPATH% has been replaced by the user's
    // folder, the override would find nothing. The override goes in as written, with no slash
    // added.
    if (!override.trimmed().isEmpty())
        result.replace(QStringLiteral("%MYDOCSPATH%"), override);
    // The value is a function so that a folder is looked up only when its token occurs in the
    // path. Token names must match in case.
    const auto token = [&result](const char *name, const std::function<QString()> &value) {
        const QString t = QString::fromLatin1(name);
        if (result.contains(t))
            result.replace(t, value());
    };
    token("%dvEXEPATH%", [&] { return folder(QCoreApplication::applicationDirPath()); });
    token("%MYDOCSPATH%", [&] { return folder(GetMyDocumentsFolder()); });
    token("%DESKTOPPATH%", [&] { return folder(GetDesktopFolder()); });
    token("%USERPROFILEPATH%", [&] { return folder(GetProfileFolder()); });
    token("%TMPDIRPATH%", [&] { return TempFolderPath(ApplicationId, kuaSessionId, true, false, false); });
    token("%APPDATAPATH%", [&] { return folder(GetAppDataFolder()); });
    token("%DATABASENAME%", [&] { return SQLDatabaseName; });
    token("%APIPREFIX%", [&] {
        // The server's address; without one, the connection's folder (its address without the gateway's file).
        QString address = ServerURL;
        if (address.isEmpty() && WebConnection)
            address = WebConnection->URL();
        const qsizetype slash = address.lastIndexOf(QLatin1Char('/'));
        if (slash > address.indexOf(QStringLiteral("//")) + 1 && address.mid(slash).contains(QLatin1Char('.')))
            address.truncate(slash);
        return address.isEmpty() || address.endsWith(QLatin1Char('/')) ? address : address + QLatin1Char('/');
    });
    // What is left (environment variables, other folders) the managed library knows.
    if (result.count(QLatin1Char('%')) >= 2) {
        // A token needs two percent signs, so a path with fewer never gets here. A
        // LibraryParsePath function, when set, spares creating the client.
        if (LibraryParsePath) {
            result = LibraryParsePath(result);
        } else {
            const std::unique_ptr<TNetClient> client = NewShortLivedNetClient();
            // A program without the library beside it (a bare test binary) still has its environment.
            result = QFileInfo::exists(client->LibraryFileName()) ? client->ParsePath(result) : EnvironmentTokens(result);
        }
    }
    // Joining a folder that ends in a separator with a path that begins with one doubles it; a network
    // path's leading two stay.
    for (qsizetype i = result.indexOf(QStringLiteral("\\\\"), 2); i >= 2; i = result.indexOf(QStringLiteral("\\\\"), i))
        result.remove(i, 1);
    return result;
}
