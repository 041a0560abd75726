#pragma once

// The stand-in's SQLite statements: prepared, bound and stepped with every failure raised as the
// database's message, so that a broken query never passes for an empty answer.

#include "Platform/rtl/Exception.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <chrono>

#include <sqlite3.h>

class TStatement
{
public:
    TStatement(sqlite3 *db, const QByteArray &sql) : db(db)
    {
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
            Fail();
    }
    ~TStatement() { sqlite3_finalize(stmt); }
    TStatement(const TStatement &) = delete;
    TStatement &operator=(const TStatement &) = delete;

    void Bind(int index, qint64 value) { Check(sqlite3_bind_int64(stmt, index, value)); }
    void Bind(int index, const QString &value)
    {
        const QByteArray utf8 = value.toUtf8();
        Check(sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
    }
    void BindNull(int index) { Check(sqlite3_bind_null(stmt, index)); }
    // True for a row, false when the statement is done.
    bool Step()
    {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            Fail();
        return false;
    }
    sqlite3_stmt *Handle() const { return stmt; }
    qint64 Int(int col) const { return sqlite3_column_int64(stmt, col); }
    bool IsNull(int col) const { return sqlite3_column_type(stmt, col) == SQLITE_NULL; }
    QString Text(int col) const
    {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, col));
        return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt, col)) : QString();
    }

private:
    void Check(int rc)
    {
        if (rc != SQLITE_OK)
            Fail();
    }
    [[noreturn]] void Fail() { throw Exception(QString::fromUtf8(sqlite3_errmsg(db))); }

    sqlite3 *db;
    sqlite3_stmt *stmt = nullptr;
};

// Bounds the statements that the metadata builds (views, filter values, lookups): while it lives, sqlite
// stops any statement of the connection once the time is up. Every request runs under the server's one
// lock, so an unbounded statement would hold up every other client.
class TStatementDeadline
{
public:
    TStatementDeadline(sqlite3 *db, std::chrono::milliseconds limit)
        : db(db), limit(limit), until(std::chrono::steady_clock::now() + limit)
    {
        sqlite3_progress_handler(db, 1000, &TStatementDeadline::Progress, this);
    }
    ~TStatementDeadline() { sqlite3_progress_handler(db, 0, nullptr, nullptr); }
    TStatementDeadline(const TStatementDeadline &) = delete;
    TStatementDeadline &operator=(const TStatementDeadline &) = delete;

    bool Expired() const { return expired; }
    // The exception of a statement that failed: the time limit's own message when that stopped it.
    [[noreturn]] void Rethrow(const Exception &e) const
    {
        if (expired)
            throw Exception(QStringLiteral("The statement ran longer than %1 ms and was stopped.").arg(limit.count()));
        throw e;
    }

private:
    static int Progress(void *self)
    {
        auto *d = static_cast<TStatementDeadline *>(self);
        if (std::chrono::steady_clock::now() < d->until)
            return 0;
        d->expired = true;
        return 1;
    }

    sqlite3 *db;
    std::chrono::milliseconds limit;
    std::chrono::steady_clock::time_point until;
    bool expired = false;
};

// A table or column name of the server's own metadata as an SQL identifier; values are always bound.
inline QByteArray SqlQuotedName(const QString &name)
{
    QByteArray quoted = name.toUtf8();
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

// A value of the server's own settings table (dv_meta); empty when it is not set.
inline QString Meta(sqlite3 *db, const char *name)
{
    TStatement s(db, "SELECT value FROM dv_meta WHERE name = ?1");
    s.Bind(1, QString::fromLatin1(name));
    return s.Step() ? s.Text(0) : QString();
}

// The server's time stamps in its tables ("yyyyMMdd hh:mm:ss").
inline QString StampNow() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd hh:mm:ss")); }
