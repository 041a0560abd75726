#pragma once

// The binary data packet (docs/data-packet.md): reader and writer, and the row sink that both packet
// readers use to rebuild the rows and the change log. Internal to Platform/data.

#include "Platform/data/Record.h"

#include <QByteArray>

#include <cstdint>
#include <memory>

namespace Cds {

class Store;

// Row states as the packets carry them.
enum RowState : uint8_t { rsUnmodified = 0, rsOriginal = 1, rsDeleted = 2, rsInserted = 4, rsModified = 8 };

// Takes the rows of a packet in order and rebuilds the rows and the change log from their states:
// an original row followed by its changed form (only the changed fields assigned) is a modified row.
class RowSink
{
public:
    explicit RowSink(Store &store);
    void Add(uint8_t state, DataRec::Rec rec);
    void Finish();

private:
    uint32_t Append(DataRec::Rec rec, uint8_t status, bool live);
    Store &store;
    DataRec::Rec pendingOrig;
    int64_t ord = 0;
};

// depth: how deep the packet is nested in another one's field.
std::shared_ptr<Store> ReadBinaryPacket(const QByteArray &data, int depth = 0);
bool LooksLikeBinaryPacket(const QByteArray &data);
// delta writes only changed rows in the delta form.
QByteArray WriteBinaryPacket(const Store &store, bool delta);

} // namespace Cds
