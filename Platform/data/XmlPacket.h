#pragma once

// The XML data packet (DATAPACKET 2.0): a streaming reader and the writer. Internal to Platform/data.

#include <QByteArray>

#include <memory>

namespace Cds {

class Store;

std::shared_ptr<Store> ReadXmlPacket(const QByteArray &data);
QByteArray WriteXmlPacket(const Store &store);

} // namespace Cds
