// The save of a user's preference rows (156): the client's change delta of kusUserPreference, applied to
// the rows of the session's user only; new rows get their ids and every change raises the row versions,
// so that the client's forced update brings the server's version back.
#include "StandIn/AppServer/UserPreferenceHandlers.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Compression.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/SessionServiceHandlers.h"
#include "StandIn/AppServer/Statement.h"


#include <sqlite3.h>

namespace {

// The columns a client may write; the id is the server's and the row version the triggers'.
constexpr const char *kColumns[] = {"kusUserId", "PreferenceType", "FOrder", "Caption", "ksImageIndexId", "Context",
                                    "FieldName", "Value"};

// Packed Base64 (three signature bytes, a length byte, a zlib stream) or a plain Base64 packet.
QByteArray UnpackedPacket(const QString &text)
{
    const QByteArray bytes = Base64Decode(text.toLatin1());
    if (bytes.size() >= 4 && quint8(bytes[0]) == 16 && quint8(bytes[1]) == 32 && quint8(bytes[2]) == 64)
        return DecompressBytes(bytes.mid(4));
    return bytes;
}

void BindValue(TStatement &s, int index, const Variant &value)
{
    if (VarIsNull(value) || VarIsEmpty(value))
        s.BindNull(index);
    else
        s.Bind(index, VarToStr(value));
}

[[noreturn]] void Refuse(qint64 id)
{
    throw Exception(QStringLiteral("The preference %1 belongs to another user.").arg(id));
}

// The owner of a stored row, -1 when there is none.
qint64 RowOwner(sqlite3 *db, qint64 id)
{
    TStatement s(db, "SELECT kusUserId FROM kusUserPreference WHERE kusUserPreferenceId = ?1");
    s.Bind(1, id);
    return s.Step() ? s.Int(0) : -1;
}

qint64 OldId(TClientDataSet &delta)
{
    bool ok = false;
    const qint64 id = VarToStr(delta.FieldByName(QStringLiteral("kusUserPreferenceId"))->OldValue()).toLongLong(&ok);
    if (!ok)
        throw Exception(QStringLiteral("A changed preference names no row."));
    return id;
}

void Insert(sqlite3 *db, TClientDataSet &delta, qint64 user)
{
    const TField *owner = delta.FieldByName(QStringLiteral("kusUserId"));
    if (owner->AsString().toLongLong() != user)
        Refuse(-1);
    TStatement s(db, "INSERT INTO kusUserPreference (kusUserId, PreferenceType, FOrder, Caption, ksImageIndexId, Context, "
                     "FieldName, Value) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    int index = 1;
    for (const char *column : kColumns) {
        const TField *f = delta.FindField(QString::fromLatin1(column));
        BindValue(s, index++, f ? f->Value() : Variant());
    }
    s.Step();
}

void Update(sqlite3 *db, TClientDataSet &delta, qint64 id, qint64 user)
{
    for (const char *column : kColumns) {
        const TField *f = delta.FindField(QString::fromLatin1(column));
        if (!f)
            continue;
        const Variant value = f->NewValue();
        // An unchanged column travels unassigned.
        if (VarIsEmpty(value))
            continue;
        if (QByteArray(column) == "kusUserId" && VarToStr(value).toLongLong() != user)
            Refuse(id);
        TStatement s(db, "UPDATE kusUserPreference SET " + SqlQuotedName(QString::fromLatin1(column)) +
                                 " = ?2 WHERE kusUserPreferenceId = ?1 AND kusUserId = ?3");
        s.Bind(1, id);
        BindValue(s, 2, value);
        s.Bind(3, user);
        s.Step();
    }
}

void SaveUserPreferences(TRequestContext &ctx)
{
    CheckFaultSwitch(ctx);
    const qint64 user = ctx.SessionUser();
    if (ctx.BodyValue("ServerData") != QLatin1String("kusUserPreference"))
        throw Exception(QStringLiteral("Request 156 saves kusUserPreference only, not \"%1\".").arg(ctx.BodyValue("ServerData")));
    TClientDataSet delta;
    delta.SetData(UnpackedPacket(ctx.BodyValue("ClientData")));
    sqlite3 *db = ctx.Db();
    TStatement(db, "BEGIN").Step();
    // A refused row undoes the whole save.
    auto rollback = ScopeGuard([db] { sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr); });
    qint64 modifiedId = -1;
    for (delta.First(); !delta.Eof(); delta.Next()) {
        switch (delta.UpdateStatus()) {
        case usUnmodified:
            // The original form of the modified row that follows.
            modifiedId = OldId(delta);
            if (RowOwner(db, modifiedId) != user)
                Refuse(modifiedId);
            break;
        case usModified:
            Update(db, delta, modifiedId, user);
            break;
        case usInserted:
            Insert(db, delta, user);
            break;
        case usDeleted: {
            const qint64 id = OldId(delta);
            if (RowOwner(db, id) != user)
                Refuse(id);
            TStatement s(db, "DELETE FROM kusUserPreference WHERE kusUserPreferenceId = ?1 AND kusUserId = ?2");
            s.Bind(1, id);
            s.Bind(2, user);
            s.Step();
            break;
        }
        }
    }
    rollback.dismiss();
    TStatement(db, "COMMIT").Step();
    ctx.SetBodyValue("ClientData", QString());
}

} // namespace

void RegisterUserPreferenceHandlers(THandlerRegistry &registry) { registry.Register(156, SaveUserPreferences); }
