// Mutated packets fed to both readers: every outcome must be a loaded table or an EDataPacketError
// (or EDatabaseError for a packet whose contents contradict the table), never a crash, hang or an
// unbounded allocation. The seed is fixed so that a failure repeats.
#include "DataTestUtil.h"

#include "Platform/data/Aggregates.h"

#include <gtest/gtest.h>

#include <random>

using namespace DataTest;

namespace {

std::unique_ptr<TClientDataSet> Seed()
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs()->Add("I", ftInteger);
    ds->FieldDefs()->Add("S", ftWideString, 10);
    ds->FieldDefs()->Add("C", ftCurrency);
    ds->FieldDefs()->Add("D", ftDateTime);
    ds->FieldDefs()->Add("B", ftBlob);
    ds->FieldDefs()->Add("M", ftMemo);
    ds->FieldDefs()->Add("F", ftFMTBcd, 2);
    TFieldDef *n = ds->FieldDefs()->AddFieldDef();
    n->Name = "N";
    n->DataType = ftDataSet;
    n->ChildDefs()->Add("X", ftInteger);
    ds->CreateDataSet();
    for (int i = 0; i < 4; ++i) {
        ds->AppendRecord({Variant(i), Variant(QStringLiteral("t%1").arg(i)), Variant(Currency(i)),
                          Variant(TDateTime(40000.5 + i)), Variant(QByteArray("\x01\x02", 2)), Variant("m"),
                          Variant("1.5")});
        static_cast<TDataSetField *>(ds->FieldByName("N"))->NestedDataSet()->AppendRecord({Variant(i * 10)});
    }
    ds->First();
    ds->Edit();
    ds->FieldByName("S")->SetAsString("changed");
    ds->Post();
    ds->Last();
    ds->Delete();
    ds->SetOptionalParam("P", Variant(5), true);
    return ds;
}

QByteArray Mutate(const QByteArray &in, std::mt19937 &rng)
{
    QByteArray b = in;
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits && !b.isEmpty(); ++e) {
        const qsizetype at = qsizetype(rng() % uint32_t(b.size()));
        switch (rng() % 6) {
        case 0: b[at] = char(rng()); break;                                  // one byte
        case 1: b[at] = char(b[at] ^ (1 << (rng() % 8))); break;             // one bit
        case 2: b.truncate(at); break;                                       // cut short
        case 3: b.insert(at, QByteArray(1 + int(rng() % 8), char(rng()))); break;
        case 4: b.remove(at, 1 + qsizetype(rng() % 16)); break;
        default: {                                                           // a large count
            if (at + 4 <= b.size())
                for (int k = 0; k < 4; ++k)
                    b[at + k] = char(0x7F + (rng() & 0x80));
            break;
        }
        }
    }
    return b;
}

void Exercise(TClientDataSet &t)
{
    // Whatever loaded must also be usable: walk it, write it again, search it.
    for (t.First(); !t.Eof(); t.Next())
        for (int i = 0; i < t.FieldCount(); ++i)
            (void)t.Fields(i)->AsVariant();
    (void)t.Data();
    (void)t.XMLData();
    (void)t.Delta();
    t.CancelUpdates();
}

} // namespace

TEST(DataPacketFuzz, MutatedPacketsFailCleanly)
{
    auto ds = Seed();
    const QByteArray seeds[] = {ds->Data(), ds->XMLData(), ds->Delta()};
    std::mt19937 rng(20240229);
    int loaded = 0, rejected = 0;
    for (const QByteArray &seed : seeds) {
        for (int i = 0; i < 1500; ++i) {
            const QByteArray packet = Mutate(seed, rng);
            TClientDataSet t;
            try {
                t.SetData(packet);
                Exercise(t);
                ++loaded;
            } catch (const EDatabaseError &) {
                ++rejected;
            } catch (const EConvertError &) {
                ++rejected;
            }
        }
    }
    EXPECT_GT(rejected, 0);
    EXPECT_GT(loaded, 0);
}
