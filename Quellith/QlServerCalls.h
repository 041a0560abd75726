#pragma once

// The calls the library makes on the web application server once a session exists: the request documents
// of the application-server protocol, file downloads, JSON calls named by the host, the library's own named
// actions (the form pages' metadata, the debug mode), server-drawn barcodes and QR codes, the background
// report of request times and the porting calls. All go through the session's routines (QlSession.h).

#include "Platform/rtl/Variant.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <utility>
#include <vector>

// One POST of the host's payload envelope to "dvSrvRequest"; the reply's bytes.
QByteArray QlServerRequest(const QByteArray &request, const QString &action = QStringLiteral("dvSrvRequest"),
                           int timeoutMs = 600000);
// A file of the server: its signature and the object that follows (a text or a byte array).
Variant QlServerGetFile(const QString &fileName, QString &signature,
                        const QString &path = QStringLiteral("api/dvWebApi/dvSrvRequest"));
// The reply layout of a file: a 32-bit little-endian length, that many bytes of UTF-8 signature, then one
// serialised object of which only a text or a byte array is read; anything else is refused with a message.
Variant QlReadFileReply(const QByteArray &reply, QString &signature);
Variant QlReadSerialisedObject(const QByteArray &bytes, qsizetype offset = 0);
// A serialised table of a server reply: one object of the members "chunk" (bytes) and "compressed" (bool);
// the chunk, gzip-inflated when compressed, is the table XML (docs/table-xml.md), which replaces the data
// set's columns and rows.
// Anything else is refused with a message.
void QlReadFastDataTable(const QByteArray &bytes, class TQlNetDataSet &dataSet);
// The HTTP status; outData the reply's text.
int QlNewServerRequest(const QString &action, const QString &inData, QString &outData);
// A named action ("action/" + code) with a JSON input (none when empty); the reply's bytes.
QByteArray QlNamedAction(const QString &code, const QJsonObject &input = QJsonObject(), bool hasInput = false);
// A named action's input record: one JSON object of the members by name; byte arrays as Base64 texts,
// dates as local time without a zone, null and empty as null.
QJsonObject QlActionInput(const std::vector<std::pair<QString, Variant>> &members);
// A named action's output: the reply's JSON value (an object, an array or a single value); raises for a
// reply that is no JSON.
QJsonValue QlActionOutput(const QByteArray &reply);
// An output date as local time: a zone converts to it, a text without one is local already; invalid for
// null or a text that is no date.
QDateTime QlActionDate(const QJsonValue &value);
// An output byte array from its Base64 text; raises for a text that is not Base64.
QByteArray QlActionBytes(const QJsonValue &value);
// A GET through the action routine.
QByteArray QlGetCall(const QString &path);

// "?" + name=value, "&" between, each value escaped as a URI data string.
QString QlBuildQuery(const std::vector<std::pair<QString, QString>> &members);
QString QlGetBarcode(const QString &codeType, const QString &value, int width, int height, const QString &format);
QString QlGetQrCode(const QString &value, int width, int height, const QString &format);

// The request-time reporter: items queued, sent together one second after the first.
void QlReportRequestTime(const QString &guid, int clientTime, int proxyTime);
// Waits until queued items are sent (tests and shutdown).
void QlFlushRequestTimes();

// The form pages' metadata ("Client.Metadata.Forms"), held for the process.
void QlLoadClientMetadata();
// The application id of the form's page; empty when it has none.
QString QlFormApplicationId(int ksFormId);
// Tells the server the debug mode of the session.
void QlSetServerDebugMode(bool on);
// Points the library log's server sender at the session.
void QlConnectServerLog();
