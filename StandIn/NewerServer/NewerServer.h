#pragma once

// The stand-in for the newer server's grid actions: an action text ("addFilters?id=" and the grid id) and
// its data in, an HTTP status and the answer text out, over the demo organisation's database (the grids in
// "ns_grid", their views' specifications in ksViewSpec).

#include <QString>
#include <QStringList>

struct sqlite3;

class TNewerServer
{
public:
    // The database stays the caller's.
    explicit TNewerServer(sqlite3 *db);

    // 200 with the answer; 400 for an action the stand-in does not know. A grid that is not there, or one
    // whose "Failure" is set, answers "<Error>" with the reason.
    int Handle(const QString &Action, const QString &Data, QString &Answer);

    // The "<Error>" switch: while set, every action answers "<Error>" with this text.
    void SetFailure(const QString &Text) { failure = Text; }
    // The actions handled, in order.
    const QStringList &Actions() const { return actions; }

private:
    int AddFilters(const QString &GridId, QString &Answer);

    sqlite3 *db;
    QString failure;
    QStringList actions;
};
