#pragma once

#include <QString>

// Texts that may reach a log or a message carry no secret: the contents of the password, certificate and
// proxy-credential elements of a request document are replaced by "***".
QString MaskSecretElements(const QString &text);

// What a log line or a message box shows of a reply: its first kReplyExcerptChars characters, masked, and
// its length when it is longer. A reply of any size costs the log and the user a few kilobytes.
constexpr qsizetype kReplyExcerptChars = 4096;
QString ReplyExcerpt(const QString &text);
// The same of a reply still in UTF-8: only the excerpt's bytes become text.
QString ReplyExcerptUtf8(const QByteArray &utf8);
