/*
 * Generates the accessor bodies of the request document's classes from the element tables in
 * Request.h, and opens a document as one of its three root types. Each block names a class in
 * DV_XML_CLS and expands that class's table, so a scalar accessor becomes a read or write of the
 * child element with the same name. The plain value lists are written by hand, because their items
 * carry a bare text rather than named children. BindRoot is the one place here that checks an
 * element's name.
 */
#include "Client/helpers/Request.h"

#include "Platform/xml/XMLDocument.h"
#include "Platform/xml/XMLErrors.h"

// #n turns the member name into the element name, so renaming an entry in a table also changes the
// XML that is read and written. The setters are const because they change the document, not the
// handle.
#define DV_XML_DEF_S(n)                                                                                        \
    QString DV_XML_CLS::n() const { return ReadString(#n); }                                                   \
    void DV_XML_CLS::Set_##n(const QString &value) const { WriteString(#n, value); }
#define DV_XML_DEF_I(n)                                                                                        \
    int DV_XML_CLS::n() const { return ReadInteger(#n); }                                                      \
    void DV_XML_CLS::Set_##n(int value) const { WriteInteger(#n, value); }
#define DV_XML_DEF_B(n)                                                                                        \
    bool DV_XML_CLS::n() const { return ReadBoolean(#n); }                                                     \
    void DV_XML_CLS::Set_##n(bool value) const { WriteBoolean(#n, value); }
// A single child is looked up first and its node wrapped in T.
#define DV_XML_DEF_C(n, T)                                                                                     \
    T DV_XML_CLS::n() const { return T(Child(#n)); }
// A list gets this element and the item name instead, so it is bound to the parent and not to a
// child of its own.
#define DV_XML_DEF_L(n, T)                                                                                     \
    T DV_XML_CLS::n() const { return T(*this, #n); }
// The five macros are passed by position, so their order must match the (S, I, B, C, L) parameters
// of the tables.
#define DV_XML_DEFINE(TABLE) TABLE(DV_XML_DEF_S, DV_XML_DEF_I, DV_XML_DEF_B, DV_XML_DEF_C, DV_XML_DEF_L)

// DV_XML_CLS is read when the table expands, not when the macros above are defined. It must
// therefore be set before each expansion, and undefined before it can be given another class.
#define DV_XML_CLS TXMLRequest
DV_XML_DEFINE(DV_XML_REQUEST)
#undef DV_XML_CLS
#define DV_XML_CLS TXMLHeader
DV_XML_DEFINE(DV_XML_HEADER)
#undef DV_XML_CLS
#define DV_XML_CLS TXMLBody
DV_XML_DEFINE(DV_XML_BODY)
#undef DV_XML_CLS
#define DV_XML_CLS TXMLEditContext
DV_XML_DEFINE(DV_XML_EDITCONTEXT)
#undef DV_XML_CLS
#define DV_XML_CLS TXMLCurObject
DV_XML_DEFINE(DV_XML_CUROBJECT)
#undef DV_XML_CLS
#define DV_XML_CLS TXMLPrintProcessor
DV_XML_DEFINE(DV_XML_PRINTPROCESSOR)
#undef DV_XML_CLS
#define DV_XML_CLS TXMLPrintField
DV_XML_DEFINE(DV_XML_PRINTFIELD)
#undef DV_XML_CLS
#define DV_XML_CLS TXMLPrintTable
DV_XML_DEFINE(DV_XML_PRINTTABLE)
#undef DV_XML_CLS
#define DV_XML_CLS TXMLUserPreferences
DV_XML_DEFINE(DV_XML_NAMEVALUE)
#undef DV_XML_CLS
#define DV_XML_CLS TXMLGlobalFilterValues
DV_XML_DEFINE(DV_XML_NAMEVALUE)
#undef DV_XML_CLS
#define DV_XML_CLS TXMLMasterFieldValues
DV_XML_DEFINE(DV_XML_NAMEVALUE)
#undef DV_XML_CLS
#define DV_XML_CLS TXMLTransposeFields
DV_XML_DEFINE(DV_XML_NAMEVALUE)
#undef DV_XML_CLS
#define DV_XML_CLS TXMLFilterValues
DV_XML_DEFINE(DV_XML_FILTERVALUES)
#undef DV_XML_CLS
#define DV_XML_CLS TXMLViewSpecOverrides
DV_XML_DEFINE(DV_XML_VIEWSPECOVERRIDES)
#undef DV_XML_CLS
#define DV_XML_CLS TXMLSenderField
DV_XML_DEFINE(DV_XML_SENDERFIELD)
#undef DV_XML_CLS
#define DV_XML_CLS TXMLModuleVersions
DV_XML_DEFINE(DV_XML_MODULEVERSIONS)
#undef DV_XML_CLS
#define DV_XML_CLS TXMLReconcileMessages
DV_XML_DEFINE(DV_XML_RECONCILEMESSAGES)
#undef DV_XML_CLS
#define DV_XML_CLS TXMLUserInputSpec
DV_XML_DEFINE(DV_XML_USERINPUTSPEC)
#undef DV_XML_CLS
#define DV_XML_CLS TXMLDownloadFileList
DV_XML_DEFINE(DV_XML_DOWNLOADFILELIST)
#undef DV_XML_CLS
#define DV_XML_CLS TXMLLookup
DV_XML_DEFINE(DV_XML_LOOKUP)
#undef DV_XML_CLS
#define DV_XML_CLS TXMLObjectList
DV_XML_DEFINE(DV_XML_OBJECTLIST)
#undef DV_XML_CLS
#define DV_XML_CLS TXMLObjects
DV_XML_DEFINE(DV_XML_OBJECTS)
#undef DV_XML_CLS

int TXMLIntegerList::Items(int index) const { return XmlTextToInteger(Node(index).Text(), ItemTag()); }

// QString::number ignores the user's locale, so the stored text has no digit grouping. The new
// node is returned so that the caller can go on working with it.
TXMLNode TXMLIntegerList::Add(int value) const
{
    const TXMLNode item = AddNode();
    item.SetText(QString::number(value));
    return item;
}

TXMLNode TXMLIntegerList::Insert(int nodeIndex, int value) const
{
    const TXMLNode item = InsertNode(nodeIndex);
    item.SetText(QString::number(value));
    return item;
}

// The text is returned unconverted, so an empty item is a valid value here, unlike in the integer
// list.
QString TXMLString_List::Items(int index) const { return Node(index).Text(); }

TXMLNode TXMLString_List::Add(const QString &value) const
{
    const TXMLNode item = AddNode();
    item.SetText(value);
    return item;
}

TXMLNode TXMLString_List::Insert(int nodeIndex, const QString &value) const
{
    const TXMLNode item = InsertNode(nodeIndex);
    item.SetText(value);
    return item;
}

// Shared by the three Get functions below: an empty document gets a root of the wanted name, and
// an existing root must already have it.
static TXMLNode BindRoot(TXMLDocument &doc, const char *name)
{
    const TXMLNode root = doc.DocumentElement();
    if (!root)
        return doc.CreateDocumentElement(name);
    // The comparison is case-sensitive, so a root "request" is refused where "Request" is
    // expected; the document is left unchanged in that case.
    if (root.NodeName() != QLatin1String(name))
        throw EXMLDocError(QStringLiteral("The document's root is \"%1\", not \"%2\"")
                               .arg(root.NodeName(), QLatin1String(name)));
    return root;
}

// The typed constructor accepts a node of any name, so the check in BindRoot has to come first.
IXMLRequest GetRequest(TXMLDocument &doc) { return TXMLRequest(BindRoot(doc, "Request")); }

IXMLObjectList GetObjectList(TXMLDocument &doc) { return TXMLObjectList(BindRoot(doc, "ObjectList")); }

IXMLObjects GetObjects(TXMLDocument &doc) { return TXMLObjects(BindRoot(doc, "Objects")); }
