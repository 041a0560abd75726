/*
 * Runs SQL through Qt's database classes. A connection registers itself with Qt under a name of
 * its own, and a query looks it up by that name each time it opens or executes. Open copies the
 * whole result into a client data set in memory, so the rows stay readable after the connection
 * closes. Failures to connect, prepare or execute are raised as Exception. To get the id of a new
 * row, call SetGetNewScopeIdentity, ExecSQL and NewScopeIdentity in that order.
 */
#include "Client/reports/kADOComps.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Qt keeps connections in one registry for the whole process, and adding a name twice would
// replace the first. The atomic counter gives each object its own name, even across threads.
QAtomicInt connectionCounter;

// Keys are lowercased and values keep their case. The split is at the first equals sign, so
// "Options=a=b" gives options the value "a=b". A part without a key is dropped, and a repeated key
// keeps its last value.
QMap<QString, QString> ParseConnectionString(const QString &text)
{
    QMap<QString, QString> keys;
    for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq > 0)
            keys.insert(part.left(eq).trimmed().toLower(), part.mid(eq + 1).trimmed());
    }
    return keys;
}

// The argument false asks Qt not to open the connection by itself, so a closed one is reported
// here instead of being reopened silently.
QSqlDatabase Database(const TkADOConnection *c)
{
    if (!c || !c->Connected())
        throw Exception(QStringLiteral("Connection is not open."));
    return QSqlDatabase::database(c->ConnectionName(), false);
}

void BindAll(QSqlQuery &q, const std::vector<QVariant> &params)
{
    for (size_t i = 0; i < params.size(); ++i)
        q.bindValue(int(i), params[i]);
}

// Null becomes an empty Variant. 64-bit integers are passed as double, and types not listed become
// text.
Variant ToVariant(const QVariant &v)
{
    if (v.isNull())
        return Variant();
    switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: return Variant(v.toInt());
    case QMetaType::LongLong: case QMetaType::ULongLong: return Variant(double(v.toLongLong()));
    case QMetaType::Double: return Variant(v.toDouble());
    default: return Variant(v.toString());
    }
}

} // namespace

TkADOConnection::TkADOConnection() : name(QStringLiteral("kADOConnection_%1").arg(connectionCounter.fetchAndAddRelaxed(1))) {}

TkADOConnection::~TkADOConnection()
{
    RunClosingStep([&] { Close(); });
}

// Accepts both spellings of the password key that Open reads, in any case. Empty parts are kept so
// that the rest of the string comes back as it was: "Host=a;Pwd=x" becomes "Host=a;Pwd=***".
QString TkADOConnection::MaskedConnectionString(const QString &connectionString)
{
    QStringList parts = connectionString.split(QLatin1Char(';'));
    for (QString &part : parts) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        const QString key = part.left(eq).trimmed().toLower();
        if (eq > 0 && (key == QLatin1String("password") || key == QLatin1String("pwd")))
            part = part.left(eq + 1) + QStringLiteral("***");
    }
    return parts.join(QLatin1Char(';'));
}

// Does nothing on an open connection. The driver is checked before anything is registered, so this
// failure leaves no entry behind.
void TkADOConnection::Open()
{
    if (Connected())
        return;
    const auto keys = ParseConnectionString(ConnectionString);
    const QString driver = keys.value(QStringLiteral("driver"));
    if (driver.isEmpty() || !QSqlDatabase::isDriverAvailable(driver))
        throw Exception(QStringLiteral("Database driver \"%1\" is not available (%2).").arg(driver, MaskedConnectionString(ConnectionString)));
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
    db.setDatabaseName(keys.value(QStringLiteral("database")));
    db.setHostName(keys.value(QStringLiteral("host")));
    // Without a port key the driver keeps its own default.
    if (keys.contains(QStringLiteral("port")))
        db.setPort(keys.value(QStringLiteral("port")).toInt());
    db.setUserName(keys.value(QStringLiteral("user"), keys.value(QStringLiteral("uid"))));
    db.setPassword(keys.value(QStringLiteral("password"), keys.value(QStringLiteral("pwd"))));
    QString options = keys.value(QStringLiteral("options"));
    // SQLite takes its waiting time as a connect option in milliseconds: a CommandTimeout of 30 is
    // added as 30000, and a negative one counts as 0.
    if (driver == QLatin1String("QSQLITE"))
        options = (options.isEmpty() ? QString() : options + QLatin1Char(';')) +
                  QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(std::max(0, CommandTimeout) * 1000);
    db.setConnectOptions(options);
    if (!db.open()) {
        const QString error = db.lastError().text();
        // The error text is read first, then the handle is let go, because Qt warns when a
        // connection is removed while a handle still refers to it. Removal frees the name for
        // another try.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw Exception(QStringLiteral("Cannot open the database (%1): %2").arg(MaskedConnectionString(ConnectionString), error));
    }
}

// The inner block ends the handle's life before removeDatabase, for the same reason as in Open. A
// connection that was not opened is left alone.
void TkADOConnection::Close()
{
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

bool TkADOConnection::Connected() const
{
    return QSqlDatabase::contains(name) && QSqlDatabase::database(name, false).isOpen();
}

TkADOQuery::TkADOQuery(TkADOConnection *Connection_) : Connection(Connection_) {}

TkADOQuery::~TkADOQuery() = default;

bool TkADOQuery::Active() const { return data != nullptr; }

void TkADOQuery::Close() { data.reset(); }

// The old result is dropped first and the new one stored only when complete, so an exception on
// the way leaves the query closed.
void TkADOQuery::Open()
{
    Close();
    if (LogDuration)
        openStarted = QDateTime::currentDateTime();
    QSqlQuery q(Database(Connection));
    // The rows are read once from start to end, so the driver need not keep them for moving back.
    q.setForwardOnly(true);
    if (!q.prepare(SQL))
        throw Exception(q.lastError().text());
    BindAll(q, Parameters);
    if (!q.exec())
        throw Exception(q.lastError().text());
    auto ds = std::make_unique<TClientDataSet>();
    const QSqlRecord record = q.record();
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField f = record.field(i);
        TFieldType type = ftWideString;
        switch (f.metaType().id()) {
        case QMetaType::Int: case QMetaType::UInt: type = ftInteger; break;
        case QMetaType::LongLong: case QMetaType::ULongLong: type = ftLargeint; break;
        case QMetaType::Double: type = ftFloat; break;
        case QMetaType::QByteArray: type = ftBlob; break;
        default: break;
        }
        // A column of a type not listed above becomes text of up to 4000 characters.
        ds->FieldDefs()->Add(f.name(), type, type == ftWideString ? 4000 : 0);
    }
    ds->CreateDataSet();
    while (q.next()) {
        ++RowsRead;
        ds->Append();
        for (int i = 0; i < record.count(); ++i) {
            const QVariant v = q.value(i);
            if (v.isNull())
                continue;
            TField *field = ds->Fields(i);
            // Latin-1 maps each byte to one character, so binary content keeps its length and
            // values.
            if (field->DataType() == ftBlob)
                field->SetAsString(QString::fromLatin1(v.toByteArray()));
            else if (field->DataType() == ftFloat)
                field->SetAsFloat(v.toDouble());
            else if (field->DataType() == ftInteger)
                field->SetAsInteger(v.toInt());
            else
                field->SetValue(ToVariant(v));
        }
        ds->Post();
    }
    // Merging the change log makes the loaded rows the starting state instead of pending inserts.
    // First then puts the reader at the beginning.
    ds->MergeChangeLog();
    ds->First();
    data = std::move(ds);
    if (LogDuration)
        OpenDuration = int(openStarted.secsTo(QDateTime::currentDateTime()) / 60);
}

// Returns the affected rows, but for a qualifying insert 1 with a new id or 0 without one. The
// flag is narrowed to whether this statement qualified, so after another kind of statement
// NewScopeIdentity gives -1.
int TkADOQuery::ExecSQL()
{
    const bool wanted = getIdentity;
    identity = -1;
    // Only an insert written exactly so, on a connection marked for it, reports its new row.
    getIdentity = wanted && Connection && Connection->Tag == 1 && SQL.startsWith(QLatin1String("insert into"));
    QSqlQuery q(Database(Connection));
    if (!q.prepare(SQL))
        throw Exception(q.lastError().text());
    BindAll(q, Parameters);
    if (!q.exec())
        throw Exception(q.lastError().text());
    if (getIdentity) {
        const QVariant id = q.lastInsertId();
        if (id.isNull() || !id.isValid())
            return 0;
        identity = id.toInt();
        return 1;
    }
    return q.numRowsAffected();
}

// Reading also withdraws the request, so it must be set again before the next insert whose id is
// wanted.
int TkADOQuery::NewScopeIdentity()
{
    const int value = getIdentity ? identity : -1;
    identity = -1;
    getIdentity = false;
    return value;
}

// Setting the request also discards an id not yet read, so an older row's id cannot be taken for
// the new one.
void TkADOQuery::SetGetNewScopeIdentity(bool value)
{
    getIdentity = value;
    identity = -1;
}
