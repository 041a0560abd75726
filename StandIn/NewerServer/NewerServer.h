#pragma once

// The stand-in for the newer server's screen, grid and edit actions: an action text ("getScreen?ksScreenId=",
// "getGrid?id=", "addFilters?id=", "deleteRecords?&id=" and the screen or grid id) and its data in, an
// HTTP status and the answer text out, over the demo organisation's database (the grids in "ns_grid", their
// views' rows from dv_view_query, their fields from ksViewSpec, the screens' tabs from ksScreenView).

#include <QHash>
#include <QList>
#include <QPair>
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
    // The status switch: the next answer carries this HTTP status (its text as it would be).
    void SetNextStatus(int Status) { nextStatus = Status; }
    // What the last action was sent.
    const QString &LastData() const { return lastData; }
    // The actions handled, in order.
    const QStringList &Actions() const { return actions; }

    // The edit containers open now (their ids). They live in the database ("ns_edit_container"), so that
    // every server object on it, one per request of the HTTP fronts, knows them.
    QStringList OpenEdits() const;

private:
    // One record being edited: its view, key and the values as the edit holds them (field order kept).
    struct TEditContainer
    {
        qint64 ViewId = 0;
        QString KeyField, Key;
        bool Insert = false;
        QList<QPair<QString, QString>> Values;
        QString Value(const QString &field) const;
        void SetValue(const QString &field, const QString &value);
    };
    int GetEdit(const QString &Query, const QString &Data, QString &Answer);
    int UpdateEdit(const QString &Id, const QString &Data, QString &Answer);
    int SaveEdit(const QString &Id, QString &Answer);
    int CloseEdit(const QString &Id, bool Remove, QString &Answer);
    QString EditAnswer(const QString &Id, const TEditContainer &Edit, bool Update) const;
    bool LoadEdit(const QString &Id, TEditContainer &Edit) const;
    void StoreEdit(const QString &Id, const TEditContainer &Edit);
    QString NewEdit(const TEditContainer &Edit);
    int AddFilters(const QString &GridId, QString &Answer);
    int GetScreen(const QString &ScreenId, QString &Answer);
    int GetGrid(const QString &GridId, const QString &Context, QString &Answer);
    int DeleteRecords(const QString &GridId, const QString &Data, QString &Answer);

    sqlite3 *db;
    QString failure;
    QString lastData;
    int nextStatus = 0;
    QStringList actions;
};
