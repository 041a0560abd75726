/*
 * Turns one value request into one modal window, picked by the field kind, and writes the outcome
 * back into the same request. The file kinds work out a starting folder, show the chooser, encode
 * the chosen files into one text and only then remember the choice or offer the files to the
 * trash. The other kinds copy the request into a window made by a factory, run it and take its
 * value back. The branches share the session object ksDM, which may be null, so its use is guarded
 * and a run without it loses only the session features.
 */
#include "Client/session/kInputDispatcher.h"

#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/helpers/kTextHelpers.h"
#include "Client/helpers/kWizardLaunchers.h"
#include "Client/session/TksDM.h"
#include "Client/session/kServerPrinting.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/os/SplitZip.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/DialogService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

std::function<void(int ksCollectionId, const QString &TextValue)> DoSetTrackingCollectionIdHook;

namespace {

// Another process that holds a write lock on the file (fcntl, as programs that keep a file open for
// writing do) makes the read fail with the text the message box below looks for.
void CheckNotLockedByOthers(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return; // the read that follows reports why
    // The zeroed start and length span the whole file, and the open-file-description query needs
    // the zero process id. Asking for a read lock conflicts with write locks only, so other
    // readers do not count. If the query itself fails, the file counts as not locked.
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    // An open-file-description query also sees the ordinary locks of this and every other process.
    const bool locked = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    // FileBranch recognises this case by the fragments "cannot access" and "used by another
    // process"; rewording the text would turn its friendly notice into the general error box.
    if (locked)
        throw Exception(QStringLiteral("The process cannot access the file \"%1\" because it is being used by "
                                       "another process.")
                                .arg(QDir::toNativeSeparators(path)));
}

QByteArray ReadWholeFile(const QString &path)
{
    CheckNotLockedByOthers(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open \"%1\": %2").arg(path, f.errorString()));
    QByteArray bytes = f.readAll();
    // readAll returns whatever it got before a failure, so without this test a half-read file
    // would pass as complete.
    if (f.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("Cannot read \"%1\": %2").arg(path, f.errorString()));
    return bytes;
}

void AppendBase64(QString &text, const QByteArray &bytes, bool packed)
{
    if (packed)
        text += PackStreamToBase64(bytes);
    else
        text += QLatin1StringView(Base64Encode(bytes));
}

// Empties the folder without following links: a link inside goes itself, never what it points at.
void EmptyUploadFolder(const QString &folder)
{
    const QFileInfo fi(folder);
    // If the folder's own path is a link, the link goes and mkpath makes a real folder in its
    // place; otherwise the loop below would empty the folder it points at.
    if (fi.isSymLink())
        QFile::remove(folder);
    if (!QDir().mkpath(folder))
        throw Exception(QStringLiteral("Cannot create the folder \"%1\".").arg(folder));
    const QDir dir(folder);
    for (const QFileInfo &entry :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // isDir follows links, so a link to a folder also answers true; the isSymLink test sends
        // it to QFile::remove instead of the tree deletion.
        const bool gone = entry.isDir() && !entry.isSymLink() ? DeleteFolderTree(entry.filePath())
                                                               : QFile::remove(entry.filePath());
        if (!gone)
            throw Exception(QStringLiteral("Cannot delete \"%1\".").arg(entry.filePath()));
    }
}

// Reads the size in MiB out of the key: in "#SplitFileSize:20#" the number starts at 15 and ends
// at 17, giving 20. Without a closing "#" the rest of the key is taken. A missing marker or a text
// that is no number gives 0, which means no splitting.
int SplitSizeOf(const QString &prefixKey)
{
    static const QString marker = QStringLiteral("#SplitFileSize:");
    const qsizetype at = prefixKey.indexOf(marker);
    if (at < 0)
        return 0;
    const qsizetype start = at + marker.size();
    const qsizetype end = prefixKey.indexOf(QLatin1Char('#'), start);
    bool ok = false;
    const int n = prefixKey.mid(start, end < 0 ? -1 : end - start).toInt(&ok);
    return ok ? n : 0;
}

// Keeps an empty path empty, because the callers test the result with isEmpty; a bare name such as
// "a.txt" gives ".".
QString FolderOf(const QString &path)
{
    return path.isEmpty() ? QString() : QFileInfo(path).path();
}

void ShowWait(const QString &text)
{
    // A console run has no windows to show it in.
    if (ksDM && QCoreApplication::instance() && QCoreApplication::instance()->inherits("QApplication")) {
        ksDM->ShowWaitMessage(text, nullptr);
        // The work that follows blocks the event loop, so the message must be painted now. User
        // input is held back so that no click starts another action in the middle of it.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

// Each return without file data leaves Value empty, so the caller cannot take the starting path it
// passed in for upload text.
int FileBranch(TInputValueRequest &r)
{
    const int splitSize = SplitSizeOf(r.PrefixKey);
    const bool folderMode = r.EditMask == QLatin1String("#IsUploadFirstFile#");
    const bool autoOne = r.PickValues.contains(QLatin1String("#AugoGonOnOnOneFile#"));
    const bool noCancel = r.PickValues.contains(QLatin1String("#DoNotCancelOnCancelBtn#"));
    QString rememberName;
    if (r.Value.startsWith(QLatin1String("USER_REGISTRY:"))) {
        // The prefix is 14 characters long, so "USER_REGISTRY:LastDir" leaves the name "LastDir".
        // The name is kept because the new choice is stored under it at the end.
        rememberName = r.Value.mid(14);
        r.Value = ksDM ? ksDM->GetFromCurrentUser(rememberName) : QString();
    }
    if (ksDM)
        r.Value = ksDM->ParsePathConsts(r.Value);

    TFileDialogRequest dialog;
    dialog.Owner = DialogOwnerForm();
    if (folderMode) {
        if (!r.Title.isEmpty())
            dialog.Title = r.Title;
        dialog.InitialDir = r.Value;
    } else if (r.Value.contains(QLatin1Char(';')) || (rememberName.contains(QLatin1String("__DIR__")) && !r.Value.isEmpty())) {
        // A ";" marks a remembered list: "/a/x.txt;/a/y.txt" gives two files and the starting
        // folder "/a". A list of one file has no ";", which is why a name containing "__DIR__"
        // also leads here.
        SplitText(dialog.Files, r.Value, QStringLiteral(";"));
        dialog.InitialDir = FolderOf(dialog.Files.value(0));
    } else {
        dialog.InitialDir = FolderOf(r.Value);
        dialog.FileName = r.Value.isEmpty() ? QString() : QFileInfo(r.Value).fileName();
    }
    if (!r.PickList.isEmpty())
        dialog.Filter = r.PickList;
    dialog.MultiSelect = r.Sfk == 2093;

    QStringList chosen;
    QString only;
    if (folderMode && autoOne && !dialog.InitialDir.isEmpty() &&
        FindFirstMatchingFile(dialog.InitialDir, QStringLiteral("*.*"), only, false) == 1) {
        // In folder mode with the automatic flag, a search that reports 1 supplies the file itself
        // and the chooser is never shown; any other outcome falls through to the chooser.
        chosen << only;
    } else if (!Dialogs().OpenFile(dialog, chosen) || chosen.isEmpty()) {
        r.Value.clear();
        // With the no-cancel flag a cancelled chooser counts as OK with an empty Value, so the
        // caller goes on instead of stopping.
        return noCancel ? 1 : 2;
    }

    // The upload text separates its items by these characters; a path holding one cannot travel.
    for (const QString &path : chosen)
        if (!IsUploadablePath(path)) {
            // One unfit path refuses the whole selection, before anything is read.
            ShowErrorBox(QStringLiteral("Datoteke \"%1\" ni možno prenesti, ker njena pot vsebuje znak \";\", \"|\" "
                                        "ali \"#\".")
                                 .arg(QDir::toNativeSeparators(path)));
            r.Value.clear();
            return 0;
        }

    try {
        r.Value = UploadText(chosen, r.Sfk, splitSize, false);
    } catch (const std::exception &e) {
        r.Value.clear();
        // The program's own exceptions carry a QString message; other standard ones only give
        // bytes, read here as UTF-8.
        const auto *own = dynamic_cast<const Exception *>(&e);
        const QString text = own ? own->Message() : QString::fromUtf8(e.what());
        if (text.contains(QLatin1String("cannot access")) && text.contains(QLatin1String("used by another process")))
            ShowInfoBox(LocalizeText(1093, QStringLiteral("Datoteke ni možno odpreti, ker je zasežena. Preverite ali imate "
                                                          "datoteko odprto v kakšnem programu.")));
        else
            ShowErrorBox(LocalizeText(596, QStringLiteral("Pri odpiranju datoteke se je zgodila napaka:")) +
                         QLatin1Char(' ') + text + QLatin1Char('.'));
        return 0;
    }
    if (r.Value.isEmpty()) {
        ShowInfoBox(LocalizeText(597, QStringLiteral("Vsebina datoteke je prazna.")));
        return 0;
    }
    // Only what was read goes, and only after the user agreed.
    if (r.PrefixKey == QLatin1String("#DelFile#"))
        OfferToTrashReadFiles(chosen);
    if (!rememberName.isEmpty() && ksDM) {
        // Reached only after a successful read, so a failed or cancelled attempt leaves the
        // remembered choice alone. Folder mode stores the folder of the first file; otherwise the
        // paths are joined by ";", the form that the start of this method splits again.
        const QString firstFolder = FolderOf(chosen.first());
        ksDM->SetToCurrentUser(rememberName,
                               folderMode && !firstFolder.isEmpty() ? firstFolder : JoinStrings(chosen, QStringLiteral(";")));
    }
    return 1;
}

int RichTextBranch(TInputValueRequest &r)
{
    if (!WizardWindows().RVEditor)
        return NotYetAvailable(QStringLiteral("TRVEditor"));
    const std::unique_ptr<IRVEditor> e = WizardWindows().RVEditor(DialogOwnerForm());
    e->EditorType = r.Sfk == 2050 ? 0 : 1;
    e->LeftMargin = r.LeftMargin;
    e->RightMargin = r.RightMargin;
    e->PaperSize = r.PaperSize;
    e->IsLandscape = r.IsLandscape;
    const QString language = ksDM ? ksDM->Language : QString();
    e->Language = language.isEmpty() || language == QLatin1String("SVN") ? QStringLiteral("Slovenian")
                                                                          : QStringLiteral("English (US)");
    const TField *extra = ksDM && ksDM->ksViewSpecCDS && ksDM->ksViewSpecCDS->Active()
                                  ? ksDM->ksViewSpecCDS->FindField(QStringLiteral("ExtraEditSettings"))
                                  : nullptr;
    // The view's own non-empty settings win over the general variable; when neither data set is
    // open, the editor keeps its own defaults.
    if (extra && !extra->AsString().isEmpty()) {
        e->DefaultSettings = extra->AsString();
    } else if (ksDM && ksDM->ksVariableCDS && ksDM->ksVariableCDS->Active()) {
        TClientDataSetRecords variables(ksDM->ksVariableCDS.get());
        e->DefaultSettings = GetVariableValue(QStringLiteral("DefaultRVEditorSettings"), &variables, false).ToString();
    }
    e->Title = r.Title;
    e->SubTitle = r.SubTitle;
    e->ksViewIdPath = r.ksViewIdPath;
    e->IsReadOnly = r.ReadOnly;
    e->ksViewSpecId = r.ksViewSpecId;
    e->ksViewId = r.ksViewId;
    e->ksReportId = r.ksReportId;
    e->TemplateDataSet = r.TemplateDataSet;
    e->MasterConnection = r.MasterConnection;
    QByteArray ownStream = r.Value.toUtf8();
    // The editor works on a pointer, so ownStream has to outlive ShowModal. A stream given by the
    // caller takes precedence, and Value then does not feed the editor.
    e->ValueInStream = r.ValueInStream ? r.ValueInStream : &ownStream;
    if (r.Sfk == 2062 && !r.MasterConnection.isEmpty())
        e->AllowInsertingTemplates = true;
    const int result = e->ShowModal();
    // With the caller's stream Value receives the raw text, otherwise the content of the local
    // stream. This happens whatever the result, so callers must look at the result before using
    // Value.
    r.Value = r.ValueInStream ? e->RawText : QString::fromUtf8(ownStream);
    return result;
}

int MachineBranch(TInputValueRequest &r)
{
    // A user who has switched the wizard off gets OK with an empty value and no window, so the
    // calling step still goes on.
    if (ksDM && ksDM->GetFromCurrentUser(QStringLiteral("MachineInputWizard_Enabled")) == QLatin1String("0")) {
        r.Value.clear();
        return 1;
    }
    if (!WizardWindows().MachineInputWizard)
        return NotYetAvailable(QStringLiteral("TMachineInputWizard"));
    const std::unique_ptr<IMachineInputWizard> w = WizardWindows().MachineInputWizard(DialogOwnerForm());
    w->Sfk = 3201;
    // The session's bridge, made here when no exchange made it yet: the port needs only the library.
    w->NetClient = ksDM ? &ksDM->SessionNetClient() : nullptr;
    // Here and below, an empty request field leaves the wizard's own text or ports in place.
    if (!r.Title.isEmpty())
        w->Wizard.Title = r.Title;
    if (!r.SubTitle.isEmpty())
        w->Wizard.SubTitle = r.SubTitle;
    if (!r.PickValues.isEmpty())
        SplitText(w->Ports, r.PickValues, QStringLiteral(";"));
    if (!r.PickList.isEmpty())
        SplitText(w->Ports, r.PickList, QStringLiteral(";"));
    if (!r.Description.isEmpty())
        w->TekstCakanje = r.Description;
    if (!r.FormCaption.isEmpty())
        w->Wizard.FormCaption = r.FormCaption;
    w->Wizard.Extra_Settings = r.Extra_Settings;
    const int result = w->ShowModal();
    r.Value = w->Value;
    return result;
}

int InputWizardBranch(TInputValueRequest &r)
{
    if (!WizardWindows().InputWizard)
        return NotYetAvailable(QStringLiteral("TInputWizard"));
    const std::unique_ptr<IInputWizard> w = WizardWindows().InputWizard(DialogOwnerForm());
    w->Wizard.Sizable = r.Sizable;
    w->ReadOnly = r.ReadOnly;
    w->SenderGlavni = r.Sender;
    w->Wizard.Title = r.Title;
    w->Wizard.SubTitle = r.SubTitle;
    w->Wizard.PriorBtnEnabled = r.PriorBtnEnabled;
    w->Sfk = r.Sfk;
    w->ksViewSpecId = r.ksViewSpecId;
    w->Value = r.Value;
    w->ValueInStream = r.ValueInStream;
    w->RichNavInsertFields = r.RichNavInsertFields;
    w->FieldCaption = r.FieldCaption;
    w->DisplayWidth = r.DisplayWidth;
    w->EditMask = r.EditMask;
    w->MemoLines = r.MemoLines;
    w->PickValues = r.PickValues;
    w->PickList = r.PickList;
    w->PrefixKey = r.PrefixKey;
    w->EmptyOk = r.EmptyOk;
    w->TextAfter = r.TextAfter;
    w->Description = r.Description;
    w->Wizard.Extra_Settings = r.Extra_Settings;
    if (!r.FormCaption.isEmpty())
        w->Wizard.FormCaption = r.FormCaption;
    if (r.IsLastStep)
        w->Wizard.NextCaption = LocalizeText(330, QStringLiteral("Dokončaj"));
    w->Lookup_SQLFilter_FieldValues = r.Lookup_SQLFilter_FieldValues;
    w->DoConvertOverVariables = r.DoConvertOverVariables;
    w->FixedValue = r.FixedValue;
    const int result = w->ShowModal();
    r.Value = w->Value;
    // Value is taken over even after a cancel, but the hook runs only on OK, for this one lookup
    // tag, and only while one is set.
    if (result == 1 && DoSetTrackingCollectionIdHook && r.LookupTag == QLatin1String("SELECT_METADATA_KSCOLLECTIONID")) {
        bool ok = false;
        const int id = w->LookupKeyValue.trimmed().toInt(&ok);
        // A key that is no number is passed as -1: " 42 " gives 42, an empty key gives -1.
        DoSetTrackingCollectionIdHook(ok ? id : -1, w->LookupTextValue);
    }
    return result;
}

} // namespace

bool IsUploadablePath(const QString &Path)
{
    // In the upload text ";" parts the files, "|" ends the path and the part count, and "#"
    // introduces an attached document, so a path holding one would be split in the wrong place.
    return !Path.contains(QLatin1Char(';')) && !Path.contains(QLatin1Char('|')) && !Path.contains(QLatin1Char('#'));
}

void ZipFileInSpans(const QString &FileName, QString &PartCountText, QString &ZipPath)
{
    const QString folder = TempFolderPath(ksDM ? ksDM->ApplicationId : QString(), ksDM ? ksDM->kuaSessionId : 0, true,
                                          false, false) +
                           QStringLiteral("zip");
    // Must come before the zip is written: the parts are counted by listing this folder, and
    // leftovers from an earlier upload would be counted too.
    EmptyUploadFolder(folder);
    const QString name = QFileInfo(FileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last extension is replaced: "report.txt" becomes "report.zip" and "a.tar.gz"
    // becomes "a.tar.zip". A leading dot does not count as an extension, so ".profile" becomes
    // ".profile.zip".
    ZipPath = folder + QLatin1Char('/') + (dot > 0 ? name.left(dot) : name) + QStringLiteral(".zip");
    // The zip writer is handed the path directly, bypassing ReadWholeFile, so the lock test is
    // made here.
    CheckNotLockedByOthers(FileName);
    TSplitZipOptions options;
    options.PartSize = kUploadZipPartSize;
    WriteSplitZip(FileName, name, ZipPath, options);
    QStringList parts;
    FindFiles(folder, QStringLiteral("*.*"), parts, ffFullPaths);
    PartCountText = QString::number(parts.size()) + QLatin1Char('|');
    if (ksDM)
        for (const QString &part : parts)
            ksDM->AddToTempFiles(part);
}

// An unsplit file holding "ABC" gives "/a/x.txt|QUJD", with no count; a split one gives the zip
// path and then its count, as in "x.zip|3|" before the data. Any failure raises, and the text
// built so far is dropped.
QString UploadText(const QStringList &Files, int Sfk, int SplitSize, bool DeleteFiles)
{
    const bool packed = Sfk == 2067;
    QString text;
    for (const QString &chosen : Files) {
        if (!text.isEmpty())
            text += QLatin1Char(';');
        QString file = chosen, partCount;
        // Only a lone file is split, and only when strictly larger than the limit: with 5 that is
        // above 5242880 bytes. The 64-bit product matters, since 2048 MiB no longer fits an int.
        if (SplitSize > 0 && Files.size() == 1 && QFileInfo(chosen).size() > qint64(SplitSize) * 1048576) {
            ShowWait(QStringLiteral("Priprava v teku ..."));
            QString zipPath;
            ZipFileInSpans(chosen, partCount, zipPath);
            // From here on the text carries the zip's path and the content of that one file; the
            // other parts stay in the temporary folder.
            file = zipPath;
            ShowWait(QStringLiteral("Prenos v teku (1/") + partCount.left(partCount.size() - 1) + QLatin1Char(')'));
        }
        if (packed) {
            // Read and deflated in slices: a large file never stands whole beside its text.
            CheckNotLockedByOthers(file);
            QFile in(file);
            if (!in.open(QIODevice::ReadOnly))
                throw Exception(QStringLiteral("Cannot open \"%1\": %2").arg(file, in.errorString()));
            text += file + QLatin1Char('|') + partCount;
            AppendPackedStreamBase64(in, text);
        } else {
            const QByteArray bytes = ReadWholeFile(file);
            // Base64 needs four characters for every started group of three bytes: 10 bytes take
            // (10 + 2) / 3 * 4 = 16. Reserving this first spares repeated copying while the text
            // grows.
            text.reserve(text.size() + file.size() + partCount.size() + 2 + (bytes.size() + 2) / 3 * 4);
            text += file + QLatin1Char('|') + partCount;
            AppendBase64(text, bytes, false);
        }
        // A lone XML file also gets its printed form attached after "#", a character Base64 does
        // not use. That part is packed for every kind, and it is left out without an error when
        // printing yields no file. A file that was split has the suffix "zip" by now and does not
        // qualify.
        if (Files.size() == 1 && QFileInfo(file).suffix().toLower() == QLatin1String("xml") && ksDM) {
            const QString pdf = PrintRvxmlDocument(3, -1, file, 4, -1);
            if (!pdf.isEmpty() && QFileInfo::exists(pdf)) {
                const QByteArray pdfBytes = ReadWholeFile(pdf);
                ksDM->AddToTempFiles(pdf);
                text += QLatin1Char('#');
                AppendBase64(text, pdfBytes, true);
            }
        }
        // Removes the original, not the zip made from it, and only once its content is in the
        // text. FileBranch passes false and leaves removal to the trash question.
        if (DeleteFiles && !QFile::remove(chosen))
            throw Exception(QStringLiteral("Cannot delete \"%1\".").arg(chosen));
    }
    return text;
}

void OfferToTrashReadFiles(const QStringList &Files)
{
    if (Files.isEmpty())
        return;
    QStringList shown;
    for (const QString &f : Files)
        shown << QDir::toNativeSeparators(f);
    if (!ConfirmYesNo(QStringLiteral("Ali želite izbrane datoteke premakniti v koš?\n\n") + shown.join(QLatin1Char('\n')), 2))
        return;
    // A file that cannot be moved is reported and the loop goes on with the rest.
    for (const QString &f : Files)
        if (!QFile::moveToTrash(f))
            ShowWarningBox(QStringLiteral("Datoteke \"%1\" ni bilo mogoče premakniti v koš.").arg(QDir::toNativeSeparators(f)));
}

// Among the file kinds, 2067 packs the content and 2093 allows several files. A kind not listed,
// including the -1 a new request starts with, goes to the input wizard.
int InputValueWizard(TInputValueRequest &Request)
{
    switch (Request.Sfk) {
    case 83:
    case 2067:
    case 2093:
        return FileBranch(Request);
    case 2050:
    case 2060:
    case 2062:
        return RichTextBranch(Request);
    case 3201:
        return MachineBranch(Request);
    default:
        return InputWizardBranch(Request);
    }
}

// These four kinds have no case of their own in InputValueWizard, so they all open the input
// wizard.
bool IsMultiLineKind(int sfk) { return sfk == 2 || sfk == 2056 || sfk == 2073 || sfk == 2074; }
