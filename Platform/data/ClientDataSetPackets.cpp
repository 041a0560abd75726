// TClientDataSet: data packets in and out, appending and merging packets, packet parameters.

#include "Platform/data/CdsPrivate.h"

#include "Platform/data/BinaryPacket.h"
#include "Platform/data/Field.h"
#include "Platform/data/XmlPacket.h"
#include "Platform/rtl/WholeFile.h"

#include <QFile>
#include <QIODevice>

using namespace Cds;

// ---- packets ----

QByteArray TClientDataSet::Data() const
{
    if (!d->store)
        return QByteArray();
    return WriteBinaryPacket(*d->store, false);
}

void TClientDataSet::SetData(const QByteArray &data)
{
    // The packet is read first: one that cannot be read leaves the table as it was.
    auto store = data.isEmpty() ? nullptr : LooksLikeBinaryPacket(data) ? ReadBinaryPacket(data) : ReadXmlPacket(data);
    if (Active())
        Close();
    // Empty data simply leaves the data set closed.
    if (!store)
        return;
    d->Attach(std::move(store));
    Open();
}

void TClientDataSet::UpdateFieldDefs()
{
    if (d->store)
        DefsFromColumns(d->store->columns, *FieldDefs());
}

QByteArray TClientDataSet::XMLData() const
{
    if (!d->store)
        return QByteArray();
    return WriteXmlPacket(*d->store);
}

void TClientDataSet::SetXMLData(const QByteArray &xml)
{
    // Parsed before closing, so XML that cannot be read leaves the open table alone. Unlike
    // SetData, this does not look for the binary format.
    auto store = xml.isEmpty() ? nullptr : ReadXmlPacket(xml);
    if (Active())
        Close();
    if (!store)
        return;
    d->Attach(std::move(store));
    Open();
}

void TClientDataSet::SaveToStream(QIODevice *stream, TDataPacketFormat format) const
{
    const QByteArray bytes = format == dfBinary ? Data() : XMLData();
    // A short write counts as an error too, since part of a packet is of no use.
    if (stream->write(bytes) != bytes.size())
        Raise(QStringLiteral("Stream write error"));
}

void TClientDataSet::LoadFromStream(QIODevice *stream)
{
    // The size is known beforehand only for a random-access stream. A sequential one gets -1,
    // passes this test and is measured while it is read.
    const qint64 avail = stream->isSequential() ? -1 : stream->size() - stream->pos();
    if (avail > MaxPacketFile)
        throw EDataPacketError(QStringLiteral("Data packet is too large"));
    QByteArray bytes;
    while (!stream->atEnd()) {
        // Read in pieces of 1 << 20 = 1048576 bytes, so a stream that is too long is refused at
        // most one piece past the limit.
        bytes += stream->read(1 << 20);
        if (bytes.size() > MaxPacketFile)
            throw EDataPacketError(QStringLiteral("Data packet is too large"));
        // A sequential stream may not be at its end although nothing more has arrived. Reading
        // stops then instead of waiting.
        if (stream->isSequential() && !stream->waitForReadyRead(0) && stream->bytesAvailable() == 0)
            break;
    }
    // Raised here because SetData takes empty data as a request to close.
    if (bytes.isEmpty())
        throw EDataPacketError(QStringLiteral("Data packet is empty"));
    SetData(bytes);
}

void TClientDataSet::SaveToFile(const QString &fileName, TDataPacketFormat format) const
{
    const QString name = fileName.isEmpty() ? FileName : fileName;
    if (name.isEmpty())
        Raise(QStringLiteral("File name missing"));
    // An earlier file of that name stays until the whole packet is written.
    TWholeFile f(name);
    f.Write(format == dfBinary ? Data() : XMLData());
    f.Commit();
}

void TClientDataSet::LoadFromFile(const QString &fileName)
{
    const QString name = fileName.isEmpty() ? FileName : fileName;
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        Raise(QStringLiteral("Cannot open file \"%1\". %2").arg(name, f.errorString()));
    // Tested before readAll, so an oversized file is not brought into memory.
    if (f.size() > MaxPacketFile)
        throw EDataPacketError(QStringLiteral("Data packet file \"%1\" is too large").arg(name));
    SetData(f.readAll());
}

// ---- appending and merging ----

namespace {

// Copies the rows of a packet into the table's layout by column name.
void CopyRows(TClientDataSet::Private &d, const Store &src, const std::vector<int> *keyCols)
{
    Store &s = *d.store;
    std::vector<int> map(s.columns.size(), -1);
    // For each table column, the packet's column of that name, or -1. A table of ID, NAME, CITY
    // and a packet of NAME, ID give 1, 0, -1. Cells without a source stay null, and packet columns
    // unknown to the table are dropped.
    for (size_t c = 0; c < s.columns.size(); ++c)
        map[c] = src.ColumnIndex(s.columns[c].name);
    Index *keyIx = nullptr;
    std::vector<KeyPart> parts;
    if (keyCols) {
        for (int c : *keyCols)
            parts.push_back({c, false, false});
        // Without key columns there is no index, and each packet row is added as a new one.
        keyIx = s.GetIndex(parts, false);
    }
    DataRec::Builder b(s.layout);
    std::vector<uint8_t> probe;
    ActorScope scope(&s, &d);
    for (uint32_t id : src.natural.order) {
        const DataRec::Rec &r = src.rows[id].cur;
        // The builder is reused, so cells of the previous row must be cleared.
        b.Clear();
        for (size_t c = 0; c < map.size(); ++c) {
            if (map[c] < 0)
                continue;
            const int sc = map[c];
            // Cells of the same type are copied directly from slot to slot. Differing types go
            // through a Variant, which WriteCell converts to the table's type.
            if (src.columns[size_t(sc)].type == s.columns[c].type) {
                const DataRec::View v(src.layout, r);
                if (v.IsNull(sc))
                    continue;
                switch (s.layout.Col(int(c)).slot) {
                case DataRec::Slot::Int: b.SetInt(int(c), v.Int(sc)); break;
                case DataRec::Slot::Float: b.SetFloat(int(c), v.Float(sc)); break;
                case DataRec::Slot::Var: b.SetVar(int(c), v.VarPtr(sc), v.VarLen(sc)); break;
                }
            } else {
                WriteCell(s.columns[c], b, int(c), ReadCell(src, r, sc));
            }
        }
        DataRec::Rec rec = b.Finish();
        if (keyIx) {
            s.EncodePrefix(*keyIx, rec, int(parts.size()), false, probe);
            const auto &o = keyIx->order;
            const auto it = std::lower_bound(o.begin(), o.end(), 0u, [&](uint32_t a, uint32_t) {
                return KeyCompare(keyIx->Key(a), keyIx->klen[a], probe.data(), probe.size()) < 0;
            });
            if (it != o.end() && KeyCompare(keyIx->Key(*it), keyIx->klen[*it], probe.data(), probe.size()) == 0) {
                // The first row with this key gets the whole new record, not a blend of both:
                // columns that the packet lacks become null in it.
                s.SetRec(*it, std::move(rec));
                continue;
            }
        }
        // Marked unmodified, so rows loaded from a packet do not look like rows the user has
        // inserted.
        s.AddLive(std::move(rec), s.OrdAfterLast(), usUnmodified);
    }
}

} // namespace

void TClientDataSet::AppendData(const QByteArray &data, bool)
{
    if (data.isEmpty())
        return;
    std::shared_ptr<Store> src = LooksLikeBinaryPacket(data) ? ReadBinaryPacket(data) : ReadXmlPacket(data);
    // A closed data set takes over the packet as its own table, columns included; no copying by
    // name is needed.
    if (!Active()) {
        d->Attach(src);
        Open();
        return;
    }
    CheckBrowseMode();
    CopyRows(*d, *src, nullptr);
    // A table that was empty has no current row, so the cursor goes to the first row that came in.
    // Otherwise it stays on its row.
    if (d->cur == NoRow)
        d->GoPos(0);
    DataEvent(deDataSetChange);
}

void TClientDataSet::MergeData(const QByteArray &data, const QString &keyFields)
{
    if (data.isEmpty())
        return;
    // With no table open there is nothing to match against, so the key fields are ignored and the
    // packet is opened as it is.
    if (!Active()) {
        AppendData(data);
        return;
    }
    CheckBrowseMode();
    std::shared_ptr<Store> src = LooksLikeBinaryPacket(data) ? ReadBinaryPacket(data) : ReadXmlPacket(data);
    // The key fields are resolved before copying starts, so a field that cannot serve as a key
    // raises with the table unchanged.
    std::vector<int> keys;
    for (TField *f : GetFieldList(keyFields)) {
        if (f->storeCol < 0)
            Raise(QStringLiteral("Field '%1' cannot be used as a key").arg(f->FieldName()));
        keys.push_back(f->storeCol);
    }
    // An empty key list turns the merge into a plain append.
    CopyRows(*d, *src, keys.empty() ? nullptr : &keys);
    if (d->cur == NoRow)
        d->GoPos(0);
    DataEvent(deDataSetChange);
}

// ---- parameters ----

Variant TClientDataSet::GetOptionalParam(const QString &name) const
{
    // Names match without regard to case. A closed data set and an unknown name both give an empty
    // Variant, so the caller cannot tell them apart.
    if (d->store)
        for (const Param &p : d->store->params)
            if (p.name.compare(name, Qt::CaseInsensitive) == 0)
                return p.value;
    return Variant();
}

void TClientDataSet::SetOptionalParam(const QString &name, const Variant &value, bool includeInDelta)
{
    if (!d->store)
        Raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
    // An existing entry is overwritten, flag included, so setting "Version" and then "VERSION"
    // leaves one parameter under its first spelling.
    for (Param &p : d->store->params)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) {
            p.value = value;
            p.inDelta = includeInDelta;
            return;
        }
    d->store->params.push_back({name, value, includeInDelta});
}
