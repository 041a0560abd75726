#pragma once

#include <QByteArray>

#include <libxml/parser.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>
#include <vector>

// The floor of loading a table's rows out of an XML answer: libxml2's SAX2 parser over the UTF-8 bytes,
// no tree, and each row element's attribute values (by their place) stored by their column's type in
// plain columns: whole numbers and amounts read as numbers, dates as day numbers, texts as UTF-16 one
// after another in their column's characters.
enum class TFloorColumn { Integer, Amount, Text, DateTime };

class TSaxRowsFloor
{
public:
    TSaxRowsFloor(const char *rowElement, std::vector<TFloorColumn> types) : row(rowElement), kinds(std::move(types)) {}

    // The number of rows stored; -1 when the bytes do not parse.
    qsizetype Load(const QByteArray &utf8)
    {
        // The columns keep their room from the last load, as a table kept open does.
        numbers.resize(kinds.size());
        texts.resize(kinds.size());
        for (size_t k = 0; k < kinds.size(); ++k) {
            numbers[k].clear();
            texts[k].clear();
        }
        rows = 0;
        xmlSAXHandler h;
        std::memset(&h, 0, sizeof h);
        h.initialized = XML_SAX2_MAGIC;
        h.startElementNs = &TSaxRowsFloor::OnStart;
        xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&h, this, nullptr, 0, nullptr);
        if (!ctxt)
            return -1;
        xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_HUGE);
        const int rc = xmlParseChunk(ctxt, utf8.constData(), int(utf8.size()), 1);
        const bool ok = rc == 0 && ctxt->wellFormed;
        xmlFreeParserCtxt(ctxt);
        return ok ? rows : -1;
    }

private:
    static void OnStart(void *ctx, const xmlChar *localname, const xmlChar *, const xmlChar *, int, const xmlChar **,
                        int count, int, const xmlChar **attributes)
    {
        auto *self = static_cast<TSaxRowsFloor *>(ctx); // the user data given to the parser
        if (std::strcmp(reinterpret_cast<const char *>(localname), self->row) != 0)
            return;
        ++self->rows;
        const size_t n = std::min(size_t(count), self->kinds.size());
        for (size_t k = 0; k < n; ++k) {
            // localname, prefix, URI, value, end of value
            const char *v = reinterpret_cast<const char *>(attributes[5 * k + 3]);
            const char *end = reinterpret_cast<const char *>(attributes[5 * k + 4]);
            switch (self->kinds[k]) {
            case TFloorColumn::Integer: {
                long long i = 0;
                std::from_chars(v, end, i);
                self->numbers[k].push_back(double(i));
                break;
            }
            case TFloorColumn::Amount: {
                double d = 0;
                std::from_chars(v, end, d);
                self->numbers[k].push_back(d);
                break;
            }
            case TFloorColumn::DateTime:
                self->numbers[k].push_back(DayNumber(v, end));
                break;
            case TFloorColumn::Text:
                AppendUtf16(self->texts[k], v, end);
                self->numbers[k].push_back(double(self->texts[k].size()));
                break;
            }
        }
    }

    // A text's UTF-8 decoded onto the end of its column's characters (its end kept among the numbers).
    static void AppendUtf16(std::vector<char16_t> &out, const char *v, const char *end)
    {
        const auto *p = reinterpret_cast<const unsigned char *>(v);
        const auto *e = reinterpret_cast<const unsigned char *>(end);
        while (p < e) {
            unsigned c = *p++;
            if (c >= 0x80) {
                const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
                c &= 0x3F >> more;
                for (int i = 0; i < more && p < e; ++i)
                    c = c << 6 | (*p++ & 0x3F);
            }
            if (c >= 0x10000) {
                out.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
                out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
            } else {
                out.push_back(char16_t(c));
            }
        }
    }

    // "yyyy-mm-ddThh:nn:ss" as days since 30.12.1899 and the part of the day.
    static double DayNumber(const char *v, const char *end)
    {
        if (end - v < 19)
            return 0;
        const auto num = [v](int at, int len) {
            int x = 0;
            for (int i = 0; i < len; ++i)
                x = x * 10 + (v[at + i] - '0');
            return x;
        };
        int y = num(0, 4);
        const int m = num(5, 2), d = num(8, 2);
        y -= m <= 2;
        const int era = y / 400;
        const int yoe = y - era * 400;
        const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        const int days = era * 146097 + doe - 693899; // 1899-12-30 is day 0
        return days + (num(11, 2) * 3600 + num(14, 2) * 60 + num(17, 2)) / 86400.0;
    }

    const char *row;
    std::vector<TFloorColumn> kinds;
    std::vector<std::vector<double>> numbers;
    std::vector<std::vector<char16_t>> texts; // a text column's characters, one after another
    qsizetype rows = 0;
};
