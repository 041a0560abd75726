#pragma once

// Small office files that inflate to far more than they weigh, written part by part so that making them
// never holds the inflated bytes: a workbook with millions of empty shared texts and a Word document with
// one huge part. For the readers' tests and the benchmark of their memory.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace hostile_office {

// A part made of a head, a piece repeated `count` times and a tail, produced as libzip reads it.
struct TRepeatedPart
{
    QByteArray Head, Piece, Tail;
    qint64 Count = 0;
    qint64 At = 0; // bytes produced so far

    qint64 Size() const { return Head.size() + Piece.size() * Count + Tail.size(); }
    qint64 Read(char *out, qint64 room)
    {
        qint64 n = 0;
        while (n < room && At < Size()) {
            const qint64 pieces = Piece.size() * Count;
            const QByteArray *from = nullptr;
            qint64 offset = 0;
            if (At < Head.size()) {
                from = &Head;
                offset = At;
            } else if (At < Head.size() + pieces) {
                from = &Piece;
                offset = (At - Head.size()) % Piece.size();
            } else {
                from = &Tail;
                offset = At - Head.size() - pieces;
            }
            const qint64 take = std::min(room - n, qint64(from->size()) - offset);
            std::memcpy(out + n, from->constData() + offset, size_t(take));
            n += take;
            At += take;
        }
        return n;
    }
};

inline zip_int64_t ReadRepeated(void *state, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto *part = static_cast<TRepeatedPart *>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN: part->At = 0; return 0;
    case ZIP_SOURCE_READ: return part->Read(static_cast<char *>(data), qint64(len));
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = static_cast<zip_stat_t *>(data);
        zip_stat_init(st);
        st->size = zip_uint64_t(part->Size());
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR: return 2 * sizeof(int);
    case ZIP_SOURCE_FREE: delete part; return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: return -1;
    }
}

// Writes a package of the given small parts and one repeated part, at the strongest deflate; true when written.
inline bool WritePackage(const QString &file, const std::vector<std::pair<const char *, QByteArray>> &parts,
                         const char *repeatedName, TRepeatedPart repeated)
{
    QFile::remove(file);
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    bool ok = true;
    const auto add = [&](const char *name, zip_source_t *source) {
        const zip_int64_t index = source ? zip_file_add(z, name, source, ZIP_FL_OVERWRITE) : -1;
        if (index < 0) {
            if (source)
                zip_source_free(source);
            ok = false;
            return;
        }
        zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
    };
    std::vector<QByteArray> keep;
    keep.reserve(parts.size());
    for (const auto &[name, bytes] : parts) {
        keep.push_back(bytes);
        add(name, zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0));
    }
    add(repeatedName, zip_source_function(z, &ReadRepeated, new TRepeatedPart(std::move(repeated))));
    if (zip_close(z) != 0) {
        zip_discard(z);
        return false;
    }
    return ok;
}

inline const QByteArray kTypes = "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";

// A workbook whose shared texts are `count` (rounded down to thousands) empty ones; 20 million make some
// 800 KB.
inline bool WriteManySharedStrings(const QString &file, qint64 count)
{
    const QByteArray main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    TRepeatedPart strings;
    strings.Head = "<sst xmlns=\"" + main + "\" count=\"" + QByteArray::number(count) + "\">";
    // In runs of a thousand, so that making the part does not take longer than reading it.
    strings.Piece = QByteArray("<si><t/></si>").repeated(1000);
    strings.Count = count / 1000;
    strings.Tail = "</sst>";
    return WritePackage(file,
                        {{"[Content_Types].xml", kTypes},
                         {"xl/workbook.xml", "<workbook xmlns=\"" + main + "\"><sheets><sheet name=\"A\" sheetId=\"1\"/></sheets></workbook>"},
                         {"xl/worksheets/sheet1.xml",
                          "<worksheet xmlns=\"" + main + "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>"}},
                        "xl/sharedStrings.xml", std::move(strings));
}

// A Word document whose main part is one text run of `bytes` letters (rounded down to 4 KB); 400 MB make
// some 400 KB.
inline bool WriteHugeMainPart(const QString &file, qint64 bytes)
{
    TRepeatedPart body;
    body.Head = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p><w:r><w:t>";
    body.Piece = QByteArray(4096, 'a');
    body.Count = bytes / 4096;
    body.Tail = "</w:t></w:r></w:p></w:body></w:document>";
    return WritePackage(file, {{"[Content_Types].xml", kTypes}}, "word/document.xml", std::move(body));
}

} // namespace hostile_office
