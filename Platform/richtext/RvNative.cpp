/*
 * Stores a document as a compressed blob and loads documents back from the stored forms. Saving
 * produces rvxml, compresses it and puts the magic and a version byte in front; loading checks
 * these in the same order before it inflates anything. Each loading path first does a trial run on
 * a scratch document and touches the caller's document only after that has succeeded.
 */
#include "Platform/richtext/RvNative.h"

#include "Platform/richtext/Rtf.h"
#include "Platform/richtext/Rvxml.h"
#include "Platform/rtl/Compression.h"

#include <QTextDocument>

namespace {

// Without the closing zero of the literal: six bytes, so the version sits at offset 6 and the
// compressed data starts at 7.
constexpr qsizetype kMagicSize = sizeof(RvNativeMagic) - 1;

// Reads into a scratch document first, so that a failure leaves the caller's document as it was.
template <typename Read>
void ReadAside(QTextDocument &document, TRVStyle &style, Read read)
{
    QTextDocument scratch;
    TRVStyle scratchStyle;
    read(scratch, scratchStyle);
    // The scratch content travels to the caller as rvxml text, so only what that form can hold
    // arrives.
    const QByteArray xml = SaveRvxml(scratch, scratchStyle);
    LoadRvxml(xml, document, style);
}

} // namespace

bool IsRvNative(const QByteArray &bytes) { return bytes.startsWith(RvNativeMagic); }

QByteArray SaveRvNative(const QTextDocument &document, const TRVStyle &style)
{
    const QByteArray xml = SaveRvxml(document, style);
    QByteArray out = CompressBytesBehind(xml.constData(), xml.size(), kMagicSize + 1);
    memcpy(out.data(), RvNativeMagic, size_t(kMagicSize));
    out[kMagicSize] = char(RvNativeVersion);
    return out;
}

void LoadRvNative(const QByteArray &bytes, QTextDocument &document, TRVStyle &style)
{
    // The size test guarantees that the version byte read next exists.
    if (!IsRvNative(bytes) || bytes.size() <= kMagicSize)
        throw ERvxmlError(QStringLiteral("The data is no document of this program"));
    // The cast matters where char is signed: a version byte of 128 or more would otherwise compare
    // and print as negative.
    if ((unsigned char)bytes[kMagicSize] != RvNativeVersion)
        throw ERvxmlError(QStringLiteral("The document was written in version %1 of the document form, which this "
                                         "program cannot read")
                              .arg(int((unsigned char)bytes[kMagicSize])));
    QByteArray xml;
    // Inflating errors are turned into ERvxmlError, so a damaged blob reaches callers as the same
    // type as a wrong version.
    try {
        xml = DecompressBytes(bytes.constData() + kMagicSize + 1, bytes.size() - kMagicSize - 1);
    } catch (const std::exception &e) {
        throw ERvxmlError(QStringLiteral("The document is damaged: %1").arg(QString::fromUtf8(e.what())));
    }
    // Parsed whole before the document changes: a bad text raises and leaves it alone.
    QTextDocument scratch;
    TRVStyle scratchStyle;
    LoadRvxml(xml, scratch, scratchStyle);
    LoadRvxml(xml, document, style);
}

void LoadRvDocument(const QByteArray &bytes, QTextDocument &document, TRVStyle &style)
{
    if (IsRvNative(bytes)) {
        LoadRvNative(bytes, document, style);
        return;
    }
    // Only the first 256 bytes are examined, with blanks before the tag allowed; the loader still
    // gets all the bytes.
    const QByteArray head = bytes.left(256).trimmed();
    if (head.startsWith("<?xml") || head.startsWith("<rvxml")) {
        QTextDocument scratch;
        TRVStyle scratchStyle;
        LoadRvxml(bytes, scratch, scratchStyle);
        LoadRvxml(bytes, document, style);
        return;
    }
    if (IsRtf(bytes)) {
        ReadAside(document, style, [&](QTextDocument &d, TRVStyle &s) { RvFromRtf(bytes, d, s); });
        return;
    }
    throw ERvxmlError(QStringLiteral("The data is no document this program can read"));
}
