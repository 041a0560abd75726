#pragma once

#include <QStringView>

#include <cstdint>

// Sort weights of UTF-16 code units for the data set's text order: digits after punctuation, letters
// after digits, Latin letters in Slovenian order (c, č, ć, d, đ, ... s, š, ... z, ž) with every other
// accented form right after its base letter. The case-insensitive weight is one for both cases; the
// case-sensitive one puts the lower case right before the upper. Weights are never 0, so 0 can end a key.
namespace Collation {

const uint16_t *CaseInsensitiveWeights(); // 65536 entries
const uint16_t *CaseSensitiveWeights();   // 65536 entries

// -1, 0, 1 by the weights; a proper prefix orders first.
int Compare(QStringView a, QStringView b, bool caseInsensitive);
// Whether text begins with prefix by the weights.
bool StartsWith(QStringView text, QStringView prefix, bool caseInsensitive);

} // namespace Collation
