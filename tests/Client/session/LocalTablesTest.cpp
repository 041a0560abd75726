// The cache's own steps on a data module without a server: merging reply items, opening table files,
// indexes and flags, crash-safe writes, deleting tables and the module structure versions.
#include "Client/session/TksDM.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/session/kModuleVersions.h"
#include "Platform/data/IndexDefs.h"
#include "Platform/rtl/Compression.h"
#include "tests/Client/session/CacheTestUtil.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Drives the table cache of a data module without a server and compares what the open table, its
// file and the version lists hold afterwards. A test builds packets in memory, hands them to the
// module as reply data through Merge, then reads the rows back from the table and from the file.
// Other tests put a file in the cache folder by hand and let OpenLocalTable judge it against the
// local and server version lists. Two hooks of the module, CacheWriteLimit and CacheFileStep, stop
// a write part way. Each test has its own module, so table contents, flags and lists do not carry
// over.
class LocalTablesTest : public TempEnvTest
{
protected:
    LocalTablesTest()
    {
        dm = std::make_unique<TksDM>();
        // The trailing slash belongs to the path, because FileOf appends the file name to it
        // directly.
        dm->LocalTablesPath = env.Path(QStringLiteral("cache")) + QLatin1Char('/');
        QDir().mkpath(dm->LocalTablesPath);
        // The list is held by pointer and the tests call SetText through it at once, so it has to
        // exist before any of them runs.
        dm->nnLocalVersions = std::make_unique<TNameValueList>();
        dm->InstallLocalTableHandlers();
    }

    // For ksView this gives "_ksView.is" in the cache folder. It has to agree with the name the
    // module gives the file, which MergeFailuresLeaveTheFileAlone compares with the table's
    // FileName.
    QString FileOf(const QString &table) const { return dm->LocalTablesPath + QLatin1Char('_') + table + QStringLiteral(".is"); }

    // One reply item merged the way the update does it; the data part is taken from UpdateReplyData.
    void Merge(const QString &table, const QString &kind, const QString &data)
    {
        // MergeTableData takes no data argument, so the data has to be in UpdateReplyData before
        // the call. The merge also consumes it there: what follows the first "@" is left for the
        // next item.
        dm->UpdateReplyData = data;
        TClientDataSet work;
        // The kind shrinks to two flags, whole table and deletion. "UPD:" and an unknown "XYZ:"
        // both give false and false, so they follow the same path. The key column is derived from
        // the table name, so a packet for ksView needs ksViewId.
        dm->MergeTableData(dm->FindLocalTable(table), &work, kind == QLatin1String("ALL:"), table + QStringLiteral("Id"),
                           table, kind == QLatin1String("DEL:"));
    }

    // Sorts as text, for comparisons where the position of a row in the table is not part of the
    // rule under test.
    static QStringList Sorted(QStringList list)
    {
        list.sort();
        return list;
    }

    std::unique_ptr<TksDM> dm;
};

// Column list in the form name:type, with i for the whole-number key and s for text. The first
// column must be the key that Merge derives from the table name.
const QString ViewFields = QStringLiteral("ksViewId:i;Caption:s");

TEST_F(LocalTablesTest, WholeTablesDeletionsAndChangedRowsMergeByKey)
{
    TClientDataSet *views = dm->ksViewCDS.get();
    Merge(QStringLiteral("ksView"), QStringLiteral("ALL:"),
          TestPortion(TestPacket(ViewFields, {{1, "Partnerji"}, {2, "Artikli"}, {3, "Računi"}})) + QStringLiteral("@rest"));
    // The merge takes its own data and the "@" after it, and nothing beyond. If the separator
    // stayed, the next item would start with it.
    EXPECT_EQ(dm->UpdateReplyData, QStringLiteral("rest"));
    EXPECT_EQ(TableRows(views, QStringLiteral("ksViewId;Caption")), (QStringList{"1|Partnerji", "2|Artikli", "3|Računi"}));
    EXPECT_EQ(FileRows(FileOf(QStringLiteral("ksView")), QStringLiteral("ksViewId;Caption")),
              (QStringList{"1|Partnerji", "2|Artikli", "3|Računi"}));

    // Both keys are already in the table but their captions differ. One packet can therefore show
    // that a deletion matches by key alone and that an update replaces the row instead of adding a
    // second one.
    const QByteArray twoKeys = TestPacket(ViewFields, {{1, "Poslovni partnerji"}, {3, "Izdani računi"}});
    struct Case
    {
        QString kind;
        QStringList rows;
    } cases[] = {
            // A deletion takes the rows of its keys and appends nothing.
            {QStringLiteral("DEL:"), {"2|Artikli"}},
            // Any other kind adds the rows, replacing those with the same key.
            {QStringLiteral("UPD:"), {"1|Poslovni partnerji", "2|Artikli", "3|Izdani računi"}},
            {QStringLiteral("XYZ:"), {"1|Poslovni partnerji", "2|Artikli", "3|Izdani računi"}},
    };
    for (const Case &c : cases) {
        // Each case starts again from three rows, since the deletion leaves only row 2 and the
        // updates change the captions.
        Merge(QStringLiteral("ksView"), QStringLiteral("ALL:"),
              TestPortion(TestPacket(ViewFields, {{1, "Partnerji"}, {2, "Artikli"}, {3, "Računi"}})));
        // Cleared after the refill, so the two lines expected below come from the merge under test
        // alone.
        dm->UpdateLog.clear();
        Merge(QStringLiteral("ksView"), c.kind, TestPortion(twoKeys));
        // Sorted, because a replaced row need not come back at its old position.
        EXPECT_EQ(Sorted(TableRows(views, QStringLiteral("ksViewId;Caption"))), c.rows) << c.kind.toStdString();
        EXPECT_EQ(Sorted(FileRows(FileOf(QStringLiteral("ksView")), QStringLiteral("ksViewId;Caption"))), c.rows);
        // The merged rows must count as stored data, not as pending edits of the data set.
        EXPECT_EQ(views->ChangeCount(), 0);
        // An assertion that ends the test, since the next checks index into the list.
        ASSERT_EQ(dm->UpdateLog.size(), 2);
        // The number logged is that of the rows in the reply, not in the table: an update logs 2
        // although the table ends with 3 rows. Only the end of the line is compared, so its
        // beginning is free to vary.
        EXPECT_TRUE(dm->UpdateLog[0].endsWith(c.kind == QLatin1String("DEL:") ? QStringLiteral(": ksView, 2 records (delete)")
                                                                               : QStringLiteral(": ksView, 2 records")));
        EXPECT_TRUE(dm->UpdateLog[1].endsWith(QStringLiteral(": ksView, OK")));
        // The table keeps its own order: the index built on open stays current.
        EXPECT_EQ(views->IndexName(), QStringLiteral("Index0"));
    }
}

TEST_F(LocalTablesTest, EmptyDataParts)
{
    TClientDataSet *views = dm->ksViewCDS.get();
    Merge(QStringLiteral("ksView"), QStringLiteral("ALL:"), TestPortion(TestPacket(ViewFields, {{1, "Partnerji"}})));
    // Rows that are not there change nothing and write nothing.
    const QByteArray before = FileBytes(FileOf(QStringLiteral("ksView")));
    dm->UpdateLog.clear();
    // No data before the separator is a valid item. The "@" is still consumed, so "next" remains.
    Merge(QStringLiteral("ksView"), QStringLiteral("UPD:"), QStringLiteral("@next"));
    EXPECT_EQ(dm->UpdateReplyData, QStringLiteral("next"));
    // The other way of bringing nothing: a proper packet that has columns but no rows.
    Merge(QStringLiteral("ksView"), QStringLiteral("DEL:"), TestPortion(TestPacket(ViewFields, {})));
    EXPECT_TRUE(dm->UpdateLog.isEmpty());
    EXPECT_EQ(FileBytes(FileOf(QStringLiteral("ksView"))), before);
    // A whole table with no data leaves the table empty, with its fields and indexes, and written.
    Merge(QStringLiteral("ksView"), QStringLiteral("ALL:"), QStringLiteral("@"));
    EXPECT_TRUE(views->Active());
    // The reply brought no column list, so the two fields can only be those the table had before.
    EXPECT_EQ(views->FieldCount(), 2);
    EXPECT_EQ(views->RecordCount(), 0);
    EXPECT_EQ(views->IndexName(), QStringLiteral("Index0"));
    EXPECT_EQ(FileRows(FileOf(QStringLiteral("ksView")), QStringLiteral("Caption")), QStringList());
    // A table that never had fields has nothing to write: it stays closed and its file goes.
    views->Close();
    // Here even the separator is missing, as after the last item of a reply. The table was closed
    // just before, so there are no fields left from which an empty table could be made.
    Merge(QStringLiteral("ksView"), QStringLiteral("ALL:"), QString());
    EXPECT_FALSE(views->Active());
    EXPECT_FALSE(QFile::exists(FileOf(QStringLiteral("ksView"))));
}

TEST_F(LocalTablesTest, MergeFailuresLeaveTheFileAlone)
{
    Merge(QStringLiteral("ksView"), QStringLiteral("ALL:"), TestPortion(TestPacket(ViewFields, {{1, "Partnerji"}})));
    // The bytes on disk before any failure. Each case must leave exactly these, so one snapshot
    // serves the whole loop.
    const QByteArray good = FileBytes(FileOf(QStringLiteral("ksView")));
    struct Case
    {
        const char *what;
        QString kind;
        QString data;
        // An update needs an open table to merge into. This case closes it first, so that a sound
        // packet fails for that reason only.
        bool closeFirst;
    } cases[] = {
            {"rows for a closed table", QStringLiteral("UPD:"), TestPortion(TestPacket(ViewFields, {{2, "x"}})), true},
            {"damaged packet", QStringLiteral("UPD:"), TestPortion(TestPacket(ViewFields, {{2, "x"}}).left(30)), false},
            {"no zlib stream", QStringLiteral("UPD:"), QStringLiteral("QUJDRA=="), false},
            {"packet without the key", QStringLiteral("DEL:"), TestPortion(TestPacket(QStringLiteral("Other:i"), {{1}})), false},
    };
    for (const Case &c : cases) {
        if (c.closeFirst)
            dm->ksViewCDS->Close();
        dm->UpdateLog.clear();
        EXPECT_ANY_THROW(Merge(QStringLiteral("ksView"), c.kind, c.data)) << c.what;
        EXPECT_EQ(FileBytes(FileOf(QStringLiteral("ksView"))), good) << c.what;
        // Checked before last() is called, which must not be used on an empty list.
        ASSERT_FALSE(dm->UpdateLog.isEmpty()) << c.what;
        EXPECT_TRUE(dm->UpdateLog.last().contains(QStringLiteral(": ksView, "))) << c.what;
        // Reopened from the untouched file, so that the following cases fail because of their own
        // data and not because the table is still closed.
        if (c.closeFirst)
            dm->OpenLocalTable(QStringLiteral("ksView"));
    }
    // A damaged whole table leaves the table closed but keeps its file name for the next attempt.
    EXPECT_ANY_THROW(Merge(QStringLiteral("ksView"), QStringLiteral("ALL:"), QStringLiteral("AAAA")));
    // The name must survive the failure, because a later whole-table merge needs it to know where
    // to write.
    EXPECT_EQ(dm->ksViewCDS->FileName, FileOf(QStringLiteral("ksView")));
}

// Reply items as the update walks them: a malformed item goes alone, never with the item after it, and
// a cut one sends its table to the retry like a damaged packet.
TEST_F(LocalTablesTest, MalformedReplyItemsDoNotSwallowTheNextOne)
{
    // The healthy neighbour in every reply below. Its two rows must arrive complete whatever
    // stands before or after them.
    const QString screens =
            TestPortion(TestPacket(QStringLiteral("ksScreenId:i;ksDMxId:i"), {{1, 10}, {2, 20}}));
    const QString views = TestPortion(TestPacket(ViewFields, {{1, "Partnerji"}}));
    struct Case
    {
        const char *what;
        QString reply;
        // Tables expected on the retry list. With no colon at all the item names no kind and is
        // skipped, so ksView stays as it was. "ksView:AL" has its colon but a cut kind, so ksView
        // is fetched again. The same cut on a table the module does not cache gives no retry.
        QStringList retry;
    } cases[] = {
            {"an item without its colon", QStringLiteral("ksView@ksScreen:ALL:") + screens, {}},
            {"a kind cut by the next item", QStringLiteral("ksView:AL@ksScreen:ALL:") + screens, {"ksView"}},
            {"a kind cut at the end", QStringLiteral("ksScreen:ALL:") + screens + QStringLiteral("@ksView:ALL"), {"ksView"}},
            {"an unknown table's cut kind", QStringLiteral("ksWebForm:A@ksScreen:ALL:") + screens, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Closed first, so the rows found afterwards must have come from this case's reply.
        dm->ksScreenCDS->Close();
        // A failed case removes the ksView file, so it is written again before each one.
        Merge(QStringLiteral("ksView"), QStringLiteral("ALL:"), views);
        // The server's list may name a table twice; a failed table must lose every line of it.
        dm->nnLocalVersions->SetText(QStringLiteral("ksView=1\r\nksScreen=1\r\nKSVIEW=1\r\n"));
        dm->UpdateReplyData = c.reply;
        QStringList retry;
        // A malformed item does not make the walk as a whole fail. The result is still true and
        // the trouble shows only in the retry list.
        EXPECT_TRUE(dm->MergeReplyItems(true, retry));
        EXPECT_TRUE(dm->UpdateReplyData.isEmpty());
        EXPECT_EQ(retry, c.retry);
        EXPECT_EQ(TableRows(dm->ksScreenCDS.get(), QStringLiteral("ksScreenId;ksDMxId")), (QStringList{"1|10", "2|20"}));
        // Version line and file go together. After "ksView:AL" both are gone, so nothing claims
        // that version 1 is still held; after the item without a colon both remain.
        EXPECT_EQ(dm->nnLocalVersions->Value(QStringLiteral("ksView")),
                  c.retry.isEmpty() ? QStringLiteral("1") : QString());
        EXPECT_EQ(QFile::exists(FileOf(QStringLiteral("ksView"))), c.retry.isEmpty());
    }
}

// The indexes every table gets when it opens, and the flags its columns set.
TEST_F(LocalTablesTest, IndexesAndFlagsOnOpen)
{
    struct Case
    {
        QString table;
        QString fields;
        // The index in use after opening, empty when the table gets none, as for ksObject.
        QString current;
        // Compared in order as well as by name. The set depends on the columns: ksViewSpec gets a
        // sixth index only when SQLFieldNameCST is there, and ksReport has kSendByEmail only with
        // its SendByEmail column.
        QStringList indexes;
    } cases[] = {
            {QStringLiteral("ksViewSpec"),
             QStringLiteral("ksViewSpecId:i;ksViewId:i;FOrder:i;RequiredForLoad:s;EditOrder:i;Caption:s;DisplayLabel:s"),
             QStringLiteral("kFOrder"),
             {"kFOrder", "kEditOrder", "kViewViewSpec", "kViewCaption", "kViewDisplayLabel"}},
            {QStringLiteral("ksViewSpec"),
             QStringLiteral("ksViewSpecId:i;ksViewId:i;FOrder:i;RequiredForLoad:s;EditOrder:i;Caption:s;DisplayLabel:s;"
                            "SQLFieldNameCST:s"),
             QStringLiteral("kFOrder"),
             {"kFOrder", "kEditOrder", "kViewViewSpec", "kViewCaption", "kViewDisplayLabel", "kViewSQLFieldNameCST"}},
            {QStringLiteral("ksObjectActivity"), QStringLiteral("ksObjectActivityId:i;ksObjectId:i;FOrder:i"),
             QStringLiteral("Index1"), {"kksObjectActivityId", "Index1"}},
            {QStringLiteral("ksScreenView"),
             QStringLiteral("ksScreenViewId:i;ksScreenId:i;FOrder:i;ksViewId:i;Detail_ksViewId:i"),
             QStringLiteral("kDflt"), {"kksScreenViewId", "kDflt"}},
            {QStringLiteral("ksReport"), QStringLiteral("ksReportId:i;ksViewId:i;SystemReport:s;FOrder:i;SendByEmail:s"),
             QStringLiteral("kksViewId"), {"kksViewId", "kSendByEmail"}},
            {QStringLiteral("ksReport"), QStringLiteral("ksReportId:i;ksViewId:i"), QStringLiteral("kksViewId"), {"kksViewId"}},
            {QStringLiteral("ksEditTab"), QStringLiteral("ksEditTabId:i;ksViewId:i;FOrder:i;Code:s"),
             QStringLiteral("Index0"), {"Index0", "kCode"}},
            {QStringLiteral("ksScreenViewReport"), QStringLiteral("ksScreenViewReportId:i;ksScreenViewId:i"),
             QStringLiteral("kksScreenViewId"), {"kksScreenViewId"}},
            {QStringLiteral("kusUserPreference"),
             QStringLiteral("kusUserPreferenceId:i;PreferenceType:i;FOrder:i"), QStringLiteral("Index0"), {"Index0"}},
            {QStringLiteral("ksObject"), QStringLiteral("ksObjectId:i"), QString(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table.toStdString() + " " + c.fields.toStdString());
        // Packets without rows are enough, since indexes follow the columns. Tables that appear
        // twice also show that a new whole table drops indexes its columns no longer support: the
        // second ksReport case must not keep kSendByEmail.
        Merge(c.table, QStringLiteral("ALL:"), TestPortion(TestPacket(c.fields, {})));
        TClientDataSet *t = dm->FindLocalTable(c.table);
        EXPECT_EQ(t->IndexName(), c.current);
        EXPECT_EQ(t->GetIndexNames(), c.indexes);
    }
    const TIndexDef *reports = dm->ksReportCDS->IndexDefs()->Find(QStringLiteral("kksViewId"));
    Merge(QStringLiteral("ksReport"), QStringLiteral("ALL:"),
          TestPortion(TestPacket(QStringLiteral("ksReportId:i;ksViewId:i;SystemReport:s;FOrder:i"),
                                 {{1, 3, "0", 1}, {2, 3, "1", 2}, {3, 3, "1", 1}})));
    reports = dm->ksReportCDS->IndexDefs()->Find(QStringLiteral("kksViewId"));
    // The field list does not show direction, so the row order is checked too. SystemReport runs
    // downwards and FOrder upwards: report 3 ("1", order 1), then report 2 ("1", order 2), then
    // report 1 ("0").
    EXPECT_EQ(reports->Fields, QStringLiteral("ksViewId;SystemReport;FOrder"));
    // System reports first, each group by its order.
    EXPECT_EQ(TableRows(dm->ksReportCDS.get(), QStringLiteral("ksReportId")), (QStringList{"3", "2", "1"}));

    struct Flag
    {
        QString table, fields;
        // A pointer to member, so one loop can check each flag against the column that sets it.
        bool TksDM::*flag;
    } flags[] = {
            {QStringLiteral("ksSfk"), QStringLiteral("ksSfkId:i;KeyValueNotAlwaysExists:s"), &TksDM::KeyValueNotAlwaysExists_Je},
            {QStringLiteral("ksView"), QStringLiteral("ksViewId:i;IsFixedSQL:s"), &TksDM::FixedSQL_Exists_On_View},
            {QStringLiteral("ksScreenView"), QStringLiteral("ksScreenViewId:i;VisConstraintFields:s"), &TksDM::ksScreenView_VisConstraintFieldsSo},
            {QStringLiteral("ksScreenView"), QStringLiteral("ksScreenViewId:i;DetailsFrom_ksScreenViewId:i"), &TksDM::DetailsFrom_ksScreenViewIdJe},
            {QStringLiteral("ksScreenView"), QStringLiteral("ksScreenViewId:i;AlwaysShowOnLayer:s"), &TksDM::ksScreenView_JeAlwaysShowOnLayer},
            {QStringLiteral("ksScreenView"), QStringLiteral("ksScreenViewId:i;ShowTabWhenAlone:s"), &TksDM::ksScreenView_ShowTabWhenAloneJe},
            {QStringLiteral("ksScreenView"), QStringLiteral("ksScreenViewId:i;FrameMinimized:s"), &TksDM::ksScreenView_FrameMinimizedJe},
            {QStringLiteral("ksScreenViewObjAct"), QStringLiteral("ksScreenViewObjActId:i;ShowOnView:s"), &TksDM::ScreenViewObjAct_ShowOnViewJe},
            {QStringLiteral("ksObjectActivity"), QStringLiteral("ksObjectActivityId:i;VisConstraintFields:s"), &TksDM::ksObjectActivity_ConstraintFieldsSo},
            {QStringLiteral("ksObjectActivity"), QStringLiteral("ksObjectActivityId:i;EnConstraintError:s"), &TksDM::ksObjectActivity_ConstraintFieldsErrorSo},
            {QStringLiteral("ksObjectActivity"), QStringLiteral("ksObjectActivityId:i;ShowNextTo_ksViewSpecId:i"), &TksDM::ksObjectActivity_ShowNextTo_ksViewSpecIdJe},
            {QStringLiteral("ksEditTab"), QStringLiteral("ksEditTabId:i;AvailableObjActs:s"), &TksDM::ksEditTab_AvailableObjActsJe},
            {QStringLiteral("ksReport"), QStringLiteral("ksReportId:i;GenerateDocument:s"), &TksDM::ksReport_GenerateDocumentJe},
            {QStringLiteral("ksReport"), QStringLiteral("ksReportId:i;SendByEmail:s"), &TksDM::SendByEmail_Obstaja},
    };
    for (const Flag &f : flags) {
        const QString key = f.table + QStringLiteral("Id:i");
        // First loaded with the key alone, to show that the flag is off without its column. The
        // second load adds the column and nothing else changes.
        Merge(f.table, QStringLiteral("ALL:"), TestPortion(TestPacket(key, {})));
        // The raw pointer is needed because unique_ptr does not provide the ->* operator.
        EXPECT_FALSE(dm.get()->*f.flag) << f.fields.toStdString();
        Merge(f.table, QStringLiteral("ALL:"), TestPortion(TestPacket(f.fields, {})));
        EXPECT_TRUE(dm.get()->*f.flag) << f.fields.toStdString();
    }
}

TEST_F(LocalTablesTest, OpeningTableFiles)
{
    const QByteArray good = TestPacket(ViewFields, {{1, "Partnerji"}, {2, "Artikli"}});
    struct Case
    {
        const char *what;
        QByteArray file; // "<none>" for no file
        // The local list says version 1 in each case, so "2" here means that the file is sound but
        // out of date.
        QString serverVersion;
        bool open;
        // A missing or unreadable file loses its version line, since the list would otherwise
        // claim a version that is not there. An outdated but readable file keeps its line. Both
        // leave the table closed and set UpdateForce.
        bool lineKept;
        bool force;
    } cases[] = {
            {"good file", good, QStringLiteral("1"), true, true, false},
            {"no file", "<none>", QStringLiteral("1"), false, false, true},
            {"truncated file", good.left(good.size() - 3), QStringLiteral("1"), false, false, true},
            {"empty file", QByteArray(), QStringLiteral("1"), false, false, true},
            {"not a packet", QByteArray("garbage that is no packet"), QStringLiteral("1"), false, false, true},
            {"another version on the server", good, QStringLiteral("2"), false, true, true},
    };
    for (const Case &c : cases) {
        dm->ksViewCDS->Close();
        // Removes what the previous case left, so that "no file" really means none.
        QFile::remove(FileOf(QStringLiteral("ksView")));
        // The marker keeps a missing file apart from an empty one, which is a case of its own.
        if (c.file != "<none>") {
            QFile f(FileOf(QStringLiteral("ksView")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.file);
        }
        dm->nnLocalVersions->SetText(QStringLiteral("ksView=1\r\nksDMx=1\r\n"));
        dm->ServerVersions.SetText(QStringLiteral("ksView=") + c.serverVersion + QStringLiteral("\r\nksDMx=1\r\n"));
        // Reset by hand, so that a true left by an earlier case cannot pass for the result of this
        // one.
        dm->UpdateForce = false;
        // The argument may be a whole line of the version list, of which the name is used. Other
        // tests pass the bare name.
        dm->OpenLocalTable(QStringLiteral("ksView=1"));
        EXPECT_EQ(dm->ksViewCDS->Active(), c.open) << c.what;
        EXPECT_EQ(dm->nnLocalVersions->Value(QStringLiteral("ksView")) == QLatin1String("1"), c.lineKept) << c.what;
        EXPECT_EQ(dm->UpdateForce, c.force) << c.what;
        // Trouble with one table must not touch the line of its neighbour.
        EXPECT_EQ(dm->nnLocalVersions->Value(QStringLiteral("ksDMx")), QStringLiteral("1")) << c.what;
        if (c.open) {
            EXPECT_EQ(TableRows(dm->ksViewCDS.get(), QStringLiteral("Caption")), (QStringList{"Partnerji", "Artikli"}));
        }
    }
    // A damaged file loses its table's line, also when the list names the table twice.
    {
        // The braces matter: the file object closes and flushes at their end, before the table is
        // opened from the same file.
        QFile f(FileOf(QStringLiteral("ksView")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(good.left(good.size() - 3));
    }
    dm->ksViewCDS->Close();
    dm->nnLocalVersions->SetText(QStringLiteral("ksView=1\r\nksDMx=1\r\nKSVIEW=1\r\n"));
    dm->ServerVersions.SetText(QStringLiteral("ksView=1\r\nksDMx=1\r\n"));
    dm->OpenLocalTable(QStringLiteral("ksView=1"));
    EXPECT_FALSE(dm->ksViewCDS->Active());
    // Lines are removed without regard to case, so both ksView and KSVIEW are gone. Looking up a
    // table is stricter, as the next checks show.
    EXPECT_EQ(dm->nnLocalVersions->Text(), QStringLiteral("ksDMx=1\r\n"));
    // Names are matched exactly: a table the module does not cache is no table.
    EXPECT_EQ(dm->FindLocalTable(QStringLiteral("ksview")), nullptr);
    EXPECT_EQ(dm->FindLocalTable(QStringLiteral("Work")), nullptr);
    EXPECT_EQ(dm->FindLocalTable(QStringLiteral("ksLocalization")), dm->ksLocalizationCDS.get());
}

TEST_F(LocalTablesTest, AWriteThatStopsHalfWayKeepsTheOldFile)
{
    Merge(QStringLiteral("ksView"), QStringLiteral("ALL:"), TestPortion(TestPacket(ViewFields, {{1, "Partnerji"}})));
    const QByteArray good = FileBytes(FileOf(QStringLiteral("ksView")));
    // The hook receives the full size and returns how many bytes may be written, so half of the
    // data reaches the disk before the write fails.
    dm->CacheWriteLimit = [](const QString &, qint64 size) { return size / 2; };
    EXPECT_ANY_THROW(Merge(QStringLiteral("ksView"), QStringLiteral("UPD:"), TestPortion(TestPacket(ViewFields, {{2, "Artikli"}}))));
    EXPECT_EQ(FileBytes(FileOf(QStringLiteral("ksView"))), good);
    // The half-written data lies in a file beside the real one, which is why the old bytes are
    // still intact.
    EXPECT_TRUE(QFile::exists(FileOf(QStringLiteral("ksView")) + QStringLiteral(".tmp")));
    dm->CacheWriteLimit = nullptr;
    // The next start reads the old file and clears the half-written one away.
    dm->ksViewCDS->Close();
    dm->nnLocalVersions->SetText(QStringLiteral("ksView=1\r\n"));
    // Both lists have to give the same version, or the table would stay closed as outdated and its
    // old rows could not be checked.
    dm->ServerVersions.SetText(QStringLiteral("ksView=1\r\n"));
    dm->OpenLocalTable(QStringLiteral("ksView"));
    // Only the old row comes back. The row of the failed update never reached the file, so
    // reopening does not find it.
    EXPECT_EQ(TableRows(dm->ksViewCDS.get(), QStringLiteral("Caption")), QStringList{"Partnerji"});
    EXPECT_FALSE(QFile::exists(FileOf(QStringLiteral("ksView")) + QStringLiteral(".tmp")));
}

TEST_F(LocalTablesTest, DeletingCachedTables)
{
    // Every table is filled and checked, not only those a case clears, so a deletion that goes too
    // far is caught as well. ksViewSpec survives in all the cases below.
    const QStringList all{"ksSfk", "ksVariable", "ksDMx", "ksScreen", "ksScreenView", "ksScreenViewReport",
                          "ksScreenViewLayout", "ksScreenViewObjAct", "ksView", "ksLayout", "ksEditTab",
                          "ksEditTabObjAct", "ksViewSpec", "ksObject", "ksReport", "ksObjectStatus",
                          "ksObjectActivity", "ksProgramModule", "ksImageIndex", "kusUserPreference", "ksLocalization"};
    struct Case
    {
        // Type 1 is the broad one and spares ksViewSpec and ksImageIndex. Types 2 and 3 each clear
        // a single table, and 4 clears none.
        int type;
        // Matters for type 1 here: ksLocalization is cleared when a language is set and kept when
        // it is empty.
        QString language;
        QStringList cleared;
    } cases[] = {
            {1, QString(), {"ksSfk", "ksVariable", "ksDMx", "ksScreen", "ksScreenView", "ksScreenViewReport",
                            "ksScreenViewLayout", "ksScreenViewObjAct", "ksView", "ksLayout", "ksEditTab",
                            "ksEditTabObjAct", "ksObject", "ksReport", "ksObjectStatus", "ksObjectActivity",
                            "ksProgramModule", "kusUserPreference"}},
            {1, QStringLiteral("USA"), {"ksSfk", "ksVariable", "ksDMx", "ksScreen", "ksScreenView", "ksScreenViewReport",
                                        "ksScreenViewLayout", "ksScreenViewObjAct", "ksView", "ksLayout", "ksEditTab",
                                        "ksEditTabObjAct", "ksObject", "ksReport", "ksObjectStatus", "ksObjectActivity",
                                        "ksProgramModule", "kusUserPreference", "ksLocalization"}},
            {2, QString(), {"ksVariable"}},
            {3, QString(), {"ksImageIndex"}},
            {4, QString(), {}},
    };
    for (const Case &c : cases) {
        // Filled again for each case, since the one before has closed tables and removed their
        // files.
        for (const QString &t : all)
            Merge(t, QStringLiteral("ALL:"), TestPortion(TestPacket(t + QStringLiteral("Id:i"), {{1}})));
        dm->nnLocalVersions->SetText(QStringLiteral("ksVariable=1\r\n"));
        // Set before the call, because the deletion depends on it.
        dm->Language = c.language;
        dm->DeleteLocalTables(c.type);
        for (const QString &t : all) {
            const bool cleared = c.cleared.contains(t);
            EXPECT_EQ(dm->FindLocalTable(t)->Active(), !cleared) << c.type << " " << t.toStdString();
            EXPECT_EQ(QFile::exists(FileOf(t)), !cleared) << c.type << " " << t.toStdString();
        }
        // The version list stays: the next update finds the files missing and drops their lines.
        EXPECT_EQ(dm->nnLocalVersions->Text(), QStringLiteral("ksVariable=1\r\n"));
    }
}

TEST_F(LocalTablesTest, ModuleStructureVersions)
{
    struct Norm
    {
        // Each part is brought to three digits: shorter ones get leading zeros, longer ones keep
        // their last three, so "1234.5" becomes "234.005". Empty text stays empty. With a fixed
        // width, text order agrees with number order: "009" sorts before "010", while "9" would
        // not sort before "10".
        QString in, out;
    } norms[] = {{"1.77", "001.077"}, {"1234.5", "234.005"}, {"2.052", "002.052"}, {"", ""}, {"0.0", "000.000"}};
    for (const Norm &n : norms)
        EXPECT_EQ(NormalizeModuleVersion(n.in), n.out) << n.in.toStdString();
    // Both parts must be present and consist of digits only. Letters, a missing or third part, a
    // sign and a leading space are all refused.
    for (const char *bad : {"1a.2", "12", "1.", ".5", "1.2.3", "-1.2", " 1.2"})
        EXPECT_THROW(NormalizeModuleVersion(QString::fromLatin1(bad)), Exception) << bad;
    // The loop above has shown that this input throws; here only the wording is checked.
    try {
        NormalizeModuleVersion(QStringLiteral("1a.2"));
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Version \"1a.2\" is not in the right format. The form is X.Y, where X, Y "
                                              "are plain numbers."));
    }

    Merge(QStringLiteral("ksProgramModule"), QStringLiteral("ALL:"),
          TestPortion(TestPacket(QStringLiteral("ksProgramModuleId:i;StructureVersion:s"),
                                 {{12, "1.77"}, {2, "2.47"}, {15, Variant::Null()}})));
    dm->ReloadStructureVersions();
    // Lines are ordered by module number, not by row order (12, 2, 15) nor as text, which would
    // put 12 before 2. A null version still gives a line, with nothing after the equals sign.
    EXPECT_EQ(dm->StructureVersions.Text(), QStringLiteral("2=002.047\r\n12=001.077\r\n15=\r\n"));
    struct Check
    {
        // A listed module passes when its version is at least the one asked for: 001.077 satisfies
        // 001.000 but not 001.078. Module 13 has no line and fails even for an empty version.
        // Module 15 has a line without a version, so it passes only the empty request. Module -1
        // passes without its version being checked for form.
        int module;
        QString version;
        bool result;
    } checks[] = {{12, "001.077", true}, {12, "001.000", true}, {12, "001.078", false}, {13, "", false},
                  {13, "001.000", false}, {12, "", true}, {-1, "9", true}, {15, "", true}, {15, "000.001", false},
                  {2, "002.047", true}, {2, "002.049", false}};
    for (const Check &c : checks)
        EXPECT_EQ(dm->CheckModuleStructure(c.module, c.version), c.result) << c.module << " " << c.version.toStdString();
    try {
        // The caller has to normalize first: the raw "1.77" is an error here, although the table
        // itself stores versions in that form.
        dm->CheckModuleStructure(12, QStringLiteral("1.77"));
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Wrong usage of function \"CheckModuleStructure\"! Version \"1.77\" must "
                                              "contain 'strzero' format XXX.YYY!"));
    }
    // A malformed version stops the rebuild; the lines before it stay and the table is back on its first row.
    Merge(QStringLiteral("ksProgramModule"), QStringLiteral("ALL:"),
          TestPortion(TestPacket(QStringLiteral("ksProgramModuleId:i;StructureVersion:s"),
                                 {{1, "1.84"}, {2, "2.x"}, {11, "1.21"}})));
    // Moves off the first row, so that finding the table there afterwards is the work of the
    // rebuild.
    dm->ksProgramModuleCDS->Last();
    EXPECT_THROW(dm->ReloadStructureVersions(), Exception);
    // The lines of the earlier build are gone too, so the list is emptied before it is filled.
    // Module 1 was added, "2.x" stopped the loop, and module 11 was never reached.
    EXPECT_EQ(dm->StructureVersions.Text(), QStringLiteral("1=001.084\r\n"));
    EXPECT_EQ(dm->ksProgramModuleCDS->RecNo(), 1);
}

TEST_F(LocalTablesTest, TheClientDataFolderStaysInsideTheCache)
{
    const QString base = QDir(GetLocalAppDataFolder()).filePath(QStringLiteral("Sorvel/ClientData/"));
    struct Case
    {
        // An application id takes the place of server and database together. Empty parts are left
        // out instead of giving an empty folder name. Slashes inside a name become underscores, so
        // "a/../../b" is the single folder "a_.._.._b", and a name that is just ".." becomes "__".
        // No part can therefore lead out of the base folder.
        QString app, server, database, folder;
    } cases[] = {
            {"", "localhost", "SorvelDemo", "localhost/SorvelDemo/"},
            {"DEMOAPP", "localhost", "SorvelDemo", "DEMOAPP/"},
            {"", "", "SorvelDemo", "SorvelDemo/"},
            {"", "", "", ""},
            {"", "..", "..", "__/__/"},
            {"", "srv", "a/../../b", "srv/a_.._.._b/"},
            {"../../etc", "", "", ".._.._etc/"},
    };
    for (const Case &c : cases) {
        dm->ApplicationId = c.app;
        dm->PlainSQLServerName = c.server;
        dm->SQLDatabaseName = c.database;
        EXPECT_EQ(dm->GetClientDataLocalAppDataPath(), base + c.folder);
    }
}

} // namespace

// A process killed before any file step of a whole-table replacement leaves the old file or the new one,
// never none: the new file is written beside the old one and renamed over it.
TEST_F(LocalTablesTest, AWholeTableReplacementKilledAtAnyStepLeavesTheOldOrTheNewFile)
{
    const QByteArray oldPacket = TestPacket(ViewFields, {{1, "Partnerji"}});
    // Shares no key with the old packet, so a mixture of the two tables could not pass for either.
    const QByteArray newPacket = TestPacket(ViewFields, {{2, "Artikli"}, {3, "Računi"}});
    const QString file = FileOf(QStringLiteral("ksView"));
    QStringList seen;
    // The empty name stops nothing and has to come last, because the reopening after the loop
    // expects the new rows.
    for (const char *killAt : {"create", "write", "rename", ""}) {
        SCOPED_TRACE(killAt);
        // The hook of the previous pass would otherwise throw during this refill.
        dm->CacheFileStep = nullptr;
        Merge(QStringLiteral("ksView"), QStringLiteral("ALL:"), TestPortion(oldPacket));
        const QByteArray old = FileBytes(file);
        dm->CacheFileStep = [&](const QString &fileName, const char *step) {
            // Collects each step once over all passes, in the order first met. Steps for other
            // files are ignored.
            if (fileName == file && !seen.contains(QLatin1String(step)))
                seen << QLatin1String(step);
            // The exception stands in for the kill. The hook runs before its step, so stopping at
            // "rename" leaves the new data written but the old file still in place.
            if (fileName == file && qstrcmp(step, killAt) == 0)
                throw Exception(QStringLiteral("killed"));
        };
        if (*killAt) {
            EXPECT_ANY_THROW(Merge(QStringLiteral("ksView"), QStringLiteral("ALL:"), TestPortion(newPacket)));
            ASSERT_TRUE(QFile::exists(file));
            EXPECT_EQ(FileBytes(file), old);
        } else {
            Merge(QStringLiteral("ksView"), QStringLiteral("ALL:"), TestPortion(newPacket));
            // The file holds the bare packet byte for byte, without the wrapping used in a reply.
            // That is why other tests can write a packet straight to disk as a table file.
            EXPECT_EQ(FileBytes(file), newPacket);
        }
    }
    // The hook refers to the loop variable, so it must not be called once the loop has ended.
    dm->CacheFileStep = nullptr;
    // Shows that each kill point was really reached, in this order, and that the write reports no
    // other step.
    EXPECT_EQ(seen, (QStringList{"create", "write", "rename"}));
    // The next start reads whichever file is there.
    dm->ksViewCDS->Close();
    dm->nnLocalVersions->SetText(QStringLiteral("ksView=1\r\n"));
    dm->ServerVersions.SetText(QStringLiteral("ksView=1\r\n"));
    dm->OpenLocalTable(QStringLiteral("ksView"));
    EXPECT_EQ(TableRows(dm->ksViewCDS.get(), QStringLiteral("Caption")), (QStringList{"Artikli", "Računi"}));
}

// A table file larger than any reply could bring is refused by its size, before it is read, and fetched
// again.
TEST_F(LocalTablesTest, ACacheFileLargerThanTheCapIsRefusedByItsSize)
{
    const QString file = FileOf(QStringLiteral("ksView"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // One byte over the cap, the smallest size that must be refused.
        ASSERT_TRUE(f.resize(kMaxInflatedSize + 1)); // sparse: nothing of it is on the disk
    }
    dm->nnLocalVersions->SetText(QStringLiteral("ksView=1\r\nksDMx=1\r\n"));
    dm->ServerVersions.SetText(QStringLiteral("ksView=1\r\nksDMx=1\r\n"));
    dm->UpdateForce = false;
    dm->OpenLocalTable(QStringLiteral("ksView=1"));
    // The outcome is that of a damaged file: the table stays closed, an update is forced, and only
    // this table's version line is dropped.
    EXPECT_FALSE(dm->ksViewCDS->Active());
    EXPECT_TRUE(dm->UpdateForce);
    EXPECT_EQ(dm->nnLocalVersions->Text(), QStringLiteral("ksDMx=1\r\n"));
    QFile::remove(file);
}
