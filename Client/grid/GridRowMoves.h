#pragma once

// Moving rows within their run (the rows renumbered together in the order field): the keys of the run in
// their present order, the keys to move, and the run's new order. Plain values, no table.
#include <QSet>
#include <QString>
#include <QStringList>

enum class TRowMove { Up, Down, ToPlace };

// The run after the move; FirstMoved is the first row moved in walking order (empty when none is in the
// run). Up and Down move each row one place and never past the ends (rows already at an end stay there,
// with the rows moved after them behind them); ToPlace puts the rows at Place (from 0, clamped to the run),
// in their previous relative order.
inline QStringList MoveRunRows(QStringList Run, const QSet<QString> &ToMove, TRowMove Kind, int Place,
                               QString &FirstMoved)
{
    FirstMoved.clear();
    const int last = int(Run.size()) - 1;
    if (last < 0)
        return Run;
    if (Kind == TRowMove::Up) {
        int floor = 0;
        for (int i = 0; i <= last; ++i) {
            if (!ToMove.contains(Run[i]))
                continue;
            if (FirstMoved.isEmpty())
                FirstMoved = Run[i];
            if (i == floor)
                ++floor;
            else
                Run.swapItemsAt(i - 1, i);
        }
        return Run;
    }
    if (Kind == TRowMove::Down) {
        int ceiling = last;
        for (int i = last; i >= 0; --i) {
            if (!ToMove.contains(Run[i]))
                continue;
            if (FirstMoved.isEmpty())
                FirstMoved = Run[i];
            if (i == ceiling)
                --ceiling;
            else
                Run.swapItemsAt(i, i + 1);
        }
        return Run;
    }
    QStringList moving;
    int firstPlace = -1;
    for (int i = 0; i <= last; ++i)
        if (ToMove.contains(Run[i])) {
            moving << Run[i];
            if (firstPlace < 0)
                firstPlace = i;
        }
    if (moving.isEmpty())
        return Run;
    int p = std::clamp(Place, 0, last);
    if (p < firstPlace) {
        for (const QString &key : moving) {
            if (FirstMoved.isEmpty())
                FirstMoved = key;
            Run.removeOne(key);
            Run.insert(std::min(p, int(Run.size())), key);
            p = std::min(p + 1, last);
        }
    } else {
        p = std::min(p + int(moving.size()) - 1, last);
        for (auto it = moving.crbegin(); it != moving.crend(); ++it) {
            if (FirstMoved.isEmpty())
                FirstMoved = *it;
            Run.removeOne(*it);
            Run.insert(std::clamp(p, 0, int(Run.size())), *it);
            p = std::max(p - 1, 0);
        }
    }
    return Run;
}
