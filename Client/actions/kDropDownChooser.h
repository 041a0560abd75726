#pragma once

// The drop-down chooser of lookups as the data module sees it: a second main window in drop-down mode,
// restricted to the lookup's root, whose current screen's master grid holds the record the user picked.
// The shell registers the factory; without one the chooser is not there and nothing is picked.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TGridFrame;

// What the chooser is handed before it is shown: the root node of its tree and the lookup's filter.
struct TDropDownRoot
{
    int ksProgramModuleId = -1, ksDMxId = -1, ksScreenId = -1, ksProgTreeId = -1, Original_ksProgTreeId = -1;
    QString Text;
    bool HasChildren = false;
    int ImageIndex = -1, SelectedIndex = -1;
    QString PrefixKeyField, PrefixKey, SQLFilter_FieldValues;
    // Set only when the field maps record values onto the chooser's filters.
    std::unique_ptr<QStringList> FilterMappings;
    int SQLFilter_ksViewSpecId = -1, SQLFilter_ksScreenViewId = -1, SQLFilter_ksScreenViewLayoutId = -1,
        SQLFilter_ksLayoutId = -1, SQLFilter_ksSfkId = -1;
    int SQLFilterType = 0;
    bool IsFromFilter = false;
    QString TreeIsLeafField, TreeDDResult;
    // The tree look of the chooser (the lookup's ShowTreeInDropDown).
    int TreeView = 1;
};

class IksDropDownChooser
{
public:
    virtual ~IksDropDownChooser() = default;
    // 1 when the user confirmed a record, anything else when not.
    virtual int ShowModal() = 0;
    // The master grid of the chooser's current screen window; null when none is shown.
    virtual TGridFrame *ChosenFrame() const = 0;
};

using TDropDownChooserFactory = std::function<std::unique_ptr<IksDropDownChooser>(TDropDownRoot &Root)>;

// The registered factory (empty until the shell sets it; tests may replace it).
TDropDownChooserFactory &DropDownChooserFactory();
