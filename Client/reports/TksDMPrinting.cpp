#include "Client/session/TksDM.h"

#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/transport/kWebConnection.h"
#include "Client/helpers/kSystemVariables.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/ui/DialogService.h"

#include <QCoreApplication>
#include <QDir>
#include <QPrinterInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace {

// The remembered printer of a report on this computer: "printer;bin".
QString ReportPrinterValueName(int ksReportId, const QString &computerName)
{
    return QStringLiteral("ksReport_%1_%2").arg(ksReportId).arg(computerName);
}

} // namespace

QStringList TksDM::AvailablePrinters() const
{
    return PrinterNames ? PrinterNames() : QPrinterInfo::availablePrinterNames();
}

int TksDM::kPrinterDialog(int &Copies, int &UserBinCode, int ksReportId, bool DoNotShowPrinterDialog)
{
    const QStringList printers = AvailablePrinters();
    const QString valueName = ReportPrinterValueName(ksReportId, ComputerName);
    int remembered = -1, rememberedBin = -1;
    if (ksReportId != -1) {
        const QStringList parts = GetFromCurrentUser(valueName).split(QLatin1Char(';'));
        remembered = parts.first().isEmpty() ? -1 : int(printers.indexOf(parts.first()));
        bool ok = false;
        const int bin = parts.value(1).toInt(&ok);
        rememberedBin = ok ? bin : -1;
    }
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
    request.BinCode = remembered >= 0 ? rememberedBin : UserBinCode;
    if (!Dialogs().PrintDialog(request) || request.PrinterIndex < 0 || request.PrinterIndex >= printers.size())
        return -1;
    Copies = request.Copies;
    UserBinCode = request.BinCode;
    PrinterSettings_PrinterIndex = request.PrinterIndex;
    PrinterSettings_Copies = Copies;
    PrinterSettings_UserBinCode = UserBinCode;
    if (ksReportId != -1)
        SetToCurrentUser(valueName, printers[request.PrinterIndex] + QLatin1Char(';') + QString::number(UserBinCode));
    return request.PrinterIndex;
}


QString TksDM::ParsePathConsts(const QString &Path)
{
    static const QRegularExpression token(QStringLiteral("%([A-Za-z_][A-Za-z0-9_]*)%"));
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString result;
    qsizetype last = 0;
    for (auto it = token.globalMatch(Path); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1).toUpper();
        QString value;
        if (SessionPathToken(name, value)) {
            // the session's own folders and names
        } else if (name == QLatin1String("TEMP") || name == QLatin1String("TMP"))
            value = QDir::tempPath();
        else if (name == QLatin1String("USERPROFILE") || name == QLatin1String("HOME"))
            value = GetProfileFolder();
        else if (name == QLatin1String("DESKTOP"))
            value = GetDesktopFolder();
        else if (name == QLatin1String("MYDOCUMENTS") || name == QLatin1String("PERSONAL"))
            value = GetMyDocumentsFolder();
        else if (name == QLatin1String("APPDATA"))
            value = GetAppDataFolder();
        else if (name == QLatin1String("LOCALAPPDATA"))
            value = GetLocalAppDataFolder();
        else if (environment.contains(m.captured(1)))
            value = environment.value(m.captured(1));
        else
            continue; // stays as written
        result += Path.mid(last, m.capturedStart() - last) + value;
        last = m.capturedEnd();
    }
    result += Path.mid(last);
    // Joining a folder that ends in a separator with a path that begins with one doubles it.
    for (qsizetype i = result.indexOf(QStringLiteral("\\\\"), 2); i >= 2; i = result.indexOf(QStringLiteral("\\\\"), i))
        result.remove(i, 1);
    return result;
}

bool TksDM::SessionPathToken(const QString &Name, QString &Value)
{
    const auto folder = [](const QString &path) { return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/'); };
    if (Name == QLatin1String("MYDOCSPATH")) {
        const QString override = VariableText(QStringLiteral("CheckInCheckOutDocOverride"));
        Value = override.isEmpty() ? folder(GetMyDocumentsFolder()) : override;
    } else if (Name == QLatin1String("DVEXEPATH")) {
        Value = folder(QCoreApplication::applicationDirPath());
    } else if (Name == QLatin1String("DESKTOPPATH")) {
        Value = folder(GetDesktopFolder());
    } else if (Name == QLatin1String("USERPROFILEPATH")) {
        Value = folder(GetProfileFolder());
    } else if (Name == QLatin1String("APPDATAPATH")) {
        Value = folder(GetAppDataFolder());
    } else if (Name == QLatin1String("TMPDIRPATH")) {
        Value = TempFolderPath(ApplicationId, kuaSessionId, true, false, false);
    } else if (Name == QLatin1String("DATABASENAME")) {
        Value = SQLDatabaseName;
    } else if (Name == QLatin1String("APIPREFIX")) {
        // The server's folder: its address without the gateway's file name.
        QString address = WebConnection ? WebConnection->URL() : QString();
        const qsizetype slash = address.lastIndexOf(QLatin1Char('/'));
        if (slash > address.indexOf(QStringLiteral("//")) + 1 && address.mid(slash).contains(QLatin1Char('.')))
            address.truncate(slash);
        Value = address.isEmpty() ? QString() : folder(address);
    } else {
        return false;
    }
    return true;
}
