// The download list of a reply: every file the server hands over, item by item by its SendType. Every path
// the server names is made canonical and must lie inside the client's roots (TksDMMsgFilesRoots.h); a
// refused item is named in a box and the list goes on. Only files this session wrote are recorded as
// temporary, never a folder the server names.
#include "Client/session/TksDM.h"
#include "Client/session/TksDMMsgFilesRoots.h"

#include "Client/documents/kPGP.h"
#include "Client/helpers/TkSendMail.h"
#include "Client/helpers/kBase64Files.h"
#include "Client/helpers/kBase64Texts.h"
#include "Client/controls/kBrowserMessages.h"
#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kOfficeDocuments.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/session/kAddinInstall.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/helpers/kTextHelpers.h"
#include "Client/session/kServerPrinting.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/WholeFile.h"
#include "Platform/ui/DialogService.h"
#include "Platform/xml/XMLNodeBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

// Holds references, so it is valid only during the pass of the loop that made it. lastItem lets
// items that merely show their folder open it once, at the end of the list.
struct TListItem
{
    TksDM &dm;
    QObject *sender;
    const IXMLDownloadFileList &item;
    bool lastItem;
};

// An item the client will not carry out: the user is told which path, and the list goes on.
struct ERefusedItem
{
    // The path or name as the server wrote it, for the box and the log. The type has no base
    // class, so handlers for Exception let it through to the loop in DownloadFileList.
    QString Path;
};

// PGP as text with the default "0": "true", "false" or a number; anything else is false.
bool PgpFlag(const IXMLDownloadFileList &item)
{
    // " TRUE " and "2" give true; "0", "yes" and an empty text give false.
    const QString text = item.ChildValue("PGP").trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok && n != 0;
}

// Plain Base64 straight from the document's bytes into the file, a block at a time: a large item costs
// neither a text copy of itself nor its decoded bytes in memory. Characters outside the alphabet are
// skipped and the first "=" ends the data, as the lenient reading of such texts does.
void PlainBase64ToFile(const IXMLDownloadFileList &item, const QString &file)
{
    const QByteArray text = XmlChildValueBytes(item, "FileContent");
    // QSaveFile writes beside the target and replaces it at commit(), so a throw before that
    // leaves an earlier file of the name untouched.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("\"%1\" cannot be written: %2").arg(file, out.errorString()));
    // 1,048,576 characters, a multiple of four, so a full block decodes to 786,432 bytes without
    // splitting a group of four between two blocks.
    constexpr qsizetype kBlock = 4 * 256 * 1024;
    QByteArray block;
    block.reserve(kBlock);
    const auto flush = [&](bool last) {
        // The last flush takes the remainder even if it is no full group: "QUI" without its "="
        // still gives the two bytes "AB".
        const qsizetype whole = last ? block.size() : block.size() / 4 * 4;
        // fromRawData copies nothing, so block must not change until the decoding is done; the
        // removal comes after the write for that reason.
        const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromRawData(block.constData(), whole));
        if (out.write(bytes) != bytes.size())
            throw Exception(QStringLiteral("\"%1\" cannot be written: %2").arg(file, out.errorString()));
        block.remove(0, whole);
    };
    for (const char c : text) {
        if (c == '=')
            break;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/') {
            block.append(c);
            // Tested after each append, so block stays within the capacity reserved for it.
            if (block.size() == kBlock)
                flush(false);
        }
    }
    // Runs for an item without content as well, which then becomes an empty file.
    flush(true);
    if (!out.commit())
        throw Exception(QStringLiteral("\"%1\" cannot be written: %2").arg(file, out.errorString()));
}

QString WithSlash(const QString &folder) { return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'); }

// FileName must stay one level inside its folder.
QString PlainName(const QString &name)
{
    // Refuses a name instead of repairing it: "../a.txt", "..", a blank name and one with a
    // control character all throw, while "a b.txt" is returned unchanged. Trimming serves the test
    // for blank names only.
    bool plain = !name.trimmed().isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
                 !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
    for (const QChar c : name)
        plain = plain && c.unicode() >= 0x20 && c.unicode() != 0x7F;
    if (!plain)
        throw ERefusedItem{name};
    return name;
}

// The folder the server names, canonical and inside a root (a root itself included).
QString RootFolder(TksDM &dm, const QString &path)
{
    // The path is made canonical before it is compared, so that ".." cannot step out of a root
    // after the check. Callers must use the returned path, since that is the one checked.
    const QString canonical = CanonicalClientPath(ServerPath(dm, path));
    if (canonical.isEmpty() || MatchClientRoots(dm, canonical) == TRootMatch::Outside)
        throw ERefusedItem{path};
    return canonical;
}

// A file the server names, inside a root.
QString RootFile(TksDM &dm, const QString &path)
{
    // An empty answer means refused. The exception carries the server's own spelling, which the
    // user sees in the box.
    const QString allowed = AllowedClientPath(dm, ServerPath(dm, path));
    if (allowed.isEmpty())
        throw ERefusedItem{path};
    return allowed;
}

// Callers check the folder and the file name first, so a refused item leaves no new folder behind.
void MakeFolder(TksDM &dm, const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw Exception(dm.DoLocalize(848, QStringLiteral("Navedene poti \"%s1%\" ni bilo moč ustvariti."), {folder}));
}

void OpenFolder(TksDM &dm, const QString &folder)
{
    if (dm.ShellOpenStep)
        dm.ShellOpenStep(folder, QString());
    else
        ShellOpen(folder, QString(), QString(), SW_SHOWNORMAL, true);
}

// Runs of semicolons, commas and blanks count as one separator: "A1; B2,C3" gives three ids.
// MailItem joins them again with line breaks.
QStringList PgpKeyIds(const QString &text)
{
    QStringList ids;
    for (QString id : text.split(QRegularExpression(QStringLiteral("[;,\\s]+")), Qt::SkipEmptyParts))
        ids << id;
    return ids;
}

// Type 1.
void MailItem(const TListItem &l)
{
    TksDM &dm = l.dm;
    const IXMLDownloadFileList &item = l.item;
    // An item without a name gets a generated one; a given name is made safe before it is joined
    // to the session folder.
    QString attachment = item.FileName().isEmpty()
                                 ? dm.CreateTempFile(QString())
                                 : dm.SessionTempFolder() + SafeFileName(item.FileName(), true);
    PlainBase64ToFile(item, attachment);
    if (PgpFlag(item)) {
        const QString protectedFile = attachment + QStringLiteral(".pgp");
        // Clears what an earlier mail left under this name, so that the file found afterwards
        // comes from this call.
        QFile::remove(protectedFile);
        try {
            PgpCryptAndSignFile(attachment, protectedFile, item.PGP_Our_KeyId(), PgpKeyIds(item.PGP_KeyId()).join(QLatin1Char('\n')),
                                QString());
        } catch (const Exception &e) {
            // Nothing unprotected leaves: the item ends here.
            QFile::remove(protectedFile);
            ShowErrorBox(e.Message());
            return;
        }
        // The mail below attaches this variable alone, so from here on the protected file takes
        // the place of the plain one.
        attachment = protectedFile;
    }
    TkSendMail mail(&dm);
    mail.MAPI = true;
    mail.ShowDialog = true;
    mail.PlainText = true;
    mail.Subject = item.EMailSubject();
    mail.Body = item.EMailBody().split(QLatin1Char('\n'));
    mail.InlineFolders = {dm.SessionTempFolder()};
    QStringList recipients;
    SplitText(recipients, item.EMail(), QStringLiteral(";"));
    for (const QString &r : recipients) {
        // Empty parts, as in "a;;b" or after a closing semicolon, add no recipient.
        if (r.trimmed().isEmpty())
            continue;
        TkMailAddress &a = mail.Recipients.Add();
        // The item gives no separate display name, so the address serves as both.
        a.Name = r.trimmed();
        a.Address = r.trimmed();
    }
    mail.Attachments << attachment;
    mail.Send(-1);
}

// Type 2.
void WriteItem(const TListItem &l)
{
    const QString folder = RootFolder(l.dm, l.item.Path());
    // The folder and the name are joined with a separator: without one the file would land beside the folder.
    const QString file = WithSlash(folder) + PlainName(l.item.FileName());
    MakeFolder(l.dm, folder);
    PlainBase64ToFile(l.item, file);
    ShowInfoBox(l.dm.DoLocalize(631, QStringLiteral("Podatki shranjeni v datoteko \"%s1%\"."), {file}));
}

// Type 3.
void SaveDialogItem(const TListItem &l)
{
    TksDM &dm = l.dm;
    // Just a proposal for the dialog. The path the user picks there is not held against the roots,
    // because it does not come from the server.
    const QString name = SafeFileName(l.item.FileName(), true);
    const QString ext = QFileInfo(name).suffix().isEmpty() ? QString() : QLatin1Char('.') + QFileInfo(name).suffix();
    TFileDialogRequest request;
    request.Owner = DialogOwnerForm();
    request.FileName = name;
    // For ".pdf" this gives ".pdf|*.pdf", the label and the pattern.
    request.Filter = ext + QStringLiteral("|*") + ext;
    request.DefaultExt = ext;
    QString chosen;
    // A cancelled dialog ends the item without a message and without writing anything.
    if (!Dialogs().SaveFile(request, chosen) || chosen.isEmpty())
        return;
    dm.UserPickedFiles << chosen;
    PlainBase64ToFile(l.item, chosen);
    // PGP_KeyId carries a marker here instead of a key: with "unzip" and a proposed name ending in
    // ".zip" the user gets a folder in place of the archive.
    if (l.item.PGP_KeyId() == QLatin1String("unzip") && ext.toLower() == QLatin1String(".zip")) {
        const QString folder = chosen.left(chosen.size() - 4);
        UnzipToFolder(chosen, folder);
        // Comes after the unpacking, so an archive that fails to unpack with an exception stays
        // where the user saved it.
        QFile::remove(chosen);
        dm.UserPickedFiles << folder;
        ShowInfoBox(dm.DoLocalize(1549, QStringLiteral("Podatki shranjeni v mapo \"%s1%\"."), {folder}));
        return;
    }
    ShowInfoBox(dm.DoLocalize(631, QStringLiteral("Podatki shranjeni v datoteko \"%s1%\"."), {chosen}));
}

// Types 4 and 9.
void StoreAndOpenItem(const TListItem &l, int type)
{
    TksDM &dm = l.dm;
    // Without a path the client's own data folder is used, which needs no check; a folder from the
    // server has to pass RootFolder.
    const QString folder = l.item.Path().isEmpty() ? dm.GetClientDataLocalAppDataPath() : RootFolder(dm, l.item.Path());
    const QString file = WithSlash(folder) + PlainName(l.item.FileName());
    MakeFolder(dm, folder);
    PlainBase64ToFile(l.item, file);
    // Type 9 alone leaves a window title behind, the file name without its last extension:
    // "a.b.pdf" gives "a.b". It is set before the file is opened.
    if (type == 9)
        dm.CloseWindowTitle = QFileInfo(file).completeBaseName();
    // Recorded once the file is written and before it is opened, so a failure to open still leaves
    // it on the list.
    dm.AddToTempFiles(file);
    OpenStoredFile(dm, file);
}

// Type 5.
void OpenExistingItem(const TListItem &l)
{
    // The name is not tested by itself here: folder and name are joined first and the whole path
    // must lie inside a root.
    const QString file = RootFile(l.dm, WithSlash(l.item.Path()) + l.item.FileName());
    // A PGP item is not opened. Its folder is shown instead, and only for the last item, so a long
    // list does not open a window per file.
    if (PgpFlag(l.item)) {
        if (l.lastItem)
            OpenFolder(l.dm, QFileInfo(file).absolutePath());
        return;
    }
    OpenStoredFile(l.dm, file);
}

// Builds "name=value" lines from the server's pairs and the client's own. The address stays empty
// for DCOM; otherwise it comes from the web connection if there is one, or else from ServerURL.
// Empty parts are dropped, so a closing semicolon in the server's text does no harm.
QStringList DocumentProperties(TksDM &dm, const QString &serverPairs)
{
    const QString address = dm.ConnectionType == QLatin1String("DCOM")
                                    ? QString()
                                    : (dm.WebConnection ? dm.WebConnection->URL() : dm.ServerURL);
    const QString text = serverPairs + QStringLiteral(";ComputerName=") + GetWindowsComputerName() +
                         QStringLiteral(";DocumentChanged=false;ConnectionType=") + dm.ConnectionType +
                         QStringLiteral(";ConnectionAddress=") + address + QStringLiteral(";ApplicationName=") +
                         dm.ApplicationFriendlyName;
    QStringList lines;
    for (const QString &pair : text.split(QLatin1Char(';')))
        if (!pair.isEmpty())
            lines << pair;
    return lines;
}

// The first line of that name decides: "kdsDocumentVersionId=42" gives 42. A missing line or a
// value that is no number gives -1.
int DocumentVersionId(const QStringList &lines)
{
    for (const QString &line : lines)
        if (line.section(QLatin1Char('='), 0, 0) == QLatin1String("kdsDocumentVersionId")) {
            bool ok = false;
            const int id = line.section(QLatin1Char('='), 1).toInt(&ok);
            return ok ? id : -1;
        }
    return -1;
}

// Does nothing unless the extension belongs to Word or Excel and that program's add-in is loaded.
// A failure is shown but not passed on, so the document is still opened afterwards.
void WriteOfficeProperties(TksDM &dm, const QString &file, const QStringList &lines, bool wordAddin, bool excelAddin)
{
    const QString ext = QFileInfo(file).suffix().toLower();
    const bool word = ext == QLatin1String("doc") || ext == QLatin1String("docx");
    const bool excel = ext == QLatin1String("xls") || ext == QLatin1String("xlsx");
    if (!(word && wordAddin) && !(excel && excelAddin))
        return;
    try {
        SetOfficeDocumentProperties(file, lines, false, word);
    } catch (const Exception &e) {
        ShowErrorBox(word ? dm.DoLocalize(1159, QStringLiteral("Aplikacija Word - napaka pri vpisovanju \"Custom properties\": %s1%"),
                                          {e.Message()})
                          : dm.DoLocalize(1160, QStringLiteral("Aplikacija Excel - napaka pri vpisovanju \"Custom properties\": %s1%"),
                                          {e.Message()}));
    }
}

// Types 6 and 7.
void OfficeItem(const TListItem &l, int type, bool wordAddin, bool excelAddin)
{
    TksDM &dm = l.dm;
    const IXMLDownloadFileList &item = l.item;
    const QString folder = RootFolder(dm, item.Path());
    const QString file = WithSlash(folder) + PlainName(item.FileName());
    MakeFolder(dm, folder);
    // An earlier type 7 download left its file read-only; write permission has to return before
    // the file can be replaced.
    if (QFileInfo::exists(file))
        QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    QString command, source;
    if (type == 7 && !item.ServerFileName().isEmpty()) {
        const QString text = item.ServerFileName();
        // "MOVE;C:/t/a.doc" splits into the command "MOVE;" and the source "C:/t/a.doc". Without a
        // semicolon the command stays empty, and the content comes from the item itself.
        const qsizetype semicolon = text.indexOf(QLatin1Char(';'));
        command = semicolon < 0 ? QString() : text.left(semicolon + 1);
        source = command.isEmpty() ? text : QString(text).remove(command);
        // Removes the named file and then clears the command, so that the new document is written
        // from the item's content.
        if (command == QLatin1String("DELETE;")) {
            QFile::remove(RootFile(dm, source));
            command.clear();
        } else if (command == QLatin1String("MOVE;") || command == QLatin1String("OPEN;")) {
            source = RootFile(dm, source);
        }
    }
    const QStringList lines = DocumentProperties(dm, item.PGP_KeyId());
    // Stays false for a command that is not known here. An existing file is then still opened, but
    // not recorded as temporary.
    bool written = false;
    const auto content = [&] {
        if (type == 6 || command.isEmpty()) {
            Base64ToFile(item.FileContent(), file, true);
            written = true;
        } else if (command == QLatin1String("MOVE;")) {
            // The earlier document of that name stays until the new one is whole in its place.
            MoveOrCopyFileOver(source, file);
            written = true;
        } else if (command == QLatin1String("OPEN;")) {
            CopyFileOver(source, file);
            written = true;
        }
        // The properties go in before the file is made read-only below; the other way round they
        // could not be saved.
        WriteOfficeProperties(dm, file, lines, wordAddin, excelAddin);
        if (type == 7)
            QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    };
    // A type 6 failure leaves this method as an exception and ends the whole list, whereas type 7
    // reports it in a box and carries on.
    if (type == 6) {
        content();
    } else {
        try {
            content();
        } catch (const Exception &e) {
            // A document open in its program keeps the file: nothing to say then.
            if (!FindWindowByCaption(QFileInfo(file).completeBaseName()))
                ShowErrorBox(dm.DoLocalize(1161, QStringLiteral("Pri shranjevanju datoteke je prišlo do napake: %s1%"),
                                           {QString()}) +
                             QStringLiteral("\n") + FileFailureText(e));
        }
    }
    // Only what this session wrote goes with it.
    if (type == 7 && written)
        dm.AddToTempFiles(file);
    // The EMail field serves as a marker here; the user is told, and the document is still handled
    // as usual below.
    if (type == 7 && item.EMail() == QLatin1String("PS2PDF") && QFileInfo::exists(file))
        ShowInfoBox(dm.DoLocalize(630, QStringLiteral("Klient nima vgrajene podpore GHOSTSCRIPTA.")));
    if (PgpFlag(item)) {
        if (l.lastItem)
            OpenFolder(dm, folder);
        return;
    }
    if (IsRvxmlFile(file) && dm.OpenRVEditorStep) {
        // Lifts the read-only state that type 7 set above before the editor gets the file. The
        // third argument tells the editor step whether the item is of type 6.
        QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        dm.OpenRVEditorStep(file, DocumentVersionId(lines), type == 6, l.sender);
        return;
    }
    OpenStoredFile(dm, file);
}

// Type 8: the file lands in the session's temporary folder under its name made safe.
void SessionFileItem(const TListItem &l)
{
    // The safe name is tested once more, because an empty one, "." or ".." would point to a folder
    // and not to a file. The refusal names the server's original text.
    const QString name = SafeFileName(l.item.FileName(), true);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        throw ERefusedItem{l.item.FileName()};
    PlainBase64ToFile(l.item, l.dm.SessionTempFolder() + name);
}

} // namespace

void TksDM::DownloadFileList(QObject *Sender, const IXMLDownloadFileListList &List)
{
    // Clears the list however the method ends, also on an exception, so the same items are not
    // carried out a second time.
    auto clear = ScopeGuard([&] { List.Clear(); });
    const int count = List.Count();
    if (count == 0)
        return;
    // Asked once for the whole list and handed to the Office items.
    const bool wordAddin = IsWordAddinLoaded(), excelAddin = IsExcelAddinLoaded();
    for (int i = 0; i < count; ++i) {
        const IXMLDownloadFileList item = List[i];
        const TListItem l{*this, Sender, item, i == count - 1};
        // An item without a SendType counts as 0 and is passed over.
        const int type = item.ChildValueAsInteger("SendType", 0);
        try {
            switch (type) {
            case 1: MailItem(l); break;
            case 2: WriteItem(l); break;
            case 3: SaveDialogItem(l); break;
            case 4:
            case 9: StoreAndOpenItem(l, type); break;
            case 5: OpenExistingItem(l); break;
            case 6:
            case 7: OfficeItem(l, type, wordAddin, excelAddin); break;
            case 8: SessionFileItem(l); break;
            default: break; // 0 and anything above 9 are not download items
            }
        } catch (const ERefusedItem &refused) {
            // Only a refusal is caught in this loop; another exception ends the list. The item
            // number in the log starts at 0.
            _ClientLog(QStringLiteral("DownloadFileList: item %1 (type %2) refused: \"%3\"").arg(i).arg(type).arg(refused.Path), false, true);
            ShowErrorBox(DoLocalize(kPathOutsideRootsTextId,
                                    QStringLiteral("Pot \"%s1%\" ni v nobeni od map, s katerimi sme strežnik delati. "
                                                   "Zahteva je zavrnjena."),
                                    {refused.Path}));
        }
    }
}
