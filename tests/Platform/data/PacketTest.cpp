/*
 * Checks that tables survive being written as binary or XML packets and read back, and that
 * damaged packets are refused with a telling error. AllTypesTable fills a table with awkward
 * values of many field types and two levels of nested tables; Dump turns a table into text, so
 * that original and copy can be compared as strings. Other tests fix the format itself: bytes and
 * XML written by hand are loaded, or compared with what Data writes. The rest cover limits on
 * attributes and nesting depth, duplicate names, plain BCD digits, and nested tables of new rows.
 */
#include "DataTestUtil.h"

#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/FormatSettings.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace DataTest;

namespace {

// Each type here becomes one column of AllTypesTable, named F and the type's name. ftDataSet is
// not listed because a nested table needs child definitions, which are added by hand.
const TFieldType AllTypes[] = {ftString, ftWideString, ftSmallint, ftInteger, ftWord, ftLargeint, ftAutoInc,
                               ftBoolean, ftFloat, ftCurrency, ftBCD, ftFMTBcd, ftDate, ftTime, ftDateTime,
                               ftTimeStamp, ftMemo, ftWideMemo, ftBlob, ftGraphic, ftBytes, ftVarBytes, ftGuid};

// Builds the table for the round trip: one row with values at the edges of their types, its nested
// rows, and one row of nulls. The cursor is left on the first row.
std::unique_ptr<TClientDataSet> AllTypesTable()
{
    auto ds = std::make_unique<TClientDataSet>();
    for (TFieldType t : AllTypes) {
        // Byte types get 4, string types 40 and the two BCD types 4; the rest pass 0, having no
        // size to give.
        const int size = t == ftBytes || t == ftVarBytes ? 4 : (IsStringType(t) ? 40 : (t == ftBCD || t == ftFMTBcd ? 4 : 0));
        ds->FieldDefs()->Add("F" + FieldTypeName(t), t, size);
    }
    TFieldDef *nested = ds->FieldDefs()->AddFieldDef();
    nested->Name = "Lines";
    nested->DataType = ftDataSet;
    nested->ChildDefs()->Add("Item", ftString, 10);
    nested->ChildDefs()->Add("Qty", ftInteger);
    // Notes sits inside Lines, so writing and reading have to recurse twice.
    TFieldDef *deep = nested->ChildDefs()->AddFieldDef();
    deep->Name = "Notes";
    deep->DataType = ftDataSet;
    deep->ChildDefs()->Add("Text", ftWideString, 20);
    ds->CreateDataSet();
    ds->Append();
    // The characters &, <, > and the quote have a meaning in XML and must come back from their
    // escaped form.
    ds->FieldByName("FString")->SetAsString("Žiga & <Co> \"q\"");
    // The emoji lies outside the 16-bit range and takes two UTF-16 units, so units and characters
    // differ in number.
    ds->FieldByName("FWideString")->SetAsString(QString::fromUtf16(u"čšž ЖΩ 😀"));
    ds->FieldByName("FSmallint")->SetAsInteger(-32768);
    ds->FieldByName("FInteger")->SetAsInteger(2147483647);
    ds->FieldByName("FWord")->SetAsInteger(65535);
    // This is -(2^53 + 1), which a double cannot hold; a detour through floating point would
    // change the last digit.
    ds->FieldByName("FLargeint")->SetAsLargeInt(-9007199254740993LL);
    ds->FieldByName("FBoolean")->SetAsBoolean(true);
    // The sum is 0.30000000000000004, not 0.3, so a text form with too few digits would be
    // noticed.
    ds->FieldByName("FFloat")->SetAsFloat(0.1 + 0.2);
    // Currency counts in ten-thousandths: this raw value is -1234.5678, and the 10001 below is
    // 1.0001.
    ds->FieldByName("FCurrency")->SetAsCurrency(Currency::FromRaw(-12345678));
    ds->FieldByName("FBCD")->SetAsCurrency(Currency::FromRaw(10001));
    ds->FieldByName("FFMTBcd")->SetValue(Variant("12345678901234.5678"));
    ds->FieldByName("FDate")->SetAsDateTime(EncodeDate(2024, 2, 29));
    ds->FieldByName("FTime")->SetAsDateTime(EncodeTime(23, 59, 58, 999));
    // One day before 1899-12-30, the day zero of TDateTime, so a value below zero with a time of
    // day has to survive.
    ds->FieldByName("FDateTime")->SetAsDateTime(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0));
    ds->FieldByName("FTimeStamp")->SetAsDateTime(EncodeDateTime(2001, 9, 9, 1, 46, 40, 123));
    // XML parsers turn a raw line break inside an attribute into a space, so the line break has to
    // be written in escaped form to return as CR LF.
    ds->FieldByName("FMemo")->SetAsString("line1\r\nline2 č");
    ds->FieldByName("FWideMemo")->SetAsString(QString::fromUtf16(u"široko"));
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end. 0xFF can occur nowhere in UTF-8, so the value cannot pass as text.
    ds->FieldByName("FBlob")->SetAsBytes(QByteArray("\x00\x01\xff", 3));
    ds->FieldByName("FGraphic")->SetAsBytes(QByteArray("PNG"));
    ds->FieldByName("FBytes")->SetAsBytes(QByteArray("ab"));
    ds->FieldByName("FVarBytes")->SetAsBytes(QByteArray("\x00z", 2));
    ds->FieldByName("FGuid")->SetAsString("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    ds->Post();
    TClientDataSet *lines = static_cast<TDataSetField *>(ds->FieldByName("Lines"))->NestedDataSet();
    lines->AppendRecord({Variant("pen"), Variant(2)});
    // Notes belongs to the current row of Lines, which is pen here. Appending ink first would put
    // modra under ink instead.
    TClientDataSet *notes = static_cast<TDataSetField *>(lines->FieldByName("Notes"))->NestedDataSet();
    notes->AppendRecord({Variant("modra")});
    lines->AppendRecord({Variant("ink"), Variant::Null()});
    ds->Append(); // a row of nulls
    ds->Post();
    // Turns the freshly inserted rows into unmodified ones, so that the packet carries no pending
    // inserts.
    ds->MergeChangeLog();
    ds->First();
    ds->SetOptionalParam("Version", Variant("7"), true);
    return ds;
}

// Every field of every row as text, nested tables included.
QString Dump(TClientDataSet &ds)
{
    QStringList rows;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        QStringList cells;
        for (int i = 0; i < ds.FieldCount(); ++i) {
            TField *f = ds.Fields(i);
            // Tested first, so that a nested table is printed row by row in brackets instead of
            // being treated as a plain value. Memos are kept out of the binary branch below and
            // print as text; other blobs and byte fields print as hex. Dates and floats print with
            // 17 digits, enough to tell any two doubles apart and free of regional formats.
            if (auto *df = dynamic_cast<TDataSetField *>(f))
                cells << "[" + Dump(*df->NestedDataSet()) + "]";
            else if (f->IsNull())
                cells << "null";
            else if (IsBlobType(f->DataType()) && f->DataType() != ftMemo && f->DataType() != ftWideMemo)
                cells << QString::fromLatin1(f->AsBytes().toHex());
            else if (f->DataType() == ftBytes || f->DataType() == ftVarBytes)
                cells << QString::fromLatin1(f->AsBytes().toHex());
            else if (IsDateTimeType(f->DataType()) || f->DataType() == ftFloat)
                cells << QString::number(f->AsFloat(), 'g', 17);
            else
                cells << f->AsString();
        }
        rows << cells.join('|');
    }
    // The walk loses the caller's position; the cursor ends on the first row, in nested tables
    // too.
    ds.First();
    return rows.join('\n');
}

} // namespace

TEST(DataPacket, BinaryAndXmlRoundTripEveryType)
{
    auto ds = AllTypesTable();
    const QString expected = Dump(*ds);
    // Guards the comparison itself: modra sits two levels down, and if Dump missed it, a loss in
    // the copy would go unnoticed.
    ASSERT_TRUE(expected.contains("modra"));
    for (int form = 0; form < 2; ++form) {
        SCOPED_TRACE(form ? "xml" : "binary");
        const QByteArray bytes = form ? ds->XMLData() : ds->Data();
        TClientDataSet copy;
        // SetData is not told which form it gets; it has to recognise binary and XML from the
        // bytes.
        copy.SetData(bytes);
        EXPECT_EQ(Dump(copy), expected);
        // The dump shows values, not definitions, so size, type and the optional parameter are
        // checked separately.
        EXPECT_EQ(copy.FieldByName("FString")->Size(), 40);
        EXPECT_EQ(copy.FieldByName("Lines")->DataType(), ftDataSet);
        EXPECT_EQ(copy.GetOptionalParam("Version").ToString(), "7");
        // Writing the copy again gives the same packet.
        EXPECT_EQ(form ? copy.XMLData() : copy.Data(), bytes);
    }
}

TEST(DataPacket, FilesAndStreams)
{
    auto ds = MakeTable({"1:a:1", "2:b:2"});
    QTemporaryDir dir;
    for (TDataPacketFormat f : {dfBinary, dfXMLUTF8}) {
        const QString name = dir.filePath(f == dfBinary ? "t.is" : "t.xml");
        ds->SaveToFile(name, f);
        TClientDataSet copy;
        copy.LoadFromFile(name);
        EXPECT_EQ(Column(copy, "Name"), "a,b");
        QBuffer buf;
        buf.open(QIODevice::ReadWrite);
        ds->SaveToStream(&buf, f);
        // Writing leaves the position at the end of the buffer; without going back, the load would
        // find nothing to read.
        buf.seek(0);
        TClientDataSet fromStream;
        fromStream.LoadFromStream(&buf);
        EXPECT_EQ(Column(fromStream, "Id"), "1,2");
    }
    TClientDataSet missing;
    EXPECT_THROW(missing.LoadFromFile(dir.filePath("none.is")), EDatabaseError);
}

TEST(DataPacket, BinaryLayoutByteByByte)
{
    TClientDataSet ds;
    ds.FieldDefs()->Add("N", ftSmallint);
    ds.FieldDefs()->Add("S", ftString, 5);
    ds.CreateDataSet();
    // 258 is 0x0102, so its two bytes differ and show the byte order: 02 comes first.
    ds.AppendRecord({Variant(258), Variant("Ab")});
    ds.AppendRecord({Variant::Null(), Variant::Null()});
    ds.MergeChangeLog();
    // The literal is cut into pieces because a hex escape swallows every hex digit after it:
    // joined to the text, the A of Ab would become part of the number. In each row a state byte
    // and a byte of null bits precede the values; 0x03 marks both fields as null, and no values
    // follow. The length of a text counts bytes, so the two UTF-16 characters of Ab give 4.
    const char expected[] =
        "DVDP" "\x01\x00" "\x00\x00"                            // magic, version 1, flags
        "\x02\x00\x00\x00"                                      // two fields
        "\x01\x00" "N" "\x02" "\x00\x00\x00\x00" "\x00\x00" "\x00\x00"  // N: ftSmallint
        "\x01\x00" "S" "\x01" "\x05\x00\x00\x00" "\x00\x00" "\x00\x00"  // S: ftString(5)
        "\x00\x00\x00\x00"                                      // no parameters
        "\x02\x00\x00\x00"                                      // two rows
        "\x00" "\x00" "\x02\x01" "\x04\x00\x00\x00" "A\x00" "b\x00"   // unmodified, no nulls, 258, "Ab"
        "\x00" "\x03";                                          // unmodified, both null
    // The explicit length keeps the zero bytes inside the data, and the minus one drops the
    // terminator that the compiler adds to the literal.
    const QByteArray want(expected, sizeof(expected) - 1);
    EXPECT_EQ(ds.Data().toHex(' '), want.toHex(' '));
    TClientDataSet back;
    // Loads the bytes written by hand rather than the writer's output, so the reader is held to
    // the layout on its own.
    back.SetData(want);
    EXPECT_EQ(back.FieldByName("S")->AsString(), "Ab");
    EXPECT_EQ(back.FieldByName("N")->AsInteger(), 258);
}

TEST(DataPacket, XmlOfTheWellKnownForm)
{
    const QByteArray xml =
        "<?xml version=\"1.0\" standalone=\"yes\"?>"
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"ID\" fieldtype=\"i4\"/>"
        "<FIELD attrname=\"Naziv\" fieldtype=\"string\" WIDTH=\"30\"/>"
        "<FIELD attrname=\"Znesek\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>"
        "<FIELD attrname=\"Datum\" fieldtype=\"date\"/>"
        "</FIELDS><PARAMS LCID=\"1060\"/></METADATA>"
        "<ROWDATA><ROW ID=\"1\" Naziv=\"Ključ &amp; ključavnica\" Znesek=\"12.5\" Datum=\"20240131\"/>"
        "<ROW ID=\"2\" RowState=\"4\"/></ROWDATA></DATAPACKET>";
    TClientDataSet ds;
    ds.SetData(xml);
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.FieldByName("Naziv")->AsString(), QString::fromUtf8("Ključ & ključavnica"));
    // Znesek is 12.5, and with four decimals its raw value is 12.5 * 10000 = 125000.
    EXPECT_EQ(ds.FieldByName("Znesek")->AsCurrency(), Currency::FromRaw(125000));
    EXPECT_DOUBLE_EQ(ds.FieldByName("Datum")->AsDateTime().Value(), EncodeDate(2024, 1, 31).Value());
    EXPECT_EQ(ds.GetOptionalParam("LCID").ToString(), "1060");
    ds.Next();
    // RowState 4 in the second ROW loads as an inserted row. That ROW has no Naziv attribute,
    // which reads as null.
    EXPECT_EQ(ds.UpdateStatus(), usInserted);
    EXPECT_TRUE(ds.FieldByName("Naziv")->IsNull());
}

TEST(DataPacket, BadPacketsFailWithAReason)
{
    auto ds = MakeTable({"1:a:1", "2:b:2"});
    const QByteArray good = ds->Data();
    struct Case { const char *name; QByteArray bytes; const char *reason; };
    QByteArray manyRows = good;
    // The search starts at offset 40 so that similar bytes near the start of the packet are passed
    // over, and finds the count of two rows. Filling its four bytes with 0xFF announces far more
    // rows than the packet can hold.
    std::memset(manyRows.data() + manyRows.indexOf(QByteArray("\x02\x00\x00\x00\x00", 5), 40), 0xFF, 4);
    QByteArray badType = good;
    // The type byte comes straight after the name, so it stands two bytes past the start of Id.
    badType[good.indexOf("Id") + 2] = char(200);
    QByteArray longText = good;
    const qsizetype nameAt = good.indexOf(QByteArray("a\x00", 2), 60);
    // The four bytes before the text are its length. They become 0x7F7F7F7F, over two billion
    // bytes, and the reader has to see that the packet ends long before that.
    std::memset(longText.data() + nameAt - 4, 0x7F, 4);
    TClientDataSet bcd;
    bcd.FieldDefs()->Add("F", ftFMTBcd, 2);
    bcd.CreateDataSet();
    bcd.AppendRecord({Variant("1.5")});
    QByteArray bcdExponent = bcd.Data();
    // BCD values are stored as UTF-16 text. Replacing 1.5 by 1e9 keeps the six bytes, so the
    // length stays right and the value alone is at fault.
    bcdExponent.replace(QByteArray("1\x00" ".\x00" "5\x00", 6), QByteArray("1\x00" "e\x00" "9\x00", 6));
    // Each reason is a part of the message, so a packet refused for another cause fails the test.
    // Cutting to 6 bytes ends the packet between version and flags, and replacing byte 4 makes the
    // version 9. The fields A and a count as duplicates because names are found without regard to
    // case.
    const Case cases[] = {
        {"truncated header", good.left(6), "truncated"},
        {"truncated rows", good.left(good.size() - 3), "truncated"},
        {"trailing bytes", good + "x", "after the last row"},
        {"version", QByteArray(good).replace(4, 1, "\x09"), "version"},
        {"row count", manyRows, "row count"},
        {"unknown type", badType, "unknown type"},
        {"text length", longText, "truncated"},
        {"BCD exponent", bcdExponent, "bad value of field 'F'"},
        {"xml garbage", "<DATAPACKET><METADATA><FIELDS><FIELD", "Invalid XML"},
        {"xml dtd", "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x \"y\">]><DATAPACKET/>", "document types"},
        {"xml bad value", "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS></METADATA>"
                          "<ROWDATA><ROW A=\"x1\"/></ROWDATA></DATAPACKET>", "bad value"},
        {"xml unknown type", "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"zz\"/></FIELDS></METADATA>"
                             "</DATAPACKET>", "unknown field type"},
        {"not a packet", "hello", "Invalid XML"},
        // Values that the table could not give back as they were read.
        {"xml duplicate field", "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/>"
                                "<FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS></METADATA>"
                                "<ROWDATA><ROW A=\"1\"/></ROWDATA></DATAPACKET>", "duplicate field name 'A'"},
        {"xml duplicate by case", "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/>"
                                  "<FIELD attrname=\"a\" fieldtype=\"string\" WIDTH=\"5\"/></FIELDS></METADATA>"
                                  "<ROWDATA><ROW A=\"1\" a=\"x\"/></ROWDATA></DATAPACKET>", "duplicate field name 'a'"},
        {"xml duplicate nested field", "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"N\" fieldtype=\"nested\">"
                                       "<FIELDS><FIELD attrname=\"X\" fieldtype=\"i4\"/><FIELD attrname=\"X\" "
                                       "fieldtype=\"i4\"/></FIELDS></FIELD></FIELDS></METADATA></DATAPACKET>",
         "duplicate field name 'X'"},
        {"xml BCD exponent", "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"fixed\" DECIMALS=\"2\" "
                             "WIDTH=\"18\"/></FIELDS></METADATA><ROWDATA><ROW A=\"1e99\"/></ROWDATA></DATAPACKET>",
         "bad value '1e99'"},
        {"xml FMTBcd exponent", "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"fixedFMT\" "
                                "DECIMALS=\"2\" WIDTH=\"18\"/></FIELDS></METADATA><ROWDATA><ROW A=\"1e99\"/>"
                                "</ROWDATA></DATAPACKET>", "bad value '1e99'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TClientDataSet t;
        try {
            t.SetData(c.bytes);
            // Reached when SetData accepts the packet; it records the failure without throwing, so
            // the remaining cases still run. An exception of another type is not caught here and
            // ends the test.
            ADD_FAILURE() << "no error";
        } catch (const EDataPacketError &e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.reason))) << e.Message().toStdString();
        }
        // A refused packet must not leave a half-loaded table open.
        EXPECT_FALSE(t.Active());
    }
}

TEST(DataPacket, BcdValuesKeepTheirPlainDigits)
{
    TClientDataSet ds;
    ds.FieldDefs()->Add("F", ftFMTBcd, 2);
    ds.CreateDataSet();
    struct Case { Variant value; const char *kept; };
    // The texts show what is normalised: 1e5 is written out as 100000 and +3 loses its sign, but
    // 12.50 keeps its trailing zero. The double 1e20 becomes 21 plain digits, with no exponent.
    const Case cases[] = {{Variant("12.50"), "12.50"}, {Variant("1e5"), "100000"}, {Variant("+3"), "3"},
                          {Variant(2.25), "2.25"}, {Variant(1e20), "100000000000000000000"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kept);
        ds.Append();
        ds.FieldByName("F")->SetValue(c.value);
        ds.Post();
        // AsString uses the regional decimal separator, so it is replaced by a point before
        // comparing.
        EXPECT_EQ(ds.FieldByName("F")->AsString().replace(FormatSettings().DecimalSeparator, '.'), c.kept);
    }
    ds.Append();
    // The value is refused when it is set, not at Post. Cancel then drops the pending row, which
    // leaves the five posted ones for the count below.
    EXPECT_THROW(ds.FieldByName("F")->SetValue(Variant("1e99")), EDatabaseError);
    ds.Cancel();
    TClientDataSet back;
    back.SetData(ds.XMLData());
    EXPECT_EQ(back.RecordCount(), 5) << "every value written reads again";
}

TEST(DataPacket, XmlElementWithTooManyAttributesIsRefused)
{
    // A ROW has one attribute per field; 200,000 of them would keep the XML parser busy for minutes.
    auto packet = [](int fields, int attributes) {
        QByteArray x = "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
        for (int i = 0; i < fields; ++i)
            x += "<FIELD attrname=\"F" + QByteArray::number(i) + "\" fieldtype=\"i4\"/>";
        // RowState is an attribute as well, so a row of 4096 fields carries 4097 of them; a limit
        // of exactly 4096 would refuse the full table loaded below.
        x += "</FIELDS></METADATA><ROWDATA><ROW RowState=\"4\"";
        for (int i = 0; i < attributes; ++i)
            x += " F" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + '"';
        return x + "/></ROWDATA></DATAPACKET>";
    };
    TClientDataSet full;
    full.SetData(packet(4096, 4096));
    EXPECT_EQ(full.FieldCount(), 4096);
    EXPECT_EQ(full.FieldByName("F4095")->AsInteger(), 4095) << "a row of the largest table loads";
    // One count a little above what a full row needs and one far above it. The packet defines a
    // single field, so it is the attributes, not the fields, that are too many.
    for (int attributes : {5000, 200000}) {
        SCOPED_TRACE(attributes);
        TClientDataSet t;
        try {
            t.SetData(packet(1, attributes));
            ADD_FAILURE() << "no error";
        } catch (const EDataPacketError &e) {
            EXPECT_TRUE(e.Message().startsWith("Invalid XML data packet: an element has more than"))
                << e.Message().toStdString();
        }
    }
}

TEST(DataPacket, NestingTooDeepFails)
{
    // A packet whose single field is a nested table, nine levels down.
    QByteArray fields;
    // Each turn adds 16 bytes: a field count of 1, the name N with its length, the type byte 0x1d
    // for a nested table, its size and two zero words. The child definitions follow directly, so
    // the next turn's count belongs to the table inside.
    for (int i = 0; i < 10; ++i)
        fields += QByteArray("\x01\x00\x00\x00" "\x01\x00" "N" "\x1d" "\x00\x00\x00\x00" "\x00\x00" "\x00\x00", 16);
    // The innermost table has no fields, which ends the chain of definitions properly; the depth
    // is then the thing to refuse.
    fields += QByteArray("\x00\x00\x00\x00", 4);
    // The eight closing zero bytes are the counts of parameters and rows, both zero.
    const QByteArray packet = QByteArray("DVDP\x01\x00\x00\x00", 8) + fields + QByteArray(8, '\0');
    TClientDataSet t;
    try {
        t.SetData(packet);
        ADD_FAILURE() << "no error";
    } catch (const EDataPacketError &e) {
        EXPECT_TRUE(e.Message().contains("too deep")) << e.Message().toStdString();
    }
}

// What the readers refuse, the table does not create: two fields of one name on any level.
TEST(DataPacket, CreateDataSetRefusesDuplicateNamesOnEveryLevel)
{
    for (const bool nestedLevel : {false, true}) {
        TClientDataSet t;
        // Points at the list that gets the duplicates: the table's own, or in the second pass the
        // child list of Lines.
        TFieldDefs *defs = t.FieldDefs();
        if (nestedLevel) {
            TFieldDef *lines = defs->AddFieldDef();
            lines->Name = "Lines";
            lines->DataType = ftDataSet;
            defs = lines->ChildDefs();
        }
        defs->Add("Qty", ftInteger);
        // The type differs from that of Qty, but the name without its case is what clashes. The
        // error names the later field, QTY.
        defs->Add("QTY", ftString, 4);
        try {
            t.CreateDataSet();
            ADD_FAILURE() << "no error, nested " << nestedLevel;
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(e.Message().contains("Duplicate field name 'QTY'")) << e.Message().toStdString();
        }
    }
}

// A row appended or inserted while the cursor stands on a row with nested rows gets nested tables of its
// own: the rows given to it are all it holds, and the owner's packet is the one of a table filled row by
// row from empty ones.
TEST(DataPacket, ANewRowsNestedTableStartsEmpty)
{
    // The definition is shared so that t and alone have the same columns and their nested bytes
    // can be compared.
    const auto define = [](TClientDataSet &t) {
        t.FieldDefs()->Add("Id", ftInteger);
        TFieldDef *lines = t.FieldDefs()->AddFieldDef();
        lines->Name = "Lines";
        lines->DataType = ftDataSet;
        lines->ChildDefs()->Add("No", ftInteger);
        t.CreateDataSet();
    };
    // Adds one row through Insert or Append and fills its nested table before Post. From the
    // second row on, the cursor stands on a row with nested rows when this is called, so the check
    // for zero records shows that none were carried over. Row 2 gets 21 and 22.
    const auto addRow = [](TClientDataSet &t, int id, bool insert) {
        insert ? t.Insert() : t.Append();
        t.FieldByName("Id")->SetAsInteger(id);
        TClientDataSet *lines = static_cast<TDataSetField *>(t.FieldByName("Lines"))->NestedDataSet();
        EXPECT_EQ(lines->RecordCount(), 0) << "row " << id;
        for (int no = 1; no <= 2; ++no)
            lines->AppendRecord({Variant(id * 10 + no)});
        t.Post();
    };
    for (const bool insert : {false, true}) {
        SCOPED_TRACE(insert ? "insert" : "append");
        TClientDataSet t;
        define(t);
        for (int id = 1; id <= 3; ++id)
            addRow(t, id, insert);
        const QString dump = Dump(t);
        // A row has two cells and so one bar, and the nested rows have a single cell and none;
        // three bars therefore mean three rows.
        EXPECT_EQ(dump.count(QLatin1Char('|')), 3) << dump;
        // Looks for each row anywhere in the dump because Insert puts the new row before the
        // current one and yields the order 3, 2, 1. For row 2 the text is 2|[21 and 22] on the
        // next line.
        for (int id = 1; id <= 3; ++id)
            EXPECT_TRUE(dump.contains(QStringLiteral("%1|[%2\n%3]").arg(id).arg(id * 10 + 1).arg(id * 10 + 2))) << dump;
        // Each row alone, written from a table of its own, is the row's part of the packet.
        TClientDataSet alone;
        define(alone);
        addRow(alone, 2, insert);
        // AsBytes reads the current row, so t has to stand on row 2. Equal bytes then show that
        // its nested table holds no trace of its neighbours.
        t.Locate("Id", Variant(2), {});
        EXPECT_EQ(static_cast<TDataSetField *>(t.FieldByName("Lines"))->AsBytes(),
                  static_cast<TDataSetField *>(alone.FieldByName("Lines"))->AsBytes());
    }
}
