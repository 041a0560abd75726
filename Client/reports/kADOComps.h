#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class QSqlDatabase;
class TClientDataSet;

// The generator's own database connection. Its connection string names the Qt SQL driver and the
// database: "Driver=QSQLITE;Database=/path/file.db" (further keys: Host, Port, User, Password, Options;
// docs/collector-connection.md). The password is never shown or logged.
class TkADOConnection
{
public:
    TkADOConnection();
    ~TkADOConnection();
    TkADOConnection(const TkADOConnection &) = delete;
    TkADOConnection &operator=(const TkADOConnection &) = delete;

    QString ConnectionString;
    bool LoginPrompt = false;
    int Tag = 0;
    // Seconds a statement may wait for the database.
    int CommandTimeout = 30;
    // Opens the connection; raises Exception with the driver's error (the string without its password).
    void Open();
    void Close();
    bool Connected() const;
    QString ConnectionName() const { return name; }
    // The connection string with its password masked.
    static QString MaskedConnectionString(const QString &connectionString);

private:
    QString name;
};

// A query on that connection. Open fills a client data set with the result; ExecSQL runs a statement.
// An insert whose text begins exactly with "insert into" on a connection tagged 1 reports the row it
// created in NewScopeIdentity when GetNewScopeIdentity was set before.
class TkADOQuery
{
public:
    explicit TkADOQuery(TkADOConnection *Connection = nullptr);
    ~TkADOQuery();
    TkADOQuery(const TkADOQuery &) = delete;
    TkADOQuery &operator=(const TkADOQuery &) = delete;

    TkADOConnection *Connection = nullptr;
    QString SQL;
    // Positional parameters ("?" or ":name" in order).
    std::vector<QVariant> Parameters;
    bool PreParse = true;
    bool LogDuration = false;
    int OpenDuration = 0; // whole minutes of the last open
    int CommandTimeout = 30;
    // Records the database gave to all opens of this query so far.
    qint64 RowsRead = 0;

    void Open();
    void Close();
    bool Active() const;
    // The open result; nullptr while closed.
    TClientDataSet *DataSet() const { return data.get(); }
    // Rows affected.
    int ExecSQL();

    // The identity of the last qualifying insert, once: reading it gives -1 after.
    int NewScopeIdentity();
    void SetGetNewScopeIdentity(bool value);
    bool GetNewScopeIdentity() const { return getIdentity; }

private:
    int identity = -1;
    bool getIdentity = false;
    std::unique_ptr<TClientDataSet> data;
    QDateTime openStarted;
};
