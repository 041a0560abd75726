/*
 * Checks the binary block format byte for byte in both directions, together with the calls on
 * remote objects that travel in it. Helpers build expected bytes by hand: Block puts the
 * eight-byte header, signature then payload size, before a payload, while Serialized and Parsed
 * run single values through an interpreter. TScriptedSender stands where the network would be,
 * keeping what was sent and answering from a script. With it the tests play a server from fixed
 * bytes, or join a client interpreter to a gateway interpreter in memory. The last parts cover
 * replies that arrive in pieces, and limits on hostile or damaged sizes.
 */
#include "Client/transport/wire/kDataBlock.h"
#include "Client/transport/wire/kDataBlockInterpreter.h"
#include "Client/transport/kWebConnection.h"
#include "Client/helpers/kLocalization.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Takes ints because braces would reject a value such as 0xFE as a narrowing conversion to char;
// each is cast down to one byte here.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Copies the four bytes in the machine's own order, so the expected blocks hold on a little-endian
// machine, where 7 becomes 07 00 00 00.
QByteArray Int32(qint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); }

// Hands each sent block to a script that gives the reply bytes.
class TScriptedSender : public ISendDataBlock
{
public:
    std::function<QByteArray(const QByteArray &)> Reply;
    QList<QByteArray> Sent;

    // Records the block before anything can fail, so a test can inspect what was sent even when
    // the call throws. An empty reply, or a caller that doesn't wait, gives null. An error block
    // becomes an Exception carrying its text, so callers of the interpreter never receive one as a
    // result.
    std::unique_ptr<TkDataBlock> Send(TkDataBlock &data, bool waitForResult) override
    {
        Sent << data.GetBytes();
        const QByteArray reply = Reply ? Reply(Sent.back()) : QByteArray();
        if (!waitForResult || reply.isEmpty())
            return nullptr;
        auto block = std::make_unique<TkDataBlock>();
        // The last argument turns on the header and size checks, so a script with a malformed
        // reply fails here and not later in the reading.
        block->InitFromBytes(reply.constData(), reply.size(), true);
        if (block->Action() == asError) {
            bool byRef = false;
            TkDataBlockInterpreter reader(nullptr, QString());
            throw Exception(reader.ReadVariant(*block, byRef).ToString());
        }
        return block;
    }
};

// The size counts the payload only: two payload bytes give a block of ten bytes with 2 in the size
// field.
QByteArray Block(qint32 sig, const QByteArray &payload) { return Int32(sig) + Int32(qint32(payload.size())) + payload; }

QByteArray Serialized(const Variant &v)
{
    TkDataBlockInterpreter interpreter(nullptr, QString());
    TkDataBlock block;
    interpreter.WriteVariant(v, block);
    // Drops the eight header bytes, signature and size, so that expectations list the value alone.
    return block.GetBytes().mid(8);
}

// The inverse of Serialized: wraps the payload in a result block and reads one value from it.
// Bytes left over after that value are not looked at.
Variant Parsed(const QByteArray &payload, bool *byRef = nullptr)
{
    TScriptedSender sender;
    TkDataBlockInterpreter interpreter(&sender, QString());
    TkDataBlock block;
    const QByteArray bytes = Block(0xDB02, payload);
    block.InitFromBytes(bytes.constData(), bytes.size(), true);
    // Starts false on each call and is always copied out, so a true left in the caller's flag by
    // an earlier call can't satisfy a later check.
    bool ref = false;
    Variant v = interpreter.ReadVariant(block, ref);
    if (byRef)
        *byRef = ref;
    return v;
}

} // namespace

TEST(DataBlockVariants, ByteArrayAndStringLayouts)
{
    // After the type come the dimension count, the low and high bounds, then the byte count and
    // the raw bytes. The high bound is inclusive, so three bytes have bounds 0 and 2.
    EXPECT_EQ(Serialized(VarArrayFromBytes(Bytes({1, 2, 3}))),
              Int32(0x2011) + Int32(1) + Int32(0) + Int32(2) + Int32(3) + Bytes({1, 2, 3}));
    // An empty array still has one dimension; its high bound is one below the low one, here -1,
    // and its size is 0.
    EXPECT_EQ(Serialized(VarArrayFromBytes(QByteArray())), Int32(0x2011) + Int32(1) + Int32(0) + Int32(-1) + Int32(0));
    // The length counts UTF-16 units, not bytes, and no terminator follows: "Ab" has length 2 and
    // takes four bytes.
    EXPECT_EQ(Serialized(Variant(QStringLiteral("Ab"))), Int32(8) + Int32(2) + Bytes({'A', 0, 'b', 0}));
}

TEST(DataBlockVariants, ScalarLayoutsRoundTrip)
{
    struct Case
    {
        Variant value;
        QByteArray bytes;
    };
    // Scalars take their natural width with no padding after the four-byte type: a qint16 occupies
    // six bytes in all. True is written as two 0xFF bytes, not as 1, and the currency as its raw
    // 64-bit integer, so 10000 (0x2710) starts with 10 27.
    const Case cases[] = {
            {Variant(), Int32(0)},
            {Variant::Null(), Int32(1)},
            {Variant(qint16(-2)), Int32(2) + Bytes({0xFE, 0xFF})},
            {Variant(7), Int32(3) + Int32(7)},
            {Variant(1.5), Int32(5) + Bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x3F})},
            {Variant(true), Int32(11) + Bytes({0xFF, 0xFF})},
            {Variant(quint8(9)), Int32(17) + Bytes({9})},
            {Variant(quint16(0x1234)), Int32(18) + Bytes({0x34, 0x12})},
            {Variant(Currency::FromRaw(10000)), Int32(6) + Bytes({0x10, 0x27, 0, 0, 0, 0, 0, 0})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.DebugString().toStdString());
        EXPECT_EQ(Serialized(c.value), c.bytes);
        const Variant back = Parsed(c.bytes);
        // The type is compared apart from the value, so a number that comes back equal but in
        // another width still fails.
        EXPECT_EQ(VarType(back), VarType(c.value));
        EXPECT_TRUE(VarSameValue(back, c.value));
    }
}

TEST(DataBlockVariants, VariantArraysAndReferences)
{
    const Variant arr = VarArrayOf({Variant(1), Variant(QStringLiteral("x"))});
    // Elements of a variant array each carry their own type, and no byte count follows the bounds,
    // unlike in a byte array. Here 3 and 1 are the integer element, 8, 1 and the character are the
    // string.
    const QByteArray bytes = Int32(0x200C) + Int32(1) + Int32(0) + Int32(1) + Int32(3) + Int32(1) + Int32(8) +
                             Int32(1) + Bytes({'x', 0});
    EXPECT_EQ(Serialized(arr), bytes);
    EXPECT_EQ(Parsed(bytes).DebugString(), arr.DebugString());

    Variant target(5);
    // A reference is written as a bare 0x4000 marker followed by the complete value it refers to,
    // type included.
    EXPECT_EQ(Serialized(Variant::Ref(target)), Int32(0x4000) + Int32(3) + Int32(5));
    bool byRef = false;
    EXPECT_EQ(Parsed(Int32(0x4000) + Int32(3) + Int32(5), &byRef).ToInt(), 5);
    EXPECT_TRUE(byRef);
    // The reader also takes the flag merged into the type, 0x4003 being a reference to type 3,
    // although the writer above keeps them apart.
    EXPECT_EQ(Parsed(Int32(0x4003) + Int32(6), &byRef).ToInt(), 6);
    EXPECT_TRUE(byRef);
}

TEST(DataBlockVariants, UnsupportedAndMalformedAreRefused)
{
    // A 64-bit integer is refused on writing, so it is not silently narrowed to the 32-bit form.
    EXPECT_THROW(Serialized(Variant(qint64(1))), kEInterpreterError);
    try {
        Parsed(Int32(13));
        ADD_FAILURE();
    } catch (const kEInterpreterError &e) {
        // The message gives the type as four hex digits, so 13 appears as 000D.
        EXPECT_EQ(e.Message(), QStringLiteral("Unsupported variant type: 000D"));
    }
    // Each entry breaks one length rule. The string claims 100 characters, 200 bytes, where two
    // are left. The fourth array has bounds 0 to 1, two elements, but a size of 5, and is refused
    // even though five bytes do follow. Bounds 5 to 2 would give a count of -2; only low minus one
    // may stand for empty.
    const QByteArray bad[] = {
            Int32(8) + Int32(100) + Bytes({'a', 0}),                             // string past the end
            Int32(8) + Int32(-1),                                                 // negative length
            Int32(0x2011) + Int32(1) + Int32(0) + Int32(9) + Int32(10),           // bytes missing
            Int32(0x2011) + Int32(1) + Int32(0) + Int32(1) + Int32(5) + Bytes({1, 2, 3, 4, 5}), // size not count
            Int32(0x2011) + Int32(1000) + Int32(0),                               // dimension count
            Int32(0x200C) + Int32(1) + Int32(0) + Int32(0x7FFFFFFE),              // huge element count
            Int32(0x2011) + Int32(1) + Int32(5) + Int32(2) + Int32(0),            // high below low - 1
            Int32(3) + Bytes({1, 2}),                                             // short scalar
    };
    for (const QByteArray &b : bad) {
        SCOPED_TRACE(b.toHex().toStdString());
        EXPECT_THROW(Parsed(b), Exception);
    }
}

TEST(DataBlocks, InitFromBytesChecks)
{
    TkDataBlock block;
    const QByteArray ok = Block(0xDB03, Bytes({1, 2}));
    // The result is the payload size announced in the header, without the header's own eight
    // bytes.
    EXPECT_EQ(block.InitFromBytes(ok.constData(), ok.size(), true), 2);
    EXPECT_EQ(block.GetSignature(), 0xDB03);
    // In turn: fewer bytes than a header, an unknown signature, a complete nine-byte block with
    // two bytes after it, and a header announcing 100 bytes where three follow.
    const QByteArray cases[] = {Bytes({1, 2, 3}), Block(0x1234, {}), Block(0xDB02, Bytes({1})).left(9) + "xx",
                                Int32(0xDB02) + Int32(100) + "abc"};
    for (const QByteArray &c : cases)
        EXPECT_THROW(block.InitFromBytes(c.constData(), c.size(), true), Exception) << c.toHex().toStdString();
    // without the check the announced size comes back and the rest is the payload
    const QByteArray partial = Int32(0xDB02) + Int32(100) + "abc";
    EXPECT_EQ(block.InitFromBytes(partial.constData(), partial.size(), false), 100);
    // GetSize tells what is really there, while the return value tells what was announced; the
    // difference, 97 bytes, is still to come.
    EXPECT_EQ(block.GetSize(), 3);
}

TEST(DataBlocks, InvokeWritesReverseOrderAndReadsReference)
{
    TScriptedSender sender;
    TkDataBlockInterpreter interpreter(&sender, QStringLiteral("Web"));
    // create object -> dispatch 7; get ids -> 0, 42; invoke -> status 0, by-ref value "reply"
    QList<QByteArray> replies = {
            Block(0xDB04, Int32(9) + Int32(7)),
            Block(0xDB03, Int32(3) + Int32(0) + Int32(3) + Int32(42)),
            Block(0xDB02, Int32(3) + Int32(0) + Int32(8) + Int32(5) + Bytes({'r', 0, 'e', 0, 'p', 0, 'l', 0, 'y', 0})),
            QByteArray(),
    };
    // Every sent block uses up one reply, so the list must be as long as the calls made. The empty
    // fourth entry serves the free-object block, which brings nothing back.
    sender.Reply = [&](const QByteArray &) { return replies.takeFirst(); };
    Variant server = interpreter.CallCreateObject(QStringLiteral("SorvelMTSServer.SorvelMTS"));
    ASSERT_EQ(VarType(server), varDispatch);
    Variant reply;
    // The proxy first asks for the id of the name and then invokes it, which makes two blocks of
    // this one call. The value in the invoke reply ends up in the variable behind the reference.
    DispatchCall(*server.ToDispatch(), QStringLiteral("ServerRequest"), {Variant(QStringLiteral("q")), Variant::Ref(reply)});
    EXPECT_EQ(reply.ToString(), QStringLiteral("reply"));

    ASSERT_EQ(sender.Sent.size(), 3);
    // The class name has 25 characters, hence 50 bytes of UTF-16.
    EXPECT_EQ(sender.Sent[0], Block(0xDA04, Int32(8) + Int32(25) +
                                                    QByteArray(reinterpret_cast<const char *>(u"SorvelMTSServer.SorvelMTS"), 50)));
    EXPECT_EQ(sender.Sent[1], Block(0xDA03, Int32(3) + Int32(7) + Int32(8) + Int32(13) +
                                                    QByteArray(reinterpret_cast<const char *>(u"ServerRequest"), 26)));
    // Every header field of the call is itself a typed value, so each type number here is part of
    // the wire format. Arguments run from last to first; the reference shows type 0 because reply
    // is still Empty when the call is written.
    const QByteArray invoke = Int32(3) + Int32(7)               // dispatch index
                              + Int32(3) + Int32(42)            // DispID
                              + Int32(18) + Bytes({1, 0})       // flags: method
                              + Int32(11) + Bytes({0, 0})       // no result wanted
                              + Int32(3) + Int32(2)             // cArgs
                              + Int32(3) + Int32(0)             // no named arguments
                              + Int32(0x4000) + Int32(0)        // the reply by reference comes first
                              + Int32(8) + Int32(1) + Bytes({'q', 0});
    EXPECT_EQ(sender.Sent[2], Block(0xDA02, invoke));
    server = Variant(); // frees the proxy: one free-object block
    ASSERT_EQ(sender.Sent.size(), 4);
    EXPECT_EQ(sender.Sent[3], Block(0xDA05, Int32(3) + Int32(7)));
}

TEST(DataBlocks, ErrorBlockAndExceptionStatusRaise)
{
    TScriptedSender sender;
    TkDataBlockInterpreter interpreter(&sender, QStringLiteral("Web"));
    sender.Reply = [](const QByteArray &) {
        // The error block holds just the message as a string value; the sender turns it into the
        // exception caught below.
        return Block(0xDB01, Int32(8) + Int32(4) + Bytes({'B', 0, 'o', 0, 'o', 0, 'm', 0}));
    };
    try {
        interpreter.CallCreateObject(QStringLiteral("X"));
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Boom"));
    }
    sender.Reply = [](const QByteArray &) {
        // A call that failed on the server comes in an ordinary result block: the exception status
        // first, then the error code and the message. It must surface as EOleException, not as the
        // plain Exception of an error block.
        return Block(0xDB02, Int32(3) + Int32(DISP_E_EXCEPTION) + Int32(3) + Int32(E_FAIL) + Int32(8) + Int32(2) +
                                     Bytes({'n', 0, 'o', 0}));
    };
    TkDataDispatch proxy(&interpreter, 1);
    try {
        proxy.Call(1, {}, DISPATCH_METHOD, false);
        ADD_FAILURE();
    } catch (const EOleException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("no"));
    }
    // A proxy that goes away attached sends a free-object block, as the preceding test shows; this
    // index never came from a create call.
    proxy.Detach();
    // get-ids with two names is not supported and sends nothing
    std::vector<int> ids;
    const int sent = int(sender.Sent.size());
    EXPECT_EQ(interpreter.CallGetDispIDs(1, {QStringLiteral("a"), QStringLiteral("b")}, ids), E_NOTIMPL);
    EXPECT_EQ(int(sender.Sent.size()), sent);
}

TEST(DataBlocks, GatewaySideAnswersAndReportsErrors)
{
    class TEcho : public IDispatch
    {
    public:
        int GetIDsOfName(const QString &name) override { return name == QLatin1String("Echo") ? 5 : -1; }
        Variant Invoke(int, const std::vector<Variant> &args) override
        {
            // The copy still refers to the caller's variable, so AssignThrough reaches the
            // client's out parameter. The arguments arrive here in the caller's order although the
            // wire carries them reversed.
            Variant out = args.at(1);
            out.AssignThrough(Variant(args.at(0).ToString() + QStringLiteral("!")));
            return Variant(1);
        }
    };
    TkDataBlockInterpreter gateway(nullptr, QStringLiteral("Web"));
    gateway.SetObjectFactory([](const QString &name) -> std::shared_ptr<IDispatch> {
        return name == QLatin1String("Echo.Server") ? std::make_shared<TEcho>() : nullptr;
    });
    TScriptedSender sender;
    // Joins the two interpreters: the client's bytes are parsed again as a call, and the gateway's
    // answer goes back as bytes. Nothing but bytes passes between them, so both directions of the
    // format are exercised.
    sender.Reply = [&](const QByteArray &bytes) {
        TkDataBlock call;
        call.InitFromBytes(bytes.constData(), bytes.size(), true);
        auto reply = gateway.InterpretData(call);
        return reply ? reply->GetBytes() : QByteArray();
    };
    TkDataBlockInterpreter client(&sender, QStringLiteral("Web"));
    {
        // The inner scope matters: when obj goes out of it, the client's free-object block makes
        // the gateway drop its object, and the count returns to 0.
        Variant obj = client.CallCreateObject(QStringLiteral("Echo.Server"));
        EXPECT_EQ(gateway.LocalObjectCount(), 1);
        Variant out;
        const Variant result = DispatchCall(*obj.ToDispatch(), QStringLiteral("Echo"), {Variant("hi"), Variant::Ref(out)}, true);
        EXPECT_EQ(out.ToString(), QStringLiteral("hi!"));
        EXPECT_EQ(result.ToInt(), 1);
        // GetIDsOfName answers -1 for this name, and the failure reaches the client as an OLE
        // error.
        EXPECT_THROW(DispatchCall(*obj.ToDispatch(), QStringLiteral("Nope"), {}), EOleException);
    }
    EXPECT_EQ(gateway.LocalObjectCount(), 0);
    // The factory returns null for a class it doesn't know, which the client must see as an
    // exception and not as an empty object.
    EXPECT_THROW(client.CallCreateObject(QStringLiteral("Unknown")), Exception);
    // a call for an object index the gateway never gave out is an error block, not a crash
    TkDataDispatch stray(&client, 99);
    EXPECT_THROW(DispatchCall(stray, QStringLiteral("Echo"), {}), Exception);
    stray.Detach();
}

TEST(ReplyAssembly, PiecesAndTruncation)
{
    const QByteArray block = Block(0xDB02, Int32(3) + Int32(0));
    // The first piece ends inside the header (1, 3, 7), exactly after it (8), or one byte into the
    // payload (9). The rest follows in twos, and after an odd start the last piece is a single
    // byte.
    for (int first : {1, 3, 7, 8, 9}) {
        TkReplyAssembler assembler(1 << 20);
        ASSERT_TRUE(assembler.Feed(block.constData(), first));
        for (qsizetype i = first; i < block.size(); i += 2)
            ASSERT_TRUE(assembler.Feed(block.constData() + i, qMin<qsizetype>(2, block.size() - i)));
        auto result = assembler.Finish();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->GetSize(), 8);
    }
    TkReplyAssembler empty(1 << 20);
    // No bytes at all is not an error: the result is null, which keeps a missing reply apart from
    // a broken one.
    EXPECT_EQ(empty.Finish(), nullptr);
    // A body cut after a whole header says how much came; anything else that is no block is refused as
    // such; both in the session's language.
    const QString invalid = QStringLiteral("Neveljaven paket podatkov");
    // The byte counts in the message include the header: the whole block is 8 + 8 = 16 bytes, of
    // which 12 came. Five bytes are less than a header, so no total is known and the general
    // message is used.
    const struct
    {
        QByteArray bytes;
        QString language, message;
    } cases[] = {
            {block.left(5), QStringLiteral("SVN"), invalid},
            {block.left(12), QStringLiteral("SVN"), QStringLiteral("Povezava s strežnikom se je prekinila po 12 od 16 bajtov odgovora.")},
            {block.left(12), QStringLiteral("ENG"), QStringLiteral("The connection closed after 12 of 16 bytes of the reply.")},
            {QByteArray("<html>hello</html>"), QStringLiteral("SVN"), invalid},
            {QByteArray("<html>hello</html>"), QStringLiteral("ENG"), QStringLiteral("Invalid data packet")},
            {block + "extra", QStringLiteral("SVN"), invalid},
            {Int32(0xDB02) + Int32(0x7FFFFFFF), QStringLiteral("SVN"), invalid},
    };
    // The language is shared by the whole program, so it is kept here and put back after the loop
    // for the tests that follow.
    const QString language = LocalizationSourceLanguage();
    for (const auto &c : cases) {
        SetLocalizationSource(c.language, nullptr);
        TkReplyAssembler assembler(1 << 20);
        // The result is not looked at: whatever Feed says about these bytes, Finish has to raise
        // the error.
        assembler.Feed(c.bytes.constData(), c.bytes.size());
        try {
            assembler.Finish();
            ADD_FAILURE() << c.bytes.toHex().toStdString();
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), c.message) << c.bytes.toHex().toStdString();
        }
    }
    SetLocalizationSource(language, nullptr);
}

// A reply's payload is its last value: it is handed over from the received block, not copied out of it.
TEST(DataBlocks, TheLastByteArrayIsHandedOverAndEarlierOnesCopied)
{
    const QByteArray payload(100000, 'p');
    // Five four-byte fields, 20 bytes, stand before the payload; its high bound is 99999.
    const QByteArray array = Int32(0x2011) + Int32(1) + Int32(0) + Int32(payload.size() - 1) + Int32(payload.size());
    for (bool last : {true, false}) {
        SCOPED_TRACE(last ? "last" : "followed by a value");
        const QByteArray bytes = Block(0xDB02, Int32(3) + Int32(0) + array + payload + (last ? QByteArray() : Int32(0)));
        TkDataBlock block;
        block.InitFromBytes(bytes.constData(), bytes.size(), true);
        // The payload starts at 8 (header) + 8 (the status value) + 20 (array fields) = 36. The
        // address is taken before reading, since the block may give its buffer away then.
        const char *where = block.GetBytes().constData() + 8 + 8 + array.size();
        TkDataBlockInterpreter reader(nullptr, QString());
        bool byRef = false;
        EXPECT_EQ(reader.ReadVariant(block, byRef).ToInt(), 0);
        const QByteArray read = reader.ReadVariant(block, byRef).ToBytes();
        EXPECT_EQ(read, payload);
        // Equal contents would not show a copy, equal addresses do: the pointer matches only when
        // no value follows the array.
        EXPECT_EQ(read.constData() == where, last);
        // The four bytes left are the type of the Empty value that follows.
        EXPECT_EQ(block.Remaining(), last ? 0 : 4);
    }
}

TEST(DataBlockVariants, ArrayNestingIsCappedAndArraysFitTheBytesLeft)
{
    // levels arrays of one element each, around an Empty.
    auto nested = [](int levels) {
        // Built from the inside out: each turn puts another one-element array header before what
        // is there.
        QByteArray out = Int32(0);
        for (int i = 0; i < levels; ++i)
            out = Int32(0x200C) + Int32(1) + Int32(0) + Int32(0) + out;
        return out;
    };
    Variant v = Parsed(nested(8));
    // Peels off the eight levels one by one, so the Empty found at the end proves that none was
    // lost.
    for (int i = 0; i < 8; ++i)
        v = v.GetElement({0});
    EXPECT_TRUE(VarIsEmpty(v));
    try {
        Parsed(nested(9));
        ADD_FAILURE() << "accepted";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid data packet: variant arrays nested deeper than 8 levels"));
    }
    // An inner array takes no more than the bytes its outer array's later elements leave it.
    auto outer = [](int innerCount, int innerElements) {
        // The declared count and the elements really written are separate, so a header can claim
        // more than it has. The outer array holds two elements: this inner array and a Null.
        QByteArray inner = Int32(0x200C) + Int32(1) + Int32(0) + Int32(innerCount - 1);
        for (int i = 0; i < innerElements; ++i)
            inner += Int32(0);
        return Int32(0x200C) + Int32(1) + Int32(0) + Int32(1) + inner + Int32(1);
    };
    // The five inner elements take 5 x 4 = 20 bytes, and the four after them remain for the Null.
    // With six declared, the Null's type would be read as the sixth element.
    const Variant fits = Parsed(outer(5, 5));
    EXPECT_EQ(fits.GetElement({0}).ElementCount(), 5);
    EXPECT_TRUE(VarIsNull(fits.GetElement({1})));
    EXPECT_THROW(Parsed(outer(6, 5)), Exception); // would eat the outer's second element
}
