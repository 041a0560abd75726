// The data module's local metadata cache: one binary packet file per table under a folder per server,
// database, user and language, the version list beside them, and the update from the server in up to four
// passes (request type 26).
//
// Crash safety: every file is written to a temporary name, flushed and renamed over the old one, so a file
// is either the old or the new one, never half of either; LocalVersions.txt is written last. A version line
// only vouches for a file the next update can read: a missing, empty or damaged file loses its line and is
// fetched again, and tables written ahead of a LocalVersions.txt that never came are asked for their changes
// once more, which a merge by key takes twice without harm.

#include "Client/session/TksDM.h"

#include "Client/helpers/kDataSetHelpers.h"
#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/session/kModuleVersions.h"
#include "Client/transport/TCustomRemoteServer.h"
#include "Client/transport/TNetClient.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/data/IndexDefs.h"
#include "Platform/rtl/AnsiText.h"
#include "Platform/rtl/Compression.h"
#include "Platform/rtl/DateFormat.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/Screen.h"
#include "Platform/xml/XMLDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// These two keys share the version list with the table names, so their values are read with the
// same Value() call as a table's version. The § marks set them apart from table names such as
// ksView.
const QString kMaxRowVersion = QStringLiteral("§MAX_kRowVersion§");
const QString kRolesModified = QStringLiteral("§RolesModified§");
const QString kLocalVersionsFile = QStringLiteral("LocalVersions.txt");
// A version list is a few kilobytes; anything near this is not one.
constexpr qint64 kMaxVersionFile = 16 * 1024 * 1024;
// A table file holds what one reply can bring: a larger one was never written here, and is refused by its
// size before a byte of it is read.
constexpr qint64 kMaxCacheFile = kMaxInflatedSize;

// ksLocalizationCDS as the localisation functions look texts up in it.
class TCachedLocalizationTable : public TLocalizationTable
{
public:
    // Keeps a plain pointer and owns nothing: the dataset has to outlive this object.
    explicit TCachedLocalizationTable(TClientDataSet *table) : table(table) {}
    bool IsOpen() const override { return table->Active(); }
    bool LocateLocaleValue(int id, QString &localeValue) const override
    {
        // A closed table, or one loaded without its key field, answers "not found" here instead of
        // letting Lookup run on a field that is not there.
        if (!table->Active() || !table->FindField(QStringLiteral("ksLocalizationId")))
            return false;
        const Variant found = table->Lookup(QStringLiteral("ksLocalizationId"), Variant(id),
                                            QStringLiteral("LocaleValue"));
        // A missing row and a row whose LocaleValue is null end the same way: false, with
        // localeValue left as the caller set it.
        if (VarIsNull(found) || VarIsClear(found))
            return false;
        localeValue = VarToStr(found);
        return true;
    }

private:
    TClientDataSet *table;
};

QString LogStamp() { return FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss.zzz"), Now()); }

// The version list is written in the 8-bit code page; a byte-order mark, when there is one, says otherwise.
QString DecodeVersionFile(const QByteArray &bytes)
{
    // The three mark bytes are cut off before decoding; left in, they would become part of the
    // first name in the list, and a lookup of that name would miss.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // A UTF-16 mark is two bytes long, hence mid(2), and its byte order picks the decoder: FF FE
    // is little endian, FE FF big endian.
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder decode(QStringDecoder::Utf16LE);
        return decode(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decode(QStringDecoder::Utf16BE);
        return decode(bytes.mid(2));
    }
    // The usual case: UpdateLocalTables writes the list through ToAnsi without a mark, so this
    // call has to stay the counterpart of that one.
    return FromAnsi(bytes);
}

// One level of a cache path from a name the server or the profile gave: it may not climb out of the cache
// or name another folder.
QString SafeFolderLevel(const QString &name)
{
    // The name is cleaned as a single level first; the steps below deal with a zero character and
    // with names made of dots alone.
    QString level = SafeFileName(name, true);
    level.replace(QChar(0), QLatin1Char('_'));
    // "." becomes "_" and ".." becomes "__", so neither can stand for the current or the parent
    // folder. A name such as "a..b" is not equal to either and passes unchanged.
    if (level == QLatin1String(".") || level == QLatin1String(".."))
        level.fill(QLatin1Char('_'));
    return level;
}

bool HasField(TDataSet *dataSet, const char *name) { return dataSet->FindField(QString::fromLatin1(name)) != nullptr; }

// The cast is unchecked. It holds because the open handlers, from which the helpers below are
// called, are installed on TClientDataSet objects in InstallLocalTableHandlers.
TClientDataSet *Cds(TDataSet *dataSet) { return static_cast<TClientDataSet *>(dataSet); }

// Makes sure the index exists and selects it, so the table is walked in this order from then on.
// An open handler should call this for one index and use OtherIndex for the rest.
void CurrentIndex(TDataSet *dataSet, const QString &name, const QString &fields)
{
    EnsureDataSetIndex(Cds(dataSet), name, fields, false, true, true);
}

// Differs from CurrentIndex in the fifth argument alone: the index is made available by name,
// while the table's current order stays as it is.
void OtherIndex(TDataSet *dataSet, const QString &name, const QString &fields)
{
    EnsureDataSetIndex(Cds(dataSet), name, fields, false, false, true);
}

// "Key;FOrder" when the table has FOrder, else the key alone.
QString WithOrder(TDataSet *dataSet, const QString &key)
{
    // With FOrder present "ksScreenViewId" becomes "ksScreenViewId;FOrder": the rows of one parent
    // stay together and follow their order number. Without the field the longer index could not be
    // built.
    return HasField(dataSet, "FOrder") ? key + QStringLiteral(";FOrder") : key;
}

// The log of one pass; a log that cannot be written costs the update nothing.
void WritePassLog(const QString &fileName, const QStringList &lines)
{
    // Truncate replaces the log of the previous run, so the file describes the latest run of its
    // pass.
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    for (const QString &line : lines)
        file.write(line.toUtf8() + "\r\n");
}

void RemoveFile(const QString &fileName)
{
    // A table that was never opened or merged has no file name yet, and the empty name has to be
    // harmless here.
    if (!fileName.isEmpty() && QFile::exists(fileName))
        QFile::remove(fileName);
}

// The list is the server's text as received, and may name a table twice: a table that lost its file or
// its merge must not stay vouched for by a second line.
void DropVersionLine(TNameValueList &list, const QString &name)
{
    // Setting an empty value takes the line out of the list. The loop depends on that: it ends
    // when IndexOfName finds the name no more, so two lines for one table need two rounds.
    while (list.IndexOfName(name) >= 0)
        list.SetValue(name, QString());
}

// A rename is durable only once its folder is: without this a power cut may keep the new version list
// and lose the rename of a table file written before it.
void SyncFolderOf(const QString &fileName)
{
    // The folder has to be opened as a directory to be flushed. This is a best effort: if it
    // cannot be opened, the file already renamed stays in place and no error is raised.
    const QByteArray folder = QFile::encodeName(QFileInfo(fileName).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

// ---- the table list ------------------------------------------------------------------------------------

const std::vector<TksDM::TLocalTable> &TksDM::LocalTableList()
{
    // The name serves four purposes: the entry in the version list, the name in a request and its
    // reply, the file "_<name>.is", and, with "CDS" added, the component name that FindLocalTable
    // compares. The number is the pass that fetches the table. Pass numbers must run without a
    // gap, because UpdateLocalTables stops at the first pass that has no tables.
    static const std::vector<TLocalTable> list = {
            {"ksSfk", 1, &TksDM::ksSfkCDS},
            {"ksVariable", 1, &TksDM::ksVariableCDS},
            {"ksDMx", 1, &TksDM::ksDMxCDS},
            {"ksScreen", 1, &TksDM::ksScreenCDS},
            {"ksScreenView", 1, &TksDM::ksScreenViewCDS},
            {"ksScreenViewReport", 1, &TksDM::ksScreenViewReportCDS},
            {"ksScreenViewLayout", 1, &TksDM::ksScreenViewLayoutCDS},
            {"ksScreenViewObjAct", 1, &TksDM::ksScreenViewObjActCDS},
            {"ksView", 1, &TksDM::ksViewCDS},
            {"ksLayout", 2, &TksDM::ksLayoutCDS},
            {"ksEditTab", 1, &TksDM::ksEditTabCDS},
            {"ksEditTabObjAct", 1, &TksDM::ksEditTabObjActCDS},
            {"ksViewSpec", 3, &TksDM::ksViewSpecCDS},
            {"ksObject", 1, &TksDM::ksObjectCDS},
            {"ksReport", 4, &TksDM::ksReportCDS},
            {"ksObjectStatus", 1, &TksDM::ksObjectStatusCDS},
            {"ksObjectActivity", 1, &TksDM::ksObjectActivityCDS},
            {"ksProgramModule", 1, &TksDM::ksProgramModuleCDS},
            {"ksImageIndex", 1, &TksDM::ksImageIndexCDS},
            {"kusUserPreference", 1, &TksDM::kusUserPreferenceCDS},
    };
    return list;
}

const TksDM::TLocalTable &TksDM::LocalizationTableEntry()
{
    // Kept out of the list because it is opened and requested only when Language is set.
    // FindLocalTable still knows it, so a reply item for it finds its table.
    static const TLocalTable entry{"ksLocalization", 1, &TksDM::ksLocalizationCDS};
    return entry;
}

// Returns null for an unknown name, and callers rely on that: OpenLocalTable does nothing then,
// and MergeReplyItems skips the item.
TClientDataSet *TksDM::FindLocalTable(const QString &Name)
{
    const QString component = Name + QStringLiteral("CDS");
    auto matches = [&](const TLocalTable &t) -> TClientDataSet * {
        TClientDataSet *table = (this->*t.Table).get();
        // The component's own name decides, not the list entry: for "ksView" the dataset must be
        // called "ksViewCDS". A dataset that was not created counts as no match.
        return table && table->Name() == component ? table : nullptr;
    };
    for (const TLocalTable &t : LocalTableList())
        if (TClientDataSet *table = matches(t))
            return table;
    return matches(LocalizationTableEntry());
}

const TLocalizationTable *TksDM::LocalizationSource()
{
    // Built on first use and then kept. It holds the raw pointer of ksLocalizationCDS, so that
    // dataset must not be replaced by another object afterwards; closing and reloading it is fine,
    // since IsOpen asks it again on every call.
    if (!ksLocalizationSource)
        ksLocalizationSource = std::make_shared<TCachedLocalizationTable>(ksLocalizationCDS.get());
    return ksLocalizationSource.get();
}

QString TksDM::GetClientDataLocalAppDataPath() const
{
    QString path = GetLocalAppDataFolder();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += QStringLiteral("Sorvel/ClientData/");
    // An application id takes the place of both the server and the database level, so with one set
    // those two names have no influence on the path.
    if (!ApplicationId.isEmpty())
        return path + SafeFolderLevel(ApplicationId) + QLatin1Char('/');
    // An empty server or database name adds no level. With server "S" and database "D" the path
    // ends in "S/D/", with no server in "D/"; in both cases a slash closes it, so a file name can
    // be appended directly.
    if (!PlainSQLServerName.isEmpty())
        path += SafeFolderLevel(PlainSQLServerName) + QLatin1Char('/');
    if (!SQLDatabaseName.isEmpty())
        path += SafeFolderLevel(SQLDatabaseName) + QLatin1Char('/');
    return path;
}

// ---- files -----------------------------------------------------------------------------------------------

void TksDM::WriteCacheFile(const QString &FileName, const QByteArray &Bytes)
{
    // The same limit as in OpenLocalTable. A larger file would be written in full only to be
    // refused at the next start, so it fails here before the old file is touched.
    if (Bytes.size() > kMaxCacheFile)
        throw Exception(QStringLiteral("Cannot write file \"%1\". The table is larger than %2 bytes")
                                .arg(FileName)
                                .arg(kMaxCacheFile));
    // An optional hook, told the file and the step just before the step is carried out.
    // MergeTableData reports its "remove" step to the same hook.
    auto step = [&](const char *name) {
        if (CacheFileStep)
            CacheFileStep(FileName, name);
    };
    // The temporary file lies beside its target, thus on the same file system, which a rename
    // needs to replace the old file in one move. OpenLocalTable clears leftovers under this same
    // suffix, so the two must agree.
    const QString temp = FileName + QStringLiteral(".tmp");
    QFile file(temp);
    step("create");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(temp, file.errorString()));
    // The metadata names the user's screens, rights and preferences: only the user reads it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // An optional hook that stands in for a full disk; a negative answer means no limit. With 1000
    // bytes to write and an answer of 400, the first 400 go to the temporary file, which stays
    // behind, and the write fails. An answer of 1000 or more changes nothing.
    const qint64 allowed = CacheWriteLimit ? CacheWriteLimit(FileName, Bytes.size()) : -1;
    if (allowed >= 0 && allowed < Bytes.size()) {
        file.write(Bytes.constData(), allowed);
        file.close();
        throw Exception(QStringLiteral("Cannot write file \"%1\". No space left on device").arg(temp));
    }
    step("write");
    // The order matters: write fills the buffer, flush hands it to the system and fdatasync brings
    // it to the disk. Renaming before that could leave the final name on a file whose content was
    // lost in a power cut. Each step runs only if the one before it succeeded.
    if (file.write(Bytes) != Bytes.size() || !file.flush() || ::fdatasync(file.handle()) != 0) {
        const QString reason = file.errorString();
        file.close();
        QFile::remove(temp);
        throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(temp, reason));
    }
    file.close();
    step("rename");
    // The C function is used because it replaces an existing target, which QFile::rename refuses
    // to do. Both names go through encodeName to get the bytes the file system expects.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(FileName).constData()) != 0) {
        // The error text is fetched before the temporary file is removed, as that call may change
        // errno.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temp);
        throw Exception(QStringLiteral("Cannot replace file \"%1\". %2").arg(FileName, reason));
    }
    SyncFolderOf(FileName);
}

// ---- opening ---------------------------------------------------------------------------------------------

void TksDM::InstallLocalTableHandlers()
{
    using THandler = void (TksDM::*)(TDataSet *);
    // The handlers build each table's indexes and record which optional fields it has. ksObjectCDS
    // and ksImageIndexCDS have no handler and so get no index on opening. A table added here needs
    // its handler in place before its first opening, which is why UpdateLocalTables starts with
    // this method.
    const std::pair<TClientDataSet *, THandler> handlers[] = {
            {ksSfkCDS.get(), &TksDM::ksSfkCDSAfterOpen},
            {ksVariableCDS.get(), &TksDM::ksVariableCDSAfterOpen},
            {ksDMxCDS.get(), &TksDM::ksDMxCDSAfterOpen},
            {ksScreenCDS.get(), &TksDM::ksScreenCDSAfterOpen},
            {ksScreenViewCDS.get(), &TksDM::ksScreenViewCDSAfterOpen},
            {ksScreenViewReportCDS.get(), &TksDM::ksScreenViewReportCDSAfterOpen},
            {ksScreenViewLayoutCDS.get(), &TksDM::ksScreenViewLayoutCDSAfterOpen},
            {ksScreenViewObjActCDS.get(), &TksDM::ksScreenViewObjActCDSAfterOpen},
            {ksViewCDS.get(), &TksDM::ksViewCDSAfterOpen},
            {ksLayoutCDS.get(), &TksDM::ksLayoutCDSAfterOpen},
            {ksEditTabCDS.get(), &TksDM::ksEditTabCDSAfterOpen},
            {ksEditTabObjActCDS.get(), &TksDM::ksEditTabObjActCDSAfterOpen},
            {ksViewSpecCDS.get(), &TksDM::ksViewSpecCDSAfterOpen},
            {ksReportCDS.get(), &TksDM::ksReportCDSAfterOpen},
            {ksObjectStatusCDS.get(), &TksDM::ksObjectStatusCDSAfterOpen},
            {ksObjectActivityCDS.get(), &TksDM::ksObjectActivityCDSAfterOpen},
            {ksProgramModuleCDS.get(), &TksDM::ksProgramModuleCDSAfterOpen},
            {kusUserPreferenceCDS.get(), &TksDM::kusUserPreferenceCDSAfterOpen},
            {ksLocalizationCDS.get(), &TksDM::ksLocalizationCDSAfterOpen},
    };
    for (const auto &[table, handler] : handlers) {
        // A copy with a name of its own, because older C++ standards do not let a lambda capture a
        // structured binding.
        const THandler h = handler;
        // Assigned, not added: running the method again at the next update replaces the handler
        // with an equal one and does not make it run twice.
        table->AfterOpen = [this, h](TDataSet *dataSet) { (this->*h)(dataSet); };
    }
}

// Decides whether the table's file can be used as it is. Where it cannot, UpdateForce is raised,
// which makes UpdateLocalTables ask the server. A table whose file is missing, too large or
// damaged also loses its version line, so the request no longer claims to have it.
void TksDM::OpenLocalTable(const QString &Entry)
{
    // Takes a bare name or a whole version line: "ksView=5" and "ksView" both give "ksView".
    const QString name = Entry.section(QLatin1Char('='), 0, 0);
    TClientDataSet *table = FindLocalTable(name);
    if (!table)
        return;
    if (!nnLocalVersions)
        nnLocalVersions = std::make_unique<TNameValueList>();
    // For ksView this gives LocalTablesPath followed by "_ksView.is". LocalTablesPath therefore
    // has to end in a slash.
    if (table->FileName.isEmpty())
        table->FileName = LocalTablesPath + QLatin1Char('_') + name + QStringLiteral(".is");
    // A write that never reached its rename leaves its temporary file; it is never read.
    RemoveFile(table->FileName + QStringLiteral(".tmp"));
    const bool modules = table == ksProgramModuleCDS.get();
    // Offline there is nothing to compare with, so the file is used whatever its version. Online a
    // difference closes the table but keeps its version line. If the server then sends changed
    // rows alone, MergeTableData fails on the closed table, and the retry drops the line and asks
    // again.
    if (!OffLine && nnLocalVersions->Value(name) != ServerVersions.Value(name)) {
        ModulesChanged = ModulesChanged || modules;
        table->SetIndexName(QString());
        table->Close();
        UpdateForce = true;
        return;
    }
    const QFileInfo file(table->FileName);
    // The size is tested before loading, so an oversized file costs no memory. It is then handled
    // like a missing one, with a line in the log as the sole difference.
    if (!file.exists() || file.size() > kMaxCacheFile) {
        if (file.exists())
            _ClientLog(QStringLiteral("Cache file \"%1\" is larger than %2 bytes; it is fetched again")
                               .arg(table->FileName)
                               .arg(kMaxCacheFile),
                       false, true);
        ModulesChanged = ModulesChanged || modules;
        DropVersionLine(*nnLocalVersions, name);
        UpdateForce = true;
        return;
    }
    // The version matches and the data is in memory from an earlier update: reading the file again
    // would gain nothing, and ModulesChanged stays as it was.
    if (table->Active())
        return;
    ModulesChanged = ModulesChanged || modules;
    table->SetIndexName(QString());
    try {
        // Fields and index definitions of earlier data are dropped first, since the file brings
        // its own fields and the open handler builds the indexes for them.
        table->ClearFields();
        table->IndexDefs()->Clear();
        table->LoadFromFile(table->FileName);
        // An empty file loads as nothing at all; it is as damaged as a truncated one.
        if (!table->Active())
            throw EDataPacketError(QStringLiteral("Data packet is empty"));
    } catch (const std::exception &) {
        // A damaged file is no error for the user: the table is closed, its version line goes, and
        // the update fetches it again. Offline it stays closed.
        table->Close();
        DropVersionLine(*nnLocalVersions, name);
        UpdateForce = true;
    }
}

// ---- merging ---------------------------------------------------------------------------------------------

void TksDM::SkipDataPortion()
{
    // Removes everything up to and including the next "@", or the whole rest when there is none.
    // From "data@ksView:ALL:..." it leaves "ksView:ALL:...".
    const qsizetype at = UpdateReplyData.indexOf(QLatin1Char('@'));
    if (at < 0)
        UpdateReplyData.clear();
    else
        UpdateReplyData.remove(0, at + 1);
}

// Applies one reply item and writes the table's file. A whole table replaces the old data; changed
// rows first delete the rows with the same key and are then appended; a delete item stops after
// the deletion. On failure the table in memory may be half changed, so the caller has to drop it
// from the version list, as MergeReplyItems does.
void TksDM::MergeTableData(TClientDataSet *Table, TClientDataSet *WorkTable, bool WholeTable, const QString &KeyField,
                           const QString &TableName, bool DeleteFlag)
{
    const QString csv = LocalTablesPath + QStringLiteral("LastLoad.csv");
    try {
        // The portion is taken before anything else can fail. MergeReplyItems carries on with what
        // is left in UpdateReplyData after an error, so this item's data must be gone from it by
        // then.
        const Variant portion = GetNextPortionOfData(UpdateReplyData, false);
        const QByteArray packet = VarIsNull(portion) || VarIsClear(portion) ? QByteArray() : portion.ToBytes();
        const bool modules = Table == ksProgramModuleCDS.get();
        if (Table->FileName.isEmpty())
            Table->FileName = LocalTablesPath + QLatin1Char('_') + TableName + QStringLiteral(".is");
        if (WholeTable) {
            ModulesChanged = ModulesChanged || modules;
            UpdateLog << LogStamp() + QStringLiteral(": ") + TableName + QStringLiteral(", whole");
            // The old file stays until the new one is renamed over it, so a kill at any point leaves one of
            // them.
            const QString fileName = Table->FileName;
            // A whole table without data empties the table. A packet cannot hold a table without fields, so
            // the emptied table keeps the fields it had; one that had none stays closed, without a file.
            QByteArray data = packet;
            if (data.isEmpty() && Table->Active() && Table->FieldCount() > 0) {
                Table->EmptyDataSet();
                data = Table->Data();
            }
            // Detached, nothing reads or writes the file while the data is replaced.
            Table->FileName.clear();
            try {
                Table->SetIndexName(QString());
                Table->Close();
                Table->ClearFields();
                Table->FieldDefs()->Clear();
                // Indexes belong to the data they were built on; the open handler makes them again.
                Table->IndexDefs()->Clear();
                Table->SetData(data);
            } catch (...) {
                // The name is put back on failure too, because MergeReplyItems removes the damaged
                // table's file by it; with an empty name the old file would stay.
                Table->FileName = fileName;
                throw;
            }
            Table->FileName = fileName;
        } else {
            WorkTable->Close();
            WorkTable->ClearFields();
            WorkTable->SetData(packet);
            // An item without rows changes nothing, so it leaves before the log, the Merged flag
            // and the file are touched.
            if (!WorkTable->Active() || WorkTable->RecordCount() == 0)
                return;
            ModulesChanged = ModulesChanged || modules;
            const int count = WorkTable->RecordCount();
            UpdateLog << LogStamp() + QStringLiteral(": ") + TableName + QStringLiteral(", ") + QString::number(count) +
                                 QStringLiteral(" records") + (DeleteFlag ? QStringLiteral(" (delete)") : QString());
            // A table closed because its version changed has nothing to merge into.
            if (!Table->Active())
                throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
            TField *workKey = WorkTable->FieldByName(KeyField);
            TField *tableKey = Table->FieldByName(KeyField);
            // The deletion below needs another index, so the table's own order is remembered here
            // and restored after it.
            const QString oldIndexName = Table->IndexName();
            const QString oldIndexFields = Table->IndexFieldNames();
            // Deleting by key needs an index that leads with the key.
            QString keyIndex;
            TIndexDefs *defs = Table->IndexDefs();
            // Only the first field of an index counts. For ksScreenView the key is ksScreenViewId:
            // "kDflt" starts with ksScreenId and does not fit, while "kksScreenViewId" does.
            // ksLayout is indexed by ksViewId alone, so no index leads with ksLayoutId and one is
            // made below.
            for (int i = 0; i < defs->Count() && keyIndex.isEmpty(); ++i)
                if (defs->Items(i)->Fields.section(QLatin1Char(';'), 0, 0).trimmed().compare(KeyField, Qt::CaseInsensitive) == 0)
                    keyIndex = defs->Items(i)->Name;
            if (keyIndex.isEmpty())
                EnsureDataSetIndex(Table, QString(), KeyField, false, true, false);
            else
                Table->SetIndexName(keyIndex);
            // Where the packet and the stored table hold the key in different types, it is looked
            // up as text instead of as a value of the wrong type.
            const bool sameType = workKey->DataType() == tableKey->DataType();
            // An updated row is thus replaced, not edited: its old version goes here and the new
            // one comes with AppendData. A key that is not found belongs to a new row, or to one
            // already deleted, and is passed over. That is why applying the same item twice gives
            // the same table.
            for (WorkTable->First(); !WorkTable->Eof(); WorkTable->Next()) {
                const Variant key = sameType ? workKey->Value() : Variant(workKey->AsString());
                if (Table->Locate(KeyField, key, 0))
                    Table->Delete();
            }
            // An order is set either by field names or by index name. The field names are checked
            // first, and the index name, which may be empty, is the fallback.
            if (!oldIndexFields.isEmpty())
                Table->SetIndexFieldNames(oldIndexFields);
            else
                Table->SetIndexName(oldIndexName);
            // The packet is appended whole, so the rows with its keys must have been deleted
            // before this point; otherwise they would be in the table twice.
            if (!DeleteFlag)
                Table->AppendData(packet);
        }
        if (Table->Active()) {
            // A whole table loaded from a packet without pending changes is that packet: it is written as it
            // came instead of being encoded again.
            const bool asReceived = WholeTable && !packet.isEmpty() && Table->ChangeCount() == 0;
            // The deletions and additions above become plain data, so the file carries no change
            // log that would grow with every update.
            Table->MergeChangeLog();
            WriteCacheFile(Table->FileName, asReceived ? packet : Table->Data());
        } else if (WholeTable) {
            // Emptied without fields: no file is the new state.
            if (CacheFileStep)
                CacheFileStep(Table->FileName, "remove");
            RemoveFile(Table->FileName);
        }
        // Set after the file is in place, so a table that failed does not count. UpdateLocalTables
        // clears the browser's cache on this flag.
        Merged = true;
        if (WholeTable)
            _ClientTimeLog(QStringLiteral("Zamenjava celotne tabele ") + TableName, 2, csv);
        else
            _ClientTimeLog((DeleteFlag ? QStringLiteral("Brisanje ") : QStringLiteral("Dodajanje ")) +
                                   QString::number(WorkTable->RecordCount()) + QStringLiteral(" zapisov v tabelo ") +
                                   TableName,
                           2, csv);
        UpdateLog << LogStamp() + QStringLiteral(": ") + TableName + QStringLiteral(", OK");
    } catch (const std::exception &e) {
        // The platform's Exception carries its text in Message(); anything else gives what(). The
        // error is logged here and passed on, since the caller decides between a retry and a
        // message.
        const auto *ex = dynamic_cast<const Exception *>(&e);
        UpdateLog << LogStamp() + QStringLiteral(": ") + TableName + QStringLiteral(", ") +
                             (ex ? ex->Message() : QString::fromUtf8(e.what()));
        throw;
    }
}

void TksDM::ClearLocalTable(TClientDataSet *Table)
{
    Table->SetData(QByteArray());
    Table->Close();
    Table->ClearFields();
    Table->FieldDefs()->Clear();
    Table->IndexDefs()->Clear();
    QString fileName = Table->FileName;
    // A table that was not opened in this session has no file name, though its file may exist. It
    // is then derived from the component: "ksViewCDS" less three characters gives "ksView" and so
    // "_ksView.is". Without LocalTablesPath nothing is derived, as the name would point into the
    // current folder.
    if (fileName.isEmpty() && !LocalTablesPath.isEmpty() && Table->Name().endsWith(QLatin1String("CDS")))
        fileName = LocalTablesPath + QLatin1Char('_') + Table->Name().chopped(3) + QStringLiteral(".is");
    RemoveFile(fileName);
}

// 2 clears ksVariable alone and 3 ksImageIndex alone. 1 clears ksVariable as well and goes on to
// the tables listed below; any other value clears nothing. The version list is not touched here.
void TksDM::DeleteLocalTables(int DeleteLocalTables_Type)
{
    if (DeleteLocalTables_Type == 1 || DeleteLocalTables_Type == 2)
        ClearLocalTable(ksVariableCDS.get());
    if (DeleteLocalTables_Type == 3)
        ClearLocalTable(ksImageIndexCDS.get());
    if (DeleteLocalTables_Type != 1)
        return;
    for (TClientDataSet *table :
         {ksProgramModuleCDS.get(), ksSfkCDS.get(), ksDMxCDS.get(), ksScreenCDS.get(), ksScreenViewCDS.get(),
          ksScreenViewReportCDS.get(), ksScreenViewLayoutCDS.get(), ksScreenViewObjActCDS.get(), ksViewCDS.get(),
          ksLayoutCDS.get(), ksEditTabCDS.get(), ksEditTabObjActCDS.get(), ksObjectCDS.get(), ksReportCDS.get(),
          ksObjectStatusCDS.get(), ksObjectActivityCDS.get(), kusUserPreferenceCDS.get()})
        ClearLocalTable(table);
    if (!Language.isEmpty())
        ClearLocalTable(ksLocalizationCDS.get());
}

// ---- module structure ------------------------------------------------------------------------------------

void TksDM::ReloadStructureVersions()
{
    // Cleared before the check, so a closed module table leaves the list empty. An empty list is
    // one of the conditions on which UpdateLocalTables calls this method again.
    StructureVersions.Clear();
    TClientDataSet *modules = ksProgramModuleCDS.get();
    if (!modules->Active())
        return;
    TField *id = modules->FieldByName(QStringLiteral("ksProgramModuleId"));
    TField *version = modules->FieldByName(QStringLiteral("StructureVersion"));
    try {
        for (modules->First(); !modules->Eof(); modules->Next())
            StructureVersions.Add(id->AsString(), NormalizeModuleVersion(version->AsString()));
    } catch (...) {
        // The cursor goes back to the first row on failure as on success, so the loop's position
        // is not left behind for others who use the table.
        modules->First();
        throw;
    }
    modules->First();
}

bool TksDM::CheckModuleStructure(int ProgramModule, const QString &Version)
{
    // The leading :: is needed: the member has the same name and hides the free function inside
    // the class.
    return ::CheckModuleStructure(StructureVersions, ProgramModule, Version);
}

// ---- the update ------------------------------------------------------------------------------------------

// The items of one reply, merged in order. A table that fails goes on the retry list on the first try;
// on the second the user is told and false ends the update.
bool TksDM::MergeReplyItems(bool FirstTry, QStringList &RetryList)
{
    // One work table serves the whole reply, as MergeTableData closes and refills it for each item
    // of changed rows. An item reads as name, colon, four characters of kind and then its data,
    // with "@" between items.
    TClientDataSet workTable;
    for (;;) {
        // Separators left over from the previous item are skipped: "@@ksView:ALL:" continues as
        // "ksView:ALL:".
        qsizetype skip = 0;
        while (skip < UpdateReplyData.size() && UpdateReplyData.at(skip) == QLatin1Char('@'))
            ++skip;
        UpdateReplyData.remove(0, skip);
        // True means the reply was read to its end, not that every table was merged: the caller
        // still has to look at RetryList.
        if (UpdateReplyData.isEmpty())
            return true;
        const qsizetype colon = UpdateReplyData.indexOf(QLatin1Char(':'));
        // An item without its table name cannot be placed, and nothing after it can be told apart.
        if (colon < 0) {
            UpdateReplyData.clear();
            return true;
        }
        // An item ends at the next "@": a malformed one goes alone and does not take the next item with it,
        // whose table would otherwise miss its data while the new version list vouches for it.
        const qsizetype at = UpdateReplyData.indexOf(QLatin1Char('@'));
        // In "junk@ksView:ALL:" the "@" is at 4 and the colon at 11, so the colon belongs to the
        // next item. Five characters are removed and reading resumes at "ksView:ALL:".
        if (at >= 0 && at < colon) {
            UpdateReplyData.remove(0, at + 1);
            continue;
        }
        const QString name = UpdateReplyData.left(colon);
        // "ALL:" stands for a whole table and "DEL:" for deletions; any other four characters mean
        // changed rows. The kind is cut at an "@", so "ksView:AL@ksObject:" gives "AL", which is
        // refused below as incomplete, and ksObject stays in the reply.
        QString kind = UpdateReplyData.mid(colon + 1, 4);
        if (const qsizetype kindEnd = kind.indexOf(QLatin1Char('@')); kindEnd >= 0)
            kind.truncate(kindEnd);
        // Leaves the data at the front for GetNextPortionOfData. For "ksView:ALL:" that is 6 + 1 +
        // 4 = 11 characters.
        UpdateReplyData.remove(0, colon + 1 + kind.size());
        TClientDataSet *table = FindLocalTable(name);
        // A table this client does not know is skipped without an error, so a server that sends
        // more tables does not stop the update.
        if (!table) {
            SkipDataPortion();
            continue;
        }
        try {
            // A cut item says nothing sure about its table; it is fetched again like a damaged one.
            if (kind.size() < 4) {
                SkipDataPortion();
                const QString message = QStringLiteral("Incomplete reply item \"%1:%2\"").arg(name, kind);
                UpdateLog << LogStamp() + QStringLiteral(": ") + name + QStringLiteral(", ") + message;
                throw EDataPacketError(message);
            }
            // The key field is derived from the table name, ksView giving ksViewId. A table whose
            // key is named otherwise could not be merged by changed rows.
            MergeTableData(table, &workTable, kind == QLatin1String("ALL:"), name + QStringLiteral("Id"), name,
                           kind == QLatin1String("DEL:"));
        } catch (const std::exception &e) {
            // File and version line go together. The list sent with the retry then has no version
            // for this table, so the server is not told that the client holds it.
            RemoveFile(table->FileName);
            DropVersionLine(*nnLocalVersions, name);
            if (FirstTry) {
                // One reply may bring several items for a table, for instance deletions and then
                // changed rows; the name is still asked for once.
                if (!RetryList.contains(name))
                    RetryList << name;
                continue;
            }
            const auto *ex = dynamic_cast<const Exception *>(&e);
            ShowErrorBox(QStringLiteral("Loading metadata for \"") + name + QStringLiteral("\" failed (") +
                         (ex ? ex->Message() : QString::fromUtf8(e.what())) + QStringLiteral(").\r\nRepeat the process."));
            // The rest of the reply is dropped unread, because the update ends here and the next
            // one starts with a reply of its own.
            UpdateReplyData.clear();
            return false;
        }
    }
}

void TksDM::UpdateLodalTablesTimerTimer(QObject *)
{
    // Stopped first, so one start leads to one update and the timer does not fire again while that
    // update runs.
    UpdateLodalTablesTimer->stop();
    UpdateLocalTables(true, nullptr);
}

void TksDM::LateUpdateLocalTables()
{
    // Connected once. A second connection would run the update twice for a single timeout.
    if (!UpdateLodalTablesTimerConnected) {
        connect(UpdateLodalTablesTimer, &QTimer::timeout, this,
                [this] { UpdateLodalTablesTimerTimer(UpdateLodalTablesTimer); });
        UpdateLodalTablesTimerConnected = true;
    }
    // Stop and start set the waiting time back to its beginning, so several calls in quick
    // succession end in one update after the last of them.
    UpdateLodalTablesTimer->stop();
    UpdateLodalTablesTimer->start();
}

// True means that an update ran to its end. False covers more than failure: working offline,
// nothing to update, a request that did not succeed, or a table that failed twice. Other errors
// leave as exceptions.
bool TksDM::UpdateLocalTables(bool Force, QLabel *MSGLabel)
{
    InstallLocalTableHandlers();
    TXMLDocument requestDoc;
    IXMLRequest request = GetNullRequest(requestDoc);
    const QString csv = LocalTablesPath + QStringLiteral("LastLoad.csv");
    auto log = [this](const QString &text) { UpdateLog << LogStamp() + text; };
    // Allows one repetition of the whole update, for the case that it ended but the module
    // versions could not be read. Force is still true in the second round, so the server is asked
    // again.
    bool rerun = false;
    for (;;) {
        ModulesChanged = false;
        Merged = false;
        _ClientTimeLog(QStringLiteral("ZAČETEK UpdateLocalTables"), 0, csv);
        // Saved before it is changed, because both finish and the catch block below restore this
        // value.
        const int savedCursor = ScreenCursor();
        SetScreenCursor(crAppStart);
        LoadingMetadata = true;
        // Read by finish through its reference capture. It stays false on the early exits, where a
        // failed reading of the module versions is passed over in silence.
        bool reachedEnd = false;
        // Every way out of the update passes here.
        auto finish = [&] {
            try {
                IXMLBody body = request.Body();
                body.Set_SubDetailViewSelectedRows(QString());
                body.Set_DetailViewSelectedRows(QString());
                body.Set_MasterViewSelectedRows(QString());
                body.Set_ServerData(QString());
                body.Set_ClientData(QString());
            } catch (const std::exception &e) {
                // Only the request's leftovers stay; the update's own outcome is reported below.
                _ClientLog(QStringLiteral("Clearing the metadata request failed: ") + QString::fromUtf8(e.what()),
                           false, true);
            }
            if (ActiveConnection)
                ActiveConnection->Close();
            SetScreenCursor(savedCursor);
            LoadingMetadata = false;
            // The server's versions are needed only while OpenLocalTable compares with them; every
            // run sets them again from Server_StructureVersions.
            ServerVersions.Clear();
            // Reading the module table is skipped when the list is filled and the table was not
            // touched. A retry left open by an earlier failure forces it.
            if (StructureVersions.IsEmpty() || ModulesChanged || StructureVersionsRetry) {
                try {
                    ReloadStructureVersions();
                    StructureVersionsRetry = false;
                } catch (const std::exception &) {
                    // Only an update that ran to its end tries once more and then tells the user.
                    if (reachedEnd) {
                        // The first failure sets the flag, which causes the second round below. If
                        // that fails too, the flag is already set: the user gets the message and
                        // the flag is cleared, so the loop ends.
                        if (StructureVersionsRetry) {
                            ShowErrorBox(QStringLiteral("Loading metadata failed. Please contact Sorvel d.o.o."));
                            StructureVersionsRetry = false;
                        } else {
                            StructureVersionsRetry = true;
                        }
                    }
                }
            }
        };
        try {
            ServerVersions.SetText(Server_StructureVersions);
            UpdateLog.clear();
            log(QStringLiteral(": START"));
            // The file is read once, on the first update; later ones go on with the list in
            // memory. If it is missing, too large or cannot be opened the list stays empty, which
            // the checks below treat as out of date.
            if (!nnLocalVersions) {
                nnLocalVersions = std::make_unique<TNameValueList>();
                QFile file(LocalTablesPath + kLocalVersionsFile);
                if (file.exists() && file.size() <= kMaxVersionFile && file.open(QIODevice::ReadOnly))
                    nnLocalVersions->SetText(DecodeVersionFile(file.readAll()));
            }
            const QString localMax = nnLocalVersions->Value(kMaxRowVersion);
            // Compared as text, which gives the numeric order as long as both values have the same
            // length and letter case: "07D2" is above "07D1". A local value above the server's
            // cannot come from the database as it is now, so no line of the list is kept and
            // everything is asked for anew.
            if (localMax.compare(MAX_kRowVersionHex) > 0) {
                nnLocalVersions->Clear();
                log(QStringLiteral(": Lokalna max verzija (") + localMax + QStringLiteral(") je večja od tiste iz baze (") +
                    MAX_kRowVersionHex + QStringLiteral("). Celotna posodobitev!!!"));
            }
            // Also catches the list just cleared, whose empty value differs from the server's.
            // This check and the one for roles are made only while Force is false, so the log
            // names the first reason found.
            if (!Force && nnLocalVersions->Value(kMaxRowVersion) != MAX_kRowVersionHex) {
                Force = true;
                log(QStringLiteral(": Lokalna verzija (") + nnLocalVersions->Value(kMaxRowVersion) +
                    QStringLiteral(") ni enaka tisti iz baze (") + MAX_kRowVersionHex +
                    QStringLiteral("). Posodobitev zaradi novi metapodatkov."));
            }
            if (!Force && nnLocalVersions->Value(kRolesModified) != RolesModified) {
                Force = true;
                log(QStringLiteral(": Lokalno preračunane vloge (") + nnLocalVersions->Value(kRolesModified) +
                    QStringLiteral(") niso enaka tisti iz baze (") + RolesModified +
                    QStringLiteral("). Posodobitev zaradi novih vlog."));
            }

            // OpenLocalTable can raise this flag but does not lower it. It starts from what is
            // known so far and is copied back to Force once the tables have been tried.
            UpdateForce = Force;
            for (const TLocalTable &t : LocalTableList())
                OpenLocalTable(QString::fromLatin1(t.Name));
            log(QStringLiteral(": Lokalne tabele odprte"));
            if (!Language.isEmpty()) {
                OpenLocalTable(QString::fromLatin1(LocalizationTableEntry().Name));
                log(QStringLiteral(": Lokalne tabele jezika odprte"));
            }
            Force = UpdateForce;
            _ClientTimeLog(QStringLiteral("Odpiranje lokalnih datotek"), 2, csv);
            // Offline the tables are as open as their files allow, and no request is made.
            if (OffLine) {
                finish();
                return false;
            }
            if (!Force) {
                log(QStringLiteral(": Posodobitev ni potrebna."));
                finish();
                return false;
            }

            // Sent after the tables were opened, since OpenLocalTable takes out the lines of files
            // it could not read. An earlier copy would claim tables the client does not have.
            request.Body().Set_SubDetailViewSelectedRows(nnLocalVersions->Text());
            SetToRequest(request, 26, -1, -1);
            // The localisation table was opened above, so the text can already appear in the
            // user's language; the given text is the fallback.
            const QString waitText = LocalizeTextFrom(178, QStringLiteral("Usklajevanje podatkov odjemalca in strežnika ..."),
                                                      Language, LocalizationSource());
            QLabel *label = MSGLabel ? MSGLabel : MainFormMSGLabel;
            // Pass 1 asks for most tables, 2 for ksLayout, 3 for ksViewSpec and 4 for ksReport.
            // Pass 5 finds no table, and its empty list ends the loop.
            for (int pass = 1;; ++pass) {
                QStringList passNames;
                for (const TLocalTable &t : LocalTableList())
                    if (t.Pass == pass)
                        passNames << QString::fromLatin1(t.Name);
                if (!Language.isEmpty() && LocalizationTableEntry().Pass == pass)
                    passNames << QString::fromLatin1(LocalizationTableEntry().Name);
                QString passTables = passNames.join(QLatin1Char(';'));
                QStringList retryList;
                bool firstTry = true;
                bool passDone = false;
                while (!passDone) {
                    IXMLBody body = request.Body();
                    body.Set_ServerData(passTables);
                    body.Set_SubDetailViewPosition(pass);
                    log(QStringLiteral(": Začetek pridobivanja novih metapodatkov za naslednje tabele: ") + passTables);
                    if (passTables.isEmpty())
                        break;
                    // Tables merged by earlier passes keep their new files, while
                    // LocalVersions.txt is left as it was, so the next update asks for their
                    // changes again.
                    if (!DoServerRequest(request, waitText, nullptr, label)) {
                        finish();
                        return false;
                    }
                    _ClientLog(QStringLiteral("Client - Server data synchronization finished"));
                    // The document does not keep the items once they are read, whatever happens to them.
                    try {
                        UpdateReplyData = request.Body().ClientData();
                    } catch (...) {
                        request.Body().Set_ClientData(QString());
                        throw;
                    }
                    request.Body().Set_ClientData(QString());
                    _ClientTimeLog(QStringLiteral("Pridobivanje novih metapodatkov"), 2, csv);
                    log(UpdateReplyData.isEmpty() ? QStringLiteral(": Ni novih metapodatkov")
                                                  : QStringLiteral(": Novi metapodatki pridobljeni, merge na klientu"));
                    if (!MergeReplyItems(firstTry, retryList)) {
                        finish();
                        return false;
                    }
                    // At most one retry per pass: on the second try MergeReplyItems returns false
                    // at the first failure, so the list is empty whenever it returns true.
                    if (!retryList.isEmpty()) {
                        log(QStringLiteral(": Ponovitev pridobivanja metapodatkov za naslednje tabele: ") +
                            retryList.join(QLatin1Char(';')));
                        firstTry = false;
                        passTables = retryList.join(QLatin1Char(';'));
                        retryList.clear();
                        // The version list is sent again because MergeReplyItems removed the lines
                        // of the failed tables; the copy already in the request would still vouch
                        // for them.
                        request.Body().Set_SubDetailViewSelectedRows(nnLocalVersions->Text());
                        continue;
                    }
                    log(QStringLiteral(": END"));
                    // The log is emptied after each pass so that each file holds its own pass. The
                    // one for pass 1 also contains the opening of the tables.
                    WritePassLog(LocalTablesPath + QStringLiteral("LastLoad_Pass%1.txt").arg(pass), UpdateLog);
                    UpdateLog.clear();
                    passDone = true;
                }
                // Tells the two ways out of the inner loop apart: a finished pass goes on to the
                // next, an empty one ends the passes.
                if (!passDone)
                    break;
            }

            // The server's new list comes with the reply and replaces the local one as a whole,
            // including the lines dropped on the way. That is right only here, after every pass
            // has been merged. Without a new list the local one is kept.
            const QString newVersions = request.Body().DetailViewSelectedRows();
            if (!newVersions.isEmpty()) {
                nnLocalVersions->SetText(newVersions);
                // Taken from the list just stored, so the next update compares it with the same
                // value and does not find a difference by itself.
                MAX_kRowVersionHex = nnLocalVersions->Value(kMaxRowVersion);
            }
            WriteCacheFile(LocalTablesPath + kLocalVersionsFile, ToAnsi(nnLocalVersions->Text()));
            _ClientLog(QStringLiteral("Metadata succesfully loaded"));
            reachedEnd = true;
        } catch (...) {
            // Returns the state other code can see to what it was: the cursor, the loading flag,
            // and no half-read reply or server versions that a later call might pick up.
            SetScreenCursor(savedCursor);
            LoadingMetadata = false;
            UpdateReplyData.clear();
            ServerVersions.Clear();
            throw;
        }
        finish();
        // finish sets StructureVersionsRetry on a first failure. rerun makes sure the loop goes
        // round at most once more, whatever the flag says then.
        if (StructureVersionsRetry && !rerun) {
            rerun = true;
            continue;
        }
        break;
    }
    // Pages the embedded browser keeps may show metadata that has just changed.
    if (Merged && UseChromiumBrowser && NetClient) {
        NetClient->ChromiumClearCache();
        _ClientLog(QStringLiteral("NetClient.ChromiumClearCache"));
    }
    _ClientTimeLog(QStringLiteral("KONEC UpdateLocalTables"), 2, csv);
    // Called on the path that returns true, after finish, so the tables and module versions are
    // already in their new state.
    if (AfterLocalTablesUpdated)
        AfterLocalTablesUpdated();
    return true;
}

// ---- open handlers ---------------------------------------------------------------------------------------

void TksDM::ksSfkCDSAfterOpen(TDataSet *DataSet)
{
    CurrentIndex(DataSet, QString(), QStringLiteral("ksSfkId"));
    // Flags like this one record whether an optional field came with the data, so other code can
    // test for it without searching. They are set anew at each opening, since the field may come
    // or go with a whole new table.
    KeyValueNotAlwaysExists_Je = HasField(DataSet, "KeyValueNotAlwaysExists");
}

void TksDM::ksVariableCDSAfterOpen(TDataSet *DataSet)
{
    // Entries with the same Code follow one another by the date in ValidSince.
    CurrentIndex(DataSet, QStringLiteral("kCode"), QStringLiteral("Code;ValidSince"));
}

void TksDM::ksDMxCDSAfterOpen(TDataSet *DataSet) { CurrentIndex(DataSet, QString(), QStringLiteral("ksDMxId")); }

// Ordered by ksDMxId, not by its own key. A merge of changed rows needs an index led by ksScreenId
// and makes one when none is found.
void TksDM::ksScreenCDSAfterOpen(TDataSet *DataSet) { CurrentIndex(DataSet, QString(), QStringLiteral("ksDMxId")); }

void TksDM::ksScreenViewCDSAfterOpen(TDataSet *DataSet)
{
    // Leads with the table's key, so MergeTableData finds it and need not build an index for
    // deleting rows.
    OtherIndex(DataSet, QStringLiteral("kksScreenViewId"), QStringLiteral("ksScreenViewId"));
    CurrentIndex(DataSet, QStringLiteral("kDflt"), QStringLiteral("ksScreenId;FOrder;ksViewId;Detail_ksViewId"));
    ksScreenView_VisConstraintFieldsSo = HasField(DataSet, "VisConstraintFields");
    DetailsFrom_ksScreenViewIdJe = HasField(DataSet, "DetailsFrom_ksScreenViewId");
    ksScreenView_JeAlwaysShowOnLayer = HasField(DataSet, "AlwaysShowOnLayer");
    ksScreenView_ShowTabWhenAloneJe = HasField(DataSet, "ShowTabWhenAlone");
    ksScreenView_FrameMinimizedJe = HasField(DataSet, "FrameMinimized");
}

void TksDM::ksScreenViewReportCDSAfterOpen(TDataSet *DataSet)
{
    // The index has this name with or without FOrder, so code that selects it by name need not
    // know which fields it was built on.
    CurrentIndex(DataSet, QStringLiteral("kksScreenViewId"), WithOrder(DataSet, QStringLiteral("ksScreenViewId")));
}

void TksDM::ksScreenViewLayoutCDSAfterOpen(TDataSet *DataSet)
{
    CurrentIndex(DataSet, QStringLiteral("kksScreenViewId"), WithOrder(DataSet, QStringLiteral("ksScreenViewId")));
}

void TksDM::ksScreenViewObjActCDSAfterOpen(TDataSet *DataSet)
{
    // The same index name and order as in the report and layout tables: the rows of one screen
    // view together, by FOrder where it exists.
    CurrentIndex(DataSet, QStringLiteral("kksScreenViewId"), WithOrder(DataSet, QStringLiteral("ksScreenViewId")));
    ScreenViewObjAct_ShowOnViewJe = HasField(DataSet, "ShowOnView");
}

void TksDM::ksViewCDSAfterOpen(TDataSet *DataSet)
{
    CurrentIndex(DataSet, QString(), QStringLiteral("ksViewId"));
    FixedSQL_Exists_On_View = HasField(DataSet, "IsFixedSQL");
}

void TksDM::ksLayoutCDSAfterOpen(TDataSet *DataSet) { CurrentIndex(DataSet, QString(), QStringLiteral("ksViewId")); }

void TksDM::ksEditTabCDSAfterOpen(TDataSet *DataSet)
{
    // The tabs of one view stand together in their order; the index on Code serves lookups that do
    // not start from a view.
    CurrentIndex(DataSet, QString(), QStringLiteral("ksViewId;FOrder"));
    OtherIndex(DataSet, QStringLiteral("kCode"), QStringLiteral("Code"));
    ksEditTab_AvailableObjActsJe = HasField(DataSet, "AvailableObjActs");
}

void TksDM::ksEditTabObjActCDSAfterOpen(TDataSet *DataSet)
{
    CurrentIndex(DataSet, QStringLiteral("kksEditTabId"), WithOrder(DataSet, QStringLiteral("ksEditTabId")));
}

void TksDM::ksViewSpecCDSAfterOpen(TDataSet *DataSet)
{
    // ksViewSpecId comes last as a tie-breaker: two fields of a view with the same FOrder keep a
    // fixed order. All indexes of this table start with ksViewId, so each can be narrowed to one
    // view.
    CurrentIndex(DataSet, QStringLiteral("kFOrder"), QStringLiteral("ksViewId;FOrder;ksViewSpecId"));
    // RequiredForLoad precedes EditOrder, so the rows of a view are grouped by it first and sorted
    // by EditOrder within each group.
    OtherIndex(DataSet, QStringLiteral("kEditOrder"), QStringLiteral("ksViewId;RequiredForLoad;EditOrder;ksViewSpecId"));
    OtherIndex(DataSet, QStringLiteral("kViewViewSpec"), QStringLiteral("ksViewId;ksViewSpecId"));
    OtherIndex(DataSet, QStringLiteral("kViewCaption"), QStringLiteral("ksViewId;Caption"));
    OtherIndex(DataSet, QStringLiteral("kViewDisplayLabel"), QStringLiteral("ksViewId;DisplayLabel"));
    // Tested first, because an index cannot be built on a field the data does not have.
    if (HasField(DataSet, "SQLFieldNameCST"))
        OtherIndex(DataSet, QStringLiteral("kViewSQLFieldNameCST"), QStringLiteral("ksViewId;SQLFieldNameCST"));
}

void TksDM::ksReportCDSAfterOpen(TDataSet *DataSet)
{
    // Both branches use the name kksViewId and start with ksViewId, so the rows of one view stay
    // together either way. SystemReport and FOrder refine the order only when FOrder is there.
    if (HasField(DataSet, "FOrder"))
        EnsureDataSetIndexEx(Cds(DataSet), QStringLiteral("kksViewId"), QStringLiteral("ksViewId;SystemReport;FOrder"),
                             QStringLiteral("SystemReport"), true, 0, true);
    else
        CurrentIndex(DataSet, QStringLiteral("kksViewId"), QStringLiteral("ksViewId"));
    SendByEmail_Obstaja = HasField(DataSet, "SendByEmail");
    // The flag is set even when the field is missing, so code that selects kSendByEmail can check
    // it first: the index exists just when the flag is true. The pair for GenerateDocument works
    // the same way.
    if (SendByEmail_Obstaja)
        OtherIndex(DataSet, QStringLiteral("kSendByEmail"), QStringLiteral("ksViewId;SendByEmail"));
    ksReport_GenerateDocumentJe = HasField(DataSet, "GenerateDocument");
    if (ksReport_GenerateDocumentJe)
        OtherIndex(DataSet, QStringLiteral("kGenerateDocument"), QStringLiteral("ksViewId;GenerateDocument"));
}

void TksDM::ksObjectStatusCDSAfterOpen(TDataSet *DataSet)
{
    CurrentIndex(DataSet, QString(), QStringLiteral("ksObjectId"));
}

void TksDM::ksObjectActivityCDSAfterOpen(TDataSet *DataSet)
{
    // Led by the table's key, for finding a single activity and for merging changed rows; the
    // current index below groups the activities by object.
    OtherIndex(DataSet, QStringLiteral("kksObjectActivityId"), QStringLiteral("ksObjectActivityId"));
    CurrentIndex(DataSet, QString(), WithOrder(DataSet, QStringLiteral("ksObjectId")));
    ksObjectActivity_ConstraintFieldsSo = HasField(DataSet, "VisConstraintFields");
    ksObjectActivity_ConstraintFieldsErrorSo = HasField(DataSet, "EnConstraintError");
    ksObjectActivity_ShowNextTo_ksViewSpecIdJe = HasField(DataSet, "ShowNextTo_ksViewSpecId");
}

void TksDM::ksProgramModuleCDSAfterOpen(TDataSet *DataSet)
{
    CurrentIndex(DataSet, QString(), QStringLiteral("ksProgramModuleId"));
}

void TksDM::kusUserPreferenceCDSAfterOpen(TDataSet *DataSet)
{
    // Grouped by type, then by order number; the key comes last, so equal order numbers still give
    // a fixed sequence.
    CurrentIndex(DataSet, QString(), QStringLiteral("PreferenceType;Forder;kusUserPreferenceId"));
}

void TksDM::ksLocalizationCDSAfterOpen(TDataSet *DataSet)
{
    // The field by which TCachedLocalizationTable looks texts up; it is also the table's key and
    // so serves merging as well.
    CurrentIndex(DataSet, QString(), QStringLiteral("ksLocalizationId"));
}
