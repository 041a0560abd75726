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

QString Attribute(xmlNode *node, const char *name)
{
    xmlChar *v = xmlGetProp(node, reinterpret_cast<const xmlChar *>(name));
    const QString s = v ? QString::fromUtf8(reinterpret_cast<const char *>(v)) : QString();
    xmlFree(v);
    return s;
}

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

void SetTextValue(xmlNode *property, xmlNs *vt, const QString &value)
{
    while (property->children) {
        xmlNode *c = property->children;
        xmlUnlinkNode(c);
        xmlFreeNode(c);
    }
    xmlNode *v = xmlNewChild(property, vt, X("lpwstr"), nullptr);
    xmlNodeAddContent(v, X(value.toUtf8().constData()));
}

QByteArray UpdatedCustomPart(const QByteArray &old, const TOoxmlProperties &properties)
{
    DocPtr doc = Parse(old.isEmpty() ? QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                                                  "<Properties xmlns=\"") + PropertiesNs + "\" xmlns:vt=\"" + VtNs + "\"/>"
                                     : old);
    xmlNode *root = xmlDocGetRootElement(doc.get());
    if (!root || !IsElement(root, "Properties"))
        throw Exception(QStringLiteral("The document's custom properties are not in the expected form."));
    xmlNs *vt = xmlSearchNsByHref(doc.get(), root, X(VtNs));
    if (!vt)
        vt = xmlNewNs(root, X(VtNs), X("vt"));
    for (const auto &[name, value] : properties) {
        xmlNode *found = nullptr;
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
        if (Attribute(n, "Type") == QLatin1String(CustomRelType))
            return old;
        ids << Attribute(n, "Id");
    }
    int next = 1;
    while (ids.contains(QStringLiteral("rId%1").arg(next)))
        ++next;
    xmlNode *r = xmlNewChild(root, root->ns, X("Relationship"), nullptr);
    xmlNewProp(r, X("Id"), X(QStringLiteral("rId%1").arg(next).toUtf8().constData()));
    xmlNewProp(r, X("Type"), X(CustomRelType));
    xmlNewProp(r, X("Target"), X(CustomPart));
    return Serialise(doc.get());
}

struct ZipDiscard
{
    void operator()(zip_t *z) const { zip_discard(z); }
};

[[noreturn]] void RaiseZip(zip_t *z, const QString &what)
{
    throw Exception(what + QStringLiteral(": ") + QString::fromLocal8Bit(zip_strerror(z)));
}

} // namespace

void WriteOoxmlCustomProperties(const QString &fileName, const TOoxmlProperties &properties)
{
    TOoxmlPackage source(fileName);
    if (!source.HasEntry(QLatin1String(ContentTypesPart)))
        throw Exception(QStringLiteral("\"%1\" is no office document.").arg(fileName));
    std::list<QByteArray> parts; // alive until the new archive is written
    const QByteArray custom = UpdatedCustomPart(
        source.HasEntry(QLatin1String(CustomPart)) ? source.ReadEntry(QLatin1String(CustomPart)) : QByteArray(), properties);
    const QByteArray types = WithContentType(source.ReadEntry(QLatin1String(ContentTypesPart)));
    const QByteArray rels = WithRelationship(
        source.HasEntry(QLatin1String(RootRelsPart)) ? source.ReadEntry(QLatin1String(RootRelsPart)) : QByteArray());

    const QFileInfo info(fileName);
    QByteArray tempName = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(tempName.data());
    if (fd < 0)
        throw Exception(QStringLiteral("No file can be written beside \"%1\": %2").arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
    ::close(fd);
    struct TempRemover
    {
        QByteArray name;
        bool keep = false;
        ~TempRemover()
        {
            if (!keep)
                ::unlink(name.constData());
        }
    } remover{tempName};

    int error = 0;
    std::unique_ptr<zip_t, ZipDiscard> target(zip_open(tempName.constData(), ZIP_TRUNCATE, &error));
    if (!target)
        throw Exception(QStringLiteral("No file can be written beside \"%1\".").arg(fileName));
    auto addBuffer = [&](const char *name, const QByteArray &bytes) {
        parts.push_back(bytes);
        zip_source_t *s = zip_source_buffer(target.get(), parts.back().constData(), zip_uint64_t(parts.back().size()), 0);
        if (!s)
            RaiseZip(target.get(), QStringLiteral("Writing \"%1\"").arg(QLatin1String(name)));
        const zip_int64_t index = zip_file_add(target.get(), name, s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(s);
            RaiseZip(target.get(), QStringLiteral("Writing \"%1\"").arg(QLatin1String(name)));
        }
        zip_set_file_compression(target.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    };
    bool wroteCustom = false, wroteRels = false;
    const zip_int64_t count = zip_get_num_entries(source.Handle(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *name = zip_get_name(source.Handle(), zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!name)
            RaiseZip(source.Handle(), QStringLiteral("Reading \"%1\"").arg(fileName));
        if (std::strcmp(name, ContentTypesPart) == 0) {
            addBuffer(name, types);
        } else if (std::strcmp(name, CustomPart) == 0) {
            addBuffer(name, custom);
            wroteCustom = true;
        } else if (std::strcmp(name, RootRelsPart) == 0) {
            addBuffer(name, rels);
            wroteRels = true;
        } else {
            // The entry's stored bytes as they are: neither inflated nor compressed again.
            zip_source_t *s = zip_source_zip(target.get(), source.Handle(), zip_uint64_t(i), ZIP_FL_COMPRESSED, 0, -1);
            if (!s)
                RaiseZip(target.get(), QStringLiteral("Copying \"%1\"").arg(QString::fromUtf8(name)));
            if (zip_file_add(target.get(), name, s, ZIP_FL_ENC_RAW) < 0) {
                zip_source_free(s);
                RaiseZip(target.get(), QStringLiteral("Copying \"%1\"").arg(QString::fromUtf8(name)));
            }
        }
    }
    if (!wroteRels)
        addBuffer(RootRelsPart, rels);
    if (!wroteCustom)
        addBuffer(CustomPart, custom);
    if (zip_close(target.get()) != 0)
        RaiseZip(target.get(), QStringLiteral("Writing \"%1\"").arg(fileName));
    (void)target.release();
    // The new package takes the old one's permissions, then its place.
    QFile::setPermissions(QString::fromLocal8Bit(tempName), QFile::permissions(fileName));
    if (::rename(tempName.constData(), QFile::encodeName(fileName).constData()) != 0)
        throw Exception(QStringLiteral("\"%1\" cannot be replaced: %2").arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
    remover.keep = true;
}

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
