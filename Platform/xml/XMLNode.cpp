#include "Platform/xml/XMLNode.h"

#include "Platform/rtl/ScopeGuard.h"
#include "Platform/xml/XMLDocData.h"
#include "Platform/xml/XMLErrors.h"
#include "Platform/rtl/LargeBuffer.h"
#include "Platform/rtl/NumberFormat.h"

#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>


#include <cmath>
#include <cstring>

namespace {

void DropXmlMessage(void *, const char *, ...) {}

const xmlChar *NodeXml(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

QString FromXml(const xmlChar *s, int len = -1)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(s), len);
}

bool IsBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

QStringView TrimBlanks(QStringView s)
{
    while (!s.isEmpty() && IsBlank(s.front()))
        s = s.mid(1);
    while (!s.isEmpty() && IsBlank(s.back()))
        s.chop(1);
    return s;
}

void FreeChildren(TXMLDocData &data, xmlNodePtr node)
{
    data.ChildrenReplaced(node);
    xmlNodePtr c = node->children;
    while (c) {
        xmlNodePtr next = c->next;
        xmlUnlinkNode(c);
        xmlFreeNode(c);
        c = next;
    }
}

} // namespace

// Values are converted as the runtime converts texts; line breaks around a value (a reply written with
// indentation keeps them) count as blanks too.
bool TryXmlTextToInteger(const QString &text, int &value)
{
    return TryStrToInt(TrimBlanks(text).toString(), value);
}

bool TryXmlTextToBoolean(const QString &text, bool &value)
{
    const QString s = TrimBlanks(text).toString();
    if (s.compare(u"true", Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (s.compare(u"false", Qt::CaseInsensitive) == 0) {
        value = false;
        return true;
    }
    int i;
    if (TryStrToInt(s, i)) {
        value = i != 0;
        return true;
    }
    double d;
    if (!TryStrToFloat(s, d, TFormatSettings::Invariant()) || !std::isfinite(d))
        return false;
    value = d != 0;
    return true;
}

int XmlTextToInteger(const QString &text, const char *element)
{
    int v;
    if (TryXmlTextToInteger(text, v))
        return v;
    if (text.isEmpty())
        throw EConvertError(QStringLiteral("Element \"%1\" is empty: no integer value").arg(QLatin1String(element)));
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value (element \"%2\")")
                            .arg(text.left(64), QLatin1String(element)));
}

bool XmlTextToBoolean(const QString &text, const char *element)
{
    bool v;
    if (TryXmlTextToBoolean(text, v))
        return v;
    if (text.isEmpty())
        throw EConvertError(QStringLiteral("Element \"%1\" is empty: no boolean value").arg(QLatin1String(element)));
    throw EConvertError(QStringLiteral("'%1' is not a valid boolean value (element \"%2\")")
                            .arg(text.left(64), QLatin1String(element)));
}

QString BooleanToXmlText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

TXMLNode::TXMLNode(std::shared_ptr<TXMLDocData> doc, _xmlNode *node)
    : doc(std::move(doc))
    , node(node)
{
}

void TXMLNode::CheckNode() const
{
    if (!node)
        throw EXMLDocError(QStringLiteral("The XML node is not assigned"));
}

QString TXMLNode::NodeName() const
{
    CheckNode();
    return FromXml(node->name);
}

QString TXMLNode::Text() const
{
    CheckNode();
    xmlNodePtr c = node->children;
    if (!c) {
        if (const QByteArray *kept = doc->HasKeptTexts() ? doc->KeptText(node) : nullptr)
            return QString::fromUtf8(*kept);
        return QString(QLatin1String(""));
    }
    // The usual case, one text node, is read in place: data packets can be tens of megabytes.
    if (!c->next && (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE))
        return c->content ? FromXml(c->content) : QString(QLatin1String(""));
    if (doc->HasKeptTexts())
        doc->PlaceKeptTextsBelow(node);
    xmlChar *all = xmlNodeGetContent(node);
    QString s = all ? FromXml(all) : QString(QLatin1String(""));
    xmlFree(all);
    return s;
}

void TXMLNode::SetText(const QString &text) const
{
    CheckNode();
    FreeChildren(*doc, node);
    if (text.isEmpty())
        return;
    const QByteArray utf8 = text.toUtf8();
    xmlNodePtr t = xmlNewDocTextLen(doc->Doc(), NodeXml(utf8.constData()), utf8.size());
    if (!t)
        throw EXMLDocError(QStringLiteral("Out of memory"));
    xmlAddChild(node, t);
}

bool TXMLNode::HasChildElements() const
{
    CheckNode();
    for (xmlNodePtr c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            return true;
    return false;
}

TXMLNode TXMLNode::FindChild(const char *name) const
{
    CheckNode();
    xmlNodePtr c = doc->FirstChildNamed(node, name);
    return c ? TXMLNode(doc, c) : TXMLNode();
}

TXMLNode TXMLNode::Child(const char *name) const
{
    CheckNode();
    if (xmlNodePtr c = doc->FirstChildNamed(node, name))
        return TXMLNode(doc, c);
    return AddChild(name);
}

TXMLNode TXMLNode::AddChild(const char *name) const
{
    CheckNode();
    if (doc->HasKeptTexts())
        doc->PlaceKeptText(node);
    xmlNodePtr c = xmlNewDocNode(doc->Doc(), nullptr, NodeXml(name), nullptr);
    if (!c)
        throw EXMLDocError(QStringLiteral("Out of memory"));
    xmlAddChild(node, c);
    doc->Appended(node, c);
    return TXMLNode(doc, c);
}

TXMLNode TXMLNode::InsertChild(int nodeIndex, const char *name) const
{
    CheckNode();
    const int count = ChildNodeCount();
    if (nodeIndex < 0 || nodeIndex > count)
        RaiseListIndexError(nodeIndex);
    if (nodeIndex == count)
        return AddChild(name);
    xmlNodePtr before = node->children;
    for (int i = 0; i < nodeIndex; ++i)
        before = before->next;
    xmlNodePtr c = xmlNewDocNode(doc->Doc(), nullptr, NodeXml(name), nullptr);
    if (!c)
        throw EXMLDocError(QStringLiteral("Out of memory"));
    xmlAddPrevSibling(before, c);
    doc->Inserted(node);
    return TXMLNode(doc, c);
}

QList<TXMLNode> TXMLNode::ChildElements() const
{
    CheckNode();
    QList<TXMLNode> list;
    for (xmlNodePtr c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            list.append(TXMLNode(doc, c));
    return list;
}

int TXMLNode::ChildNodeCount() const
{
    CheckNode();
    if (doc->HasKeptTexts())
        doc->PlaceKeptText(node);
    int n = 0;
    for (xmlNodePtr c = node->children; c; c = c->next)
        ++n;
    return n;
}

void TXMLNode::RemoveChild(const TXMLNode &child) const
{
    CheckNode();
    if (!child.node || child.node->parent != node || child.doc != doc)
        throw EXMLDocError(QStringLiteral("The node is not a child of this element"));
    doc->Removing(child.node);
    xmlUnlinkNode(child.node);
    xmlFreeNode(child.node);
}

TXMLNode TXMLNode::ParentNode() const
{
    CheckNode();
    return node->parent && node->parent->type == XML_ELEMENT_NODE ? TXMLNode(doc, node->parent) : TXMLNode();
}

QString TXMLNode::ChildValue(const char *name) const
{
    const TXMLNode c = FindChild(name);
    if (!c)
        return QString();
    QString text = c.Text();
    return text.isEmpty() ? QString() : text;
}

void TXMLNode::SetChildValue(const char *name, const QString &value) const { Child(name).SetText(value); }

int TXMLNode::ChildValueAsInteger(const char *name, int defaultValue) const
{
    int v;
    return TryXmlTextToInteger(ChildValue(name), v) ? v : defaultValue;
}

bool TXMLNode::ChildValueAsBoolean(const char *name, bool defaultValue) const
{
    bool v;
    return TryXmlTextToBoolean(ChildValue(name), v) ? v : defaultValue;
}

QString TXMLNode::ReadString(const char *name) const { return Child(name).Text(); }

void TXMLNode::WriteString(const char *name, const QString &value) const { Child(name).SetText(value); }

int TXMLNode::ReadInteger(const char *name) const { return XmlTextToInteger(Child(name).Text(), name); }

void TXMLNode::WriteInteger(const char *name, int value) const { Child(name).SetText(QString::number(value)); }

bool TXMLNode::ReadBoolean(const char *name) const { return XmlTextToBoolean(Child(name).Text(), name); }

void TXMLNode::WriteBoolean(const char *name, bool value) const { Child(name).SetText(BooleanToXmlText(value)); }

QByteArray TXMLNode::XMLBytes() const
{
    CheckNode();
    if (doc->HasKeptTexts())
        doc->PlaceKeptTextsBelow(node);
    QByteArray out;
    auto write = [](void *context, const char *buffer, int len) -> int {
        auto *bytes = static_cast<QByteArray *>(context);
        ReserveAppend(*bytes, len);
        bytes->append(buffer, len);
        return len;
    };
    // With an encoding named, libxml2 writes non-ASCII letters as they are instead of character references.
    xmlSaveCtxtPtr save = xmlSaveToIO(write, nullptr, &out, "UTF-8", XML_SAVE_NO_DECL | XML_SAVE_AS_XML);
    if (!save)
        throw EXMLDocError(QStringLiteral("Out of memory"));
    xmlSaveTree(save, node);
    xmlSaveClose(save);
    return out;
}

bool TXMLNode::XMLBytesEqual(const QByteArray &utf8) const
{
    CheckNode();
    if (doc->HasKeptTexts())
        doc->PlaceKeptTextsBelow(node);
    struct Match
    {
        const QByteArray &bytes;
        qsizetype at = 0;
        bool same = true;
    } match{utf8};
    auto compare = [](void *context, const char *buffer, int len) -> int {
        auto *m = static_cast<Match *>(context);
        if (!m->same || len > m->bytes.size() - m->at || std::memcmp(m->bytes.constData() + m->at, buffer, size_t(len)) != 0) {
            m->same = false;
            return -1; // ends the writing
        }
        m->at += len;
        return len;
    };
    // The writer ends at the first difference, which libxml2 reports as an I/O error on this thread's error
    // channel; that report is the expected answer here, not a fault, so it is kept off stderr.
    const xmlGenericErrorFunc errorFunc = xmlGenericError;
    void *const errorContext = xmlGenericErrorContext;
    xmlSetGenericErrorFunc(nullptr, DropXmlMessage);
    const auto restoreErrors = ScopeGuard([&] { xmlSetGenericErrorFunc(errorContext, errorFunc); });
    xmlSaveCtxtPtr save = xmlSaveToIO(compare, nullptr, &match, "UTF-8", XML_SAVE_NO_DECL | XML_SAVE_AS_XML);
    if (!save)
        throw EXMLDocError(QStringLiteral("Out of memory"));
    xmlSaveTree(save, node);
    xmlSaveClose(save);
    return match.same && match.at == utf8.size();
}

QString TXMLNode::XML() const { return QString::fromUtf8(XMLBytes()); }
