/*
 * Ranks the 65536 UTF-16 code units once and compares texts by those ranks. Build gives each unit
 * a packed sort key, with LatinBase and SlovenianSub placing the Latin letters, then sorts the
 * units and numbers them into one table that ignores case and one that separates it. Get builds
 * the tables on first use, so Compare and StartsWith only read arrays.
 */
#include "Platform/data/Collation.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct Tables
{
    uint16_t ci[65536];
    uint16_t cs[65536];
};

// Base letter of a Latin letter with its accents taken off, or 0 when it has none.
char16_t LatinBase(char16_t lower)
{
    switch (lower) {
    case 0x0111: return u'd'; // đ
    case 0x0142: return u'l'; // ł
    case 0x00F8: return u'o'; // ø
    case 0x00E6: return u'a'; // æ
    case 0x0153: return u'o'; // œ
    case 0x00DF: return u's'; // ß
    case 0x0131: return u'i'; // dotless i
    default: break;
    }
    char16_t c = lower;
    // Each pass takes off one layer of accents: ǖ becomes ü and then u. Greek ά ends at a letter
    // without a decomposition and gives 0.
    for (int depth = 0; depth < 4; ++depth) {
        if (c >= u'a' && c <= u'z')
            return c;
        const QChar ch(c);
        const QString d = ch.decomposition();
        if (d.isEmpty())
            return 0;
        // A compatibility form counts only when it stands for a single unit; ǆ expands to two, so
        // it gets no base letter.
        if (ch.decompositionTag() != QChar::Canonical && d.size() != 1)
            return 0;
        c = QChar(d.at(0)).toLower().unicode();
    }
    return 0;
}

// Slovenian letters that are letters of their own, placed after their base letter.
int SlovenianSub(char16_t lower)
{
    switch (lower) {
    case 0x010D: return 1; // č
    case 0x0107: return 2; // ć
    case 0x0161: return 1; // š
    case 0x017E: return 1; // ž
    case 0x0111: return 1; // đ
    default: return 0;
    }
}

Tables *Build()
{
    auto *t = new Tables;
    struct Entry { uint64_t key; uint32_t upper; char16_t unit; };
    std::vector<Entry> entries(65536);
    for (uint32_t u = 0; u < 65536; ++u) {
        const QChar ch(static_cast<char16_t>(u));
        const bool surrogate = ch.isSurrogate();
        const char16_t lower = surrogate ? char16_t(u) : ch.toLower().unicode();
        const bool upper = lower != u;
        uint64_t group, major, minor;
        if (!surrogate && ch.isDigit()) {
            group = 1; major = uint64_t(ch.digitValue()); minor = lower;
        } else if (!surrogate && ch.isLetter()) {
            const char16_t base = LatinBase(lower);
            if (base) {
                const int sub = SlovenianSub(lower);
                group = 2;
                // Four places per base letter leave room for the letters that follow it: c is 2 *
                // 4 + 0 = 8, č 9, ć 10 and d 12.
                major = uint64_t(base - u'a') * 4 + uint64_t(sub);
                // Other accented forms share the major of their base and follow it by minor: à has
                // 224 + 1 = 225, a has 0.
                minor = (sub || lower == base) ? 0 : uint64_t(lower) + 1;
            } else {
                group = 3; major = lower; minor = 0;
            }
        } else {
            group = 0; major = lower; minor = 0;
        }
        entries[u] = {(group << 56) | (major << 32) | minor, upper ? 1u : 0u, char16_t(u)};
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.key != b.key)
            return a.key < b.key;
        if (a.upper != b.upper)
            return a.upper < b.upper;
        return a.unit < b.unit;
    });
    uint32_t ciRank = 0, csRank = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry &e = entries[i];
        if (i == 0 || e.key != entries[i - 1].key)
            ++ciRank;
        // The key is built from the lower case, so both cases share it and a change of upper alone
        // raises only csRank.
        if (i == 0 || e.key != entries[i - 1].key || e.upper != entries[i - 1].upper)
            ++csRank;
        // Ranks start at 1; a rank of 65536 would wrap to 0, which is kept free to end keys.
        t->ci[e.unit] = uint16_t(std::min<uint32_t>(ciRank, 65535));
        t->cs[e.unit] = uint16_t(std::min<uint32_t>(csRank, 65535));
    }
    return t;
}

const Tables &Get()
{
    // The static is initialised once even with several threads, and it is not freed, so pointers
    // to the tables stay valid.
    static Tables *tables = Build();
    return *tables;
}

} // namespace

namespace Collation {

const uint16_t *CaseInsensitiveWeights() { return Get().ci; }
const uint16_t *CaseSensitiveWeights() { return Get().cs; }

int Compare(QStringView a, QStringView b, bool caseInsensitive)
{
    const uint16_t *w = caseInsensitive ? Get().ci : Get().cs;
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const uint16_t x = w[a[i].unicode()], y = w[b[i].unicode()];
        // The first differing unit decides; length counts only when the shorter text is used up.
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool StartsWith(QStringView text, QStringView prefix, bool caseInsensitive)
{
    if (prefix.size() > text.size())
        return false;
    return Compare(text.first(prefix.size()), prefix, caseInsensitive) == 0;
}

} // namespace Collation
