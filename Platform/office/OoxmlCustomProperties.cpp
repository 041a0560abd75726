/*
 * Reads and writes the user-defined properties of an Office Open XML document. Writing works on
 * three parts that belong together: the properties themselves, the content type that declares
 * their part, and the package relationship that leads to it. Each helper takes the old bytes of a
 * part and returns the new ones, and the file is replaced only when all three are ready. Reading
 * needs the properties part alone.
 */
#include "Platform/office/OoxmlCustomProperties.h"

#include "Platform/office/OoxmlPackage.h"
#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLParser.h"

#include <QFile>
#include <QFileInfo>

#include <libxml/tree.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>

#include <unistd.h>

namespace {

const char CustomPart[] = "docProps/custom.xml";
const char ContentTypesPart[] = "[Content_Types].xml";
const char RootRelsPart[] = "_rels/.rels";
const char CustomContentType[] = "application/vnd.openxmlformats-officedocument.custom-properties+xml";
const char CustomRelType[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties";
const char PropertiesNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties";
const char VtNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
// The format id every user-defined property carries.
const char UserFmtId[] = "{D5CDD505-2E9C-101B-9397-08002B2CF9AE}";

struct DocFree
{
    void operator()(xmlDoc *d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

DocPtr Parse(const QByteArray &bytes)
{
    return DocPtr(ParseXmlSafely(bytes.constData(), bytes.size(), TXMLParseLimits()));
}

QByteArray Serialise(xmlDoc *doc)
{
    xmlChar *mem = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc, &mem, &size, "UTF-8");
    QByteArray out(reinterpret_cast<const char *>(mem), size);
    xmlFree(mem);
    return out;
}

// A missing attribute gives an empty string, which toInt turns into 0; the search for the highest
// pid relies on that.
QString Attribute(xmlNode *node, const char *name)
{
    xmlChar *v = xmlGetProp(node, reinterpret_cast<const xmlChar *>(name));
    const QString s = v ? QString::fromUtf8(reinterpret_cast<const char *>(v)) : QString();
    xmlFree(v);
    return s;
}

// Compares the name without its prefix. The node must not be null, so callers test a root element
// first.
bool IsElement(xmlNode *n, const char *localName)
{
    return n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(n->name), localName) == 0;
}

const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

QString NodeText(xmlNode *n)
{
    xmlChar *c = xmlNodeGetContent(n);
    const QString s = c ? QString::fromUtf8(reinterpret_cast<const char *>(c)) : QString();
    xmlFree(c);
    return s;
}

// Replaces whatever value the property had, so one stored as a number or date becomes text. The
// new element needs the vt namespace already declared on the root or above the property.
void SetTextValue(xmlNode *property, xmlNs *vt, const QString &value)
{
    while (property->children) {
        xmlNode *c = property->children;
        xmlUnlinkNode(c);
        xmlFreeNode(c);
    }
    xmlNode *v = xmlNewChild(property, vt, X("lpwstr"), nullptr);
    // The text is added as raw content, which libxml2 escapes when serialising. Passed as the
    // content argument of xmlNewChild, a value such as "A & B" would be parsed for entity
    // references instead.
    xmlNodeAddContent(v, X(value.toUtf8().constData()));
}

// Merges the given properties into the part, starting from an empty one when there is none.
// Properties not named in the list stay as they are, and a name given twice ends with its last
// value, because the second round finds the element the first one added.
QByteArray UpdatedCustomPart(const QByteArray &old, const TOoxmlProperties &properties)
{
    DocPtr doc = Parse(old.isEmpty() ? QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                                                  "<Properties xmlns=\"") + PropertiesNs + "\" xmlns:vt=\"" + VtNs + "\"/>"
                                     : old);
    xmlNode *root = xmlDocGetRootElement(doc.get());
    if (!root || !IsElement(root, "Properties"))
        throw Exception(QStringLiteral("The document's custom properties are not in the expected form."));
    // An existing declaration is reused under whatever prefix it has; only a part that lacks the
    // namespace gets a new one on its root.
    xmlNs *vt = xmlSearchNsByHref(doc.get(), root, X(VtNs));
    if (!vt)
        vt = xmlNewNs(root, X(VtNs), X("vt"));
    for (const auto &[name, value] : properties) {
        xmlNode *found = nullptr;
        // Property ids must be unique within the part, so a new one takes the highest found plus
        // 1: after 2, 3 and 7 comes 8. Starting at 1 makes the first id 2, as lower ones are
        // reserved. The scan runs anew for each name because the previous round may have added an
        // element.
        int maxPid = 1;
        for (xmlNode *n = root->children; n; n = n->next) {
            if (!IsElement(n, "property"))
                continue;
            maxPid = std::max(maxPid, Attribute(n, "pid").toInt());
            if (!found && Attribute(n, "name") == name)
                found = n;
        }
        if (!found) {
            found = xmlNewChild(root, root->ns, X("property"), nullptr);
            xmlNewProp(found, X("fmtid"), X(UserFmtId));
            // The temporary byte array lives until the end of the statement, and libxml2 copies
            // the text within the call.
            xmlNewProp(found, X("pid"), X(QByteArray::number(maxPid + 1).constData()));
            xmlNewProp(found, X("name"), X(name.toUtf8().constData()));
        }
        SetTextValue(found, vt, value);
    }
    return Serialise(doc.get());
}

QByteArray WithContentType(const QByteArray &old)
{
    DocPtr doc = Parse(old);
    xmlNode *root = xmlDocGetRootElement(doc.get());
    if (!root || !IsElement(root, "Types"))
        throw Exception(QStringLiteral("The document's content types are not in the expected form."));
    for (xmlNode *n = root->children; n; n = n->next)
        if (IsElement(n, "Override") && Attribute(n, "PartName") == QLatin1String("/docProps/custom.xml"))
            return old;
    xmlNode *o = xmlNewChild(root, root->ns, X("Override"), nullptr);
    xmlNewProp(o, X("PartName"), X("/docProps/custom.xml"));
    xmlNewProp(o, X("ContentType"), X(CustomContentType));
    return Serialise(doc.get());
}

QByteArray WithRelationship(const QByteArray &old)
{
    DocPtr doc = Parse(old.isEmpty() ? QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                                                  "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>")
                                     : old);
    xmlNode *root = xmlDocGetRootElement(doc.get());
    if (!root || !IsElement(root, "Relationships"))
        throw Exception(QStringLiteral("The document's relationships are not in the expected form."));
    QStringList ids;
    for (xmlNode *n = root->children; n; n = n->next) {
        if (!IsElement(n, "Relationship"))
            continue;
        // A relationship of this type is enough, whatever its id is; the part then stays byte for
        // byte the same.
        if (Attribute(n, "Type") == QLatin1String(CustomRelType))
            return old;
        ids << Attribute(n, "Id");
    }
    // Takes the lowest free number: with rId1 and rId3 present the new id is rId2. Ids need to be
    // unique only within this relationships part.
    int next = 1;
    while (ids.contains(QStringLiteral("rId%1").arg(next)))
        ++next;
    xmlNode *r = xmlNewChild(root, root->ns, X("Relationship"), nullptr);
    xmlNewProp(r, X("Id"), X(QStringLiteral("rId%1").arg(next).toUtf8().constData()));
    xmlNewProp(r, X("Type"), X(CustomRelType));
    // The target is relative to the package root, because these are the relationships of the
    // package itself.
    xmlNewProp(r, X("Target"), X(CustomPart));
    return Serialise(doc.get());
}

} // namespace

void WriteOoxmlCustomProperties(const QString &fileName, const TOoxmlProperties &properties)
{
    TOoxmlPackage source(fileName);
    // The content types part is mandatory in such a package, so its absence tells an ordinary zip
    // archive from an office document.
    if (!source.HasEntry(QLatin1String(ContentTypesPart)))
        throw Exception(QStringLiteral("\"%1\" is no office document.").arg(fileName));
    // The three new parts are worked out before the file is touched; when one is not in the
    // expected form, the exception leaves the document unchanged.
    const QByteArray custom = UpdatedCustomPart(
        source.HasEntry(QLatin1String(CustomPart)) ? source.ReadEntry(QLatin1String(CustomPart)) : QByteArray(), properties);
    const QByteArray types = WithContentType(source.ReadEntry(QLatin1String(ContentTypesPart)));
    const QByteArray rels = WithRelationship(
        source.HasEntry(QLatin1String(RootRelsPart)) ? source.ReadEntry(QLatin1String(RootRelsPart)) : QByteArray());

    // The parts go in together, since a properties part without its content type or relationship
    // would leave the package inconsistent.
    ReplaceOoxmlParts(fileName, {{QLatin1String(ContentTypesPart), types},
                                 {QLatin1String(CustomPart), custom},
                                 {QLatin1String(RootRelsPart), rels}});
}

// Returns names and values in document order, and an empty list when the document has no such
// part. Values come as the text inside the property whatever their stored type, so a number or
// date arrives as it is written in the XML.
TOoxmlProperties ReadOoxmlCustomProperties(const QString &fileName)
{
    TOoxmlProperties result;
    TOoxmlPackage package(fileName);
    if (!package.HasEntry(QLatin1String(CustomPart)))
        return result;
    DocPtr doc = Parse(package.ReadEntry(QLatin1String(CustomPart)));
    xmlNode *root = xmlDocGetRootElement(doc.get());
    for (xmlNode *n = root ? root->children : nullptr; n; n = n->next)
        if (IsElement(n, "property"))
            result.emplace_back(Attribute(n, "name"), NodeText(n));
    return result;
}
