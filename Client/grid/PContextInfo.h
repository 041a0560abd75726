#pragma once

#include <QString>

// A parsed link or context: what to open (action type, view, position, the actions per level, the active
// page and control, filters, file names, parameters). The link parser of the main window fills it; the
// grid frame reads it when it arranges and loads. The values below are the parser's defaults; whoever
// creates one frees it.
struct PContextInfo
{
    // 1 open a record in its edit form, 2 and 5 open a screen, 3 an action on files, 4 an action.
    int ActionType = 1;
    int ViewId = -1;
    QString PositionId;
    int ActionId = -1;
    int Master_ActionId = -1;
    int Detail_ActionId = -1;
    int SubDetail_ActionId = -1;
    int ActivePage = -1;
    int ActiveComp = -1;
    int ActiveCompSelStart = -1;
    int ActiveCompSelLength = -1;
    int ksProgramModuleId = -1;
    int ksDMxId = -1;
    int ksScreenId = -1;
    int ksProgTreeId = -1;
    int ReportId = -1;
    int Original_ksProgTreeId = -1;
    QString LnkText;
    bool HasChildren = false;
    int ImageIndex = -1;
    int SelectedIndex = -1;
    QString PrefixKeyField;
    QString PrefixKey;
    QString SQLFilter_FieldValues;
    int SQLFilter_ksViewSpecId = -1;
    int SQLFilter_ksScreenViewId = -1;
    int SQLFilter_ksScreenViewLayoutId = -1;
    int SQLFilter_ksLayoutId = -1;
    int SQLFilter_ksSfkId = -1;
    int SQLFilterType = -1;
    QString lnkURL;
    // The link's file paths joined with ";".
    QString FileName;
    bool FilterAlsoRoot = false;
    bool IsFromFilter = false;
    int RootPositionId = -1;
    int MasterViewPosition = -1;
    int DetailViewPosition = -1;
    int SubDetailViewPosition = -1;
    int MasterViewPosition_RecNo = -1;
    int DetailViewPosition_RecNo = -1;
    int SubDetailViewPosition_RecNo = -1;
    int MasterActiveTab = -1;
    int DetailActiveTab = -1;
    int SubDetailActiveTab = -1;
    int Master_ksLayoutId = -1;
    int Detail_ksLayoutId = -1;
    int SubDetail_ksLayoutId = -1;
    // Action parameters: "prm" + key + "=" + value, joined by ";".
    QString Params;
    bool MasterGridWasAlreadyOpened = true;
    bool DetailGridWasAlreadyOpened = true;
    bool SubDetailGridWasAlreadyOpened = true;
    QString MasterFilters;
    QString DetailFilters;
    QString SubDetailFilters;
};
