#include "Client/session/TksDM.h"

#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kDocumentFolders.h"
#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kNetClientCalls.h"
#include "Client/helpers/kOfficeChecks.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/helpers/kWizardLaunchers.h"
#include "Client/transport/TNetClient.h"
#include "Client/transport/TNetDataSet.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/DialogService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

QString TksDM::SessionTempFolder() { return TempFolderPath(ApplicationId, kuaSessionId, true, false, false); }

QString TksDM::CreateTempFile(const QString &Extension)
{
    const QString name = jiGetTempFileName(ApplicationId, kuaSessionId, Extension, QString());
    AddToTempFiles(name);
    return name;
}

namespace {

// The stored file name of a document: its last level only, so that a name from the server never leads
// the file out of the target folder.
QString DocumentFileName(const QString &name)
{
    const QString plain = QFileInfo(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    if (plain.isEmpty() || plain == QLatin1String(".") || plain == QLatin1String("..") || plain != name)
        throw Exception(DoLocalize(-1, QStringLiteral("Ime datoteke \"%s1%\" ni dovoljeno."), {name}));
    return plain;
}

} // namespace

void TksDM::SaveEmailDocs(const QString &SaveType, const QString &DataS, TNameValueList &prm)
{
    const bool toFolder = SaveType == QLatin1String("DOCSAVEFILES");
    QString folder = prm.Value(QStringLiteral("SavePath"));
    if (folder.isEmpty()) {
        if (toFolder) {
            const QString last = GetFromCurrentUser(QStringLiteral("DOCSAVEFILES_LASTSAVEDPATH"));
            BrowseForFolder(DoLocalize(-1, QStringLiteral("Izberite mapo")), last, true, folder);
            if (folder.isEmpty())
                return;
            SetToCurrentUser(QStringLiteral("DOCSAVEFILES_LASTSAVEDPATH"), folder);
        } else {
            folder = SessionTempFolder();
        }
        prm.SetValue(QStringLiteral("SavePath"), folder);
    }
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (!QDir().mkpath(folder))
        throw Exception(DoLocalize(848, QStringLiteral("Navedene poti \"%s1%\" ni bilo moč ustvariti."), {folder}));
    const bool checkVersion = prm.Value(QStringLiteral("CheckOnVersionId")) == QLatin1String("1");

    QStringList written, renames;
    for (const QString &item : DataS.split(QLatin1Char('#'))) {
        if (item.isEmpty())
            continue;
        const QStringList parts = item.split(QLatin1Char('|'));
        if (parts.size() < 4)
            throw Exception(DoLocalize(-1, QStringLiteral("Dokument brez vsebine: \"%s1%\"."), {parts.first()}));
        const QString fileName = DocumentFileName(parts[0]);
        QString title = parts[1];
        for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
            title.replace(c, QLatin1Char('_'));
        const QString versionId = parts[2];
        QByteArray bytes;
        Base64ToStream(item.section(QLatin1Char('|'), 3), bytes);

        const QFileInfo info(fileName);
        const QString extension = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
        QString base = info.suffix().isEmpty() ? fileName : fileName.left(fileName.size() - extension.size());
        QString candidate = folder + fileName;
        if (checkVersion && QFile::exists(candidate) &&
            SummaryTagValue(SummaryPropertiesText(candidate), QStringLiteral("Comments")) == versionId)
            continue;
        bool renamed = false;
        if (QFile::exists(candidate) && !title.isEmpty()) {
            base += QStringLiteral(" - ") + title;
            candidate = folder + base + extension;
            renamed = true;
        }
        for (int n = 1; QFile::exists(candidate); ++n) {
            if (n > 9999)
                throw Exception(DoLocalize(-1, QStringLiteral("Za datoteko \"%s1%\" ni prostega imena."), {fileName}));
            candidate = folder + base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + extension;
            renamed = true;
        }
        if (renamed) {
            const QString newName = QFileInfo(candidate).fileName();
            renames << (title.isEmpty()
                                ? DoLocalize(1172, QStringLiteral("Datoteka (%s1%) je bila preimenovana v (%s2%)."),
                                             {fileName, newName})
                                : DoLocalize(1171,
                                             QStringLiteral("Datoteka (%s1%) dokumenta (%s2%) je bila preimenovana "
                                                            "v (%s3%)."),
                                             {fileName, title, newName}));
        }
        QFile out(candidate);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            throw Exception(QStringLiteral("Napaka pri zapisovanju datoteke \"%1\".").arg(candidate));
        out.close();
        if (checkVersion)
            WriteSummaryTags(candidate, versionId, QString());
        written << candidate;
        if (!toFolder)
            AddToTempFiles(candidate);
    }
    const auto extend = [&prm](const QString &name, const QStringList &items, const QString &separator) {
        if (items.isEmpty())
            return;
        const QString old = prm.Value(name);
        prm.SetValue(name, (old.isEmpty() ? QString() : old + separator) + items.join(separator));
    };
    extend(QStringLiteral("AllFiles"), written, QStringLiteral(";"));
    extend(QStringLiteral("DuplicateFiles"), renames, QStringLiteral("\r\n"));
    if (!prm.Value(QStringLiteral("LastVerId")).isEmpty())
        return;

    const QStringList all = prm.Value(QStringLiteral("AllFiles")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QString duplicates = prm.Value(QStringLiteral("DuplicateFiles"));
    if (prm.Value(QStringLiteral("ShowDuplicates")) == QLatin1String("1") && !duplicates.isEmpty())
        ShowInfoBox(DoLocalize(-1, QStringLiteral("Seznam podvojenih datotek")) + QStringLiteral(":\r\n") + duplicates);
    if (toFolder)
        ShellOpen(folder, QString(), QString(), SW_SHOWNORMAL, true);
    else if (SaveType == QLatin1String("DOCEMAILFILES"))
        ComposeMail(QString(), QString(), QString(), &all, QString(), QString());
}

// ---- certificates ------------------------------------------------------------------------------------------

void TksDM::GetUserCerts(QStringList &List)
{
    List.clear();
    if (UserCertsStep) {
        List = UserCertsStep();
        return;
    }
    const std::unique_ptr<TNetClient> client = NewShortLivedNetClient();
    std::unique_ptr<TNetDataSet> table = client->GetInstalledCertificates(ShowAllCerts);
    for (table->First(); !table->Eof(); table->Next())
        List << table->FieldByName(QStringLiteral("Thumbprint"))->AsString() + QLatin1Char('=') +
                        table->FieldByName(QStringLiteral("DisplayName"))->AsString();
}

QString TksDM::SelectUserCert(const QString &AdditionalText, int Monitor, const QStringList *Excluded)
{
    QStringList certificates;
    GetUserCerts(certificates);
    if (certificates.isEmpty()) {
        ShowInfoBox(DoLocalize(648, QStringLiteral("Nameščenega nimate nobenega digitalnega potrdila.")));
        return QString();
    }
    // Excluded lines are "thumbprint=..." or bare thumbprints.
    QSet<QString> excluded;
    if (Excluded)
        for (const QString &line : *Excluded)
            excluded.insert(line.section(QLatin1Char('='), 0, 0).trimmed().toUpper());
    QStringList offered, names, values;
    for (const QString &line : certificates) {
        const QString thumbprint = line.section(QLatin1Char('='), 0, 0);
        if (excluded.contains(thumbprint.trimmed().toUpper()))
            continue;
        offered << line;
        names << line.section(QLatin1Char('='), 1);
        values << thumbprint;
    }
    const QString title = (AdditionalText.isEmpty() ? QString() : AdditionalText + QStringLiteral(": "))
                          + DoLocalize(649, QStringLiteral("Izbira digitalnega potrdila"));
    const QString subtitle = DoLocalize(650, QStringLiteral("Izberite digitalno potrdilo iz seznama."));
    QString picked;
    if (SelectCertStep)
        picked = SelectCertStep(offered);
    else
        ShowSelectWizard(title, subtitle, names.join(QLatin1Char(';')), values.join(QLatin1Char(';')),
                         GetFromCurrentUser(QStringLiteral("LastUserSelectedCertificate")), QString(), Monitor, picked);
    // A cancelled choice clears the remembered one, so that the next list starts without a default.
    SetToCurrentUser(QStringLiteral("LastUserSelectedCertificate"), picked);
    return picked.section(QLatin1Char('='), 0, 0);
}
