#pragma once

#include "Platform/rtl/Exception.h"

#include <QByteArray>

class QTextDocument;

// Rich text as fields and files store it. The reader and writer know what the rich edit shows: fonts,
// colours, bold, italic, underline, sizes, paragraph alignment and indents, bullets and any letter
// (written "\u" with a Windows-1250 stand-in for older readers). Everything else in a file (pictures,
// embedded objects, style sheets, document information) is passed over.

// RTF that cannot be read: nesting too deep, a group that never closes, a count past the end.
class ERtfError : public Exception
{
public:
    using Exception::Exception;
};

// Deeper nesting than any editor writes: the reader refuses it rather than growing its stack on a
// crafted file.
inline constexpr int MaxRtfGroupDepth = 128;

// Whether the bytes start as RTF does ("{\rtf").
bool IsRtf(const QByteArray &bytes);

// Replaces the document's text with the RTF's; raises ERtfError for what cannot be read.
void ReadRtf(const QByteArray &rtf, QTextDocument &document);

// The whole document as RTF (7-bit text).
QByteArray WriteRtf(const QTextDocument &document);

// Paragraph indents: the document keeps them in pixels of the screen's 96 per inch, the stored text
// and the rich edit's callers in points (pixels = points × 4/3).
double PointsToPixels(double points);
double PixelsToPoints(double pixels);
