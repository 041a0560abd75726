// Documents made from the grid's rows: the server registers the document and its version (119, or 120 to
// attach one), the report produces the file here, the file is uploaded (151) and placed in the user's
// documents or temporary folder under the name the server gives, and opened.
#include "Client/grid/GridDocuments.h"
#include "Client/grid/GridMetadata.h"
#include "Client/grid/GridPrintHost.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kOfficeDocuments.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/session/TksDM.h"
#include "Client/session/kAddinInstall.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/Variant.h"
#include "Platform/rtl/WholeFile.h"
#include "Platform/xml/XMLDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>

// Turns selected grid rows into a document the server knows. GenerateRowDocument fills one
// request, sends it, lets BuildReportDocumentFile produce a file, and sends the same request again
// after PrepareDocumentUpload has packed that file into it. Each reply arrives in the request's
// own body, so values of the first reply have to be read before the second call.
// PlaceGeneratedDocument then moves the file to its folder, marks it and opens it, guided by two
// flags in the second reply. The report dataset is shared state: several steps read its current
// row, so it must be located before they run.
TGridDocumentHooks &GridDocumentHooks()
{
    // One instance lives as long as the program and is handed out by reference, so a hook set by
    // one caller holds for later ones.
    static TGridDocumentHooks hooks;
    return hooks;
}

namespace {

} // namespace

// Gives the last suffix with its dot and its case unchanged: "a.b.doc" gives ".doc". A name
// without a suffix gives an empty text, not a lone dot, so callers can append the result as it is.
QString DocumentDotExtension(const QString &FileName)
{
    const QString suffix = QFileInfo(FileName).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

// Extension must bring its own dot. "Offer.doc" with ".xml" keeps 9 - 3 - 1 = 5 characters and
// becomes "Offer.xml"; a name without a suffix just gets the extension appended. An empty
// Extension strips the old one.
QString DocumentNameWithExtension(const QString &Name, const QString &Extension)
{
    const QFileInfo fi(Name);
    const QString base = fi.suffix().isEmpty() ? Name : Name.left(Name.size() - fi.suffix().size() - 1);
    return base + Extension;
}

bool DocumentAddinLoaded(const QString &Extension)
{
    // Lower-cased first because both the hook and the comparisons below work on the lower-case
    // form. A hook that is set decides for every extension; the Word and Excel checks are then not
    // reached.
    const QString ext = Extension.toLower();
    if (GridDocumentHooks().AddinLoaded)
        return GridDocumentHooks().AddinLoaded(ext);
    if (ext == QLatin1String(".doc") || ext == QLatin1String(".docx"))
        return IsWordAddinLoaded();
    if (ext == QLatin1String(".xls") || ext == QLatin1String(".xlsx"))
        return IsExcelAddinLoaded();
    return false;
}

namespace {


// Anything but the word "true", in any case and with blanks around it, counts as false, an empty
// value included.
bool ReplyFlag(const TXMLBody &Body, const char *Name)
{
    return Body.ChildValue(Name).trimmed().toLower() == QLatin1String("true");
}

// The target itself when it is free or can be replaced, else the first free or replaceable numbered name,
// "(0)" to "(100)" before the extension; after the last the last name tried. Nothing is deleted here: a
// same-named document is replaced by the move, once the new one is whole (MoveFile).
bool CanReplace(const QString &Target)
{
    const QFileInfo info(Target);
    // exists() follows a symbolic link, so a link to a missing file reports false. The second test
    // keeps such a name from passing as free.
    if (!info.exists() && !info.isSymLink())
        return true;
    // A file in a folder the user may write goes by the rename; a folder or a link of that name stays.
    return info.isFile() && !info.isSymLink() && QFileInfo(info.absolutePath()).isWritable();
}

QString FreeTarget(const QString &Target)
{
    if (CanReplace(Target))
        return Target;
    const QFileInfo fi(Target);
    const QString ext = DocumentDotExtension(Target);
    // completeBaseName drops just the last suffix, which matches DocumentDotExtension: if
    // "a.b.doc" is taken by a folder, the first name tried is "a.b(0).doc".
    const QString stem = fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName();
    QString tried;
    for (int n = 0; n <= 100; ++n) {
        tried = stem + QLatin1Char('(') + QString::number(n) + QLatin1Char(')') + ext;
        if (CanReplace(tried))
            return tried;
    }
    return tried;
}

// Moves the file over To in one step: a document of that name is replaced only once the new one is
// whole, and stays when the move fails. Across file systems a copy beside To is moved over it.
bool MoveFile(const QString &From, const QString &To)
{
    // Only EFileWrite leads to the copy below; another kind of exception leaves this method and
    // reaches the caller.
    try {
        MoveFileOver(From, To);
        return true;
    } catch (const EFileWrite &) {
        // another file system, most likely: copy first
    }
    try {
        CopyFileOver(From, To);
    } catch (const Exception &) {
        return false;
    }
    // The source goes only after the copy has succeeded. The result of the removal is not looked
    // at, so a source that stays behind still counts as a successful move.
    QFile::remove(From);
    return true;
}

bool IsUnder(const QString &Path, const QString &Folder)
{
    // Both paths are made absolute and cleaned, so ".." parts are worked out before comparing. The
    // closing slash stops a sibling from matching: "/d/dv2/x" is not under "/d/dv".
    const QString folder = QDir::cleanPath(QFileInfo(Folder).absoluteFilePath()) + QLatin1Char('/');
    return QDir::cleanPath(QFileInfo(Path).absoluteFilePath()).startsWith(folder);
}

} // namespace

void AddDocumentUpload(const TXMLBody &Body, const QString &FileName)
{
    QFile file(FileName);
    // The file is opened before an entry is added, so an unreadable one throws without leaving an
    // empty entry in the list.
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("The file \"%1\" cannot be read.").arg(FileName));
    const IXMLDownloadFileList item = Body.DownloadFileList().Add();
    // The entry carries the bare file name; the local folder is not sent.
    item.Set_FileName(QFileInfo(FileName).fileName());
    item.Set_FileContent(PackFileStreamToBase64(file));
}

// Rewrites the body of the previous reply into the upload request. The return value tells whether
// an add-in handles this extension, not whether a file was attached; the caller passes it on to
// PlaceGeneratedDocument. With an empty File the request is still prepared, but carries no upload.
bool PrepareDocumentUpload(const TXMLBody &Body, const QString &File, const QString &Companion)
{
    const QString ext = DocumentDotExtension(File);
    const bool addin = !File.isEmpty() && DocumentAddinLoaded(ext);
    // Must be read here, while the body still holds the first reply; the next server call replaces
    // it.
    const bool checkedOut = ReplyFlag(Body, "MasterViewPositionChanged");
    // The list still holds what the last reply delivered, and those entries would otherwise be
    // sent back along with the new file.
    Body.DownloadFileList().Clear();
    // A checked-out document whose add-in is loaded is not uploaded now. In the other cases the
    // companion goes first and the file after it.
    if (!(checkedOut && addin) && !File.isEmpty()) {
        if (!Companion.isEmpty())
            AddDocumentUpload(Body, Companion);
        AddDocumentUpload(Body, File);
    }
    Body.Set_kuaRequestTypeId(151);
    Body.Set_ClientData(QString());
    // The server's name takes the extension of what will be placed: "Offer.doc" becomes
    // "Offer.docx" for a .docx file, but "Offer.xml" when there is a companion.
    Body.Set_Master_SortFields(DocumentNameWithExtension(Body.Master_SortFields(), Companion.isEmpty() ? ext : QStringLiteral(".xml")));
    return addin;
}

// Builds "name=value" pairs joined by semicolons. PlaceGeneratedDocument splits the text at the
// semicolons again, so a value must not contain one.
QString DocumentPropertiesText(const TGridDocumentProperties &P)
{
    const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringList{QStringLiteral("ComputerName=") + P.ComputerName,
                       QStringLiteral("DocumentChanged=false"),
                       QStringLiteral("kdsDocumentVersionId=") + QString::number(P.DocumentVersionId),
                       QStringLiteral("DatabaseName=") + P.DatabaseName,
                       QStringLiteral("CheckedOut=") + flag(P.CheckedOut),
                       QStringLiteral("ConnectionType=") + P.ConnectionType,
                       QStringLiteral("ConnectionAddress=") + P.ConnectionAddress,
                       QStringLiteral("ApplicationName=") + P.ApplicationName}
            .join(QLatin1Char(';'));
}

// Works out folder and name, moves the file, writes the properties and opens the document. False
// means that nothing was opened and the user has already seen a message. True means the file is in
// place, even if writing its properties failed.
bool PlaceGeneratedDocument(TksDM &dm, const TXMLBody &Reply, const QString &File, const QString &Companion,
                            bool Addin, bool WholeNameOnly, QObject *Owner)
{
    const bool checkedOut = ReplyFlag(Reply, "MasterViewPositionChanged");
    const bool temporary = ReplyFlag(Reply, "DetailViewPositionChanged");
    const QString ext = DocumentDotExtension(File);
    // A version id that is not a number becomes -1, and that value then also goes into the folder
    // name and the properties.
    const int versionId = StrToIntDef(Reply.ChildValue("DetailViewPosition").trimmed(), -1);
    // a
    const QString root = dm.ParsePathConsts(checkedOut ? QStringLiteral("%MYDOCSPATH%dv/%DATABASENAME%/")
                                                       : QStringLiteral("%TMPDIRPATH%dv/%DATABASENAME%/"));
    // Each version gets a folder of its own: code "OF-12" with version 57 gives "OF-12.57".
    // Unsuitable characters are replaced in this one part before it is joined to the root, so the
    // code cannot add folder levels.
    QString stem = Reply.ChildValue("MasterViewNextCode") + QLatin1Char('.') + QString::number(versionId);
    ReplaceFileNameChars(stem, QLatin1Char('_'), false);
    const QString folder = QDir::cleanPath(root + SafeFileName(stem, true)) + QLatin1Char('/');
    // b: the server's name as a plain name, which must stay under the folder.
    const QString replyName = Reply.ChildValue("Master_VisibleFields").trimmed();
    // Without a name from the server the produced file keeps its own. Otherwise the server's name
    // is used with the extension of the file really produced.
    QString name = replyName.isEmpty() ? QFileInfo(File).fileName() : DocumentNameWithExtension(replyName, ext);
    // Backslashes become slashes first, so that "a\b.doc" is cut to "b.doc" on systems where a
    // backslash is an ordinary character too.
    const QString plain = QFileInfo(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    // With WholeNameOnly a name that contains a folder is refused; without it the folder part is
    // dropped and the rest is used.
    if (WholeNameOnly && plain != name) {
        ShowErrorBox(QStringLiteral("The server's file name \"%1\" for the document is not allowed.").arg(name));
        return false;
    }
    name = SafeFileName(plain, true);
    // "." and ".." would name a folder rather than a file in it.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        ShowErrorBox(QStringLiteral("The server named no usable file for the document."));
        return false;
    }
    QString target = folder + name;
    // Tested before mkpath, so no folder is created for a target that is refused.
    if (!IsUnder(target, root)) {
        ShowErrorBox(QStringLiteral("The document's place \"%1\" lies outside the documents folder.").arg(target));
        return false;
    }
    QDir().mkpath(folder);
    // c
    target = FreeTarget(target);
    // d
    const QString moved = Companion.isEmpty() ? File : Companion;
    if (!Companion.isEmpty())
        target = target.left(target.size() - ext.size()) + QStringLiteral(".xml");
    // A document that did not get there is not opened: the user hears why.
    if (!MoveFile(moved, target)) {
        ShowErrorBox(dm.DoLocalize(kMoveFailedTextId, QStringLiteral("Datoteke \"%s1%\" ni bilo moč premakniti v \"%s2%\"."),
                                   {moved, target}));
        return false;
    }
    // e
    if (Addin) {
        // Written after the move, into the file at its final place, because that is the copy the
        // add-in will open.
        TGridDocumentProperties p;
        p.ComputerName = QHostInfo::localHostName();
        p.DocumentVersionId = versionId;
        p.DatabaseName = dm.SQLDatabaseName;
        p.CheckedOut = checkedOut;
        p.ConnectionType = dm.ConnectionType;
        // Only the web connection exists here; its address names the server.
        p.ConnectionAddress = dm.ServerURL;
        p.ApplicationName = dm.ApplicationFriendlyName;
        // Taken from the target, not from File: with a companion this is ".xml", so the Word flag
        // passed below is false.
        const QString lower = DocumentDotExtension(target).toLower();
        // A failure here costs the properties, not the document: the user sees the message and the
        // steps below still run.
        try {
            SetOfficeDocumentProperties(target, DocumentPropertiesText(p).split(QLatin1Char(';')), false,
                                        lower == QLatin1String(".doc") || lower == QLatin1String(".docx"));
        } catch (const Exception &e) {
            ShowErrorBox(QStringLiteral("Error writing custom properties: ") + e.Message());
        }
    }
    // f
    if (temporary) {
        dm.AddToTempFiles(target);
        // Write permission is taken away only now, because the properties above still had to be
        // written into the file.
        if (Companion.isEmpty())
            QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        else
            dm.AddToTempFiles(Companion);
    }
    // g
    if (!Companion.isEmpty() && dm.OpenRVEditorStep)
        dm.OpenRVEditorStep(target, versionId, checkedOut, Owner);
    else if (dm.ShellOpenStep)
        dm.ShellOpenStep(target, QString());
    else
        ShellOpen(target, QString(), QFileInfo(target).absolutePath(), 1, true);
    // A companion went to the editor step if one is set; other documents, and a companion without
    // that step, went to the shell step or to ShellOpen. How the opening went does not change the
    // result.
    return true;
}

// The report id comes from the sender's "Tag" property. View -1 lets GenerateRowDocument choose
// the view, and the empty last argument makes it build the file itself.
void TGridFrame::GenerateDocumentClick(QObject *Sender)
{
    GenerateRowDocument(3, Sender ? Sender->property("Tag").toInt() : -1, ksDM ? ksDM->Language : QString(), QString(),
                        -1, QString(), QString());
}

// Differs from GenerateDocumentClick in the purpose: with 4 the work ends after the first server
// call and no file is built.
void TGridFrame::AttachDocumentClick(QObject *Sender)
{
    GenerateRowDocument(4, Sender ? Sender->property("Tag").toInt() : -1, ksDM ? ksDM->Language : QString(), QString(),
                        -1, QString(), QString());
}

// The numbered steps depend on their order. The first call registers the document, its reply feeds
// the report, and the second call uploads the file and returns where it belongs. A ReadyFile takes
// the place of the built report.
void TGridFrame::GenerateRowDocument(int ReportPurpose, int ksReportId, const QString &Language,
                                     const QString &VisibleFieldsText, int ViewId, const QString &FieldName,
                                     const QString &ReadyFile)
{
    if (!ksDM)
        return;
    TksDM &dm = *ksDM;
    TClientDataSet *ds = ClientDataSet.get();
    TClientDataSet *reports = dm.ksReportCDS.get();
    // Also moves the report dataset to the row, which the MetaText and MetaNumber calls after it
    // rely on.
    const auto locateReport = [&] {
        return reports->Active() && kLocate(reports, QStringLiteral("ksReportId"), {Variant(ksReportId)});
    };
    // 1
    TXMLDocument doc;
    IXMLRequest request = dm.GetNullRequest(doc);
    // The view is chosen in three steps: the caller's ViewId, else the view of the report, else
    // the frame's current view; -1 stands for "not decided yet".
    int view = ViewId;
    if (view == -1 && locateReport() && !MetaText(reports, "ksViewId").isEmpty())
        view = MetaNumber(reports, "ksViewId", -1);
    if (view == -1)
        view = Current_ksViewId;
    dm.LocateView(view, false);
    // 2
    const QString keyField = !OBJECT_INSTANCE_VIEWID_FIELD.isEmpty() && GetObjectInstanceViewId() == view
                                     ? OBJECT_INSTANCE_ID_FIELD
                                     : PrimaryIndexFields;
    const QString selected = GetSelectedRowsCode(0, keyField, true);
    // The position is the current row's key as a number. A closed or empty dataset, a missing
    // field or a key that is not a number gives -1.
    const TField *keyOfRow = ds->Active() && !ds->IsEmpty() ? ds->FindField(PrimaryIndexFields) : nullptr;
    const int position = keyOfRow ? StrToIntDef(keyOfRow->AsString().trimmed(), -1) : -1;
    // 3
    const IXMLRequest host = GetRequest();
    // The tree ids are taken over from the frame's own request; without one, or with a value that
    // is not a number, -1 is sent.
    const auto hostInt = [&host](const char *name) {
        return host.IsNull() ? -1 : StrToIntDef(host.Body().ChildValue(name).trimmed(), -1);
    };
    {
        const TXMLBody body = request.Body();
        body.Set_kuaRequestTypeId(ReportPurpose == 4 ? 120 : 119);
        body.Set_Original_ksProgTreeId(hostInt("Original_ksProgTreeId"));
        body.Set_ksProgTreeId(hostInt("ksProgTreeId"));
        const IXMLPrintProcessor pp = body.PrintProcessor();
        pp.Set_ksReportId(ksReportId);
        pp.Set_ReportPurpose(ReportPurpose);
        pp.Set_Language(Language);
        body.Set_ksProgramModuleId(12);
        body.Set_Master_ksViewId(view);
        body.Set_Master_ksScreenViewId(Current_ksScreenViewId);
        body.Set_Master_ksScreenViewLayoutId(Current_ksScreenViewLayoutId);
        body.Set_Master_ksLayoutId(Current_ksLayoutId);
        body.Set_MasterViewPosition(position);
        body.Set_Detail_RequiredFields(ReadyFile);
        body.EditContext().Set_Source_ksEditTabId(
                host.IsNull() ? -1 : StrToIntDef(host.Body().EditContext().ChildValue("Source_ksEditTabId").trimmed(), -1));
        body.Set_MasterViewSelectedRows(selected);
        body.Set_MasterViewIsInsert(false);
        body.Set_Master_VisibleFields(VisibleFieldsText);
        WriteFrameFilterValues(*this, body, true);
        dm.AddAllGlobalFilters(request);
    }
    // Without a usable row key there is nothing to attach the document to, so the method ends
    // before the server is asked.
    if (position == -1)
        return;
    // 4
    const QString wait = dm.DoLocalize(718, QStringLiteral("Dokument v izdelavi ..."));
    if (!dm.DoServerRequest(request, wait, this))
        return;
    dm.DownloadFileList(this, request.Body().DownloadFileList());
    const auto reloadMaster = [this] {
        // 12
        if (IsMasterView && !ArrangingFrame)
            DoRefreshDataSet(false, true);
    };
    // 5
    const bool reportFound = locateReport();
    dm.LocateView(view, false);
    if (ReportPurpose == 4) {
        reloadMaster();
        return;
    }
    const QString reportType = reportFound ? MetaText(reports, "ReportType") : QString();
    const QString direct = reportFound ? MetaText(reports, "DirectPrintUnavailable") : QString();
    // 6
    QString file = ReadyFile;
    // The request is handed over because its ClientData, from the first reply, is the data the
    // report is built with.
    if (file.isEmpty())
        BuildReportDocumentFile(ReportPurpose, Language, ksReportId, true, FieldName, request, file);
    // 7
    QString companion;
    if (!file.isEmpty() && reportType == QLatin1String("8") && direct == QLatin1String("4")) {
        // Cuts four characters, a dot and three letters: "/t/x.doc" gives "/t/x.xml". It counts as
        // a companion only if that file exists.
        const QString candidate = file.left(file.size() - 4) + QStringLiteral(".xml");
        if (QFileInfo::exists(candidate))
            companion = candidate;
    }
    // 8 to 10
    const bool addin = PrepareDocumentUpload(request.Body(), file, companion);
    if (!dm.DoServerRequest(request, wait, this))
        return;
    dm.DownloadFileList(this, request.Body().DownloadFileList());
    // 11
    const TXMLBody reply = request.Body();
    // Read anew from the second reply; PrepareDocumentUpload used the flag of the first.
    const bool checkedOut = ReplyFlag(reply, "MasterViewPositionChanged");
    const bool temporary = ReplyFlag(reply, "DetailViewPositionChanged");
    // With neither flag set the document lives on the server alone: the local file is neither
    // moved nor opened.
    if ((checkedOut || temporary) && !file.isEmpty())
        PlaceGeneratedDocument(dm, reply, file, companion, addin, false, this);
    // Runs whether or not the file could be placed, since the server has handled both requests by
    // then.
    reloadMaster();
}

// Picks between a report over the grid and one over the selected rows. FileName is filled by the
// print methods; where neither runs it keeps the caller's value, so callers pass it in empty and
// test it afterwards.
void TGridFrame::BuildReportDocumentFile(int ReportPurpose, const QString &Language, int ksReportId,
                                         bool RowReportsAllowed, const QString &FieldName, IXMLRequest &Request,
                                         QString &FileName)
{
    TksDM &dm = *ksDM;
    TClientDataSet *reports = dm.ksReportCDS.get();
    const QString docData = Request.IsNull() ? QString() : Request.Body().ClientData();
    // Must come before the kLocate below, which moves the row. A grid source is recognised only if
    // the caller has already made the report the current row.
    const bool currentIsThis = reports->Active() && !reports->IsEmpty() &&
                               MetaNumber(reports, "ksReportId", -1) == ksReportId;
    const bool gridSource = currentIsThis && MetaText(reports, "DataSourceType") == QLatin1String("2");
    bool noView = false;
    if (reports->Active() && kLocate(reports, QStringLiteral("ksReportId"), {Variant(ksReportId)}))
        noView = MetaText(reports, "ksViewId").isEmpty();
    // 1
    if (gridSource || noView || (ksReportId >= -4 && ksReportId <= -1)) {
        // A report with grid source keeps its id; the others are replaced by -2 on a master and -3
        // on a detail. Report -1 on a master frame is therefore printed as -2. A frame that is
        // neither prints nothing.
        if (IsMasterView)
            PrintGridReport(ReportPurpose, 4, gridSource ? ksReportId : -2, FileName, docData);
        else if (IsDetailView)
            PrintGridReport(ReportPurpose, 4, gridSource ? ksReportId : -3, FileName, docData);
        return;
    }
    // 2
    if (RowReportsAllowed)
        PrintReportForSelectedRows(ReportPurpose, 4, ksReportId, Language, FileName, FieldName, docData, -1);
}

void TGridFrame::SaveReportAsDocumentClick(QObject *Sender)
{
    if (!ksDM)
        return;
    TksDM &dm = *ksDM;
    const int reportId = Sender ? Sender->property("Tag").toInt() : -1;
    TClientDataSet *reports = dm.ksReportCDS.get();
    // Makes the report current, as BuildReportDocumentFile needs to recognise a grid source.
    if (reports->Active())
        kLocate(reports, QStringLiteral("ksReportId"), {Variant(reportId)});
    QString file;
    IXMLRequest own = GetRequest();
    BuildReportDocumentFile(3, dm.Language, reportId, true, QString(), own, file);
    // A name alone does not prove that the report was written, so the file must exist before it is
    // passed on.
    if (!file.isEmpty() && QFileInfo::exists(file))
        dm.ExecuteAction(this, 4, 3309, reportId, -1, -1, file, QString(), QString(), false);
    else
        ShowInfoBox(dm.DoLocalize(921, QStringLiteral("Priprava izpisa ni uspela.")));
}
