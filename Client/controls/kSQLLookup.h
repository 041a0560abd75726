#pragma once

#include "Platform/rtl/DateTime.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class TkSQLLookup;

// Asks for the record of one key (or alias): the key, alias, description and image id found.
using TkOnGetLookupValue = std::function<void(TkSQLLookup *Sender, bool SearchOnAlias, QString &KeyValue,
                                              QString &AliasValue, QString &TextValue, QString &ImageIndexValue)>;

// The lookup control of a coded field: a key beside its description. The data module configures it from
// the field kind's lookup definition and answers its value questions.
class TkSQLLookup : public QWidget
{
public:
    explicit TkSQLLookup(QWidget *parent = nullptr);

    // the value
    QString KeyValue;
    QString AliasValue;
    QString TextValue;
    QString ImageIndexValue;
    TDateTime HistoryDateValue;
    QString HistoryDateField;
    // the lookup definition
    int ksSfkId = -1;
    int ksViewId = -1;
    int ksProgramModuleId = -1;
    int ksDMxId = -1;
    int ksScreenId = -1;
    int KeyLength = 0;
    int TextLength = 0;
    QString LookupPrefixKey;
    QString LookupPrefixKeyField;
    QString LookupKeyField;
    QString LookupAliasField;
    QString LookupTableName;
    QStringList LookupCaptionFields;
    QString LookupSQLFilter;
    int LookupSQLFilterType = 0;
    QString LookupSQLFilter_FieldValues;
    // where the field stands
    bool IsOnFilter = false;
    int ksViewSpecId = -1;
    int ksScreenViewId = -1;
    int ksScreenViewLayoutId = -1;
    int ksLayoutId = -1;
    int ksProgtreeId = -1;
    int Original_ksProgtreeId = -1;
    QString Caption;

    TkOnGetLookupValue OnGetLookupValue;

    // Looks the key's record up again; without a handler the values stay.
    void DoRefresh();
    // The key, " - " and the description; either alone when the other is empty.
    QString GetDisplayText() const;
};
