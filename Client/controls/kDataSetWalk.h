#pragma once

#include "Platform/data/DataSet.h"

class TDBGrid;

// A walk over a table's records: its after-scroll handler detached, its controls disabled and its current
// record kept. On the way out, also when an exception passes, the record comes back first, while the
// handler is still detached, so that the return fires no after-scroll; then the handler and the controls
// come back. A grid given also gets back its first scrolled column; with the hourglass the walk shows the
// busy cursor.
class TDataSetWalk
{
public:
    explicit TDataSetWalk(TDataSet *ds, TDBGrid *keepLeftColOf = nullptr, bool hourglass = false);
    ~TDataSetWalk();
    TDataSetWalk(const TDataSetWalk &) = delete;
    TDataSetWalk &operator=(const TDataSetWalk &) = delete;

private:
    TDataSet *ds;
    TDBGrid *grid;
    int leftCol;
    bool hourglass;
    TDataSetNotifyEvent afterScroll;
    TBookmark bookmark;
};
