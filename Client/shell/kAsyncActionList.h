#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <vector>

// One queued piece of link work: its kind and its integer, text and flag arguments.
struct TkAsyncAction
{
    int Action = 0;
    QList<int> ParamI;
    QStringList ParamS;
    QList<bool> ParamB;
};

// The main window's queue of link work. Pull hands out the item added last; each call holds the queue's
// lock, so other threads may add while the main thread works it off.
class TkAsyncActionList
{
public:
    void Add(int Action, const QList<int> &ParamI, const QStringList &ParamS, const QList<bool> &ParamB);
    // False when the queue is empty.
    bool Pull(int &Action, QList<int> &ParamI, QStringList &ParamS, QList<bool> &ParamB);
    int Count() const;
    // The items, oldest first, as they stand (for tests and the log).
    std::vector<TkAsyncAction> Items() const;

private:
    mutable QMutex lock;
    std::vector<TkAsyncAction> items;
};
