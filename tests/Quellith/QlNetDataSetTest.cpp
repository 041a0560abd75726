// The library's table: cursor, located subsets with their sort, changes, typed values and SQL parameters.

#include "Quellith/QlNetDataSet.h"
#include "Quellith/QlServerCalls.h"
#include "QlTestCalls.h"

#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/NumberFormat.h"
#include "tests/support/TestEnvironment.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QtEndian>

namespace {

// A table of Id (Int32) and Name (String) with the rows given; every row accepted.
struct Table
{
    // The table is reference counted: the reference that comes with new belongs to this struct,
    // and the destructor gives it back by Release instead of delete.
    TQlNetDataSet *ds = new TQlNetDataSet;
    ~Table() { static_cast<INetDataSet *>(ds)->Release(); }
    // Calls through this interface go by member number, as a host makes them, and report failures
    // as a status. Calls on ds itself skip that layer and throw.
    IQlDispatch *D() const { return static_cast<INetDataSet *>(ds); }

    Table(std::initializer_list<std::pair<int, const char *>> rows)
    {
        ds->AddColumn(QStringLiteral("Id"), QStringLiteral("System.Int32"));
        ds->AddColumn(QStringLiteral("Name"), QStringLiteral("System.String"));
        for (auto &r : rows) {
            // AddNewRow also makes the new row the current one, which is why the values can be set
            // straight after it.
            ds->AddNewRow();
            ds->SetCurrentValue(0, r.first);
            // A null pointer becomes a database null, not an empty text.
            ds->SetCurrentValue(1, r.second ? Variant(QString::fromUtf8(r.second)) : Variant::Null());
        }
        // Accepting makes these values the originals against which later changes are measured.
        // ClearLocate then puts the cursor back on the first row, so tests start from position 0.
        ds->AcceptChanges();
        ds->ClearLocate();
    }
    // The active rows as "id:name" joined by blanks.
    QString Rows() const
    {
        QStringList out;
        for (int i = 0; i < ds->RecordCount(); ++i) {
            // Walking the rows moves the table's cursor and leaves it on the last active row. A
            // test that works on the current row must set the position again after calling this.
            ds->SetCurrentPosition(i);
            const Variant name = ds->CurrentValue(1);
            // Null is written as a dash so that it can be told from an empty name.
            out << QStringLiteral("%1:%2").arg(ds->CurrentValue(0).ToInt()).arg(VarIsNull(name) ? QStringLiteral("-") : name.ToString());
        }
        return out.join(QLatin1Char(' '));
    }
    // Finds the column by name and wraps it as a field; the name has to be one of the table's
    // columns.
    IQlDispatch *Field(const char *name) const
    {
        return static_cast<INetField *>(ds->FieldAt(ds->ColumnIndex(QString::fromLatin1(name))));
    }
};

} // namespace

TEST(QlNetDataSet, EmptyTableGivesFixedAnswersWithoutARow)
{
    // With no default constructor, the empty braces choose the list constructor with no rows: the
    // columns exist, the rows do not.
    Table t{};
    EXPECT_TRUE(QlTestValue(t.D(), NetDataSetDisp::Eof).ToBool());
    EXPECT_EQ(QlTestValue(t.Field("Name"), NetFieldDisp::AsString).ToString(), QString());
    EXPECT_EQ(QlTestValue(t.Field("Id"), NetFieldDisp::AsInteger).ToInt(), 0);
    // The answer without a row is this fixed date and not 0, so comparing with 0 does not detect
    // an empty table.
    EXPECT_DOUBLE_EQ(QlTestValue(t.Field("Id"), NetFieldDisp::AsDateTime).ToDouble(), -657434.0);
    EXPECT_TRUE(VarIsNull(QlTestValue(t.Field("Id"), NetFieldDisp::Value)));
    // The row itself is not there: the null test fails.
    EXPECT_EQ(QlTestInvoke(t.Field("Id"), NetFieldDisp::IsNull).Status, QL_DISP_E_EXCEPTION);
}

TEST(QlNetDataSet, LocateNarrowsToTheMatchesAndClearLocateRestores)
{
    Table t{{1, "Ana"}, {2, "Bor"}, {3, "ana"}};
    // The three arguments are the column, the value and the sort, here none. The result tells
    // whether anything matched, and the matches become the active rows.
    EXPECT_TRUE(QlTestValue(t.D(), NetDataSetDisp::DoLocate, {QStringLiteral("Id"), 2, QString()}).ToBool());
    EXPECT_EQ(QlTestValue(t.D(), NetDataSetDisp::RecordCount).ToInt(), 1);
    EXPECT_EQ(t.Rows(), QStringLiteral("2:Bor"));
    QlTestValue(t.D(), NetDataSetDisp::ClearLocate);
    EXPECT_EQ(QlTestValue(t.D(), NetDataSetDisp::RecordCount).ToInt(), 3);
    // Clearing also sets the cursor to the first row, whatever row was located before.
    EXPECT_EQ(QlTestValue(t.D(), NetDataSetDisp::GetCurrentPosition).ToInt(), 0);

    // No match leaves the active rows as they were.
    EXPECT_FALSE(QlTestValue(t.D(), NetDataSetDisp::DoLocate, {QStringLiteral("Id"), 9, QString()}).ToBool());
    EXPECT_EQ(t.ds->RecordCount(), 3);
    // Texts match without regard to case unless the table is case-sensitive; several matches without a sort
    // are the located rows in table order.
    EXPECT_TRUE(t.ds->DoLocate(QStringLiteral("Name"), QStringLiteral("ANA"), QString()));
    EXPECT_EQ(t.Rows(), QStringLiteral("1:Ana 3:ana"));
    t.ds->ClearLocate();
    EXPECT_TRUE(t.ds->DoLocate(QStringLiteral("Name"), QStringLiteral("ANA"), QStringLiteral("Id DESC")));
    // The same two matches as before, now in the order of the sort: 3 ahead of 1.
    EXPECT_EQ(t.Rows(), QStringLiteral("3:ana 1:Ana"));
    t.ds->ClearLocate();
    QlTestPut(t.D(), NetDataSetDisp::CaseSensitive, true);
    EXPECT_TRUE(t.ds->DoLocate(QStringLiteral("Name"), QStringLiteral("ana"), QString()));
    // With case-sensitivity on, Ana no longer equals ana, and of the two earlier matches row 3
    // remains.
    EXPECT_EQ(t.Rows(), QStringLiteral("3:ana"));
}

TEST(QlNetDataSet, LocateByTwoFieldsAndASortOfNamesDescendingThenIds)
{
    // The rows are out of order, with two pairs of equal names and one null, so that both sort
    // keys and the place of null show in the result.
    Table t{{4, "B"}, {2, "A"}, {3, nullptr}, {1, "B"}, {5, "A"}};
    t.ds->AddColumn(QStringLiteral("Kind"), QStringLiteral("System.Int32"));
    // The column is added after the rows, so its value is set row by row. With 7 in all five, a
    // locate on Kind matches the whole table, and the order depends on the sort alone.
    for (int i = 0; i < 5; ++i) {
        t.ds->SetCurrentPosition(i);
        t.ds->SetCurrentValue(2, 7);
    }
    // Registers the sort under a name. The third argument of DoLocate takes such a name as well as
    // a list of columns, as the next locate does with Id.
    t.ds->AddSort(QStringLiteral("byName"), QStringLiteral("Name DESC;Id"));
    EXPECT_TRUE(t.ds->DoLocate(QStringLiteral("Kind"), 7, QStringLiteral("byName")));
    // Names descending give B, A and then null; within a name the ids rise, hence 1 and 4, 2 and
    // 5, and 3 at the end.
    EXPECT_EQ(t.Rows(), QStringLiteral("1:B 4:B 2:A 5:A 3:-"));

    t.ds->ClearLocate();
    // Several columns are parted by semicolons and their values come as an array in the same
    // order: Kind 7 and Name B. A row must match both, so the rows named A and the null drop out.
    EXPECT_TRUE(t.ds->DoLocate(QStringLiteral("Kind;Name"), VarArrayOf({7, QStringLiteral("B")}), QStringLiteral("Id")));
    EXPECT_EQ(t.Rows(), QStringLiteral("1:B 4:B"));

    TQlTestResult bad = QlTestInvoke(t.D(), NetDataSetDisp::DoLocate, {QStringLiteral("Kind"), 7, QStringLiteral("Nope")});
    EXPECT_EQ(bad.Status, QL_DISP_E_EXCEPTION);
    // Nope is neither a registered sort nor a column, so it is taken as a column name and the
    // message speaks of a field.
    EXPECT_EQ(bad.Error, QStringLiteral("Invalid sort 'Nope'! Field does not exists!"));
}

TEST(QlNetDataSet, PositionBeyondTheActiveRowsFails)
{
    Table t{{1, "a"}, {2, "b"}};
    // The limit is the number of active rows. Without a locate that is 2; with one it is 1, so
    // position 1 is refused although the whole table has a second row.
    for (bool located : {false, true}) {
        if (located) {
            ASSERT_TRUE(t.ds->DoLocate(QStringLiteral("Id"), 2, QString()));
        }
        const int count = t.ds->RecordCount();
        // Positions run from 0 to count - 1, which makes count the first one out of range.
        TQlTestResult r = QlTestInvoke(t.D(), NetDataSetDisp::SetCurrentPosition, {count});
        EXPECT_EQ(r.Status, QL_DISP_E_EXCEPTION);
        EXPECT_EQ(r.Error, QStringLiteral("Index out of bounds!"));
    }
}

TEST(QlNetDataSet, NewRowLeavesTheLocatedSubset)
{
    Table t{{1, "a"}, {2, "b"}};
    ASSERT_TRUE(t.ds->DoLocate(QStringLiteral("Id"), 1, QString()));
    QlTestValue(t.D(), NetDataSetDisp::AddNewRow);
    // The subset held one row. Adding a row makes the whole table active again, 2 + 1 = 3, and the
    // cursor stands on the new row at index 2.
    EXPECT_EQ(t.ds->RecordCount(), 3);
    EXPECT_EQ(t.ds->Index(), 2);
    EXPECT_TRUE(QlTestValue(t.Field("Id"), NetFieldDisp::IsChanged).ToBool()); // a new row counts as changed
}

TEST(QlNetDataSet, ChangesAcceptedAndRejected)
{
    Table t{{1, "a"}, {2, "b"}};
    // The changes below all apply to the current row, so the position is set explicitly.
    t.ds->SetCurrentPosition(0);
    EXPECT_FALSE(t.ds->CurrentValueChanged(1));
    QlTestPut(t.Field("Name"), NetFieldDisp::Value, QStringLiteral("x"));
    EXPECT_TRUE(t.ds->CurrentValueChanged(1));
    QlTestPut(t.Field("Name"), NetFieldDisp::Value, QStringLiteral("a"));
    // A change is judged by comparing the value with the original, not by whether something was
    // written.
    EXPECT_FALSE(t.ds->CurrentValueChanged(1)); // back to the original
    QlTestPut(t.Field("Name"), NetFieldDisp::Value, Variant::Null());
    EXPECT_TRUE(t.ds->CurrentValueChanged(1));
    // Name is null at this point; rejecting brings back the accepted value a.
    t.ds->RejectChanges();
    EXPECT_EQ(t.Rows(), QStringLiteral("1:a 2:b"));

    t.ds->SetCurrentPosition(1);
    // The deletion and the new row are both pending until AcceptChanges, which drops row 2 for
    // good and makes row 3 an ordinary one. Its name was not set and therefore reads as null.
    t.ds->DeleteRow();
    t.ds->AddNewRow();
    t.ds->SetCurrentValue(0, 3);
    t.ds->AcceptChanges();
    t.ds->ClearLocate();
    EXPECT_EQ(t.Rows(), QStringLiteral("1:a 3:-"));
}

TEST(QlNetDataSet, TypedValuesKeepTheirPrecision)
{
    TQlNetDataSet *ds = new TQlNetDataSet;
    ds->AddColumn(QStringLiteral("Amount"), QStringLiteral("System.Decimal"));
    ds->AddColumn(QStringLiteral("Data"), QStringLiteral("System.Byte[]"));
    ds->AddColumn(QStringLiteral("Count"), QStringLiteral("System.Int32"));
    ds->AddNewRow();
    // Asks the table for the field object by column index at each use, in place of Table::Field,
    // as this table has columns of its own.
    auto field = [&](int i) { return static_cast<IQlDispatch *>(static_cast<INetField *>(ds->FieldAt(i))); };
    QlTestPut(field(0), NetFieldDisp::Value, 1234567.89);
    // Compared exactly, without the tolerance of EXPECT_DOUBLE_EQ: the way through the decimal
    // column must not alter a single bit.
    EXPECT_EQ(QlTestValue(field(0), NetFieldDisp::AsFloat).ToDouble(), 1234567.89);
    // The length is given because the bytes are data, not text. Two bytes are 16 bits, so their
    // Base64 form has three characters and one sign of padding.
    QlTestPut(field(1), NetFieldDisp::Value, QByteArray("\x01\x02", 2));
    EXPECT_EQ(QlTestValue(field(1), NetFieldDisp::AsBase64String).ToString(), QStringLiteral("AQI="));
    EXPECT_EQ(QlTestValue(field(1), NetFieldDisp::AsBytes).ToBytes(), QByteArray("\x01\x02", 2));
    // A text that is no number does not go into a number column.
    TQlTestResult r = QlTestInvoke(field(2), NetFieldDisp::Value, {QStringLiteral("abc")}, QL_DISPATCH_PROPERTYPUT);
    EXPECT_EQ(r.Status, QL_DISP_E_EXCEPTION);
    EXPECT_TRUE(r.Error.startsWith(QStringLiteral("Couldn't store <abc> in Count Column."))) << r.Error.toStdString();
    QlTestPut(field(2), NetFieldDisp::Value, QStringLiteral("42"));
    // A text that does read as a number is converted on the way in, so the column still holds an
    // integer.
    EXPECT_EQ(QlTestValue(field(2), NetFieldDisp::AsInteger).ToInt(), 42);
    // A stored size, the default provider types, and a type that cannot change once there is data.
    EXPECT_EQ(QlTestValue(field(2), NetFieldDisp::Size).ToInt(), 0);
    // No provider type was set, so these answers follow from the column's own type.
    EXPECT_EQ(QlTestValue(field(2), NetFieldDisp::MsProviderType).ToInt(), 8);
    EXPECT_EQ(QlTestValue(field(1), NetFieldDisp::OracleProviderType).ToInt(), 21);
    // One row is enough to fix the type, even though the new type could hold the stored 42 as
    // text.
    EXPECT_EQ(QlTestInvoke(field(2), NetFieldDisp::DataType, {QStringLiteral("System.String")}, QL_DISPATCH_PROPERTYPUT).Status,
              QL_DISP_E_EXCEPTION);
    // There is no Table here to do it, so the test gives back its reference itself.
    static_cast<INetDataSet *>(ds)->Release();
}

TEST(QlNetDataSet, ColumnsByNameAndFieldObjects)
{
    Table t{{1, "a"}};
    TQlTestResult byName = QlTestInvoke(t.D(), NetDataSetDisp::FieldByName, {QStringLiteral("name")});
    ASSERT_EQ(byName.Status, QL_S_OK);
    // The search ignores case, but the field reports the name as the column was declared.
    EXPECT_EQ(QlTestValue(byName.Dispatch(), NetFieldDisp::FieldName).ToString(), QStringLiteral("Name"));
    TQlTestResult missing = QlTestInvoke(t.D(), NetDataSetDisp::FieldByName, {QStringLiteral("Other")});
    EXPECT_EQ(missing.Error, QStringLiteral("Field 'Other' not found!"));
    TQlTestResult none = QlTestInvoke(t.D(), NetDataSetDisp::FindField, {QStringLiteral("Other")});
    EXPECT_EQ(none.Status, QL_S_OK);
    // FindField treats an unknown name as an ordinary answer: the call succeeds and gives no
    // object, where FieldByName fails with a message.
    EXPECT_EQ(none.Interface, nullptr);
    // Without case sensitivity a second column of the same name in other letters is refused.
    EXPECT_THROW(t.ds->AddColumn(QStringLiteral("NAME"), QStringLiteral("System.String")), EQlFailure);
    QlTestPut(t.D(), NetDataSetDisp::CaseSensitive, true);
    // With case-sensitivity on, Name and NAME are two different columns and may stand side by
    // side.
    EXPECT_NO_THROW(t.ds->AddColumn(QStringLiteral("NAME"), QStringLiteral("System.String")));
    QlTestValue(t.D(), NetDataSetDisp::ClearData);
    // ClearData takes away the columns too, not just the rows. A table must be given columns again
    // before it can be filled.
    EXPECT_EQ(QlTestValue(t.D(), NetDataSetDisp::FieldCount).ToInt(), 0);
    // A field whose table went fails instead of reading freed rows.
    EXPECT_EQ(QlTestInvoke(byName.Dispatch(), NetFieldDisp::AsString).Status, QL_DISP_E_EXCEPTION);
}

TEST(QlNetDataSet, ParameterNamesOfAnSqlText)
{
    // A name runs from the colon over letters and underscores, and one that ends with the text, as
    // in :last, still counts. Colons inside quotes are passed over, while :open_ and a colon at
    // the very end give nothing. In ::b the first colon yields an empty name, so the list of two
    // joins to |b.
    struct Case
    {
        const char *Sql;
        const char *Names;
    } cases[] = {
            {"select * from t where a = ':quoted' and b = :my_param", "my_param"},
            {"x = :a and y = :b", "a|b"},
            {"x = :last", "last"},
            {"x = :open_", ""},
            {"x = ::b", "|b"},
            {"ends with :", ""},
            {"no names", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TQlNetDataSet::ParamsFromSql(QString::fromLatin1(c.Sql)).join(QLatin1Char('|')), QString::fromLatin1(c.Names))
                << c.Sql;
    Table t{};
    // The member returns the names one to a line, with no line break after the last.
    EXPECT_EQ(QlTestValue(t.D(), NetDataSetDisp::AddParamsFromSql, {QStringLiteral(":a :b")}).ToString(),
              QStringLiteral("a\r\nb"));
}

namespace {

// The table XML of a partner table, as docs/table-xml.md writes it down.
const char *const kPartnerXml = R"(<?xml version="1.0" standalone="yes"?>
<NewDataSet>
  <xs:schema id="NewDataSet" xmlns="" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:msdata="urn:schemas-microsoft-com:xml-msdata">
    <xs:element name="NewDataSet" msdata:IsDataSet="true" msdata:MainDataTable="Partner">
      <xs:complexType>
        <xs:choice minOccurs="0" maxOccurs="unbounded">
          <xs:element name="Partner">
            <xs:complexType>
              <xs:sequence>
                <xs:element name="Id" type="xs:int" minOccurs="0" />
                <xs:element name="Naziv" minOccurs="0"><xs:simpleType><xs:restriction base="xs:string"><xs:maxLength value="50" /></xs:restriction></xs:simpleType></xs:element>
                <xs:element name="Znesek" type="xs:decimal" minOccurs="0" />
                <xs:element name="Datum" type="xs:dateTime" minOccurs="0" />
              </xs:sequence>
            </xs:complexType>
          </xs:element>
        </xs:choice>
      </xs:complexType>
    </xs:element>
  </xs:schema>
  <Partner><Id>1</Id><Naziv>Alfa &amp; Beta</Naziv><Znesek>1234567.89</Znesek><Datum>2024-03-01T10:30:00</Datum></Partner>
  <Partner><Id>2</Id><Znesek>-5</Znesek></Partner>
</NewDataSet>
)";

} // namespace

TEST(QlNetDataSet, TableFilesLoad)
{
    TestEnvironment env;
    const QString xml = env.WriteFile(QStringLiteral("partner.xml"), kPartnerXml);
    QFile gz(env.Path(QStringLiteral("partner.dt")));
    {
        // The gzip form, as the program writes its table files.
        const QString plain = env.WriteFile(QStringLiteral("partner-plain"), kPartnerXml);
        // The shell is needed for the redirection; gzip -c leaves the plain file in place. The
        // exit code is asserted because the checks below make no sense without the packed file.
        ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/sh"),
                                    {QStringLiteral("-c"), QStringLiteral("gzip -c '%1' > '%2'").arg(plain, gz.fileName())}),
                  0);
    }
    // Both forms must give the same table, so one set of checks serves for the two.
    for (const QString &file : {xml, gz.fileName()}) {
        // This table already has the columns Id and Name. The count of 4 below shows that loading
        // replaces the columns and does not add to them.
        Table t{};
        QlTestValue(t.D(), NetDataSetDisp::LoadFromFile, {file});
        // Asserted, as the checks further down read both rows.
        ASSERT_EQ(t.ds->RecordCount(), 2) << file.toStdString();
        EXPECT_EQ(QlTestValue(t.D(), NetDataSetDisp::FieldCount).ToInt(), 4);
        // The columns keep the order of the schema, so index 2 is Znesek, and its xs:decimal
        // becomes System.Decimal.
        EXPECT_EQ(t.ds->ColumnType(2), QStringLiteral("System.Decimal"));
        EXPECT_EQ(QlTestValue(t.D(), NetDataSetDisp::TableName).ToString(), QStringLiteral("Partner"));
        // The member itself finds the loaded columns, in any case.
        const TQlTestResult naziv = QlTestInvoke(t.D(), NetDataSetDisp::FieldByName, {QStringLiteral("NAZIV")});
        ASSERT_EQ(naziv.Status, QL_S_OK) << naziv.Error.toStdString();
        EXPECT_EQ(QlTestValue(naziv.Dispatch(), NetFieldDisp::FieldName).ToString(), QStringLiteral("Naziv"));
        // The file holds the ampersand as an entity; the field must give the plain character.
        EXPECT_EQ(QlTestValue(naziv.Dispatch(), NetFieldDisp::AsString).ToString(), QStringLiteral("Alfa & Beta"));
        EXPECT_EQ(QlTestInvoke(t.D(), NetDataSetDisp::FieldByName, {QStringLiteral("Oznaka")}).Error,
                  QStringLiteral("Field 'Oznaka' not found!"));
        EXPECT_DOUBLE_EQ(QlTestValue(t.Field("Znesek"), NetFieldDisp::AsFloat).ToDouble(), 1234567.89);
        EXPECT_EQ(DateTimeToQDateTime(QlTestValue(t.Field("Datum"), NetFieldDisp::AsDateTime).ToDateTime()),
                  QDateTime(QDate(2024, 3, 1), QTime(10, 30)));
        t.ds->SetCurrentPosition(1);
        // The second partner has no Naziv element. A missing element loads as null, not as an
        // empty text.
        EXPECT_TRUE(QlTestValue(t.Field("Naziv"), NetFieldDisp::IsNull).ToBool());
        EXPECT_FALSE(QlTestValue(t.Field("Id"), NetFieldDisp::IsChanged).ToBool()) << "loaded rows are unchanged";
    }
    // A cut gzip file and a file without a schema fail with the reason.
    QFile whole(gz.fileName());
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    // 40 bytes hold the gzip header and the start of the compressed data. The file is still
    // recognised as gzip and fails while it is being inflated.
    const QString cut = env.WriteFile(QStringLiteral("cut.dt"), whole.readAll().left(40));
    // Well-formed XML with a row, but nothing that declares the columns.
    const QString noSchema = env.WriteFile(QStringLiteral("bare.xml"), "<NewDataSet><Partner><Id>1</Id></Partner></NewDataSet>");
    struct Bad
    {
        QString File;
        const char *Says;
    } bad[] = {{cut, "cannot be inflated"}, {noSchema, "has no schema"}};
    for (const Bad &b : bad) {
        Table t{};
        const TQlTestResult r = QlTestInvoke(t.D(), NetDataSetDisp::LoadFromFile, {b.File});
        EXPECT_EQ(r.Status, QL_DISP_E_EXCEPTION);
        EXPECT_TRUE(r.Error.contains(QLatin1String(b.Says))) << r.Error.toStdString();
    }
}

namespace {

// Writes the four bytes in a fixed order, whatever the byte order of the machine that runs the
// test.
QByteArray Le32(qint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<qint32>(v, b.data());
    return b;
}

// The length goes into a single byte, which serves for short texts like these; the longest here
// has 30 characters.
QByteArray Lps(const QByteArray &text) { return char(text.size()) + text; }

// A serialised table as the server writes it: a class of a library with the members in that order, the
// chunk referenced and written after the object, or inline.
QByteArray FastDataTable(const QByteArray &chunk, bool compressed, bool chunkFirst = true, bool inlineChunk = false,
                         char chunkPrimitive = 2)
{
    // The chains of + must start with a byte array or have one as the second operand, as here. Two
    // plain chars at the start would be added as numbers.
    QByteArray out = char(0) + Le32(1) + Le32(-1) + Le32(1) + Le32(0);
    out += char(12) + Le32(2) + Lps("Sorvel.Common, Version=1.0.0.0");
    // The ids tie the records together: object 1 is the one the opening record names, library 2 is
    // named again behind the member types, and 3 belongs to the chunk. Changing one means changing
    // its partner.
    out += char(5) + Le32(1) + Lps("Sorvel.Common.FastDataTable") + Le32(2);
    // Inline, the array's record stands where the member's value belongs. Otherwise that place
    // holds just a reference to id 3, and the record itself follows the object below.
    QByteArray chunkValue = inlineChunk ? char(15) + Le32(3) + Le32(int(chunk.size())) + chunkPrimitive + chunk
                                        : char(9) + Le32(3);
    const QByteArray flag(1, compressed ? '\1' : '\0');
    // The member names, their types, the details of the types and the values are four lists in the
    // same order. Swapping the members therefore means swapping in all four places, as the other
    // branch does.
    if (chunkFirst)
        out += Lps("chunk") + Lps("compressed") + char(7) + char(0) + chunkPrimitive + char(1) + Le32(2) + chunkValue + flag;
    else
        out += Lps("compressed") + Lps("chunk") + char(0) + char(7) + char(1) + chunkPrimitive + Le32(2) + flag + chunkValue;
    if (!inlineChunk)
        out += char(15) + Le32(3) + Le32(int(chunk.size())) + chunkPrimitive + chunk;
    return out + char(11);
}

} // namespace

TEST(QlNetDataSet, SerialisedTablesOfServerReplies)
{
    TestEnvironment env;
    const QString plain = env.WriteFile(QStringLiteral("partner.xml"), kPartnerXml);
    // QString::arg fills both places marked %1, so the packed file gets the plain file's path with
    // .gz added.
    ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/sh"),
                                {QStringLiteral("-c"), QStringLiteral("gzip -c '%1' > '%1.gz'").arg(plain)}),
              0);
    QFile gzFile(plain + QStringLiteral(".gz"));
    ASSERT_TRUE(gzFile.open(QIODevice::ReadOnly));
    const QByteArray gz = gzFile.readAll();
    const struct
    {
        const char *Name;
        QByteArray Stream;
    } good[] = {{"plain, chunk referenced", FastDataTable(kPartnerXml, false)},
                {"compressed", FastDataTable(gz, true)},
                {"members swapped, chunk inline", FastDataTable(gz, true, false, true)}};
    for (const auto &g : good) {
        Table t{};
        // Called directly and not through the dispatch layer, so a failure would come as an
        // exception and end the test.
        QlReadFastDataTable(g.Stream, *t.ds);
        EXPECT_EQ(t.ds->RecordCount(), 2) << g.Name;
        EXPECT_EQ(QlTestValue(t.Field("Naziv"), NetFieldDisp::AsString).ToString(), QStringLiteral("Alfa & Beta")) << g.Name;
    }
    QByteArray threeMembers = FastDataTable(kPartnerXml, false);
    // The class name is part of the pattern because the bytes of the number 2 also occur as the
    // library's id. This way just the member count is changed, and the stream still carries two
    // members.
    threeMembers.replace(Lps("Sorvel.Common.FastDataTable") + Le32(2), Lps("Sorvel.Common.FastDataTable") + Le32(3));
    const struct
    {
        // Each stream fails at a different stage. The cut one ends inside the chunk, the next two
        // are refused for what they declare, and the last two are complete streams whose chunk
        // does not inflate. In the final one the length is that of the halved chunk, so the record
        // itself is consistent.
        const char *Name;
        QByteArray Stream;
        const char *Says;
    } bad[] = {{"cut", FastDataTable(gz, true).chopped(30), "where"},
               {"three members", threeMembers, "an object of 3 members"},
               {"chunk of integers", FastDataTable(kPartnerXml, false, true, false, 8), "primitive type 8"},
               {"compressed flag on plain text", FastDataTable(kPartnerXml, true), "cannot be inflated"},
               {"damaged inflated chunk", FastDataTable(gz.left(gz.size() / 2), true), "cannot be inflated"}};
    for (const auto &b : bad) {
        Table t{};
        try {
            QlReadFastDataTable(b.Stream, *t.ds);
            // Reached only if nothing was thrown. It records the failure without leaving the loop,
            // so the remaining cases still run.
            ADD_FAILURE() << b.Name << " was read";
        } catch (const EQlFailure &e) {
            // The reader must name the reason, so the text is checked and not merely that it
            // threw.
            EXPECT_TRUE(e.Message().contains(QLatin1String(b.Says))) << b.Name << ": " << e.Message().toStdString();
        }
    }
}

TEST(QlNetDataSet, LocateViewFollowsChanges)
{
    Table t{{5, "E"}, {1, "A"}, {3, "C"}, {1, "B"}};
    // Locating by Id once before the changes matters: whatever the table keeps from this search
    // must be brought up to date by them.
    EXPECT_TRUE(t.ds->DoLocate(QStringLiteral("Id"), 1, QString()));
    EXPECT_EQ(t.Rows(), QStringLiteral("1:A 1:B"));
    t.ds->ClearLocate();
    // A changed key and a new row reach the next locate.
    t.ds->SetCurrentPosition(0);
    // Position 0 is the row 5:E, which now gets the key 1.
    t.ds->SetCurrentValue(0, 1);
    t.ds->AddNewRow();
    t.ds->SetCurrentValue(0, 1);
    t.ds->SetCurrentValue(1, QStringLiteral("F"));
    EXPECT_TRUE(t.ds->DoLocate(QStringLiteral("Id"), 1, QString()));
    // The matches come in table order, so the changed row E leads and the new row F is last.
    EXPECT_EQ(t.Rows(), QStringLiteral("1:E 1:A 1:B 1:F"));
    t.ds->ClearLocate();
    // The sole row with key 5 was changed to 1; a search over outdated keys would still find it.
    EXPECT_FALSE(t.ds->DoLocate(QStringLiteral("Id"), 5, QString()));
}
