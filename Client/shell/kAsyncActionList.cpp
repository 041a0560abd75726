/*
 * A mutex-guarded vector used as a stack: Add pushes and Pull pops at the same end, so after
 * adding 1, 2 and 3 the pulls give 3, 2 and 1.
 */
#include "Client/shell/kAsyncActionList.h"

#include <QMutexLocker>

void TkAsyncActionList::Add(int Action, const QList<int> &ParamI, const QStringList &ParamS, const QList<bool> &ParamB)
{
    QMutexLocker guard(&lock);
    items.push_back({Action, ParamI, ParamS, ParamB});
}

bool TkAsyncActionList::Pull(int &Action, QList<int> &ParamI, QStringList &ParamS, QList<bool> &ParamB)
{
    QMutexLocker guard(&lock);
    // On an empty queue the output arguments keep what the caller had in them.
    if (items.empty())
        return false;
    TkAsyncAction item = std::move(items.back());
    items.pop_back();
    Action = item.Action;
    ParamI = std::move(item.ParamI);
    ParamS = std::move(item.ParamS);
    ParamB = std::move(item.ParamB);
    return true;
}

int TkAsyncActionList::Count() const
{
    QMutexLocker guard(&lock);
    return int(items.size());
}

std::vector<TkAsyncAction> TkAsyncActionList::Items() const
{
    QMutexLocker guard(&lock);
    return items;
}
