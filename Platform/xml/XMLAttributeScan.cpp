/*
 * Runs a small state machine over XML bytes and stops at the first start tag with too many equals
 * signs outside quotes. Feed settles the character width from the first two bytes, then hands the
 * data to FeedBytes, directly or through FeedUnits, which narrows each UTF-16 unit to one byte.
 * Progress is kept in members, so a chunk may end anywhere, but chunks must come in order and each
 * text needs an object of its own.
 */
#include "Platform/xml/XMLAttributeScan.h"

#include <cstring>
#include <string_view>

namespace {

const char *Find(const char *p, const char *end, char c)
{
    return static_cast<const char *>(std::memchr(p, c, size_t(end - p)));
}

} // namespace

bool TXMLAttributeScan::Feed(const char *data, size_t size)
{
    if (width == Undecided) {
        // A first chunk may hold one byte or none; a lone first byte waits in head until a later
        // call brings the second.
        while (headSize < 2 && size > 0) {
            head[headSize++] = *data++;
            --size;
        }
        if (headSize < 2)
            return true;
        const auto b0 = uint8_t(head[0]), b1 = uint8_t(head[1]);
        if ((b0 == 0xFF && b1 == 0xFE) || (b0 == '<' && b1 == 0))
            width = TwoBytesLE;
        else if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0 && b1 == '<'))
            width = TwoBytesBE;
        else
            width = OneByte;
        // The two bytes held back go through first; data and size have already moved past them, so
        // no byte is read twice.
        if (!(width == OneByte ? FeedBytes(head, 2) : FeedUnits(head, 2)))
            return false;
    }
    return width == OneByte ? FeedBytes(data, size) : FeedUnits(data, size);
}

bool TXMLAttributeScan::FeedUnits(const char *data, size_t size)
{
    // Each code unit becomes its ASCII character, or a neutral one outside ASCII, so that the bytes
    // of a character outside ASCII never read as markup.
    constexpr char neutral = 'x';
    char narrow[4096];
    size_t n = 0;
    const bool le = width == TwoBytesLE;
    for (size_t i = 0; i < size; ++i) {
        if (!hasPending) {
            pending = data[i];
            hasPending = true;
            continue;
        }
        hasPending = false;
        const auto first = uint8_t(pending), second = uint8_t(data[i]);
        // Little-endian 3C 00 gives 0x003C, a real "<". 3D 01 gives 0x013D and becomes the neutral
        // character, where a reading byte by byte would have counted an "=".
        const unsigned unit = le ? first | unsigned(second) << 8 : unsigned(first) << 8 | second;
        narrow[n++] = unit < 0x80 ? char(unit) : neutral;
        if (n == sizeof narrow) {
            if (!FeedBytes(narrow, n))
                return false;
            n = 0;
        }
    }
    return FeedBytes(narrow, n);
}

bool TXMLAttributeScan::FeedBytes(const char *data, size_t size)
{
    const char *p = data;
    const char *const end = data + size;
    while (p < end) {
        switch (state) {
        case Text: {
            const char *lt = Find(p, end, '<');
            if (!lt)
                return true;
            p = lt + 1;
            state = Open;
            break;
        }
        case Open: {
            const char c = *p;
            // Zero bytes are passed over here and in the states below that match sequences, so
            // they cannot part "<" from "!" or one dash from the next.
            if (c == '\0') {
                ++p;
            } else if (c == '!') {
                ++p;
                bang.clear();
                state = Bang;
            } else if (c == '?') {
                ++p;
                run = 0;
                state = Pi;
            } else if (c == '/') {
                ++p;
                state = Skip;
            } else {
                // Reset here and not in Tag, since Tag is entered again after each quoted value. p
                // stays put, so Tag reads c itself.
                attributes = 0;
                state = Tag; // c is the name's first character
            }
            break;
        }
        case Tag:
            // Every attribute has one "=" outside its quoted value.
            for (; p < end; ++p) {
                const char c = *p;
                if (c == '=') {
                    // With a limit of 2, the third "=" of a tag ends the scan before its value is
                    // read.
                    if (++attributes > maxAttributes)
                        return false;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                    state = Quoted;
                    ++p;
                    break;
                } else if (c == '>') {
                    state = Text;
                    ++p;
                    break;
                } else if (c == '<') { // not well-formed; the parser reports it
                    state = Open;
                    ++p;
                    break;
                }
            }
            break;
        case Quoted: {
            const char *q = Find(p, end, quote);
            if (!q)
                return true;
            p = q + 1;
            state = Tag;
            break;
        }
        case Skip: { // an end tag or a declaration
            const char *gt = Find(p, end, '>');
            if (!gt)
                return true;
            p = gt + 1;
            state = Text;
            break;
        }
        case Bang: {
            const char c = *p++;
            if (c == '\0')
                break;
            // Grows only while it can still become one of the two openings: a single dash waits
            // for more, a "D" goes to Skip.
            bang += c;
            constexpr std::string_view comment = "--", cdata = "[CDATA[";
            if (bang == comment || bang == cdata) {
                // The opening dashes do not count towards the closing ones: a ">" straight after
                // them leaves the comment open.
                run = 0;
                state = bang == comment ? Comment : CData;
            } else if (c == '>') {
                // This ">" is already consumed; Skip would search for another one and swallow what
                // lies between.
                state = Text;
            } else if (!comment.starts_with(bang) && !cdata.starts_with(bang)) {
                state = Skip;
            }
            break;
        }
        case Comment:
        case CData:
        case Pi: {
            // The end: "-->", "]]>" or "?>".
            const char closer = state == Comment ? '-' : state == CData ? ']' : '?';
            const int needed = state == Pi ? 1 : 2;
            for (; p < end; ++p) {
                const char c = *p;
                if (c == '\0')
                    continue;
                // At least, not exactly: "]]]>" ends a CDATA section too, with run at 3.
                if (c == '>' && run >= needed) {
                    state = Text;
                    ++p;
                    break;
                }
                run = c == closer ? run + 1 : 0;
            }
            break;
        }
        }
    }
    return true;
}
