#pragma once

#include <QChar>
#include <QList>
#include <QString>

class TXMLRequest;
class PCustomFilterInfo;

// The descriptions of a grid's filter fields; the list does not own them.
using TFilterInfoList = QList<PCustomFilterInfo *>;

// One filter field of a view: the value entered and last sent, and the field's filter settings from the
// view specification, layouts and overrides. A "flag" is a one-character text, "1" or "0".
class PCustomFilterInfo
{
public:
    PCustomFilterInfo() = default;
    virtual ~PCustomFilterInfo() = default;
    PCustomFilterInfo(const PCustomFilterInfo &) = delete;
    PCustomFilterInfo &operator=(const PCustomFilterInfo &) = delete;

    const QString &Value() const { return FValue; }
    virtual void SetValue(const QString &value);
    // Copies the description's own settings from obj (null is ignored); the owner list, the pick-value
    // source, the change state, the key length and the override fields stay. ownerList is not used.
    virtual void Assign(const PCustomFilterInfo *obj, TFilterInfoList *ownerList = nullptr);

    // value and what was sent
    QString FValue;
    QString Caption;
    int ksViewSpecId = 0;
    QString FieldName;
    QString SQLFieldName;
    QString ExecutedValue;
    QString ExecutedMasterValue;
    QString ConvertedValue;
    QString Negation;
    QString ExecutedNegation;
    QString DisplayText;
    QString ExecutedDisplayText;
    // settings from the view specification
    QString NegationAllowed;
    QString EmptyAllowed;
    QString Enabled;
    QString Visible;
    QString NewLine;
    int FilterValueType = 0;
    int ksSfkId = 0;
    QString OnForeignTable;
    QChar Purpose;
    bool IsMasterDetailFilter = false;
    bool GlobalFilter = false;
    bool ComputerFilter = false;
    QString SistemskaVrednost;
    QString ParentFilter;
    QString MasterValue;
    int FilterIndex = 0;
    QString EditMask;
    QString SQL;
    TFilterInfoList *OwnerList = nullptr;
    QString PickList;
    QString PickValues;
    QString DisplayFormat;
    int IzvorPickValues = 0;
    // state kept by the grid
    bool Changed = false;
    int KeyLength = 0;
    bool ModifiedByUser = false;
    // what came from overrides, and the settings without them
    bool VrednostIzOverridov = false;
    bool EmptyAllowedIzOverridov = false;
    bool EnabledIzOverridov = false;
    bool VisibleIzOverridov = false;
    bool NegationIzOverridov = false;
    QString VrednostBrezOverrida;
    QString EmptyAllowedBrezOverrida;
    QString EnabledBrezOverrida;
    QString VisibleBrezOverrida;
    QString NegationBrezOverrida;
};

// The first description with that view-spec row, or null.
PCustomFilterInfo *FindFilterInfoByViewSpecId(const TFilterInfoList &list, int viewSpecId);
// The first description whose FieldName (SQLFieldName) equals name ignoring ASCII case, or null.
PCustomFilterInfo *FindFilterInfoByFieldName(const TFilterInfoList &list, const QString &name);
PCustomFilterInfo *FindFilterInfoBySqlFieldName(const TFilterInfoList &list, const QString &name);

// Moves the request's view-spec overrides into one text (five values per item, each ended by "¤") and
// clears the list; with enabled, ViewSpecOverridesFromText replaces the list with the items of the text.
void ViewSpecOverridesToText(const TXMLRequest &request, QString &text);
void ViewSpecOverridesFromText(const TXMLRequest &request, bool enabled, const QString &text);

// The "¤"-ended value lists of these texts. A "¤" inside a value is written as U+001B "¤" and a U+001B
// as two; U+001B cannot occur in XML text, so values from request documents without "¤" are written
// exactly as before, and texts written before read unchanged.
void AppendListItem(QString &text, const QString &value);
// Whether rest still holds an ending "¤".
bool HasListItem(const QString &rest);
// The value before the next ending "¤", removed from rest with the "¤"; with none left, the empty text
// and rest stays.
QString TakeListItem(QString &rest);
