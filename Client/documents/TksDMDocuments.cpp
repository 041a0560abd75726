/*
 * Stores batches of documents in a folder, then opens that folder or mails the files, and lets the
 * user pick a digital certificate. SaveEmailDocs settles the folder first, writes the documents
 * under free names and finishes with the folder or the mail. Its state between calls lives in the
 * parameter list it is given: the folder, the files written and the renames add up there until a
 * call without LastVerId does the finishing steps. SelectUserCert takes its lines from
 * GetUserCerts and remembers the pick for the current user. Where a replaceable step such as
 * FreeSpaceStep or SelectCertStep is set, it is used in place of the real disk, shell, certificate
 * store or dialog.
 */
#include "Client/session/TksDM.h"

#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kDocumentFolders.h"
#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kOfficeChecks.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/helpers/kWizardLaunchers.h"
#include "Client/helpers/TkSendMail.h"
#include "Client/session/TksDMMsgFilesRoots.h"
#include "Client/session/kNetClientCalls.h"
#include "Client/transport/TNetClient.h"
#include "Client/transport/TNetDataSet.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/WholeFile.h"
#include "Platform/ui/DialogService.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <filesystem>

// The download list appends file names to this path without adding a separator, so the path has to
// end in one.
QString TksDM::SessionTempFolder() { return TempFolderPath(ApplicationId, kuaSessionId, true, false, false); }

// The name is recorded as temporary before anything is written to it, so a caller that fails half
// way still has it on the list.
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
    // Backslashes are turned first so that fileName() cuts at both kinds of separator. A name with
    // levels is refused, not shortened: "a\b.txt" gives "b.txt", which differs from the name
    // received, and throws.
    const QString plain = QFileInfo(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    if (plain.isEmpty() || plain == QLatin1String(".") || plain == QLatin1String("..") || plain != name)
        throw Exception(DoLocalize(-1, QStringLiteral("Ime datoteke \"%s1%\" ni dovoljeno."), {name}));
    return plain;
}

} // namespace

namespace {

// File names are appended directly to the result; without the slash "C:/out" and "a.txt" would
// become "C:/outa.txt".
QString SaveFolderWithSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// Brings two spellings of a folder to one form for comparison: "C:/a/../out/" and "C:/out" both
// give "C:/out". The folder need not exist.
QString SaveFolderPath(const QString &a)
{
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath());
}

// Used just for the log line after a mail is sent; a client not listed here is logged as "Other".
QString DefaultMailClientName(TEmailClient client)
{
    switch (client) {
    case ecOutlook: return QStringLiteral("Outlook");
    case ecOutlookExpress: return QStringLiteral("OutlookExpress");
    case ecWindowsMail: return QStringLiteral("WindowsMail");
    case ecMozillaThunderbird: return QStringLiteral("MozillaThunderbird");
    default: return QStringLiteral("Other");
    }
}

} // namespace

// Answers in bytes, with a negative number meaning unknown. A step that is set replaces the query
// and its answer is passed on unchanged.
qint64 TksDM::FreeDiskSpace(const QString &Folder)
{
    if (FreeSpaceStep)
        return FreeSpaceStep(Folder);
    // The overload with an error code reports a missing or unreadable folder through that code,
    // where the other one would throw.
    std::error_code error;
    const std::filesystem::space_info info = std::filesystem::space(QFile::encodeName(Folder).constData(), error);
    // A folder whose free space cannot be read is not checked.
    return error ? -1 : qint64(info.available);
}

// DataS holds documents separated by "#", each as name, title, version id and Base64 content
// separated by "|", for example "a.txt|Offer|12|QUJD". prm is both input and output. A SaveType
// other than the two tested here still writes the files, but then neither opens a folder nor sends
// a mail.
void TksDM::SaveEmailDocs(const QString &SaveType, const QString &DataS, TNameValueList &prm)
{
    const bool toFolder = SaveType == QLatin1String("DOCSAVEFILES");
    const bool toMail = SaveType == QLatin1String("DOCEMAILFILES");
    // 1: a folder the server names is taken only inside the client's roots or when it is the folder the
    // user chose last; a server does not choose where files land.
    QString folder = prm.Value(QStringLiteral("SavePath"));
    if (!folder.isEmpty()) {
        // The remembered folder counts for saving to a folder only; for a mail batch it stays
        // empty, so the server's folder has to lie inside the roots.
        const QString last = toFolder ? GetFromCurrentUser(QStringLiteral("DOCSAVEFILES_LASTSAVEDPATH")) : QString();
        const bool chosen = !last.isEmpty() && SaveFolderPath(ServerPath(*this, folder)) == SaveFolderPath(last);
        // A root itself counts: the session's temporary folder is one.
        const QString canonical = CanonicalClientPath(ServerPath(*this, folder));
        // The path used from here on is the one that was checked, either the remembered folder or
        // the canonical form, and not the server's own spelling.
        const QString allowed = chosen ? SaveFolderPath(last)
                                       : !canonical.isEmpty() && MatchClientRoots(*this, canonical) != TRootMatch::Outside
                                                 ? canonical
                                                 : QString();
        if (allowed.isEmpty()) {
            _ClientLog(QStringLiteral("SaveEmailDocs: the server's folder \"%1\" lies outside the client's roots.")
                               .arg(folder),
                       false, true);
            // A refused folder does not end the call: emptied, it is treated below as if the
            // server had named none.
            folder.clear();
        } else {
            folder = allowed;
        }
    }
    if (folder.isEmpty()) {
        if (toFolder) {
            const QString last = GetFromCurrentUser(QStringLiteral("DOCSAVEFILES_LASTSAVEDPATH"));
            // A cancelled dialog leaves folder empty, and the call ends before anything is written
            // or remembered.
            BrowseForFolder(DoLocalize(-1, QStringLiteral("Izberite mapo")), last, true, folder);
            if (folder.isEmpty())
                return;
            SetToCurrentUser(QStringLiteral("DOCSAVEFILES_LASTSAVEDPATH"), folder);
        } else {
            folder = SessionTempFolder();
        }
        // Handed back so that a further batch with the same list finds its folder. It passes the
        // check above then, as the folder chosen last or as the session's temporary folder.
        prm.SetValue(QStringLiteral("SavePath"), folder);
    }
    folder = SaveFolderWithSlash(folder);
    // mkpath also succeeds when the folder is there already, so a failure here means it could not
    // be made.
    if (!QDir().mkpath(folder))
        throw Exception(DoLocalize(848, QStringLiteral("Navedene poti \"%s1%\" ni bilo moč ustvariti."), {folder}));
    // 2
    const bool checkSpace = prm.Value(QStringLiteral("CheckDiskSpace")) == QLatin1String("1");
    const bool checkVersion = prm.Value(QStringLiteral("CheckOnVersionId")) == QLatin1String("1");

    // 3: the batch's files and renames reach prm also when a later document fails.
    QStringList written, renames;
    // Adds to what earlier calls left under the name. The separator goes in only between old and
    // new text, and an empty list changes nothing.
    const auto extend = [&prm](const QString &name, const QStringList &items, const QString &separator) {
        if (items.isEmpty())
            return;
        const QString old = prm.Value(name);
        prm.SetValue(name, (old.isEmpty() ? QString() : old + separator) + items.join(separator));
    };
    {
        // The block around this guard has to close before the steps below, because they read both
        // lists back from prm.
        const auto keep = ScopeGuard([&] {
            // 4
            extend(QStringLiteral("AllFiles"), written, QStringLiteral(";"));
            extend(QStringLiteral("DuplicateFiles"), renames, QStringLiteral("\r\n"));
        });
        // The numbers a name of this batch has taken already: a batch of like-named documents does not
        // try them all again for each document.
        QHash<QString, int> taken;
        // The documents are read in place: a batch's contents are copied once, into their decoding.
        for (const QStringView item : QStringView(DataS).tokenize(QLatin1Char('#'))) {
            // An empty part names no file: there is nothing to write.
            if (item.isEmpty())
                continue;
            // In "a.txt|Offer|12|QUJD" the separators stand at 5, 11 and 14, which gives the title
            // "Offer", the version "12" and the content "QUJD". A missing separator makes the
            // later positions -1 too, so testing the third covers all three.
            const qsizetype first = item.indexOf(QLatin1Char('|'));
            const qsizetype second = first < 0 ? -1 : item.indexOf(QLatin1Char('|'), first + 1);
            const qsizetype third = second < 0 ? -1 : item.indexOf(QLatin1Char('|'), second + 1);
            if (third < 0)
                throw Exception(DoLocalize(-1, QStringLiteral("Dokument brez vsebine: \"%s1%\"."),
                                           {item.left(first < 0 ? item.size() : first).toString()}));
            const QString fileName = DocumentFileName(item.left(first).toString());
            QString title = item.mid(first + 1, second - first - 1).toString();
            // The title may become part of a file name, so characters Windows refuses there are
            // replaced: "1/2" becomes "1_2".
            for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
                title.replace(c, QLatin1Char('_'));
            const QString versionId = item.mid(second + 1, third - second - 1).toString();
            QByteArray bytes;
            Base64ToStream(item.mid(third + 1), bytes);

            const QFileInfo info(fileName);
            // The extension is what follows the last dot: "a.tar.gz" splits into "a.tar" and
            // ".gz". A name without a suffix stays whole, so additions go to its end.
            const QString extension = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
            QString base = info.suffix().isEmpty() ? fileName : fileName.left(fileName.size() - extension.size());
            QString candidate = folder + fileName;
            const auto exists = [](const QString &path) { return QFile::exists(path); };
            const bool onDisk = exists(candidate);
            // The same version under the plain name is left as it is. Such a document enters
            // neither AllFiles nor DuplicateFiles.
            if (checkVersion && onDisk && CommentsTag(candidate) == versionId)
                continue;
            bool renamed = false;
            bool busy = onDisk;
            // The title is tried before a number: with "a.txt" on disk and the title "Offer" the
            // next candidate is "a - Offer.txt", and it is numbered only if that is taken too.
            if (onDisk && !title.isEmpty()) {
                base += QStringLiteral(" - ") + title;
                candidate = folder + base + extension;
                renamed = true;
                // A name this batch has numbered already was there then.
                busy = taken.value(base + extension) > 0 || exists(candidate);
            }
            // The reference writes the last number tried back into the hash. With "a.txt" and "a
            // (1).txt" on disk an untitled "a.txt" tries 1 and takes 2; the next one in the batch
            // starts at 3. Nothing may be inserted into the hash while the reference is in use, as
            // that could invalidate it.
            int &last = taken[base + extension];
            for (int n = last + 1; busy; ++n) {
                last = n;
                if (n > 9999)
                    throw Exception(DoLocalize(-1, QStringLiteral("Za datoteko \"%s1%\" ni prostega imena."), {fileName}));
                candidate = folder + base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + extension;
                renamed = true;
                busy = exists(candidate);
            }
            const QString newName = QFileInfo(candidate).fileName();
            if (renamed)
                renames << (title.isEmpty()
                                    ? DoLocalize(1172, QStringLiteral("Datoteka (%s1%) je bila preimenovana v (%s2%)."),
                                                 {fileName, newName})
                                    : DoLocalize(1171,
                                                 QStringLiteral("Datoteka (%s1%) dokumenta (%s2%) je bila "
                                                                "preimenovana v (%s3%)."),
                                                 {fileName, title, newName}));
            // 3.7
            if (checkSpace) {
                // Asked again for each document, because the ones written before it have used up
                // space. A document exactly as large as the free space passes.
                const qint64 free = FreeDiskSpace(folder);
                if (free >= 0 && bytes.size() > free)
                    throw Exception(DoLocalize(1170,
                                               QStringLiteral("Na ciljni mapi je premalo prostora (%s1%) za zapis "
                                                              "datoteke (%s2%) velikosti %s3%."),
                                               {FormatFloat(QStringLiteral("#,##0 B"), double(free)), newName,
                                                FormatFloat(QStringLiteral("#,##0 B"), double(bytes.size()))}));
            }
            // Whole or not at all: a failed write leaves no piece of the document under its name.
            WriteWholeFile(candidate, bytes);
            // 3.8
            if (checkVersion)
                WriteSummaryTags(candidate, versionId, QString());
            // 3.9
            written << candidate;
            // Copies made for a mail are recorded as temporary; files saved to a folder are the
            // user's and are not.
            if (toMail)
                AddToTempFiles(candidate);
        }
    }
    // 5
    if (!prm.Value(QStringLiteral("LastVerId")).isEmpty())
        return;

    // 6
    const QStringList all = prm.Value(QStringLiteral("AllFiles")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QString duplicates = prm.Value(QStringLiteral("DuplicateFiles"));
    if (prm.Value(QStringLiteral("ShowDuplicates")) == QLatin1String("1") && !duplicates.isEmpty())
        ShowMemoWizard(DoLocalize(-1, QStringLiteral("Podvojene datoteke")),
                       DoLocalize(-1, QStringLiteral("Seznam podvojenih datotek")), duplicates, false, true, true,
                       false, QString(), QStringLiteral("OK"), 0);
    // 7
    if (toFolder) {
        if (ShellOpenStep)
            ShellOpenStep(folder, QString());
        else
            ShellOpen(folder, QString(), QString(), SW_SHOWNORMAL, true);
        return;
    }
    // 8
    if (!toMail)
        return;
    TkSendMail mail(this);
    mail.MAPI = true;
    mail.PlainText = false;
    mail.ShowDialog = true;
    mail.Attachments = all;
    const bool logging = CheckModuleStructure(17, QString());
    if (logging) {
        _ClientLog(QStringLiteral("Seznam priponk eposte (%1) %2:")
                           .arg(all.size())
                           .arg(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))));
        // The sizes are read from disk before the mail goes out, so the log shows the attachments
        // as they were handed over.
        for (const QString &file : all)
            _ClientLog(QStringLiteral("    ") + file + QStringLiteral(" (") +
                       FormatFloat(QStringLiteral("#0 bytes"), double(QFileInfo(file).size())) + QLatin1Char(')'));
    }
    mail.Send(-1);
    if (logging)
        _ClientLog(QStringLiteral("    Privzeti postni odjemalec je ") + DefaultMailClientName(mail.DefEmailClient()) +
                   QLatin1Char('.'));
}

// ---- certificates ------------------------------------------------------------------------------------------

void TksDM::GetUserCerts(QStringList &List)
{
    // The lines have the form "thumbprint=display name", and earlier content of the list is
    // dropped whichever source fills it.
    List.clear();
    if (UserCertsStep) {
        List = UserCertsStep();
        return;
    }
    // Declared before the table so that it is destroyed after it.
    const std::unique_ptr<TNetClient> client = NewShortLivedNetClient();
    std::unique_ptr<TNetDataSet> table = client->GetInstalledCertificates(ShowAllCerts);
    for (table->First(); !table->Eof(); table->Next())
        List << table->FieldByName(QStringLiteral("Thumbprint"))->AsString() + QLatin1Char('=') +
                        table->FieldByName(QStringLiteral("DisplayName"))->AsString();
}

// Returns the bare thumbprint, or an empty text when no certificate is installed or the user
// cancels; callers have to treat both as no choice.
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
    // section() returns a line without "=" whole, so both forms end up as thumbprints. Trimmed and
    // in capitals, "ab12=Work" excludes the certificate "AB12".
    if (Excluded)
        for (const QString &line : *Excluded)
            excluded.insert(line.section(QLatin1Char('='), 0, 0).trimmed().toUpper());
    // The three lists run in parallel. The name is all that follows the first "=", so
    // "AB12=CN=Work" gives the value "AB12" and the name "CN=Work".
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
    // A whole "thumbprint=name" line is cut to its thumbprint; a bare thumbprint passes unchanged.
    return picked.section(QLatin1Char('='), 0, 0);
}
