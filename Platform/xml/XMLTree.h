#pragma once

#include "Platform/xml/XMLParser.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

// The light XML tree: tags with a name, an ordered attribute list, child tags and a text value, held in
// memory apart from any DOM. The newer server's answers, grid contexts, activity parameters and rich-text
// documents live in it. Names are compared case-sensitively.

// Attributes in document order; names need not be unique, lookups take the first.
class TXMLParams
{
public:
    int Count() const { return int(items.size()); }
    const QString &Name(int index) const;
    const QString &Value(int index) const;
    void SetValueAt(int index, const QString &value);

    int IndexOfName(const QString &name) const; // -1 when absent
    bool Has(const QString &name) const { return IndexOfName(name) >= 0; }
    QString GetValueByName(const QString &name) const; // "" when absent
    // Sets the first attribute of that name, or appends one.
    void SetValueByName(const QString &name, const QString &value);
    void Add(const QString &name, const QString &value);
    void Insert(int index, const QString &name, const QString &value); // index 0..Count
    void Delete(int index);
    bool Remove(const QString &name); // the first of that name
    void Clear() { items.clear(); }
    void Reserve(int count) { items.reserve(size_t(count)); }

private:
    struct Param
    {
        QString name;
        QString value;
    };
    void Check(int index, int limit) const;
    std::vector<Param> items;
};

class TXMLTag
{
public:
    explicit TXMLTag(const QString &name = QString());
    virtual ~TXMLTag();
    TXMLTag(const TXMLTag &) = delete;
    TXMLTag &operator=(const TXMLTag &) = delete;

    const QString &Name() const { return name; }
    void SetName(const QString &n) { name = n; }
    // The tag's own text (its direct text children joined; white space between child tags is not text).
    const QString &Value() const { return value; }
    void SetValue(const QString &v) { value = v; }
    void SetValue(QString &&v) { value = std::move(v); }
    TXMLParams &Params() { return params; }
    const TXMLParams &Params() const { return params; }
    TXMLTag *Parent() const { return parent; }

    // Child tags; an index outside 0..Count-1 raises EListError.
    int Count() const { return int(items.size()); }
    TXMLTag *Items(int index) const;
    int IndexOf(const TXMLTag *child) const; // -1 when not a child
    TXMLTag *GetTagByName(const QString &tagName) const; // first child of that name, or null

    TXMLTag *AddTag(const QString &tagName);
    TXMLTag *InsertTag(int index, const QString &tagName); // index 0..Count
    TXMLTag *AddTag(std::unique_ptr<TXMLTag> tag);
    TXMLTag *InsertTag(int index, std::unique_ptr<TXMLTag> tag);
    void DeleteTag(int index);
    std::unique_ptr<TXMLTag> ExtractTag(int index);
    void ClearTags() { items.clear(); }
    // For a walk that rebuilds the child list in one pass: TakeTags moves the children out as they are (still
    // this tag's: their parent is left alone, so that a long list is not written through once more), PutTags
    // appends a list, each tag this tag's or of none.
    std::vector<std::unique_ptr<TXMLTag>> TakeTags();
    void PutTags(std::vector<std::unique_ptr<TXMLTag>> tags);

    // A deep copy: name, value, attributes, child tags.
    std::unique_ptr<TXMLTag> Clone() const;
    // The tag as XML text, without declaration.
    QString XML() const;
    // The same text appended to out.
    void WriteTo(QString &out) const;

protected:
    void CheckIndex(int index, int limit) const;

    QString name;
    QString value;
    TXMLParams params;
    std::vector<std::unique_ptr<TXMLTag>> items;
    TXMLTag *parent = nullptr;
};

class TXMLTree;

// The reader of a streamed list's rows (TXMLTree::LoadStreamingRows).
class TXMLRowSink
{
public:
    virtual ~TXMLRowSink() = default;
    // head: the document as read up to the list (the document element, its children closed before the
    // list, and the list with its attributes). True: the list's child elements go to Row, not the tree.
    virtual bool TakeRows(const TXMLTree &head) = 0;
    virtual void Row(const TXMLRowAttribute *attributes, int count) = 0;
};

// The tree is the nameless container tag whose child is the document element.
class TXMLTree : public TXMLTag
{
public:
    TXMLTree();
    ~TXMLTree() override;

    QString Encoding = QStringLiteral("UTF-8");

    TXMLTag *DocumentElement() const { return Count() ? Items(0) : nullptr; }

    // Replace the content with a parsed text (safe parse; EDOMParseError on bad XML).
    void LoadFromString(const QString &text);
    void LoadFromBytes(const QByteArray &bytes);
    // As LoadFromBytes over UTF-8, where the rows of the first child of the document element named listName
    // may go to sink instead (ParseXmlStreamingRows): a long list is then read without a tree of its own.
    void LoadStreamingRows(const QByteArray &utf8, const QString &listName, TXMLRowSink &sink);
    // The XML declaration with Encoding, then the top tags.
    QString SaveToString() const;
    QByteArray SaveToBytes() const; // UTF-8
};
