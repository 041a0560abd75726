/*
 * Describes the request document as macro tables and turns each table into a class of typed
 * accessors. The tables are expanded twice, here into declarations and in Request.cpp into
 * definitions, so a new element needs one new table entry and no other code. A caller starts at
 * GetRequest, steps through Header or Body to child handles and lists, and reads or sets values
 * there. The order of declarations matters: item classes come first, then the list aliases built
 * on them, then the classes whose tables name those aliases.
 */
#pragma once

// Typed binding of the request document: root Request with Header, Body and Signature, every value the
// text of a child element. Requests and replies have one shape. The classes are handles on the elements
// of a TXMLDocument (see TXMLNode): reads and writes go to the document at once, absent elements are
// created on access, reads of an empty or malformed integer or boolean raise EConvertError.
//
// Each element is declared once in the tables below (kind, name[, bound type]); the kinds are
//   S string, I integer, B boolean, C single child element, L list of repeated child elements.
// A scalar X gives X() and Set_X(value); a child or list gives X().
// The I... interface names of the request document's bindings stand as aliases of the classes.

#include "Platform/xml/XMLNodeCollection.h"

#include <QString>

// A forward declaration is enough, since the document is only passed by reference here.
class TXMLDocument;

// All six entries are plain texts, so certificates and fingerprints have to be in text form before
// they are set.
#define DV_XML_HEADER(S, I, B, C, L)                                                                           \
    S(Certificate) S(CertificateFingerPrint) S(SignCertificate) S(SignCertificateFingerPrint)                   \
    S(ApplicationCertificate) S(ApplicationCertificateFingerPrint)

// Signature is a text directly under the root, beside Header and Body, so setting it changes
// neither of them.
#define DV_XML_REQUEST(S, I, B, C, L) C(Header, TXMLHeader) C(Body, TXMLBody) S(Signature)

// Master, Detail and SubDetail repeat much the same set of names, but not exactly: SubDetail has
// no position-changed flag, Master has no edit tab, and the next code and the leaf mark exist for
// Master alone. Check the table before copying code from one level to another. Notes inside a
// table must be block comments: lines ending in a backslash are joined before comments are
// removed, so a // would swallow the rest of the table. Spellings such as AgregateFunctionFields
// are element names and part of the format.
#define DV_XML_BODY(S, I, B, C, L)                                                                             \
    I(kuaRequestTypeId) I(RequestSendType) S(SQLServerName) S(SQLDatabaseName) S(LoginUsername)                \
    S(LoginPassword) S(LoginComputerName) S(LoginDomain) S(LoginLanguage) S(ClientVersion)                     \
    S(ClientProductVersion) S(ClientApp) I(ClientMode) L(UserPreferences, TXMLUserPreferencesList)             \
    I(kuaSessionId) I(DebugMode) I(ksProgramModuleId) I(ProgramModule_Modified) I(ksProgTreeId)                \
    I(Original_ksProgTreeId) I(TrackChanges_ksCollectionId) I(TrackChanges_ksProgramModuleId) I(ksScreenId)    \
    I(ksScreenViewId) I(ksDMxId) I(Parent_ksDMxId) I(CurrParent_ksViewId) I(CurrParent_PositionId)             \
    /* master level */                                                                                         \
    I(Master_ksViewId) I(Master_ksLayoutId) I(Master_ksScreenViewId) I(Master_ksScreenViewLayoutId)            \
    I(MasterViewPosition) B(MasterViewPositionChanged) B(MasterViewIsInsert) S(MasterViewInsertIsLeaf)         \
    S(MasterViewSelectedRows) S(MasterViewNextCode) S(Master_VisibleFields) S(Master_AgregateFunctionFields)   \
    S(Master_FSum) S(Master_SortFields) S(Master_RequiredFields) S(Master_DisplayWidths) I(Master_DisplayType) \
    /* detail level */                                                                                         \
    I(Detail_ksViewId) I(Detail_ksLayoutId) I(Detail_ksScreenViewId) I(Detail_ksScreenViewLayoutId)            \
    I(Detail_ksEditTabId) I(DetailViewPosition) B(DetailViewPositionChanged) B(DetailViewIsInsert)             \
    S(DetailViewSelectedRows) S(Detail_VisibleFields) S(Detail_AgregateFunctionFields) S(Detail_FSum)          \
    S(Detail_SortFields) S(Detail_RequiredFields) S(Detail_DisplayWidths) I(Detail_DisplayType)                \
    /* subdetail level */                                                                                      \
    I(SubDetail_ksViewId) I(SubDetail_ksLayoutId) I(SubDetail_ksScreenViewId)                                  \
    I(SubDetail_ksScreenViewLayoutId) I(SubDetail_ksEditTabId) I(SubDetailViewPosition)                        \
    B(SubDetailViewIsInsert) S(SubDetailViewSelectedRows) S(SubDetail_VisibleFields)                           \
    S(SubDetail_AgregateFunctionFields) S(SubDetail_FSum) S(SubDetail_SortFields) S(SubDetail_RequiredFields)  \
    S(SubDetail_DisplayWidths) I(SubDetail_DisplayType)                                                        \
    /* the rest */                                                                                             \
    S(Diff_FilterCaption) C(EditContext, TXMLEditContext) B(DMxGetEmptyResultSet) I(ExecuteSQLOnStartup)       \
    I(IgnoreRequiredFields) I(Print_Landscape) I(ApplyFilterValues) L(FilterValues, TXMLFilterValuesList)      \
    L(GlobalFilterValues, TXMLGlobalFilterValuesList) L(MasterFieldValues, TXMLMasterFieldValuesList)          \
    L(TransposeFields, TXMLTransposeFieldsList) L(ViewSpecOverrides, TXMLViewSpecOverridesList)                \
    L(SenderField, TXMLSenderFieldList) C(CurObject, TXMLCurObject) S(ServerData) S(ClientData)                \
    L(ModuleVersions, TXMLModuleVersionsList) I(ReconcileLevel) L(ReconcileMessages, TXMLReconcileMessagesList) \
    C(ObjectList, TXMLObjectList) C(PrintProcessor, TXMLPrintProcessor) L(DownloadFileList, TXMLDownloadFileListList) \
    L(Lookup, TXMLLookupList) I(ServerExecutionType)

// Master_ksViewId, MasterViewPosition and MasterViewIsInsert also occur in the Body. Here they are
// separate elements under EditContext, so setting one does not change its namesake.
#define DV_XML_EDITCONTEXT(S, I, B, C, L)                                                                      \
    I(Master_ksViewId) I(MasterViewPosition) B(MasterViewIsInsert) S(MasterRecordValues)                       \
    I(Source_ksScreenViewId) I(Source_ksScreenViewLayoutId) I(Source_ksEditTabId) I(Source_Detail_ksEditTabId) \
    I(Source_SubDetail_ksEditTabId) I(Source_DD_ksViewSpecId) I(Source_EDT_ksViewSpecId) I(Source_kusStoreId)  \
    I(Source_StoreType) I(Source_Store_ksObjectActivityId) I(Source_Store_ConfirmationType)

// The two activity ids are independent integers, and Params is one text whose inner form this
// binding does not interpret.
#define DV_XML_CUROBJECT(S, I, B, C, L)                                                                        \
    I(ksViewId) I(ksObjectId) I(ksObjectStatusId) I(ksObjectActivityId) I(ksObjectActivityId2)                 \
    I(kuaObjectInstanceId) S(Params)

// PrintField and PrintParam share one item class and differ by element name alone, so an item's
// type does not tell which of the two lists it belongs to. Print_Id holds bare integers and
// therefore uses TXMLIntegerList.
#define DV_XML_PRINTPROCESSOR(S, I, B, C, L)                                                                   \
    I(ksReportId) I(PrintMode) I(ReportPurpose) S(Language) B(ValidateRootTable) L(Print_Id, TXMLIntegerList)  \
    L(PrintField, TXMLPrintFieldList) L(PrintTable, TXMLPrintTableList) L(PrintParam, TXMLPrintFieldList)

// Value is a list here, not a text as in the name and value items, so there is no Set_Value; a
// value is added with Value().Add(text). kValue is a second, separate list, and nothing in this
// class keeps the two at the same length.
#define DV_XML_PRINTFIELD(S, I, B, C, L)                                                                       \
    S(FieldName) S(FieldAlias) I(DataType) L(Value, TXMLString_List) L(kValue, TXMLString_List)

// Value is again a list of texts, while the two Master ids are single integers of this table
// entry.
#define DV_XML_PRINTTABLE(S, I, B, C, L)                                                                       \
    S(FieldName) L(Value, TXMLString_List) I(Master_ksViewId) I(Master_ksLayoutId)

// Items of UserPreferences, GlobalFilterValues, MasterFieldValues and TransposeFields.
#define DV_XML_NAMEVALUE(S, I, B, C, L) S(FieldName) S(Value)

// Negation and Visible are booleans here, whereas the filter value code carries the negation as
// the text "0" or "1" and compares a filter's Visible with "1", "2" and "3". Such values must be
// converted before they are set. Value and NonconvertedValue are separate elements, and writing
// one leaves the other as it was.
#define DV_XML_FILTERVALUES(S, I, B, C, L)                                                                     \
    B(AndRelation) B(Negation) B(IsFromFilter) I(ksViewId) I(ksViewSpecId) I(ksSfkId) S(FieldName) I(Operator) \
    S(Value) S(NonconvertedValue) B(HasNewValue) B(ModifiedByUser) B(OnForeignTable) I(FilterPurpose)          \
    I(ksScreenViewId) I(ksScreenViewLayoutId) I(ksLayoutId) I(ksEditTabId) I(FilterType) I(FilterValueType)    \
    I(IncludeInPass) B(Visible) B(Enabled) B(EmptyAllowed)

// An override names its property by text and carries the new value as text, whatever the type of
// the property, so the reader of the override has to convert it.
#define DV_XML_VIEWSPECOVERRIDES(S, I, B, C, L)                                                                \
    I(ksViewId) S(FieldName) S(PropertyName) S(Value) B(ServerOnly)

// Both the old and the new value are plain texts, so an empty value and a missing one are not told
// apart by type.
#define DV_XML_SENDERFIELD(S, I, B, C, L) S(FieldName) S(OldValue) S(NewValue)

// The first two names also occur in the Body, where they stand once; here each list item has its
// own pair.
#define DV_XML_MODULEVERSIONS(S, I, B, C, L)                                                                   \
    I(ksProgramModuleId) I(ProgramModule_Modified) I(ProgramModule_ModifiedStructure)

// ReconcileLevel exists in each message and in the Body as well, as two independent values.
// UserInputSpec is a child element, and by the rule above that absent elements are created on
// access, calling UserInputSpec() just to see whether it is there adds one to the message.
#define DV_XML_RECONCILEMESSAGES(S, I, B, C, L)                                                                \
    I(MsgType) S(MsgCode) S(MsgCaption) I(ErrLevel) S(AnswerCode) I(ReconcileLevel)                            \
    C(UserInputSpec, TXMLUserInputSpec) I(ksViewId) I(ID) B(Handled) B(FixedValue) S(HashToSign)               \
    S(HashNowISO) S(SignedHash)

// PickValues and PickList are single texts in spite of their names, so splitting them into entries
// is left to the caller. EmptyOk and PriorBtnEnabled are booleans, and Value is a text whatever
// the field kind is.
#define DV_XML_USERINPUTSPEC(S, I, B, C, L)                                                                    \
    S(Title) S(SubTitle) B(PriorBtnEnabled) I(ksSfkId) I(ksViewSpecId) S(FieldCaption) S(TextAfter)            \
    S(Description) I(DisplayWidth) S(EditMask) I(MemoLines) S(PickValues) S(PickList) S(PrefixKey) B(EmptyOk)  \
    S(Value) S(Lookup_SQLFilter_FieldValues) S(Extra_Settings)

// FileContent is an XML text, which cannot hold arbitrary bytes, so binary content has to be
// encoded as text before it is set and decoded after it is read.
#define DV_XML_DOWNLOADFILELIST(S, I, B, C, L)                                                                 \
    S(FileName) S(ServerFileName) S(FileContent) I(SendType) B(PGP) S(PGP_KeyId) S(PGP_Our_KeyId) S(Path)      \
    S(EMail) S(EMailSubject) S(EMailBody)

// The kind of an entry can't be told from its name: ksImageIndexId is a text although its name
// looks like the integer ids around it, and HistoryDateValue is a text too, not a date type.
#define DV_XML_LOOKUP(S, I, B, C, L)                                                                           \
    I(ksSfkId) S(FieldName) S(PrefixKey) S(SQLFilter_FieldValues) I(SQLFilter_ksViewSpecId)                    \
    I(SQLFilter_ksScreenViewId) I(SQLFilter_ksScreenViewLayoutId) I(SQLFilter_ksLayoutId) I(SQLFilterType)     \
    S(Value) B(SearchOnAlias) B(IsOnFilter) S(HistoryDateValue) B(Handled) S(kValue) S(AnswerCode) S(Caption)  \
    S(ksImageIndexId)

// Record lists: the Body's ObjectList, and the clipboard documents.
#define DV_XML_OBJECTLIST(S, I, B, C, L) I(ListType) L(Objects, TXMLObjectsList)

// One record, used both as an item of an ObjectList and as the root of a document of its own
// through GetObjects. IsLeaf is a text, not a boolean, so it has no true or false reading here.
#define DV_XML_OBJECTS(S, I, B, C, L)                                                                          \
    I(ksViewId) I(ksObjectId) I(ID) S(Caption) S(CompleteData) S(SQLDatabaseName) S(IsLeaf)

// These declarations must match the DV_XML_DEF_ macros in Request.cpp in type and constness, or
// the definitions there do not compile.
#define DV_XML_DECL_S(n) QString n() const; void Set_##n(const QString &value) const;
#define DV_XML_DECL_I(n) int n() const; void Set_##n(int value) const;
#define DV_XML_DECL_B(n) bool n() const; void Set_##n(bool value) const;
// A child gets no setter: its content is changed through the returned handle, as in
// Body().Set_ClientMode(1).
#define DV_XML_DECL_C(n, T) T n() const;
// The declaration is the same as for a single child, but the kinds stay apart because their
// definitions construct T differently.
#define DV_XML_DECL_L(n, T) T n() const;

// The class adds no data to TXMLNode, only accessors. Its constructor takes a node without
// checking the element name, so wrapping the wrong element compiles and shows up later as missing
// values. It is explicit so that a plain node does not turn into a typed one unnoticed.
#define DV_XML_CLASS(Cls, TABLE)                                                                               \
    class Cls : public TXMLNode                                                                                \
    {                                                                                                          \
    public:                                                                                                    \
        Cls() = default;                                                                                       \
        explicit Cls(const TXMLNode &node) : TXMLNode(node) {}                                                 \
        TABLE(DV_XML_DECL_S, DV_XML_DECL_I, DV_XML_DECL_B, DV_XML_DECL_C, DV_XML_DECL_L)                       \
    };

// Lists of plain values: each item is an element whose text is the value.
class TXMLIntegerList : public TXMLNodeCollection
{
public:
    using TXMLNodeCollection::TXMLNodeCollection;
    // The text is converted on each call and not cached, so a change made to the element in
    // between is seen.
    int Items(int index) const;
    // The result is a plain value, so list[0] = 5 does not compile; an item is changed through the
    // text of its node.
    int operator[](int index) const { return Items(index); }
    TXMLNode Add(int value) const;
    // The index is handed to InsertNode unchanged and is not checked here.
    TXMLNode Insert(int nodeIndex, int value) const;
};

// The text counterpart of TXMLIntegerList. The two stay separate classes because the integer list
// converts on reading and can fail there, while this one returns the text as it stands.
class TXMLString_List : public TXMLNodeCollection
{
public:
    using TXMLNodeCollection::TXMLNodeCollection;
    QString Items(int index) const;
    // Returns a copy. Unlike with integers, list[0] = text does compile, but it changes a
    // temporary and leaves the document as it was.
    QString operator[](int index) const { return Items(index); }
    // An empty value still creates an element, so an empty text takes up a position in the list.
    TXMLNode Add(const QString &value) const;
    TXMLNode Insert(int nodeIndex, const QString &value) const;
};

// A function may be declared with a return type that is still incomplete, so these names let a
// table mention a child class defined further down. The full class is needed only where the
// accessor is defined or called.
class TXMLBody;
class TXMLHeader;
class TXMLEditContext;
class TXMLCurObject;
class TXMLObjectList;
class TXMLPrintProcessor;
class TXMLUserInputSpec;

// The first four classes share one table but remain different types, so a handle on a filter value
// can't be passed by mistake where a user preference is expected. TXMLUserInputSpec and the print
// classes use no item list alias, which is why they can stand before the aliases.
DV_XML_CLASS(TXMLUserPreferences, DV_XML_NAMEVALUE)
DV_XML_CLASS(TXMLGlobalFilterValues, DV_XML_NAMEVALUE)
DV_XML_CLASS(TXMLMasterFieldValues, DV_XML_NAMEVALUE)
DV_XML_CLASS(TXMLTransposeFields, DV_XML_NAMEVALUE)
DV_XML_CLASS(TXMLFilterValues, DV_XML_FILTERVALUES)
DV_XML_CLASS(TXMLViewSpecOverrides, DV_XML_VIEWSPECOVERRIDES)
DV_XML_CLASS(TXMLSenderField, DV_XML_SENDERFIELD)
DV_XML_CLASS(TXMLModuleVersions, DV_XML_MODULEVERSIONS)
DV_XML_CLASS(TXMLUserInputSpec, DV_XML_USERINPUTSPEC)
DV_XML_CLASS(TXMLReconcileMessages, DV_XML_RECONCILEMESSAGES)
DV_XML_CLASS(TXMLDownloadFileList, DV_XML_DOWNLOADFILELIST)
DV_XML_CLASS(TXMLLookup, DV_XML_LOOKUP)
DV_XML_CLASS(TXMLPrintField, DV_XML_PRINTFIELD)
DV_XML_CLASS(TXMLPrintTable, DV_XML_PRINTTABLE)
DV_XML_CLASS(TXMLObjects, DV_XML_OBJECTS)

using TXMLUserPreferencesList = TXMLItemList<TXMLUserPreferences>;
using TXMLFilterValuesList = TXMLItemList<TXMLFilterValues>;
using TXMLGlobalFilterValuesList = TXMLItemList<TXMLGlobalFilterValues>;
using TXMLMasterFieldValuesList = TXMLItemList<TXMLMasterFieldValues>;
using TXMLTransposeFieldsList = TXMLItemList<TXMLTransposeFields>;
using TXMLViewSpecOverridesList = TXMLItemList<TXMLViewSpecOverrides>;
using TXMLSenderFieldList = TXMLItemList<TXMLSenderField>;
using TXMLModuleVersionsList = TXMLItemList<TXMLModuleVersions>;
using TXMLReconcileMessagesList = TXMLItemList<TXMLReconcileMessages>;
using TXMLDownloadFileListList = TXMLItemList<TXMLDownloadFileList>;
using TXMLLookupList = TXMLItemList<TXMLLookup>;
using TXMLPrintFieldList = TXMLItemList<TXMLPrintField>;
using TXMLPrintTableList = TXMLItemList<TXMLPrintTable>;
using TXMLObjectsList = TXMLItemList<TXMLObjects>;

// These tables name list aliases, so the classes have to follow the aliases above. The declaration
// macros are removed afterwards, but the tables stay defined because Request.cpp expands them
// again.
DV_XML_CLASS(TXMLEditContext, DV_XML_EDITCONTEXT)
DV_XML_CLASS(TXMLCurObject, DV_XML_CUROBJECT)
DV_XML_CLASS(TXMLPrintProcessor, DV_XML_PRINTPROCESSOR)
DV_XML_CLASS(TXMLObjectList, DV_XML_OBJECTLIST)
DV_XML_CLASS(TXMLBody, DV_XML_BODY)
DV_XML_CLASS(TXMLHeader, DV_XML_HEADER)
DV_XML_CLASS(TXMLRequest, DV_XML_REQUEST)

#undef DV_XML_CLASS
#undef DV_XML_DECL_S
#undef DV_XML_DECL_I
#undef DV_XML_DECL_B
#undef DV_XML_DECL_C
#undef DV_XML_DECL_L

using IXMLRequest = TXMLRequest;
using IXMLHeader = TXMLHeader;
using IXMLBody = TXMLBody;
using IXMLEditContext = TXMLEditContext;
using IXMLCurObject = TXMLCurObject;
using IXMLPrintProcessor = TXMLPrintProcessor;
using IXMLPrintField = TXMLPrintField;
using IXMLPrintTable = TXMLPrintTable;
using IXMLUserPreferences = TXMLUserPreferences;
using IXMLFilterValues = TXMLFilterValues;
using IXMLGlobalFilterValues = TXMLGlobalFilterValues;
using IXMLMasterFieldValues = TXMLMasterFieldValues;
using IXMLTransposeFields = TXMLTransposeFields;
using IXMLViewSpecOverrides = TXMLViewSpecOverrides;
using IXMLSenderField = TXMLSenderField;
using IXMLModuleVersions = TXMLModuleVersions;
using IXMLReconcileMessages = TXMLReconcileMessages;
using IXMLUserInputSpec = TXMLUserInputSpec;
using IXMLDownloadFileList = TXMLDownloadFileList;
using IXMLLookup = TXMLLookup;
using IXMLObjectList = TXMLObjectList;
using IXMLObjects = TXMLObjects;
using IXMLIntegerList = TXMLIntegerList;
using IXMLString_List = TXMLString_List;
using IXMLUserPreferencesList = TXMLUserPreferencesList;
using IXMLFilterValuesList = TXMLFilterValuesList;
using IXMLGlobalFilterValuesList = TXMLGlobalFilterValuesList;
using IXMLMasterFieldValuesList = TXMLMasterFieldValuesList;
using IXMLTransposeFieldsList = TXMLTransposeFieldsList;
using IXMLViewSpecOverridesList = TXMLViewSpecOverridesList;
using IXMLSenderFieldList = TXMLSenderFieldList;
using IXMLModuleVersionsList = TXMLModuleVersionsList;
using IXMLReconcileMessagesList = TXMLReconcileMessagesList;
using IXMLDownloadFileListList = TXMLDownloadFileListList;
using IXMLLookupList = TXMLLookupList;
using IXMLPrintFieldList = TXMLPrintFieldList;
using IXMLPrintTableList = TXMLPrintTableList;
using IXMLObjectsList = TXMLObjectsList;

// Binds the document's root Request (an empty document gets one). A root of another name raises
// EXMLDocError.
IXMLRequest GetRequest(TXMLDocument &doc);
// The same for the record list documents, roots ObjectList and Objects.
IXMLObjectList GetObjectList(TXMLDocument &doc);
// The returned handle stands for a single record despite the plural name. To reach several
// records, go through GetObjectList and its Objects() list.
IXMLObjects GetObjects(TXMLDocument &doc);
