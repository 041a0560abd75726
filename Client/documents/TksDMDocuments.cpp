#include "Client/session/TksDM.h"

#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kDocumentFolders.h"
#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kNetClientCalls.h"
#include "Client/helpers/kOfficeChecks.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/transport/TNetClient.h"
#include "Client/transport/TNetDataSet.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/DialogService.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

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
    Q_UNUSED(Monitor) // the window system places the dialog
    QStringList certificates;
    GetUserCerts(certificates);
    if (Excluded)
        certificates.erase(std::remove_if(certificates.begin(), certificates.end(),
                                          [Excluded](const QString &line) {
                                              return Excluded->contains(line.section(QLatin1Char('='), 0, 0),
                                                                        Qt::CaseInsensitive);
                                          }),
                           certificates.end());
    if (SelectCertStep)
        return SelectCertStep(certificates);
    QDialog dialog(DialogOwnerForm());
    dialog.setWindowTitle(DoLocalize(-1, QStringLiteral("Izbira digitalnega potrdila")));
    auto *layout = new QVBoxLayout(&dialog);
    if (!AdditionalText.isEmpty())
        layout->addWidget(new QLabel(AdditionalText, &dialog));
    auto *list = new QListWidget(&dialog);
    for (const QString &line : certificates) {
        auto *item = new QListWidgetItem(line.section(QLatin1Char('='), 1), list);
        item->setData(Qt::UserRole, line.section(QLatin1Char('='), 0, 0));
    }
    list->setCurrentRow(0);
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (Dialogs().ExecModalForm(&dialog) != QDialog::Accepted || !list->currentItem())
        return QString();
    return list->currentItem()->data(Qt::UserRole).toString();
}
