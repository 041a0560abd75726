#include "Client/session/TksDM.h"

#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kProjectFolders.h"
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

namespace {

// The folders the server names in its paths, each with a trailing "/".
bool SessionPathToken(TksDM &dm, const QString &name, QString &value)
{
    if (name == QLatin1String("MYDOCSPATH")) {
        QString folder;
        if (dm.ksVariableCDS && dm.ksVariableCDS->Active()) {
            TClientDataSetRecords variables(dm.ksVariableCDS.get());
            folder = GetVariableValue(QStringLiteral("CheckInCheckOutDocOverride"), &variables, false).ToString();
        }
        value = folder.isEmpty() ? GetMyDocumentsFolder() + QLatin1Char('/') : folder;
    } else if (name == QLatin1String("DVEXEPATH")) {
        value = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    } else if (name == QLatin1String("DESKTOPPATH")) {
        value = GetDesktopFolder() + QLatin1Char('/');
    } else if (name == QLatin1String("USERPROFILEPATH")) {
        value = GetProfileFolder() + QLatin1Char('/');
    } else if (name == QLatin1String("APPDATAPATH")) {
        value = GetAppDataFolder() + QLatin1Char('/');
    } else if (name == QLatin1String("TMPDIRPATH")) {
        value = TempFolderPath(dm.ApplicationId, dm.kuaSessionId, true, false, false);
    } else if (name == QLatin1String("DATABASENAME")) {
        value = dm.SQLDatabaseName;
    } else if (name == QLatin1String("APIPREFIX")) {
        value = dm.ServerURL.endsWith(QLatin1Char('/')) ? dm.ServerURL : dm.ServerURL + QLatin1Char('/');
    } else {
        return false;
    }
    return true;
}

} // namespace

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
        if (SessionPathToken(*this, name, value)) {
            // the system's own tokens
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
    return result + Path.mid(last);
}
