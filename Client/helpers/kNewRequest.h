#pragma once

#include "Client/helpers/Request.h"

#include <QString>

class TXMLDocument;
class Variant;

// Resets the document's body to the neutral state of a new request and writes the session's values into
// it; elements the document lacks are created in a fixed order, others keep their place. ClientData, the
// display, sort and field lists, the Header and the Signature are left as they are.
IXMLRequest FillNewRequest(TXMLDocument &doc, const QString &sqlServerName, const QString &sqlDatabaseName,
                           const QString &userName, const QString &password, const QString &domain,
                           const QString &language, int sessionId, int debugMode, const QString &computerName,
                           const QString &clientVersion);

// The request itself when the value is unassigned or holds the request's own XML text; otherwise a request
// on the parsed value. The first form binds a new document that the returned handle keeps alive; the
// second reloads the request's owner document (handles taken before keep the old content). A value that
// does not parse, or whose root is not Request, raises.
IXMLRequest ReloadRequestFromXml(const IXMLRequest &request, const Variant &xmlValue);
IXMLRequest ReloadRequestFromXml(TXMLDocument &ownerDoc, const IXMLRequest &request, const Variant &xmlValue);
// The first form for a reply that arrived as UTF-8: parsed as it stands, with no text in between. Bytes
// that are not valid UTF-8 read as their text would (each bad sequence a replacement character).
IXMLRequest ReloadRequestFromUtf8(const IXMLRequest &request, const QByteArray &utf8);

// Index of the first ViewSpecOverrides item of that view, field (ignoring case) and property (exact); -1.
int FindViewSpecOverride(const IXMLRequest &request, int viewId, const QString &fieldName,
                         const QString &propertyName);
// FieldNames of the items of that view and property, joined by ";" in list order.
QString ViewSpecOverrideFieldNames(const IXMLRequest &request, int viewId, const QString &propertyName);
