#pragma once

#include <QString>
#include <QStringList>

// The small conventions of texts that travel in one-line values and in the server's messages: escapes,
// message-type tags, localisable segments, typed markers and the extra-data section. All searches are
// case-sensitive; only MessageTypeTag ignores case.

// "/NL/" (CR LF, then indent), "/TAB/", "/SPC/" (eight blanks), "/EXCLM/" ("!"), "/AT/" ("@"), "/SMCLN/"
// (";"), each only when its switch is on.
QString DecodeTextEscapes(const QString &text, bool lineBreaks, bool tabs, bool blanks, bool exclamations,
                          bool ats, const QString &indent = QString(), bool semicolons = false);
// The reverse. Only CR LF pairs become "/NL/"; each run of eight blanks from the left becomes "/SPC/".
QString EncodeTextEscapes(const QString &text, bool lineBreaks, bool tabs, bool blanks, bool exclamations,
                          bool ats, bool semicolons = false);

// The kind of a "!MSGTYPE_...!" tag, or defaultKind for any other text.
int MessageTypeTag(const QString &tag, int defaultKind);
// Cuts the first tag out of text into tag; a tag without its closing "!" runs to the end of the text.
// Text and tag stay as they are when there is no tag.
void TakeMessageTypeTag(QString &text, QString &tag);

// "/LCSD/" id "/LCCD/" default text, "/LCPD/" before each parameter, "/LCED/".
QString EncodeLocalizableMessage(int id, const QString &defaultText, const QStringList &params = {});

// The server's typed markers shown in the user's format: "/DTSD/"stored date-time"/DTED/",
// "/TTSD/"hh:nn[:ss]"/TTED/", "/FLSD/"number[:pattern]"/FLED/". A bad date or time raises the stored-text
// parser's error; a number that does not read is 0. An opening marker without a closing one after it
// stays in the text as it is.
QString ExpandDateMarkers(const QString &text);
QString ExpandTimeMarkers(const QString &text);
QString ExpandFloatMarkers(const QString &text);
// Removes the first section from "/EXSD" to six characters after the "/" of "/EXED".
QString StripExtraMarkers(const QString &text);
