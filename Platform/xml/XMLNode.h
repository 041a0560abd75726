#pragma once

#include <QList>
#include <QString>

#include <memory>

class TXMLDocData;
struct _xmlNode;

// A handle on one element of a TXMLDocument, as cheap to copy as a pointer. It holds no value of its own:
// every read and write goes to the document at once. The typed bindings derive from it.
//
// Elements are found by name, case-sensitively, first match. Child and the typed accessors create an
// absent element as the parent's last child, also when they only read it; FindChild and ChildValue never
// create. A handle stays usable as long as its element is part of the document it was taken from (a
// reload of the document leaves old handles on the old content); a handle on an element removed from the
// document must not be used.
class TXMLNode
{
public:
    TXMLNode() = default;
    TXMLNode(std::shared_ptr<TXMLDocData> doc, _xmlNode *node);

    bool IsNull() const { return node == nullptr; }
    explicit operator bool() const { return node != nullptr; }
    bool operator==(const TXMLNode &other) const { return node == other.node; }

    QString NodeName() const;
    // All text below the element; white space as it stands.
    QString Text() const;
    // Replaces the element's whole content with one text node ("" leaves it empty).
    void SetText(const QString &text) const;
    bool HasChildElements() const;

    TXMLNode FindChild(const char *name) const;
    TXMLNode Child(const char *name) const;
    TXMLNode AddChild(const char *name) const;
    // A new element before the parent's child node at nodeIndex (text nodes count); Count appends.
    TXMLNode InsertChild(int nodeIndex, const char *name) const;
    QList<TXMLNode> ChildElements() const;
    int ChildNodeCount() const;
    // Unlinks and frees a child element of this element.
    void RemoveChild(const TXMLNode &child) const;
    TXMLNode ParentNode() const;

    // Untyped child value: the element's text, or a null QString when it is absent or empty.
    QString ChildValue(const char *name) const;
    void SetChildValue(const char *name, const QString &value) const;
    // Tolerant reads: defaultValue when the element is absent, empty or does not convert.
    int ChildValueAsInteger(const char *name, int defaultValue) const;
    bool ChildValueAsBoolean(const char *name, bool defaultValue) const;

    // Typed access of the bindings (create on access; reads of an empty or bad text raise EConvertError).
    QString ReadString(const char *name) const;
    void WriteString(const char *name, const QString &value) const;
    int ReadInteger(const char *name) const;
    void WriteInteger(const char *name, int value) const;
    bool ReadBoolean(const char *name) const;
    void WriteBoolean(const char *name, bool value) const;

    // The element as XML text: start tag, content, end tag; no declaration, no indentation.
    QString XML() const;
    QByteArray XMLBytes() const; // the same in UTF-8
    // Whether XMLBytes() would equal `utf8`, read as it is written: the comparison stops at the first
    // difference and nothing of the size of the document is built.
    bool XMLBytesEqual(const QByteArray &utf8) const;

    _xmlNode *Handle() const { return node; }
    const std::shared_ptr<TXMLDocData> &DocData() const { return doc; }

private:
    void CheckNode() const;

    std::shared_ptr<TXMLDocData> doc;
    _xmlNode *node = nullptr;
};

// Value codecs of the typed bindings. "element" names the element in error texts.
int XmlTextToInteger(const QString &text, const char *element);
bool XmlTextToBoolean(const QString &text, const char *element);
bool TryXmlTextToInteger(const QString &text, int &value);
bool TryXmlTextToBoolean(const QString &text, bool &value);
QString BooleanToXmlText(bool value);
