#include "Platform/rtl/LargeBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <sys/mman.h>

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
constexpr std::uintptr_t kPage = 4096;

bool IsContinuationByte(char c) { return (quint8(c) & 0xC0) == 0x80; }

} // namespace

void AdviseHugePages(void *data, qsizetype size)
{
    if (!data || size < qsizetype(kHugePage))
        return;
    const auto from = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(size)) & ~(kPage - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
}

void ReserveAppend(QByteArray &buffer, qsizetype more)
{
    const qsizetype needed = buffer.size() + more;
    if (needed <= buffer.capacity())
        return;
    buffer.reserve(std::max(needed, 2 * buffer.capacity()));
    AdviseHugePages(buffer.data(), buffer.capacity());
}

QByteArray NewLargeBytes(qsizetype size)
{
    QByteArray b(size, Qt::Uninitialized);
    AdviseHugePages(b.data(), b.size());
    return b;
}

QString NewLargeText(qsizetype size)
{
    QString s(size, Qt::Uninitialized);
    AdviseHugePages(s.data(), s.size() * qsizetype(sizeof(QChar)));
    return s;
}

QByteArray Utf8OfLargeText(QStringView text, qsizetype piece)
{
    if (text.size() <= piece)
        return text.toUtf8();
    // A unit takes at most three bytes (a surrogate pair four for its two).
    QByteArray out = NewLargeBytes(text.size() * 3);
    qsizetype written = 0;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype n = std::min(piece, text.size() - at);
        // A surrogate pair stays in one piece: apart, each half would be a bad unit.
        if (at + n < text.size() && text[at + n - 1].isHighSurrogate() && text[at + n].isLowSurrogate())
            n += n > 1 ? -1 : 1;
        const QByteArray part = text.sliced(at, n).toUtf8();
        std::memcpy(out.data() + written, part.constData(), size_t(part.size()));
        written += part.size();
        at += n;
    }
    out.truncate(written);
    out.squeeze();
    return out;
}

QString TextOfLargeUtf8(QByteArrayView bytes, qsizetype piece)
{
    if (bytes.size() <= piece)
        return QString::fromUtf8(bytes);
    // A byte gives at most one unit (four bytes give two).
    QString out = NewLargeText(bytes.size());
    qsizetype written = 0;
    const char *b = bytes.data();
    const qsizetype size = bytes.size();
    for (qsizetype at = 0; at < size;) {
        // A piece ends before a byte that starts a sequence, so that no sequence and no bad byte reads
        // differently from the whole; and never before a byte-order mark, which only the text's start drops.
        qsizetype end = std::min(at + std::max<qsizetype>(piece, 1), size);
        while (end < size
               && (IsContinuationByte(b[end])
                   || (size - end >= 3 && quint8(b[end]) == 0xEF && quint8(b[end + 1]) == 0xBB && quint8(b[end + 2]) == 0xBF)))
            ++end;
        const QString part = QString::fromUtf8(bytes.sliced(at, end - at));
        std::memcpy(out.data() + written, part.constData(), size_t(part.size()) * sizeof(QChar));
        written += part.size();
        at = end;
    }
    out.truncate(written);
    out.squeeze();
    return out;
}
