/*
 * Fills a request document with neutral values, rebinds a request handle to a reply's XML, and
 * searches a request's view overrides. The three reload functions share one shape: the value is
 * first compared with the request's own XML, and on a match the same handle comes back without
 * parsing. Otherwise a new document is parsed, or the owner document is closed and loaded again.
 * Callers must go on with the returned handle, since the one passed in is not changed to show the
 * new content.
 */
#include "Client/helpers/kNewRequest.h"

#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLDocData.h"
#include "Platform/xml/XMLDocument.h"
#include "Platform/xml/XMLErrors.h"
#include "Platform/xml/XMLParser.h"

#include <libxml/tree.h>

#include <memory>
#include <vector>

// Works through the handle GetRequest binds to doc, so the returned request and doc show the same
// content. Ids and positions get -1, flags false and unused texts an empty string, which
// overwrites whatever an earlier request left in a document that is used again.
IXMLRequest FillNewRequest(TXMLDocument &doc, const QString &sqlServerName, const QString &sqlDatabaseName,
                           const QString &userName, const QString &password, const QString &domain,
                           const QString &language, int sessionId, int debugMode, const QString &computerName,
                           const QString &clientVersion)
{
    const IXMLRequest request = GetRequest(doc);
    const IXMLBody body = request.Body();
    // The order of these writes is the order a fresh document lists the elements in.
    body.Set_kuaRequestTypeId(-1);
    body.Set_SQLServerName(sqlServerName);
    body.Set_SQLDatabaseName(sqlDatabaseName);
    body.Set_LoginUsername(userName);
    body.Set_LoginPassword(password);
    body.Set_LoginComputerName(computerName);
    body.Set_LoginDomain(domain);
    body.Set_LoginLanguage(language);
    body.Set_ClientVersion(clientVersion);
    body.Set_ClientApp(QStringLiteral("dv"));
    // Lists are emptied rather than assigned; items left from an earlier use of the document would
    // otherwise go out with the new request.
    body.UserPreferences().Clear();
    body.Set_kuaSessionId(sessionId);
    body.Set_DebugMode(debugMode);
    body.Set_ksProgramModuleId(-1);
    body.Set_ProgramModule_Modified(0);
    body.Set_ksDMxId(-1);
    body.Set_Parent_ksDMxId(-1);
    body.Set_ksScreenId(-1);
    body.Set_ksProgTreeId(-1);
    body.Set_Master_ksViewId(-1);
    body.Set_Master_ksLayoutId(-1);
    body.Set_MasterViewPosition(-1);
    body.Set_MasterViewIsInsert(false);
    body.Set_MasterViewInsertIsLeaf(QString());
    body.Set_MasterViewSelectedRows(QString());
    body.Set_Detail_ksViewId(-1);
    body.Set_Detail_ksLayoutId(-1);
    body.Set_Detail_ksEditTabId(-1);
    body.Set_DetailViewPosition(-1);
    body.Set_DetailViewIsInsert(false);
    body.Set_DetailViewSelectedRows(QString());
    body.Set_SubDetail_ksViewId(-1);
    body.Set_SubDetail_ksLayoutId(-1);
    body.Set_SubDetail_ksEditTabId(-1);
    body.Set_SubDetailViewPosition(-1);
    body.Set_SubDetailViewIsInsert(false);
    body.Set_SubDetailViewSelectedRows(QString());
    body.Set_DMxGetEmptyResultSet(false);
    const IXMLCurObject cur = body.CurObject();
    cur.Set_ksViewId(-1);
    cur.Set_ksObjectId(-1);
    cur.Set_ksObjectStatusId(-1);
    cur.Set_ksObjectActivityId(-1);
    body.FilterValues().Clear();
    body.ViewSpecOverrides().Clear();
    body.Set_ServerData(QString());
    body.Set_ReconcileLevel(-1);
    body.ReconcileMessages().Clear();
    body.Lookup().Clear();
    return request;
}

namespace {

// The text of an assigned XML value; false when there is nothing to load.
bool ReplyText(const Variant &xmlValue, QString &text)
{
    // Deref follows a by-reference variant, so a reference to an empty or null value also counts
    // as nothing to load. An assigned but empty string returns true and goes on to the comparison
    // and the parser.
    const TVarType type = xmlValue.Deref().Type();
    if (type == varEmpty || type == varNull)
        return false;
    text = xmlValue.ToString();
    return true;
}

} // namespace

namespace {

// Texts from this size on (a reply's data packets) stay in the reply's bytes instead of a copy in the tree.
constexpr qsizetype KeptTextSize = 64 * 1024;

IXMLRequest ParsedRequest(const QByteArray &utf8)
{
    std::vector<TXMLKeptText> kept;
    auto data = std::make_shared<TXMLDocData>(ParseXmlKeepingTexts(utf8, TXMLParseLimits(), KeptTextSize, kept));
    // The kept entries were collected while parsing this very buffer, so KeepTexts must be given
    // the same utf8 and not a converted copy.
    data->KeepTexts(utf8, kept);
    _xmlNode *root = xmlDocGetRootElement(data->Doc());
    // A document without a root element gives a null pointer and is refused before its name is
    // read. The name comparison is exact, so "request" is refused too.
    if (!root || xmlStrcmp(root->name, reinterpret_cast<const xmlChar *>("Request")) != 0)
        throw EXMLDocError(QStringLiteral("The document's root is not \"Request\""));
    return TXMLRequest(TXMLNode(data, root));
}

} // namespace

IXMLRequest ReloadRequestFromXml(const IXMLRequest &request, const Variant &xmlValue)
{
    QString text;
    // The null check comes first so that XML() is not asked of a null request. An unassigned value
    // hands back the request as it is, even a null one. The comparison is of the exact text: a
    // mere difference in white space leads to a parse.
    if (!ReplyText(xmlValue, text) || (!request.IsNull() && request.XML() == text))
        return request;
    return ParsedRequest(text.toUtf8());
}

IXMLRequest ReloadRequestFromUtf8(const IXMLRequest &request, const QByteArray &utf8)
{
    if (!request.IsNull() && request.XMLBytesEqual(utf8))
        return request;
    try {
        return ParsedRequest(utf8);
    } catch (const EDOMParseError &) {
        // The parser refuses bad UTF-8 that a text would have carried as replacement characters.
        if (QByteArrayView(utf8).isValidUtf8())
            throw;
    }
    // Reached only after a parse error on invalid UTF-8. The round trip through QString puts
    // U+FFFD where the bad sequences were, and an error from this second parse goes to the caller.
    return ParsedRequest(QString::fromUtf8(utf8).toUtf8());
}

IXMLRequest ReloadRequestFromXml(TXMLDocument &ownerDoc, const IXMLRequest &request, const Variant &xmlValue)
{
    QString text;
    if (!ReplyText(xmlValue, text) || (!request.IsNull() && request.XML() == text))
        return request;
    // The owner is closed before the new text is loaded, so when LoadFromXML raises, the document
    // has already been deactivated.
    ownerDoc.SetActive(false);
    ownerDoc.LoadFromXML(text);
    return GetRequest(ownerDoc);
}

int FindViewSpecOverride(const IXMLRequest &request, int viewId, const QString &fieldName,
                         const QString &propertyName)
{
    const IXMLViewSpecOverridesList list = request.Body().ViewSpecOverrides();
    const int count = list.Count();
    for (int i = 0; i < count; ++i) {
        const IXMLViewSpecOverrides item = list[i];
        // The view id is tested first, so the two names are read only for items of that view.
        if (item.ksViewId() == viewId && item.FieldName().compare(fieldName, Qt::CaseInsensitive) == 0 &&
            item.PropertyName() == propertyName)
            return i;
    }
    return -1;
}

QString ViewSpecOverrideFieldNames(const IXMLRequest &request, int viewId, const QString &propertyName)
{
    const IXMLViewSpecOverridesList list = request.Body().ViewSpecOverrides();
    QStringList names;
    const int count = list.Count();
    for (int i = 0; i < count; ++i) {
        const IXMLViewSpecOverrides item = list[i];
        // Repeated items are not merged: two overrides of the same field and property list its
        // name twice. Without a match the joined text is empty.
        if (item.ksViewId() == viewId && item.PropertyName() == propertyName)
            names << item.FieldName();
    }
    return names.join(QLatin1Char(';'));
}
