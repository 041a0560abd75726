#include "Client/grid/kFilterValueText.h"
#include "Client/session/TksDM.h"

bool TksDM::FilterJeVisible(const PCustomFilterInfo *FilterInfo, bool DDMode) const
{
    return FilterIsShown(FilterInfo, DDMode);
}
