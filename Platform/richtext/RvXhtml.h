#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QTextDocument;
class QTextImageFormat;
class TRVStyle;

// What a picture of the document becomes in XHTML: the src of its img (a "cid:" name of a mail part, a
// data URI); an empty text leaves the picture out. bytes are the picture's data, cls its class.
using TRvPictureHook = std::function<QString(const QByteArray &bytes, const QString &cls, int width, int height)>;

// The document as XHTML in UTF-8: paragraphs with their alignment and indents, text with its font as
// inline styles, hyperlinks (hyperlink styles) as links to their tags, tables with their spans and cell
// colours, pictures through the hook (PNG and JPEG as data URIs without one).
QByteArray RvToXhtml(const QTextDocument &document, const TRVStyle &style, const TRvPictureHook &hook = {});
