/*
 * Looks up and copies filter descriptions, and packs view-spec overrides into one text and back.
 * AppendListItem ends each value with "¤" and escapes that character inside values; HasListItem
 * and TakeListItem undo this from the front of the text, through EndOfItem and Unescape. Values
 * carry no names in the text, so writer and reader must agree on their number and order. The
 * lookups go through the list from the start and skip null entries.
 */
#include "Client/helpers/kFilterInfo.h"

#include "Client/helpers/Request.h"

namespace {

constexpr QChar kSeparator = QChar(0x00A4);
constexpr QChar kEscape = QChar(0x001B);

// Position of the next "¤" that ends a value, or -1.
qsizetype EndOfItem(const QString &rest)
{
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == kEscape)
            ++i;
        else if (rest[i] == kSeparator)
            return i;
    }
    return -1;
}

// Drops each escape and takes the next character as it is, so a doubled escape gives one. An
// escape at the very end has nothing to protect and stays.
QString Unescape(QStringView text)
{
    if (!text.contains(kEscape))
        return text.toString();
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == kEscape && i + 1 < text.size())
            ++i;
        result += text[i];
    }
    return result;
}

// Equal ignoring the case of ASCII letters only, as names are compared elsewhere.
bool SameAsciiText(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= u'a' && x <= u'z')
            x -= 32;
        if (y >= u'a' && y <= u'z')
            y -= 32;
        if (x != y)
            return false;
    }
    return true;
}

// The order in which values are written; ViewSpecOverridesFromText takes them in this same order,
// so both must change together.
const char *const kOverrideValues[] = {"ksViewId", "FieldName", "PropertyName", "Value", "ServerOnly"};

} // namespace

void PCustomFilterInfo::SetValue(const QString &value) { FValue = value; }

void PCustomFilterInfo::Assign(const PCustomFilterInfo *obj, TFilterInfoList * /*ownerList*/)
{
    if (!obj || obj == this)
        return;
    Caption = obj->Caption;
    ksViewSpecId = obj->ksViewSpecId;
    FieldName = obj->FieldName;
    SQLFieldName = obj->SQLFieldName;
    // Copied straight into the field, so a SetValue overridden in a derived class does not run.
    FValue = obj->FValue;
    ExecutedValue = obj->ExecutedValue;
    ExecutedMasterValue = obj->ExecutedMasterValue;
    ConvertedValue = obj->ConvertedValue;
    Negation = obj->Negation;
    ExecutedNegation = obj->ExecutedNegation;
    DisplayText = obj->DisplayText;
    ExecutedDisplayText = obj->ExecutedDisplayText;
    NegationAllowed = obj->NegationAllowed;
    EmptyAllowed = obj->EmptyAllowed;
    Enabled = obj->Enabled;
    Visible = obj->Visible;
    NewLine = obj->NewLine;
    FilterValueType = obj->FilterValueType;
    ksSfkId = obj->ksSfkId;
    OnForeignTable = obj->OnForeignTable;
    Purpose = obj->Purpose;
    IsMasterDetailFilter = obj->IsMasterDetailFilter;
    GlobalFilter = obj->GlobalFilter;
    ComputerFilter = obj->ComputerFilter;
    SistemskaVrednost = obj->SistemskaVrednost;
    MasterValue = obj->MasterValue;
    FilterIndex = obj->FilterIndex;
    EditMask = obj->EditMask;
    SQL = obj->SQL;
    ParentFilter = obj->ParentFilter;
    PickList = obj->PickList;
    PickValues = obj->PickValues;
    DisplayFormat = obj->DisplayFormat;
}

PCustomFilterInfo *FindFilterInfoByViewSpecId(const TFilterInfoList &list, int viewSpecId)
{
    for (PCustomFilterInfo *info : list)
        if (info && info->ksViewSpecId == viewSpecId)
            return info;
    return nullptr;
}

// An empty name finds the first description that has no FieldName.
PCustomFilterInfo *FindFilterInfoByFieldName(const TFilterInfoList &list, const QString &name)
{
    for (PCustomFilterInfo *info : list)
        if (info && SameAsciiText(info->FieldName, name))
            return info;
    return nullptr;
}

PCustomFilterInfo *FindFilterInfoBySqlFieldName(const TFilterInfoList &list, const QString &name)
{
    for (PCustomFilterInfo *info : list)
        if (info && SameAsciiText(info->SQLFieldName, name))
            return info;
    return nullptr;
}

// "a¤b" is written as "a", escape, "¤", "b", "¤". A value without special characters takes the
// short way with the same result; an empty value still adds its "¤", which keeps the later values
// in their places.
void AppendListItem(QString &text, const QString &value)
{
    if (value.contains(kSeparator) || value.contains(kEscape)) {
        for (const QChar c : value) {
            if (c == kSeparator || c == kEscape)
                text += kEscape;
            text += c;
        }
    } else {
        text += value;
    }
    text += kSeparator;
}

bool HasListItem(const QString &rest) { return EndOfItem(rest) >= 0; }

// An empty value and an exhausted text both give an empty result, so a loop has to ask HasListItem
// to tell them apart.
QString TakeListItem(QString &rest)
{
    const qsizetype p = EndOfItem(rest);
    if (p < 0)
        return QString();
    QString item = Unescape(QStringView(rest).left(p));
    rest.remove(0, p + 1);
    return item;
}

void ViewSpecOverridesToText(const TXMLRequest &request, QString &text)
{
    text.clear();
    const IXMLViewSpecOverridesList list = request.Body().ViewSpecOverrides();
    const int count = list.Count();
    for (int i = 0; i < count; ++i) {
        const TXMLNode item = list.Node(i);
        for (const char *name : kOverrideValues)
            AppendListItem(text, item.ChildValue(name));
    }
    // Cleared only after every item has been read into the text.
    list.Clear();
}

void ViewSpecOverridesFromText(const TXMLRequest &request, bool enabled, const QString &text)
{
    // When not enabled, the overrides already in the request stay untouched.
    if (!enabled)
        return;
    const IXMLViewSpecOverridesList list = request.Body().ViewSpecOverrides();
    list.Clear();
    QString rest = text;
    // Each round takes five values. If the text ends inside a record, the remaining calls give
    // empty values and the loop stops.
    while (HasListItem(rest)) {
        const IXMLViewSpecOverrides item = list.Add();
        item.SetChildValue("ksViewId", TakeListItem(rest));
        item.SetChildValue("FieldName", TakeListItem(rest));
        item.SetChildValue("PropertyName", TakeListItem(rest));
        item.SetChildValue("Value", TakeListItem(rest));
        const QString serverOnly = TakeListItem(rest);
        // ServerOnly is set only when it has a value; the other four are set even when empty.
        if (!serverOnly.isEmpty())
            item.SetChildValue("ServerOnly", serverOnly);
    }
}
