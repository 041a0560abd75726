/*
 * Feeds randomly damaged bytes to the two decoders of the wire format, the payload envelope and
 * the data block. Valid samples are built once, and each round damages a fresh copy of one and
 * decodes it. A thrown Exception counts as a proper answer, so the test fails only if something
 * else escapes or the process dies.
 */
#include "Client/transport/wire/kDataBlock.h"
#include "Client/transport/wire/kDataBlockInterpreter.h"
#include "Client/transport/wire/kPayload.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

// Random damage to valid envelopes and blocks: every outcome is a value or an Exception, never a crash
// (ASan and UBSan watch the run).
TEST(WireFuzz, DecodePayloadAndBlocksSurviveDamage)
{
    // The fixed seed repeats the same damage on every run, so a failure can be reproduced.
    QRandomGenerator rng(12345);
    const QList<Variant> seeds = {EncodePayload(QStringLiteral("<Request>abc</Request>"), false, false, true, nullptr, 5),
                                  EncodePayload(QStringLiteral("<Request>abc</Request>"), true, false, true, nullptr, 5),
                                  EncodePayload(QStringLiteral("<Request>x</Request>"), true, false, true, nullptr, 3),
                                  EncodePayload(QStringLiteral("x"), false, false, true, nullptr, 4),
                                  EncodePayload(QStringLiteral("<Request/>"), false, false, true, nullptr, 1)};
    TkDataBlockInterpreter writer(nullptr, QString());
    TkDataBlock sample;
    // The block holds two values back to back: an array mixing a number, a text and raw bytes,
    // then a plain double.
    writer.WriteVariant(VarArrayOf({Variant(1), Variant(QStringLiteral("abc")), VarArrayFromBytes("xyz")}), sample);
    writer.WriteVariant(Variant(2.5), sample);
    const QByteArray blockSeed = sample.GetBytes();
    for (int round = 0; round < 4000; ++round) {
        // Odd rounds take an envelope, even rounds the block. Odd numbers modulo 5 still reach all
        // five seeds: 1, 3, 5, 7, 9 give 1, 3, 0, 2, 4.
        QByteArray bytes = round % 2 ? seeds[round % seeds.size()].ToBytes() : blockSeed;
        const int edits = 1 + int(rng.bounded(4));
        // Cutting at position 0 empties the array, and the loop must stop then because there is no
        // position left to pick.
        for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
            const int pos = int(rng.bounded(bytes.size()));
            switch (rng.bounded(3)) {
            case 0: bytes[pos] = char(rng.bounded(256)); break;
            case 1: bytes.truncate(pos); break;
            default: bytes.insert(pos, char(rng.bounded(256)));
            }
        }
        if (round % 2) {
            QString text;
            bool c = false, en = false;
            quint8 kind = 0;
            try {
                DecodePayload(VarArrayFromBytes(bytes), text, 0, nullptr, c, en, kind);
            } catch (const Exception &) {
            }
        } else {
            TkDataBlockInterpreter reader(nullptr, QString());
            TkDataBlock block;
            try {
                block.InitFromBytes(bytes.constData(), bytes.size(), false);
                bool byRef = false;
                // Damage can change how many values the block seems to hold, so reading goes on
                // until no bytes remain or a read throws.
                while (block.Remaining() > 0)
                    reader.ReadVariant(block, byRef);
            } catch (const Exception &) {
            }
        }
    }
    SUCCEED();
}
