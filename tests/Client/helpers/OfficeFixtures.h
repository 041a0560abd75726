/*
 * Opens zip packages and queries their XML for the office tests. A test takes an entry's unpacked
 * bytes from ZipEntry and gives them to XPathTexts, or compares StoredEntries from before and
 * after a rewrite. Failures to open or parse come back as marker text or an empty map, so they
 * show up in the caller's comparison. Each call opens and closes the archive itself, which lets a
 * test rewrite the file in between.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <zip.h>

#include <map>
#include <utility>
#include <vector>

// Reads packages with libzip and libxml2 alone, so that a test never checks our writers with our readers.
namespace OfficeFixtures {

inline QByteArray ZipEntry(const QString &file, const char *name)
{
    int error = 0;
    zip_t *z = zip_open(file.toLocal8Bit().constData(), ZIP_RDONLY, &error);
    if (!z)
        return "<no zip>";
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(z, name, 0, &st) == 0) {
        zip_file_t *f = zip_fopen(z, name, 0);
        // The buffer must have the unpacked size before the read, as zip_fread writes straight
        // into it.
        out.resize(qsizetype(st.size));
        zip_fread(f, out.data(), st.size);
        zip_fclose(f);
    } else {
        out = "<missing>";
    }
    // zip_discard closes the archive without writing anything back.
    zip_discard(z);
    return out;
}

// Stored (compressed) bytes, CRC and method of every entry, by name.
struct StoredEntry
{
    QByteArray raw;
    quint32 crc = 0;
    int method = 0;
    bool operator==(const StoredEntry &o) const { return raw == o.raw && crc == o.crc && method == o.method; }
};

inline std::map<QString, StoredEntry> StoredEntries(const QString &file)
{
    std::map<QString, StoredEntry> entries;
    int error = 0;
    zip_t *z = zip_open(file.toLocal8Bit().constData(), ZIP_RDONLY, &error);
    if (!z)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        StoredEntry e;
        e.crc = st.crc;
        e.method = st.comp_method;
        // ZIP_FL_COMPRESSED returns the bytes as stored, so an entry that was unpacked and packed
        // again can differ even with equal content. The length to read is then comp_size, not
        // size.
        zip_file_t *f = zip_fopen_index(z, zip_uint64_t(i), ZIP_FL_COMPRESSED);
        e.raw.resize(qsizetype(st.comp_size));
        zip_fread(f, e.raw.data(), st.comp_size);
        zip_fclose(f);
        // The name belongs to the archive, so it is copied into a QString before zip_discard.
        entries[QString::fromUtf8(st.name)] = e;
    }
    zip_discard(z);
    return entries;
}

// The texts an XPath expression selects, with the prefixes "s" (spreadsheet main), "cp" (custom
// properties), "vt", "ct" (content types) and "r" (package relationships).
inline QStringList XPathTexts(const QByteArray &xml, const char *expression)
{
    QStringList out;
    xmlDoc *doc = xmlReadMemory(xml.constData(), int(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
    if (!doc)
        return {QStringLiteral("<bad xml>")};
    xmlXPathContext *ctx = xmlXPathNewContext(doc);
    const std::pair<const char *, const char *> ns[] = {
        {"s", "http://schemas.openxmlformats.org/spreadsheetml/2006/main"},
        {"cp", "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties"},
        {"vt", "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"},
        {"ct", "http://schemas.openxmlformats.org/package/2006/content-types"},
        {"r", "http://schemas.openxmlformats.org/package/2006/relationships"},
    };
    // In XPath a name without a prefix matches only elements in no namespace, so expressions need
    // these prefixes even where the document declares a default namespace.
    for (const auto &[prefix, uri] : ns)
        xmlXPathRegisterNs(ctx, reinterpret_cast<const xmlChar *>(prefix), reinterpret_cast<const xmlChar *>(uri));
    xmlXPathObject *result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>(expression), ctx);
    // An invalid expression gives a null result and a count or string has no node set; both end as
    // an empty list.
    if (result && result->nodesetval)
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            // xmlNodeGetContent returns a copy that the caller must free.
            xmlChar *t = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
            out << QString::fromUtf8(reinterpret_cast<const char *>(t));
            xmlFree(t);
        }
    // The node set points into the document, so the document is freed last.
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(ctx);
    xmlFreeDoc(doc);
    return out;
}

} // namespace OfficeFixtures
