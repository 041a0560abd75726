#pragma once

#include <QByteArray>
#include <QString>

// Base64 of the standard alphabet with "=" padding.
//
// Strict decoding accepts only whole groups of four alphabet characters with correct padding; lenient
// decoding skips line breaks, blanks and any other foreign character, accepts missing padding and stops at
// the first "=" — the forms that arrive from mail, the clipboard and older servers.
enum class TBase64Mode { Strict, Lenient };

// lineLength > 0 breaks the output into lines of that many characters joined with CRLF.
QByteArray Base64Encode(const QByteArray &data, int lineLength = 0);
// The same encoding, without line breaks, written straight into a text: no 8-bit copy first.
QString Base64EncodeText(const QByteArray &data);
// Appends the encoding of size bytes to out, in place: a text built piece by piece (a multiple of three
// bytes a piece until the last) needs no copy of the pieces. The caller reserves room to avoid regrowth.
void AppendBase64Text(QString &out, const char *data, qsizetype size);
// Strict mode raises EConvertError on malformed text.
QByteArray Base64Decode(const QByteArray &text, TBase64Mode mode = TBase64Mode::Lenient);
// Strict decoding without an exception.
bool TryBase64Decode(const QByteArray &text, QByteArray &out);
