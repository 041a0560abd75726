// Reply messages that work with files on the user's computer: open or run a file (20, 37, 38), send
// named files (22), write a file of the download list and send files back (23), PostScript of documents
// (25), send the files of a folder (28, 44), delete (29), save through the Save dialog (30, 41) or
// directly (39). Every path the server names passes the client's roots first (TksDMMsgFilesRoots.h).
#include "Client/session/TksDM.h"
#include "Client/session/TksDMMsgFilesRoots.h"
#include "Client/session/TksDMReplySteps.h"

#include "Client/helpers/kBase64Files.h"
#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/session/kAddinInstall.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/helpers/kTextHelpers.h"
#include "Client/session/kServerPrinting.h"
#include "Platform/rtl/AnsiText.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/DialogService.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

// Types 30 and 41: the Save dialog's settings of its last use.
struct TSaveDialogState
{
    // FileName holds the bare name, since SaveWithDialogStep moves its folder part to InitialDir.
    // The values stay in the TksDM object between messages, and a message with an empty MsgCode
    // opens the dialog with them again.
    QString FileName, InitialDir, Filter, DefaultExt;
};

namespace {

// A server's wait after opening a file is bounded, so that a wrong number cannot hang the program.
constexpr int kMaxWaitAfterOpenMs = 60000;

// Call it before an item is appended: the first item then gets no separator in front and the
// answer never ends with an empty item.
void AddSeparator(QString &answer)
{
    if (!answer.isEmpty())
        answer += QLatin1Char(';');
}

// Adds the owner's read and write rights to those the file already has, so that a read-only file
// can be overwritten, edited or removed afterwards. A missing file is left alone, and a failure to
// change the rights is not reported here.
void SetNormalAttributes(const QString &file)
{
    if (QFileInfo::exists(file))
        QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
}

// The error file a program leaves beside itself: only the final suffix becomes ".ERR", so a folder
// whose name holds the same text keeps it.
QString ErrorFileOf(const QString &program)
{
    // For "C:/app.exe.d/run.v2.exe" the result is "C:/app.exe.d/run.v2.ERR": the folder stays as
    // it is and only the last suffix goes. A name without a suffix, such as "run", becomes
    // "run.ERR".
    const QFileInfo fi(program);
    const QString name = fi.suffix().isEmpty() ? fi.fileName() : fi.completeBaseName();
    return fi.path() + QLatin1Char('/') + name + QStringLiteral(".ERR");
}

void WaitMilliseconds(int ms)
{
    // A nested event loop instead of a sleep, so timers and repainting go on during the wait.
    // Keyboard and mouse input is held back until the loop ends, which keeps the user from
    // starting something else in the middle of this step.
    QEventLoop loop;
    // A request for 90000 ms ends after 60000.
    QTimer::singleShot(qMin(ms, kMaxWaitAfterOpenMs), &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

int OpenWithShell(TksDM &dm, const QString &file, const QString &parameters)
{
    // A step set in the TksDM object takes the place of the shell, and its result is passed back
    // in the same way.
    if (dm.ShellOpenStep)
        return dm.ShellOpenStep(file, parameters);
    return ShellOpen(file, parameters, QString(), SW_SHOWNORMAL, false);
}

// Types 20, 37, 38.
TStepEnd OpenOrRunStep(TReplyWalk &w, int type)
{
    TksDM &dm = w.DM;
    w.Append(w.Text("MsgCaption"));
    // With HandleSilenty set nothing is opened, asked or waited for, but the message is still
    // marked and its repeat choice made below.
    if (!w.HandleSilenty) {
        const QString expanded = dm.ParsePathConsts(w.Text("MsgCaption"));
        // The currency sign parts the path from its parameters: "C:\app\run.exe¤/f C:\x" gives the
        // path "C:\app\run.exe" and the parameters "/f C:\x". The split comes before the slashes
        // are turned, so backslashes within the parameters survive.
        const qsizetype mark = expanded.indexOf(QChar(0x00A4));
        QString path = mark < 0 ? expanded : expanded.left(mark);
        const QString parameters = mark < 0 ? QString() : expanded.mid(mark + 1);
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // The root check, the question to the user and the opening all use this one form, so the
        // file that was checked is the file that is opened. The path as sent serves only for
        // messages.
        const QString canonical = CanonicalClientPath(path);
        // Types 37 and 38 need an existing file and end the walk without one; type 20 goes on to
        // the checks below without this test.
        if ((type == 37 || type == 38) && !QFileInfo::exists(canonical)) {
            w.NoRepeat();
            ShowErrorBox(dm.DoLocalize(837, QStringLiteral("Datoteke \"%s1%\" ni moč najti."), {path}));
            return TStepEnd::Ended;
        }
        // A program runs only from the client's roots; a file opens from them or from what the user chose.
        const TRootMatch match = MatchClientRoots(dm, canonical);
        if (match == TRootMatch::Outside || (type == 38 && AllowedClientPath(dm, canonical).isEmpty())) {
            RefusePath(w, path);
            return TStepEnd::Normal;
        }
        // A refusal by the user is answered with "0" and is no failure: the step runs on to the
        // wait, the repeat choice and the mark.
        if (!ConfirmFileAction(canonical, type == 38)) {
            w.Answer("0");
        } else if (type == 38) {
            if (!w.MessageWhileWaiting.isEmpty())
                dm.ShowWaitMessage(w.MessageWhileWaiting, w.MessageLabel, 2000);
            int exitCode = 0;
            {
                // The inner block ends with the program, so the wait message is gone before an
                // error box can appear, also when starting the program throws.
                auto clear = ScopeGuard([&] { dm.ClearWaitMessage(w.MessageLabel); });
                exitCode = RunProgramAndWait(canonical, parameters, false);
            }
            // Exit code 0 counts as success. For other codes the text comes from the error file
            // beside the program; a missing, empty or unreadable file leaves the text empty, and
            // the general message 889 is shown instead.
            if (exitCode != 0) {
                w.NoRepeat();
                const QString errorFile = ErrorFileOf(canonical);
                QString text;
                if (QFileInfo::exists(errorFile)) {
                    try {
                        text = ReadTextFile(errorFile);
                    } catch (const Exception &e) {
                        // Failing to read the error file is only logged, because the failed
                        // program itself must still be reported to the user.
                        dm._ClientLog(QStringLiteral("The error file cannot be read: ") + e.Message());
                    }
                }
                if (text.isEmpty())
                    text = dm.DoLocalize(889, QStringLiteral("Datoteke \"%s1%\" ni bilo moč pognati."), {path});
                ShowErrorBox(text);
                return TStepEnd::Ended;
            }
        } else {
            const QString code = w.Text("MsgCode");
            if (code.contains(QLatin1String("OPENORIGFILE_")) && IsRvxmlFile(canonical) && dm.OpenRVEditorStep) {
                SetNormalAttributes(canonical);
                bool isNumber = false;
                // "OPENORIGFILE_" is 13 characters long, so "OPENORIGFILE_42" gives version 42.
                // When the rest is not a whole number, -1 is passed to the editor.
                const int versionId = code.mid(13).trimmed().toInt(&isNumber);
                dm.OpenRVEditorStep(canonical, isNumber ? versionId : -1, true, w.Sender);
            } else {
                OpenWithShell(dm, canonical, parameters);
            }
        }
        // Events that have piled up during the opening are handled first, user input included; the
        // wait below lets no input through.
        QCoreApplication::processEvents();
        // The message's ID field carries the wait in milliseconds here; a missing, zero or
        // negative value means no wait.
        const int wait = w.Msg.ChildValueAsInteger("ID", 0);
        if (wait > 0)
            WaitMilliseconds(wait);
    }
    if (w.Text("ksViewId") == QLatin1String("1"))
        w.Repeat();
    else
        w.NoRepeat();
    w.Mark();
    // The caption is cleared last, as the path and parameters were read from it above.
    w.ClearSentTexts({TSentText::MsgCaption});
    return TStepEnd::Normal;
}

// The expanded path of each ";" item as the server wrote it (for the answer) and as a path.
struct TListedPath
{
    // Both texts have the same length, because turning the slashes replaces one character by one.
    // A position found in Text, such as that of "#" or "=", can therefore be used to cut Path as
    // well.
    QString Text;
    QString Path;
};

QList<TListedPath> ListedPaths(TksDM &dm, const QString &caption)
{
    QStringList items;
    // Constants are expanded before the split, so a ";" that comes in with an expanded value also
    // separates items.
    SplitText(items, dm.ParsePathConsts(caption), QStringLiteral(";"));
    QList<TListedPath> out;
    for (const QString &item : items) {
        QString path = item;
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        out.append({item, path});
    }
    return out;
}

// Type 22.
TStepEnd SendNamedFilesStep(TReplyWalk &w)
{
    TksDM &dm = w.DM;
    QString answer;
    for (const TListedPath &item : ListedPaths(dm, w.Text("MsgCaption"))) {
        // An item with "#" names a pair of files: "a.txt#b.txt" is answered as "a.txt|", the
        // content of a.txt, "#" and the content of b.txt. Only the first name is repeated in the
        // answer.
        const qsizetype hash = item.Text.indexOf(QLatin1Char('#'));
        if (hash >= 0) {
            const QString a = item.Text.left(hash);
            const QString fileA = AllowedClientPath(dm, item.Path.left(hash));
            const QString fileB = AllowedClientPath(dm, item.Path.mid(hash + 1));
            // Both files of the pair are checked before either is read. A refusal leaves the step
            // at once, and the answer gathered so far is not set.
            if (fileA.isEmpty() || fileB.isEmpty()) {
                RefusePath(w, fileA.isEmpty() ? a : item.Text.mid(hash + 1));
                return TStepEnd::Normal;
            }
            AddSeparator(answer);
            answer += a + QLatin1Char('|');
            AppendFileBase64(answer, fileA, true);
            answer += QLatin1Char('#');
            AppendFileBase64(answer, fileB, true);
            continue;
        }
        // HashToSign serves as a counter here: a number above 1 shows the transfer message, any
        // other text clears it, and an empty one leaves the display alone. Pairs skip this, having
        // continued above.
        const QString count = w.Text("HashToSign");
        if (!count.isEmpty()) {
            bool isNumber = false;
            const int n = count.trimmed().toInt(&isNumber);
            if (isNumber && n > 1)
                dm.ShowWaitMessage(QStringLiteral("Prenos v teku ") + count, nullptr, 2000);
            else
                dm.ClearWaitMessage(nullptr);
        }
        const QString file = AllowedClientPath(dm, item.Path);
        if (file.isEmpty()) {
            RefusePath(w, item.Text);
            return TStepEnd::Normal;
        }
        AddSeparator(answer);
        answer += item.Text + QLatin1Char('|');
        AppendFileBase64(answer, file, true);
    }
    w.Msg.Set_AnswerCode(answer);
    // The text is built; its copy in the document is what goes back.
    answer = QString();
    w.Repeat();
    w.Mark();
    return TStepEnd::Normal;
}

// Numbers count as true unless zero, so "-1" is true, and "True" and "False" are taken in any
// letter case. Anything else, the empty text included, throws EConvertError.
bool BooleanText(const QString &text)
{
    const QString t = text.trimmed();
    bool isNumber = false;
    const int n = t.toInt(&isNumber);
    if (isNumber)
        return n != 0;
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(text));
}

// The document's PostScript appended as "#" and its Base64; nothing when it could not be printed.
void AppendPostScript(TksDM &dm, QString &answer, const QString &document, bool packed)
{
    QString ps;
    if (!dm.PrintToPS(document, QStringLiteral("dv"), ps))
        return;
    // Set up only after printing succeeded, when ps names a real file. It removes the PostScript
    // file also when encoding it throws.
    auto remove = ScopeGuard([&ps] { QFile::remove(ps); });
    answer += QLatin1Char('#');
    AppendFileBase64(answer, ps, packed);
}

// Writes the download-list item of the message's own position; false when its path was refused.
bool WriteListedFile(TReplyWalk &w, const IXMLDownloadFileListList &list)
{
    TksDM &dm = w.DM;
    // MsgIndex counts from 0 while the error text counts from 1. The list may be shorter than the
    // run of messages, so the index is checked before the item is fetched.
    if (w.MsgIndex >= list.Count())
        throw Exception(QStringLiteral("The download list holds no item for message %1.").arg(w.MsgIndex + 1));
    const IXMLDownloadFileList item = list[w.MsgIndex];
    const QString folderText = item.Path();
    QString folder = ServerPath(dm, folderText);
    // Without a folder the file goes to the session's temporary folder, never to a drive's root.
    if (folder.trimmed().isEmpty())
        folder = dm.SessionTempFolder();
    const QString canonicalFolder = CanonicalClientPath(folder);
    // The folder is checked before mkpath, so that a refused path leaves no new folders on the
    // disk.
    if (MatchClientRoots(dm, canonicalFolder) == TRootMatch::Outside) {
        RefusePath(w, folderText);
        return false;
    }
    if (!QDir().mkpath(canonicalFolder))
        throw Exception(dm.DoLocalize(848, QStringLiteral("Navedene poti \"%s1%\" ni bilo moč ustvariti."), {folder}));
    const QString fileText = canonicalFolder + QLatin1Char('/') + item.FileName();
    // The file name comes from the server and may itself hold slashes or "..", which the check of
    // the folder does not cover. The joined path is therefore checked once more before anything is
    // written.
    const QString file = AllowedClientPath(dm, QString(fileText).replace(QLatin1Char('\\'), QLatin1Char('/')));
    if (file.isEmpty()) {
        RefusePath(w, fileText);
        return false;
    }
    // An older copy of the file may be read-only and would then block the overwriting.
    SetNormalAttributes(file);
    Base64ToFile(item.FileContent(), file, true);
    return true;
}

// Type 23.
TStepEnd WriteAndSendFilesStep(TReplyWalk &w)
{
    TksDM &dm = w.DM;
    const IXMLDownloadFileListList list = w.Request.Body().DownloadFileList();
    // Writing comes before sending, so one message can deliver a file and name it, or files made
    // beside it, in its caption. The guard lives in this block only: the list is already empty
    // when the sending starts.
    if (list.Count() > 0) {
        // The list is carried out once, also when writing fails.
        auto clear = ScopeGuard([&list] { list.Clear(); });
        if (!WriteListedFile(w, list))
            return TStepEnd::Normal;
    }
    QString answer;
    for (const TListedPath &item : ListedPaths(dm, w.Text("MsgCaption"))) {
        if (item.Text.isEmpty())
            continue;
        // The last "=" parts the path from the print flag, so a path may hold "=" itself:
        // "C:/a=b/c.txt=1" gives "C:/a=b/c.txt" with printing on.
        const qsizetype eq = item.Text.lastIndexOf(QLatin1Char('='));
        const bool print = BooleanText(eq < 0 ? QString() : item.Text.mid(eq + 1));
        const QString pathText = eq < 0 ? item.Text : item.Text.left(eq);
        const QString file = AllowedClientPath(dm, eq < 0 ? item.Path : item.Path.left(eq));
        if (file.isEmpty()) {
            RefusePath(w, pathText);
            return TStepEnd::Normal;
        }
        // The file is removed below, and Windows does not delete a read-only file.
        SetNormalAttributes(file);
        AddSeparator(answer);
        // The answer holds contents without names, parted by ";". With the print flag a file's
        // content is followed by "#" and its PostScript. Printing needs the file on disk, so
        // removal must stay the last action.
        AppendFileBase64(answer, file, true);
        if (print)
            AppendPostScript(dm, answer, file, true);
        QFile::remove(file);
    }
    w.Msg.Set_AnswerCode(answer);
    w.Repeat();
    w.Mark();
    return TStepEnd::Normal;
}

// Type 25.
TStepEnd PostScriptStep(TReplyWalk &w)
{
    TksDM &dm = w.DM;
    QString answer;
    // With any other caption no document is printed, and the message goes back with an empty
    // answer.
    if (w.Text("MsgCaption") == QLatin1String("GENERATE POSTSCRIPT")) {
        QStringList documents;
        SplitText(documents, w.SpecText("Value"), QStringLiteral(";"));
        QStringList files;
        // The list is captured by reference, so the guard also removes files added after this
        // point, whether the step ends normally or by an exception.
        auto remove = ScopeGuard([&files] {
            for (const QString &f : files)
                QFile::remove(f);
        });
        for (const QString &text : documents) {
            const QString file = CreateTempFileName(dm.ApplicationId, dm.kuaSessionId);
            // The name is listed before the file is opened, so a file that could only be written
            // in part is removed too.
            files << file;
            QFile out(file);
            QString lines = text;
            // Line ends are first brought to "\n" and then to "\r\n". Replacing "\n" directly
            // would turn an existing "\r\n" into "\r\r\n".
            lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(ToAnsi(lines)) < 0)
                throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(file, out.errorString()));
        }
        // Each QFile above closes at the end of its pass, so the printing finds complete files.
        // The results are not parted by ";": two documents give "#" and the first, then "#" and
        // the second, and one that could not be printed leaves no gap.
        for (const QString &file : files)
            AppendPostScript(dm, answer, file, false);
    }
    w.Msg.Set_AnswerCode(answer);
    w.Repeat();
    w.Mark();
    return TStepEnd::Normal;
}

// Types 28 and 44.
TStepEnd SendFolderStep(TReplyWalk &w, int type)
{
    TksDM &dm = w.DM;
    QString spec = w.Text("MsgCaption");
    QString folder;
    bool named = false;
    const qsizetype hash = spec.indexOf(QLatin1Char('#'));
    // "C:/data#*.txt" gives the folder "C:/data" and the mask "*.txt". Without "#", type 44 takes
    // the whole text as the folder with the mask "*.*", while type 28 takes it as the mask and
    // opens the dialog without a starting folder.
    if (hash >= 0) {
        folder = ServerPath(dm, spec.left(hash));
        spec = spec.mid(hash + 1);
        named = true;
    } else if (type == 44) {
        folder = ServerPath(dm, spec);
        spec = QStringLiteral("*.*");
        named = true;
    }
    // Only a folder named by the message is tested. An empty one from type 28 must pass, since the
    // user is about to choose.
    if (named && !QFileInfo(folder).isDir()) {
        ShowErrorBox(dm.DoLocalize(1153, QStringLiteral("Mapa \"%s1%\" ne obstaja."), {folder}));
        return TStepEnd::Ended;
    }
    if (type == 28) {
        TFolderDialogRequest dialog;
        dialog.Owner = DialogOwnerForm();
        dialog.InitialFolder = folder;
        QString chosen;
        // Cancelling leaves the message without an answer and without a mark.
        if (!Dialogs().BrowseFolder(dialog, chosen) || chosen.isEmpty())
            return TStepEnd::Normal;
        folder = CanonicalClientPath(chosen);
        // The user chose it: the server may read it.
        if (!dm.UserPickedFiles.contains(folder))
            dm.UserPickedFiles << folder;
    } else {
        // Type 44 asks nobody, so the folder itself must match the client's roots or what the user
        // chose earlier.
        const QString canonical = CanonicalClientPath(folder);
        if (MatchClientRoots(dm, canonical) == TRootMatch::Outside) {
            RefusePath(w, folder);
            return TStepEnd::Normal;
        }
        folder = canonical;
    }
    const qsizetype bar = spec.indexOf(QLatin1Char('|'));
    // A description may stand before the mask: "Text files|*.txt" searches for "*.txt".
    const QString mask = bar < 0 ? spec : spec.mid(bar + 1);
    QStringList names;
    FindFiles(folder, mask, names, 0);
    if (names.isEmpty())
        return TStepEnd::Normal;
    QString answer;
    for (const QString &name : names) {
        const QString file = folder + QLatin1Char('/') + name;
        if (QFileInfo(file).isDir())
            continue;
        AddSeparator(answer);
        AppendFileBase64(answer, file, false);
        // Each file adds two fields, its content and its name. A ";" in the name would shift all
        // later fields, so "a;b.txt" is sent as "a b.txt"; the file was read under its real name.
        answer += QLatin1Char(';') + QString(name).replace(QLatin1Char(';'), QLatin1Char(' '));
    }
    w.Mark();
    w.Msg.Set_AnswerCode(answer);
    w.Repeat();
    return TStepEnd::Normal;
}

// Type 29.
TStepEnd DeleteStep(TReplyWalk &w)
{
    TksDM &dm = w.DM;
    QString path = ServerPath(dm, w.Text("MsgCaption"));
    // A closing slash is cut off, so "C:/data/" and "C:/data" are handled as the same path.
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    QStringList refused;
    if (w.Text("MsgCode") == QLatin1String("ALL")) {
        // Each file of the list on its own; a folder or a root is passed over as a file that cannot go.
        QStringList files;
        SplitText(files, path, QStringLiteral(";"));
        for (const QString &f : files) {
            if (f.isEmpty())
                continue;
            const QString canonical = CanonicalClientPath(f);
            const TRootMatch match = MatchClientRoots(dm, canonical);
            if (match == TRootMatch::Outside)
                refused << f;
            else if (match == TRootMatch::Inside && !QFileInfo(canonical).isDir())
                QFile::remove(canonical);
        }
    } else {
        const QString canonical = CanonicalClientPath(path);
        const TRootMatch match = MatchClientRoots(dm, canonical);
        // Deletion needs the match Inside; a path that is neither Inside nor Outside stays on the
        // disk and is not reported as refused. A folder goes with everything in it, in contrast to
        // the "ALL" list, which removes files only.
        if (match == TRootMatch::Outside)
            refused << path;
        else if (match == TRootMatch::Inside && QFileInfo(canonical).isDir())
            DeleteFolderTree(canonical);
        else if (match == TRootMatch::Inside)
            QFile::remove(canonical);
    }
    w.NoRepeat();
    w.Mark();
    w.FailureCheck();
    w.ClearSentTexts({TSentText::MsgCaption});
    // Refused paths are gathered and reported once, joined by ";", after the permitted ones were
    // dealt with.
    if (!refused.isEmpty())
        RefusePath(w, refused.join(QLatin1Char(';')));
    return TStepEnd::Normal;
}

TStepEnd SaveWithDialogStep(TReplyWalk &w, int type)
{
    TksDM &dm = w.DM;
    // Created at the first use and kept by the TksDM object, so later messages find the settings
    // of earlier ones.
    if (!dm.SaveDialogState)
        dm.SaveDialogState = std::make_shared<TSaveDialogState>();
    TSaveDialogState &s = *dm.SaveDialogState;
    QString spec = dm.ParsePathConsts(w.Text("MsgCode"));
    // "C:\out\report.txt*Text|*.txt;*.log" gives the folder "C:/out", the name "report.txt", the
    // filter "Text|*.txt;*.log" and the default extension "*.txt". An empty MsgCode changes
    // nothing.
    if (!spec.isEmpty()) {
        QString fileName = spec;
        const qsizetype star = spec.indexOf(QLatin1Char('*'));
        if (star >= 0) {
            fileName = spec.left(star);
            spec = spec.mid(star + 1);
        }
        fileName.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
        // A name without a folder keeps the InitialDir of the last use.
        if (slash >= 0) {
            s.InitialDir = fileName.left(slash);
            fileName = fileName.mid(slash + 1);
        }
        s.FileName = fileName;
        s.Filter = spec.contains(QLatin1Char('|')) ? spec : QString();
        // Without a "|" the search gives -1 and the whole text stays: "report*txt" has no filter
        // and the default extension "txt".
        spec = spec.mid(spec.indexOf(QLatin1Char('|')) + 1);
        const qsizetype semicolon = spec.indexOf(QLatin1Char(';'));
        s.DefaultExt = semicolon < 0 ? spec : spec.left(semicolon);
    }
    TFileDialogRequest dialog;
    dialog.Owner = DialogOwnerForm();
    dialog.FileName = s.FileName;
    dialog.InitialDir = s.InitialDir;
    dialog.Filter = s.Filter;
    dialog.DefaultExt = s.DefaultExt;
    QString chosen;
    // On cancel nothing is written and the message is not set as handled, but the settings taken
    // from it remain for the next dialog.
    if (!Dialogs().SaveFile(dialog, chosen) || chosen.isEmpty()) {
        w.FailureCheck();
        return TStepEnd::Normal;
    }
    Base64ToFile(w.Text("MsgCaption"), chosen, type == 41);
    const QString canonical = CanonicalClientPath(chosen);
    // The user's choice is remembered so that later messages may work with this file even outside
    // the client's own roots. The canonical form keeps the same file from being listed twice.
    if (!dm.UserPickedFiles.contains(canonical))
        dm.UserPickedFiles << canonical;
    // Handled first: the file's content need not travel back to the server.
    w.Msg.Set_Handled(true);
    w.ClearSentTexts({TSentText::MsgCaption});
    if (type == 41)
        w.Repeat();
    else
        w.NoRepeat();
    return TStepEnd::Normal;
}

// Type 39.
TStepEnd WriteFileStep(TReplyWalk &w)
{
    TksDM &dm = w.DM;
    // MsgCode holds the target path and MsgCaption the content. No dialog is shown, so the path
    // must pass the check before the old file is touched.
    const QString file = AllowedClientPath(dm, ServerPath(dm, w.Text("MsgCode")));
    if (file.isEmpty()) {
        RefusePath(w, w.Text("MsgCode"));
        return TStepEnd::Normal;
    }
    // QFile::remove also returns false for a missing file, hence the test for existence first.
    // When the old file cannot be removed, the exception comes before any new content is written.
    if (QFileInfo::exists(file) && !QFile::remove(file))
        throw Exception(QStringLiteral("Cannot delete file \"%1\".").arg(file));
    Base64ToFile(w.Text("MsgCaption"), file, true);
    w.Msg.Set_Handled(true);
    w.ClearSentTexts({TSentText::MsgCaption});
    w.Repeat();
    return TStepEnd::Normal;
}

} // namespace

// Returns true when the type is one of those handled here, with the step's result in end. For
// other types it returns false and leaves end unchanged, so the caller must not read it then.
// Exceptions thrown by a step pass through to the caller.
bool RunFileStep(TReplyWalk &walk, int type, TStepEnd &end)
{
    switch (type) {
    case 20:
    case 37:
    case 38: end = OpenOrRunStep(walk, type); return true;
    case 22: end = SendNamedFilesStep(walk); return true;
    case 23: end = WriteAndSendFilesStep(walk); return true;
    case 25: end = PostScriptStep(walk); return true;
    case 28:
    case 44: end = SendFolderStep(walk, type); return true;
    case 29: end = DeleteStep(walk); return true;
    case 30:
    case 41: end = SaveWithDialogStep(walk, type); return true;
    case 39: end = WriteFileStep(walk); return true;
    default: return false;
    }
}
