#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Counts the attributes of each start tag in XML bytes as they arrive, chunk by chunk, in one linear
// pass, so that an element with more attributes than a format can hold is refused before the XML
// library sees it (libxml2 checks an element's attributes for duplicates pairwise: 200,000 of them
// keep it busy for minutes). Comments, CDATA sections, processing instructions, declarations and quoted
// values are skipped. It reads any ASCII-compatible encoding, and UTF-16 in either byte order when the text
// opens with a byte order mark or with "<": there it reads whole code units, since one outside ASCII may
// hold the byte of "<", "=", a quote or ">". Malformed XML is left to the parser to report.
class TXMLAttributeScan
{
public:
    explicit TXMLAttributeScan(int maxAttributes) : maxAttributes(maxAttributes) {}

    // False as soon as one element has more than maxAttributes attributes.
    bool Feed(const char *data, size_t size);
    int MaxAttributes() const { return maxAttributes; }

private:
    enum Width : uint8_t { Undecided, OneByte, TwoBytesLE, TwoBytesBE };
    bool FeedBytes(const char *data, size_t size);
    bool FeedUnits(const char *data, size_t size);
    enum State : uint8_t { Text, Open, Tag, Quoted, Skip, Bang, Comment, CData, Pi };
    int maxAttributes;
    State state = Text;
    char quote = 0;         // the quote that opened the value being skipped
    int attributes = 0;     // of the start tag being read
    int run = 0;            // closing characters seen in a row ("--", "]]", "?")
    std::string bang;       // the characters after "<!" until they tell a comment from CDATA or a declaration
    Width width = Undecided;
    char head[2] = {};      // the first bytes, kept until there are enough to choose the width
    uint8_t headSize = 0;
    bool hasPending = false; // UTF-16: the first byte of a code unit split by a chunk edge
    char pending = 0;
};
