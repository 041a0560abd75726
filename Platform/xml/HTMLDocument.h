#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

struct _xmlDoc;
struct _xmlNode;

// An HTML document parsed by libxml2's HTML parser: no network, no DTD and no entities but HTML's own
// character references, a cap on the input. Missing html, head and body elements are implied, as a browser
// does. Used to rewrite a copy of an edited page without touching the page itself.
class THTMLDocument
{
public:
    using TElement = _xmlNode *;

    THTMLDocument();
    ~THTMLDocument();
    THTMLDocument(const THTMLDocument &) = delete;
    THTMLDocument &operator=(const THTMLDocument &) = delete;

    // Raises EDOMParseError for input larger than maxBytes or that gives no document.
    void Load(const QString &html, qint64 maxBytes = qint64(256) * 1024 * 1024);

    TElement Root() const;
    TElement Body() const; // nullptr without a body
    // The elements of that tag name (case ignored) in document order.
    std::vector<TElement> ElementsByTagName(const char *tag) const;

    static QString Attribute(TElement element, const char *name); // "" when missing
    static void SetAttribute(TElement element, const char *name, const QString &value);
    // The element and everything in it as HTML text.
    QString OuterHTML(TElement element) const;
    // The text a reader sees in the element: no script, style or head, blanks collapsed, a line break for
    // <br> and around blocks ("\r\n" between lines).
    static QString InnerText(TElement element);

private:
    _xmlDoc *doc = nullptr;
};
