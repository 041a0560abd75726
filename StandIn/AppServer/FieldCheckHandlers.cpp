/*
 * Answers the client's field checks by applying rules from the table dv_field_check to the record
 * sent along. CheckFields first validates the view, the field names and the record, then runs the
 * matching rules for each sent field in their order on a local copy. The changed copy replaces
 * ClientData at the end, so a refusal or an exception on the way leaves the request's record
 * untouched.
 */
#include "StandIn/AppServer/FieldCheckHandlers.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/Exception.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/SessionServiceHandlers.h"
#include "StandIn/AppServer/Statement.h"

#include <libxml/tree.h>

namespace {

struct TSentField
{
    QString Name, OldValue, NewValue;
};

// The name is trimmed because it is matched against metadata; the values keep their blanks, as
// they are compared with the rules' values exactly.
QList<TSentField> SentFields(TRequestContext &ctx)
{
    QList<TSentField> out;
    for (xmlNode *item : XmlChildren(ctx.BodyNode(), "SenderField"))
        out.push_back({XmlElementText(XmlChild(item, "FieldName")).trimmed(),
                       XmlElementText(XmlChild(item, "OldValue")), XmlElementText(XmlChild(item, "NewValue"))});
    return out;
}

bool ViewHasField(sqlite3 *db, qint64 viewId, const QString &name)
{
    TStatement spec(db, "SELECT 1 FROM ksViewSpec WHERE ksViewId = ?1 AND FieldName = ?2 COLLATE NOCASE");
    spec.Bind(1, viewId);
    spec.Bind(2, name);
    return spec.Step();
}

// Turns a rule whose target is missing from the record into an error that names view and field.
// The reference belongs to the record and must not outlive it.
TField &TargetField(TClientDataSet &record, const QString &name, qint64 viewId)
{
    TField *field = record.FindField(name);
    if (!field)
        throw Exception(QStringLiteral("The field check of view %1 has no field \"%2\" in its record.").arg(viewId).arg(name));
    return *field;
}

// A key that is not a number or matches no partner gives an empty text, so clearing the key also
// clears the name in the target.
QString PartnerName(sqlite3 *db, const QString &key)
{
    bool ok = false;
    const qint64 id = key.trimmed().toLongLong(&ok);
    if (!ok)
        return QString();
    TStatement partner(db, "SELECT name FROM partner WHERE id = ?1");
    partner.Bind(1, id);
    return partner.Step() ? partner.Text(0) : QString();
}

// A missing variable or one that is no number counts as 0 days, which makes the due date equal the
// issue date.
int PaymentDays(sqlite3 *db)
{
    TStatement days(db, "SELECT FValue FROM ksVariable WHERE Code = 'ROK_PLACILA_DNI'");
    return days.Step() ? days.Text(0).trimmed().toInt() : 0;
}

void CheckFields(TRequestContext &ctx)
{
    CheckFaultSwitch(ctx);
    ctx.SessionUser();
    sqlite3 *db = ctx.Db();
    bool ok = false;
    const qint64 viewId = ctx.BodyValue("Master_ksViewId").trimmed().toLongLong(&ok);
    if (!ok)
        throw Exception(QStringLiteral("The field check names no view in Master_ksViewId."));
    const QList<TSentField> sent = SentFields(ctx);
    if (sent.isEmpty())
        throw Exception(QStringLiteral("The field check of view %1 names no SenderField.").arg(viewId));
    // All names are checked before the first rule runs.
    for (const TSentField &f : sent)
        if (!ViewHasField(db, viewId, f.Name))
            throw Exception(QStringLiteral("View %1 has no field \"%2\" to check.").arg(viewId).arg(f.Name));
    TClientDataSet record;
    record.SetData(Base64Decode(ctx.BodyValue("ClientData").toLatin1()));
    if (!record.Active() || record.RecordCount() == 0)
        throw Exception(QStringLiteral("The field check of view %1 carries no record.").arg(viewId));
    // The rules work on the first record; further ones go back as they came.
    record.First();
    bool changed = false;
    for (const TSentField &f : sent) {
        // A rule with a NULL value applies to whatever was entered, another one just to its exact
        // value.
        TStatement rules(db, "SELECT rule, COALESCE(target, ''), COALESCE(message, '') FROM dv_field_check "
                             "WHERE ksViewId = ?1 AND field = ?2 COLLATE NOCASE AND (value IS NULL OR value = ?3) "
                             "ORDER BY ord");
        rules.Bind(1, viewId);
        rules.Bind(2, f.Name);
        rules.Bind(3, f.NewValue);
        while (rules.Step()) {
            const QString rule = rules.Text(0), target = rules.Text(1), message = rules.Text(2);
            if (rule == QLatin1String("REFUSE")) {
                // Returns before ClientData is set, so the writes of earlier rules in this request
                // are dropped with the local record.
                ctx.AddReconcileMessage(1, 1, QString(), message);
                return;
            }
            // Looked up after REFUSE, which needs no target.
            TField &out = TargetField(record, target, viewId);
            if (rule == QLatin1String("PARTNER_NAME")) {
                record.Edit();
                out.SetAsString(PartnerName(db, f.NewValue));
                changed = true;
            } else if (rule == QLatin1String("DUE_DATE")) {
                const TField *issued = record.FindField(QStringLiteral("DatumIzdaje"));
                // Read from the record being changed, so an issue date written by an earlier rule
                // counts here. Without one, today's date is used.
                const TDateTime from = issued && !issued->IsNull() ? issued->AsDateTime() : TDateTime(Date());
                record.Edit();
                // One day is 1.0 in the number: 45000.5 plus 15 days gives 45015.5, keeping the
                // time of day.
                out.SetAsDateTime(TDateTime(double(from) + PaymentDays(db)));
                changed = true;
            } else {
                throw Exception(QStringLiteral("The field check rule \"%1\" is not known.").arg(rule));
            }
        }
    }
    if (changed)
        record.Post();
    ctx.SetBodyValue("ClientData", QString::fromLatin1(Base64Encode(record.Data())));
}

} // namespace

// The six request types share one handler, which does not look at the type.
void RegisterFieldCheckHandlers(THandlerRegistry &registry)
{
    for (int type : {9, 10, 42, 43, 117, 118})
        registry.Register(type, CheckFields);
}
