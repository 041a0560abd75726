// The program's data-set bridge over the library's table: fields by name, typed wrappers, values of an
// empty table, parameters, conditions over its current row, and the copies to and from a data set.

#include "Client/helpers/kRecordConditions.h"
#include "Client/transport/TNetDataSet.h"
#include "Client/transport/kNetFieldSerialisation.h"
#include "NetClientSupport.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/FormatSettings.h"

// Checks TNetDataSet, its fields and its parameters against a table made by a TNetClient loaded
// from QuellithDir(), then the free functions that convert values and types. The NetDataSet
// fixture starts each of its tests with a table that has no columns. A test adds columns, appends
// a row where it needs one, and then reads and writes through the fields, which act on the current
// row. NetDataSetCopies adds a filled client data set for the copies in both directions, while the
// NetFieldSerialisation tests need no fixture.
class NetDataSet : public TempEnvTest
{
protected:
    NetDataSet() : client(nullptr, QuellithDir()), ds(client.CreateNetDataSet()) {}
    // Must stay declared before ds: members are built in declaration order, and the constructor
    // calls CreateNetDataSet on this client to fill ds.
    TNetClient client;
    TNetDataSet *ds;
};

TEST_F(NetDataSet, FieldsByNameIgnoreCaseParametersDoNot)
{
    ds->Fields().Add(QStringLiteral("Name"));
    ds->Fields().Add(QStringLiteral("Amount"), ftFloat);
    // Compares pointers, so both spellings have to find the very same field object.
    EXPECT_EQ(ds->FindField(QStringLiteral("NAME")), ds->FindField(QStringLiteral("name")));
    ASSERT_NE(ds->FindField(QStringLiteral("name")), nullptr);
    // The lookup ignores case, but the field keeps the spelling it was added with.
    EXPECT_EQ(ds->FindField(QStringLiteral("name"))->fieldName(), QStringLiteral("Name"));
    EXPECT_EQ(ds->FindField(QStringLiteral("Other")), nullptr);
    try {
        // FindField answers null for an unknown name where FieldByName throws, with the name as
        // the caller wrote it in the message. FAIL() ends the test if nothing is thrown.
        ds->FieldByName(QStringLiteral("Other"));
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Field \"Other\" not found!"));
    }

    TNetParameter *p = ds->Parameters().AddParameter();
    p->Name = QStringLiteral("Id");
    EXPECT_EQ(ds->Parameters().FindParam(QStringLiteral("Id")), p);
    EXPECT_EQ(ds->Parameters().FindParam(QStringLiteral("ID")), nullptr);
    try {
        ds->Parameters().ParamByName(QStringLiteral("id"));
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Parameter \"id\" not found."));
    }
    // The provider type comes from the field type on first read and stays.
    p->DataType = ftInteger;
    EXPECT_EQ(p->ProviderType(), 8);
    p->DataType = ftString;
    EXPECT_EQ(p->ProviderType(), 8);

    // The underscore belongs to a parameter's name, so :my_param gives my_param and does not stop
    // at "my". Parameters found in the text have no type of their own; the last one is expected as
    // ftWideString.
    ds->SetCommandText(QStringLiteral("select * from t where a = ':x' and b = :my_param and c = :c"));
    ds->AddParamsFromSql();
    ASSERT_EQ(ds->Parameters().Count(), 3);
    EXPECT_EQ(ds->Parameters().Items(1)->Name, QStringLiteral("my_param"));
    EXPECT_EQ(ds->Parameters().Items(2)->DataType, ftWideString);
}

TEST_F(NetDataSet, TypedWrappersByManagedTypeName)
{
    // Several managed types share a wrapper: Double and Single both give Float, String and Guid
    // both give WideString. Byte is held as Word and TimeSpan as plain Bytes, so neither counts as
    // numeric or as a date.
    struct Case
    {
        const char *Type;
        const char *Class;
        bool Numeric, Date;
    } cases[] = {
            {"System.Int32", "Integer", true, false},   {"System.Int16", "Smallint", true, false},
            {"System.Byte", "Word", true, false},       {"System.Int64", "LargeInt", true, false},
            {"System.DateTime", "DateTime", false, true}, {"System.TimeSpan", "Bytes", false, false},
            {"System.Double", "Float", true, false},    {"System.Single", "Float", true, false},
            {"System.Decimal", "FMTBCD", true, false},  {"System.Boolean", "Boolean", false, false},
            {"System.Byte[]", "Blob", false, false},    {"System.String", "WideString", false, false},
            {"System.Guid", "WideString", false, false},
    };
    for (const Case &c : cases) {
        std::unique_ptr<TNetField> f = CreateNetFieldForType(QString::fromLatin1(c.Type), ds);
        TNetField *p = f.get();
        // The first cast that succeeds supplies the label. A wrapper that derives from another one
        // in this chain must therefore be asked before its base, or the base's label would be
        // reported for it.
        const QString cls = dynamic_cast<TNetSmallintField *>(p)    ? "Smallint"
                            : dynamic_cast<TNetWordField *>(p)      ? "Word"
                            : dynamic_cast<TNetIntegerField *>(p)   ? "Integer"
                            : dynamic_cast<TNetLargeIntField *>(p)  ? "LargeInt"
                            : dynamic_cast<TNetFMTBCDField *>(p)    ? "FMTBCD"
                            : dynamic_cast<TNetFloatField *>(p)     ? "Float"
                            : dynamic_cast<TNetDateTimeField *>(p)  ? "DateTime"
                            : dynamic_cast<TNetBytesField *>(p)     ? "Bytes"
                            : dynamic_cast<TNetBooleanField *>(p)   ? "Boolean"
                            : dynamic_cast<TNetBlobField *>(p)      ? "Blob"
                            : dynamic_cast<TNetWideStringField *>(p) ? "WideString"
                                                                     : "?";
        EXPECT_EQ(cls, QString::fromLatin1(c.Class)) << c.Type;
        // Checked apart from the label because callers may ask only for the common numeric base:
        // Integer and FMTBCD must both cast to it, Boolean must not.
        EXPECT_EQ(dynamic_cast<TNetNumericField *>(p) != nullptr, c.Numeric) << c.Type;
        EXPECT_EQ(dynamic_cast<TNetDateTimeField *>(p) != nullptr, c.Date) << c.Type;
    }
    try {
        // A managed type without a wrapper is refused by name; it does not fall back to a text
        // field.
        CreateNetFieldForType(QStringLiteral("System.Object"), ds);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unsupported .Net DataType (\"System.Object\")!"));
    }
}

TEST_F(NetDataSet, AnEmptyTableAnswersWithoutAskingTheColumn)
{
    // Columns are added but no row, so the reads below have no current row to take a value from.
    // Each typed getter answers its neutral value instead of throwing.
    TNetField *d = ds->Fields().Add(QStringLiteral("D"), ftDateTime);
    TNetField *a = ds->Fields().Add(QStringLiteral("A"), ftFloat);
    TNetField *s = ds->Fields().Add(QStringLiteral("S"));
    EXPECT_EQ(a->AsFloat(), 0.0);
    EXPECT_EQ(d->AsDateTime().Value(), 0.0); // the column itself would answer the smallest date-time
    // The typed getter says 0.0 but value() says null, so only value() tells a missing date from a
    // zero one.
    EXPECT_TRUE(VarIsNull(d->value()));
    // QString's comparison treats null and empty texts as equal, so either passes here.
    EXPECT_EQ(s->AsString(), QString());
    EXPECT_EQ(a->AsInteger(), 0);
    EXPECT_EQ(s->AsBase64String(), QString());
}

TEST_F(NetDataSet, ValuesSizesAndBytes)
{
    TNetField *amount = ds->Fields().Add(QStringLiteral("Amount"), ftCurrency);
    TNetField *text = ds->Fields().Add(QStringLiteral("Text"));
    TNetField *count = ds->Fields().Add(QStringLiteral("Count"), ftInteger);
    TNetField *blob = ds->Fields().Add(QStringLiteral("Blob"), ftBlob);
    // The writes below go into the current row, so one has to exist first.
    ds->Append();
    amount->SetAsFloat(1234567.891234);
    EXPECT_EQ(amount->AsFloat(), 1234567.891234); // a double, not a 32-bit float
    // The column was asked for as ftCurrency; the field reports ftFloat and does not keep the
    // requested type.
    EXPECT_EQ(amount->dataType(), ftFloat);
    // The largest 32-bit integer stands for a text without a limit: the size then reads as 0 and
    // the type turns to ftWideMemo. Setting 50 afterwards brings back a sized ftWideString, so the
    // type follows the size both ways.
    text->SetSize(2147483647);
    EXPECT_EQ(text->Size(), 0);
    EXPECT_EQ(text->dataType(), ftWideMemo);
    text->SetSize(50);
    EXPECT_EQ(text->Size(), 50);
    EXPECT_EQ(text->dataType(), ftWideString);
    count->SetSize(50);
    EXPECT_EQ(count->Size(), 0); // only texts and bytes have a size
    blob->SetAsBytes(QByteArray("\x01\x02", 2));
    EXPECT_EQ(blob->AsBytes(), QByteArray("\x01\x02", 2));
    // The bytes 01 02 are the bits 00000001 00000010; cut into sixes and padded they are 0, 16 and
    // 8, which Base64 writes as A, Q and I, with one = for the third byte that is not there.
    EXPECT_EQ(blob->AsBase64String(), QStringLiteral("AQI="));
    blob->SetAsBytes(QByteArray());
    EXPECT_TRUE(blob->IsNull()); // an empty array stores null
    // The text is converted to the column's integer type on the way in.
    count->SetAsString(QStringLiteral("12"));
    EXPECT_EQ(count->AsInteger(), 12);
    // A write marks the field as changed until AcceptChanges makes the present values the ones to
    // compare with.
    EXPECT_TRUE(count->IsChanged());
    ds->AcceptChanges();
    EXPECT_FALSE(count->IsChanged());
    // Field numbers start at 0, so the third column added is number 2.
    EXPECT_EQ(count->FieldNo(), 2);
    EXPECT_EQ(ds->RecordCount(), 1);
    EXPECT_TRUE(ds->Bof());
}

TEST_F(NetDataSet, NamesDifferingInCaseCannotBothBeLoaded)
{
    ds->SetCaseSensitive(true);
    ds->Fields().Add(QStringLiteral("Name"));
    // Goes straight to the table instead of through Fields().Add, so the clash first shows when
    // another data set loads its fields from that table.
    ds->Call(NetDataSetDisp::AddColumn, {QStringLiteral("NAME"), QStringLiteral("System.String")});
    TNetDataSet other(nullptr);
    other.ConnectTo(ds->DefaultInterface());
    try {
        // The first question about fields loads them from the table. Field names ignore case, so
        // Name and NAME collide although the table holds both.
        other.FieldCount();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Duplicates not allowed"));
    }
    // A load that fails halfway must not count as done.
    EXPECT_FALSE(other.Fields().FieldsLoaded);
    other.Disconnect(); // leave the shared table as it is
}

TEST_F(NetDataSet, DestroyingADataSetEmptiesTheTableItPointsAt)
{
    ds->Fields().Add(QStringLiteral("Id"), ftInteger);
    ds->Append();
    {
        // Points at the same table as ds and sees its one column. The destructor at the closing
        // brace clears that shared table, so a data set that must leave it intact has to call
        // Disconnect first.
        TNetDataSet second(nullptr);
        second.ConnectTo(ds->DefaultInterface());
        EXPECT_EQ(second.FieldCount(), 1);
    }
    // Asks the table itself, so the answer does not depend on the field list ds has already built.
    EXPECT_EQ(ds->Call(NetDataSetDisp::FieldCount).ToInt(), 0);
    TNetDataSet unattached(nullptr);
    try {
        unattached.RecordCount();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TNetDataSet component is not connected!"));
    }
}

TEST_F(NetDataSet, ConditionsOverTheCurrentRow)
{
    ds->Fields().Add(QStringLiteral("STATUS"), ftInteger);
    ds->Fields().Add(QStringLiteral("AMOUNT"), ftFloat);
    ds->Fields().Add(QStringLiteral("NAME"));
    ds->Fields().Add(QStringLiteral("D"), ftDateTime);
    ds->Append();
    ds->FieldByName(QStringLiteral("STATUS"))->SetAsInteger(2);
    ds->FieldByName(QStringLiteral("AMOUNT"))->SetAsFloat(150);
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("xABy"));
    ds->FieldByName(QStringLiteral("D"))->SetAsDateTime(EncodeDateTime(2024, 2, 28, 13, 0, 0, 0));
    // The conditions read the data set's current row through this adapter, which is why the row is
    // filled first.
    TNetDataSetRecords records(ds);
    // A semicolon means "and": STATUS=2;NAME=x fails because NAME is xABy. A comma lists
    // alternatives, so status=1,2,3 holds for 2, and the field name may be in any case. D=20240228
    // holds although the value also carries 13:00, so the time of day is left out of the
    // comparison.
    struct Case
    {
        const char *Text;
        bool Holds;
    } cases[] = {
            {"STATUS=2", true},          {"status=1,2,3", true},       {"STATUS=2;NAME=x", false},
            {"STATUS=2;NAME=xABy", true}, {"AMOUNT>100", true},         {"AMOUNT<100", false},
            {"AMOUNT=150", true},        {"D=20240228", true},         {"D=20240229", false},
            {"NAME LIKE %AB%", true},    {"NOFIELD=1", false},         {"NOT STATUS=1", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZapisIzpolnjujePogoje(&records, QString::fromLatin1(c.Text), false), c.Holds) << c.Text;
    // The last argument is the answer for a field that does not exist: the same condition gave
    // false in the table above.
    EXPECT_TRUE(ZapisIzpolnjujePogoje(&records, QStringLiteral("NOFIELD=1"), true));
    // Conditions that refer to a master or to the detail state throw instead of quietly answering
    // false.
    for (const char *unsupported : {"MASTER.STATUS=2", "MASTERDATASET.STATUS=2", "@INDETAILONLY@"})
        EXPECT_THROW(ZapisIzpolnjujePogoje(&records, QString::fromLatin1(unsupported), false), Exception) << unsupported;
}

// ---- the conversions shared with the newer server's documents ----------------------------------------

TEST(NetFieldSerialisation, Escapes)
{
    EXPECT_EQ(XmlEscape(QStringLiteral("a<b & \"c\"")), QStringLiteral("a&lt;b &amp; &quot;c&quot;"));
    // Line ends become character references because an XML parser turns literal ones inside an
    // attribute into spaces.
    EXPECT_EQ(XmlEscape(QStringLiteral("x\r\ny'")), QStringLiteral("x&#13;&#10;y&apos;"));
    EXPECT_EQ(XmlUnescape(QStringLiteral("&amp;lt;")), QStringLiteral("&lt;"));
    EXPECT_EQ(XmlUnescape(QStringLiteral("&amp;quot;")), QStringLiteral("\""));
    EXPECT_EQ(XmlUnescape(QStringLiteral("&#13;")), QStringLiteral("&#13;"));
}

TEST(NetFieldSerialisation, NumbersAndDates)
{
    TFormatSettings fs = FormatSettings();
    // A comma as the program's decimal separator shows that the texts below use a point whatever
    // the user's settings are.
    fs.DecimalSeparator = QLatin1Char(',');
    ScopedFormatSettings scoped(fs);
    EXPECT_EQ(FloatToXmlText(2.5), QStringLiteral("2.5"));
    // Exponents are never written: 1e-10 becomes 0 and 1.5e16 is spelled out in 17 digits.
    EXPECT_EQ(FloatToXmlText(1e-10), QStringLiteral("0"));
    EXPECT_EQ(FloatToXmlText(1.5e16), QStringLiteral("15000000000000000"));
    EXPECT_EQ(FloatToDotString(2.5), QStringLiteral("2.5"));
    EXPECT_EQ(DateTimeToIsoText(EncodeDateTime(2024, 1, 31, 14, 5, 9, 123)), QStringLiteral("2024-01-31T14:05:09.123"));
}

TEST(NetFieldSerialisation, TypeMapping)
{
    EXPECT_EQ(FieldTypeOfNetTypeName(QStringLiteral("System.String"), 50), ftWideString);
    // The second argument is the column's size. Both 0 and the largest integer mean a text without
    // a limit, hence a memo.
    EXPECT_EQ(FieldTypeOfNetTypeName(QStringLiteral("System.String"), 0), ftWideMemo);
    EXPECT_EQ(FieldTypeOfNetTypeName(QStringLiteral("System.String"), 2147483647), ftWideMemo);
    EXPECT_EQ(FieldTypeOfNetTypeName(QStringLiteral("System.Byte[]"), 8), ftVarBytes);
    // Differs from CreateNetFieldForType, which gives System.Decimal an FMTBCD wrapper.
    EXPECT_EQ(FieldTypeOfNetTypeName(QStringLiteral("System.Decimal"), 0), ftFloat);
    EXPECT_THROW(FieldTypeOfNetTypeName(QStringLiteral("system.string"), 0), Exception); // names compare exactly
    EXPECT_EQ(NetTypeNameOfFieldType(ftWord), QStringLiteral("System.Byte"));
    EXPECT_EQ(NetTypeNameOfFieldType(ftSingle), QStringLiteral("System.Single"));
    EXPECT_EQ(NetTypeNameOfFieldType(ftDate), QStringLiteral("System.DateTime"));
    EXPECT_EQ(NetTypeCodeOfFieldType(ftLargeint), 0);
    try {
        // ftDate has a managed type name, as shown above, but no type code, so the two lookups do
        // not accept the same set of types.
        NetTypeCodeOfFieldType(ftDate);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("9"))) << e.Message().toStdString();
    }
    EXPECT_THROW(NetTypeNameOfFieldType(ftGuid), Exception);
}

TEST(NetFieldSerialisation, InflateBase64)
{
    // Empty input gives null, not an empty array.
    EXPECT_TRUE(VarIsNull(InflateBase64ToByteArray(QString())));
    // "hello" deflated as a zlib stream, in Base64.
    EXPECT_EQ(InflateBase64ToByteArray(QStringLiteral("eJzLSM3JyQcABiwCFQ==")).ToBytes(), QByteArray("hello"));
    // Well-formed Base64, so the exception has to come from the inflating step.
    EXPECT_THROW(InflateBase64ToByteArray(QStringLiteral("bm90IHpsaWI=")), Exception);
}

// Each record has a null in a different column, so the copies and the attribute texts meet both a
// value and a null.
class NetDataSetCopies : public NetDataSet
{
protected:
    void SetUp() override
    {
        // The definitions must stand before CreateDataSet, and AppendRecord takes its values in
        // their order.
        cds.FieldDefs()->Add("Id", ftInteger);
        cds.FieldDefs()->Add("Name", ftString, 20);
        cds.FieldDefs()->Add("Amount", ftFloat);
        cds.FieldDefs()->Add("xmlData", ftString, 20);
        cds.CreateDataSet();
        cds.AppendRecord({Variant(1), Variant("Ana"), Variant(1.5), Variant::Null()});
        cds.AppendRecord({Variant(2), Variant::Null(), Variant(2.0), Variant("<x/>")});
    }
    TClientDataSet cds;
};

TEST_F(NetDataSetCopies, ToTheManagedTableAndChangesBack)
{
    cds.First();
    CopyDataSetToNetDataSet(&cds, ds);
    EXPECT_EQ(ds->FieldCount(), 4);
    EXPECT_EQ(ds->RecordCount(), 2);
    EXPECT_EQ(cds.RecNo(), 1); // back where it was
    // Positions count from 0 while RecNo counts from 1: this is the record with Id 2.
    ds->SetCurrentPosition(1);
    EXPECT_TRUE(ds->FieldByName(QStringLiteral("Name"))->IsNull()); // nulls are not written
    EXPECT_FALSE(ds->FieldByName(QStringLiteral("Name"))->IsChanged()); // copied rows count as unchanged
    EXPECT_EQ(ds->FieldByName(QStringLiteral("xmlData"))->AsString(), QStringLiteral("<x/>"));

    // A changed managed row goes back into the current record; unchanged columns stay as they are.
    cds.Last();
    // The changes go from the current row to the current record with no key given, so both cursors
    // must stand on the same record, here Id 2.
    ds->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Bor"));
    ds->FieldByName(QStringLiteral("Amount"))->SetAsFloat(2.0); // changed to the same value
    CopyNetChangesToDataSet(ds, &cds);
    // The copy opens the record for editing and leaves the Post to the caller.
    EXPECT_EQ(cds.State(), dsEdit);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Bor"));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("Amount"))->AsFloat(), 2.0);
    cds.Post();

    // The record's fields as XML attributes.
    EXPECT_EQ(FieldToXmlAttribute(QStringLiteral("Name"), cds.FieldByName(QStringLiteral("Name")), false),
              QStringLiteral(" Name=\"Bor\""));
    // XML reserves names that begin with "xml", so the attribute gets a prefix. So does 1ST below,
    // because an XML name cannot begin with a digit.
    EXPECT_EQ(FieldToXmlAttribute(QStringLiteral("xmlData"), cds.FieldByName(QStringLiteral("xmlData")), false),
              QStringLiteral(" _XMLPREFIX_xmlData=\"&lt;x/&gt;\""));
    EXPECT_EQ(FieldToXmlAttribute(QStringLiteral("1ST"), cds.FieldByName(QStringLiteral("Id")), false),
              QStringLiteral(" _XMLPREFIX_1ST=\"2\""));
    cds.First();
    // The first record's xmlData is null, and a null field gives no attribute at all.
    EXPECT_EQ(FieldToXmlAttribute(QStringLiteral("x"), cds.FieldByName(QStringLiteral("xmlData")), false), QString());
}
