#pragma once

#include <QString>

// The data of one program-tree node: the ids that open its screen, its filters and its address. Every
// tree node of the main window owns one; a screen window keeps a copy of the node it was opened from.
struct PNodeInfo
{
    int ksProgramModuleId = -1;
    int ksDMxId = -1;
    int ksScreenId = -1;
    int Parent_ksScreenId = -1;
    int ksProgTreeId = -1;
    int Original_ksProgTreeId = -1;
    int ksObjectId = -1;
    int ksObjectStatusId = -1;
    int Parent_ksDMxId = -1;
    // At most kMaxPrefixKeyField characters: longer values are cut where it is set.
    QString PrefixKeyField;
    QString PrefixKey;
    QString SQLFilter_FieldValues;
    int SQLFilter_ksViewSpecId = -1;
    int SQLFilter_ksScreenViewId = -1;
    int SQLFilter_ksScreenViewLayoutId = -1;
    int SQLFilter_ksLayoutId = -1;
    int SQLFilter_ksSfkId = -1;
    int SQLFilterType = 0;
    bool IsFromFilter = false;
    QString IsLeaf;
    QString URL;
    bool FilterAlsoRoot = false;
    int RootPositionId = -1;
    QString ContextInfo;
    QString RootFilterValues;
    QString ksFormId;

    static constexpr int kMaxPrefixKeyField = 255;

    void Assign(const PNodeInfo &Source) { *this = Source; }
    bool operator==(const PNodeInfo &) const = default;
};
