/*
 * Runs an activity on chosen records: it finds the rows, checks approval, status and condition,
 * changes the tables and adds messages, follow-ups and files to the reply. RunActivity serves the
 * registered requests; it branches off early for document activities and whole-grid requests, and
 * wraps MoveActivityRows in a transaction for the rest. RunRecordActivity reaches the same
 * MoveActivityRows from a save but opens no transaction itself. The request context carries the
 * database, the session and the body, which is read as the request and rewritten as the reply.
 * Refusals are thrown as Exception, so the caller's rollback undoes what was begun.
 */
#include "StandIn/AppServer/ActivityHandlers.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/DemoPdf.h"
#include "StandIn/AppServer/PdfActivityHandlers.h"
#include "StandIn/AppServer/Statement.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <optional>

#include <libxml/tree.h>
#include <sqlite3.h>

namespace {

// One ksObjectActivity row. -1 stands for NULL: without a Source the status is not checked,
// without a Destination it is not changed. FourEyes stays a text because it has more than two
// meanings, which ForApproval sorts out.
struct TActivity
{
    qint64 Id = -1, ViewId = -1, Kind = -1, Source = -1, Destination = -1;
    QString Code, Caption, Enabling, EnablingError, FourEyes;
};

TActivity ReadActivity(sqlite3 *db, qint64 id)
{
    // COALESCE replaces NULL here, so later code tests only for -1 or an empty text. The indexes
    // read below follow this column order; a column added in the middle shifts those after it.
    TStatement s(db, "SELECT ksObjectActivityId, COALESCE(ksViewId, -1), COALESCE(ksActivityId, -1), "
                     "COALESCE(Src_ksObjectStatusId, -1), COALESCE(Dest_ksObjectStatusId, -1), COALESCE(Code, ''), "
                     "COALESCE(Caption, ''), COALESCE(EnConstraintFields, ''), COALESCE(EnConstraintError, ''), "
                     "COALESCE(SupportsFourEyesPrinciple, '0') FROM ksObjectActivity WHERE ksObjectActivityId = ?1");
    s.Bind(1, id);
    if (!s.Step())
        throw Exception(QStringLiteral("Aktivnosti %1 ni.").arg(id));
    TActivity a;
    a.Id = s.Int(0);
    a.ViewId = s.Int(1);
    a.Kind = s.Int(2);
    a.Source = s.Int(3);
    a.Destination = s.Int(4);
    a.Code = s.Text(5);
    a.Caption = s.Text(6);
    // Trimmed so that a condition of mere blanks counts as none when MoveActivityRows tests
    // isEmpty.
    a.Enabling = s.Text(7).trimmed();
    a.EnablingError = s.Text(8);
    a.FourEyes = s.Text(9);
    return a;
}

// ConditionHolds puts the returned text in parentheses as a subquery, so the stored query must be
// one SELECT without a closing semicolon.
QString ViewQuery(sqlite3 *db, qint64 viewId)
{
    TStatement query(db, "SELECT sql FROM dv_view_query WHERE ksViewId = ?1");
    query.Bind(1, viewId);
    if (!query.Step())
        throw Exception(QStringLiteral("Pogled %1 nima poizvedbe.").arg(viewId));
    return query.Text(0);
}

struct TViewTable
{
    QString Table, KeyField;
};

TViewTable ViewTable(sqlite3 *db, qint64 viewId)
{
    TStatement view(db, "SELECT COALESCE(MasterTable, ''), COALESCE(PrimaryIndexFields, '') FROM ksView WHERE ksViewId = ?1");
    view.Bind(1, viewId);
    if (!view.Step())
        throw Exception(QStringLiteral("Pogleda %1 ni.").arg(viewId));
    // Only the first field of the index list serves as the key: "id;line" gives "id".
    return {view.Text(0).trimmed(), view.Text(1).section(QLatin1Char(';'), 0, 0).trimmed()};
}

// The rows the activity works on: the level's selected rows, else its position.
QList<qint64> ActivityRows(TRequestContext &ctx)
{
    const int type = ctx.RequestType();
    // The request type decides the level. The selection and the position must be chosen by the
    // same split, or the position of one level would stand in for the selection of another.
    const char *rowsElement = type == 102 || type == 114 ? "MasterViewSelectedRows"
                              : type == 143              ? "SubDetailViewSelectedRows"
                                                         : "DetailViewSelectedRows";
    const char *positionElement = type == 102 || type == 114 ? "MasterViewPosition"
                                  : type == 143              ? "SubDetailViewPosition"
                                                             : "DetailViewPosition";
    QString text = ctx.BodyValue(rowsElement).trimmed();
    if (type == 115 && text.isEmpty())
        text = ctx.BodyValue("SubDetailViewSelectedRows").trimmed();
    if (text.isEmpty())
        text = ctx.BodyValue(positionElement).trimmed();
    QList<qint64> rows;
    // "12; 15;" gives 12 and 15, since empty parts are skipped. A part that is not a whole number
    // stops the request before anything is changed.
    for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (!ok)
            throw Exception(QStringLiteral("Izbrana vrstica \"%1\" ni številka.").arg(part));
        // -1 stands for no record, so a position of -1 leaves the list empty.
        if (id != -1)
            rows << id;
    }
    return rows;
}

// One statement run for each row: ?1 is the row's key, ?2 (when given) the same value for every row.
void ForEachRow(sqlite3 *db, const QByteArray &sql, const QList<qint64> &rows, std::optional<qint64> value = {})
{
    // Prepared once and reused for all rows; the SQL may name ?2 only when the caller gives a
    // value.
    TStatement statement(db, sql);
    for (qint64 row : rows) {
        // SQLite refuses to bind to a statement that has been stepped and not reset. On the first
        // round the reset has no effect.
        sqlite3_reset(statement.Handle());
        statement.Bind(1, row);
        if (value)
            statement.Bind(2, *value);
        statement.Step();
    }
}

// The enabling condition of the form "Field<op>number" on the view's row.
bool ConditionHolds(sqlite3 *db, qint64 viewId, const QString &keyField, qint64 key, const QString &condition)
{
    // One field, one operator and one number: "Amount >= 100" yields Amount, >= and 100, while two
    // conditions joined by AND do not match and raise.
    static const QRegularExpression form(QStringLiteral("^\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*(>=|<=|<>|>|<|=)\\s*(-?[0-9.]+)\\s*$"));
    const QRegularExpressionMatch m = form.match(condition);
    if (!m.hasMatch())
        throw Exception(QStringLiteral("Pogoja \"%1\" strežnik ne zna preveriti.").arg(condition));
    // Selecting from the view's own query lets the condition name a calculated column as well as
    // one of the table. All three texts go in through a single arg call, so a percent sign with a
    // digit inside the query is not taken for a marker.
    TStatement row(db, QStringLiteral("SELECT \"%1\" FROM (%2) WHERE \"%3\" = ?1")
                               .arg(m.captured(1), ViewQuery(db, viewId), keyField)
                               .toUtf8());
    row.Bind(1, key);
    if (!row.Step())
        throw Exception(QStringLiteral("Zapisa %1 ni.").arg(key));
    // SQLite reads NULL as 0.0 here, so for an empty field "Amount>0" fails and "Amount=0" holds.
    const double value = sqlite3_column_double(row.Handle(), 0);
    const double limit = m.captured(3).toDouble();
    const QString op = m.captured(2);
    // The last branch is "=", the one operator of the pattern not named before it. Doubles are
    // compared exactly, without a tolerance.
    return op == QLatin1String(">")    ? value > limit
           : op == QLatin1String("<")  ? value < limit
           : op == QLatin1String(">=") ? value >= limit
           : op == QLatin1String("<=") ? value <= limit
           : op == QLatin1String("<>") ? value != limit
                                       : value == limit;
}

bool SessionHasFourEyes(sqlite3 *db, qint64 user)
{
    // A name may be stored several times for a user; the row with the highest rowid counts, and no
    // row means off.
    TStatement s(db, "SELECT value FROM dv_user_variable WHERE user_id = ?1 AND name = '§FourEyesPrinciple§' "
                     "ORDER BY rowid DESC LIMIT 1");
    s.Bind(1, user);
    return s.Step() && s.Text(0) == QLatin1String("1");
}

bool ViewSupportsFourEyes(sqlite3 *db, qint64 viewId)
{
    TStatement s(db, "SELECT COALESCE(SupportsFourEyesPrinciple, '0') FROM ksView WHERE ksViewId = ?1");
    s.Bind(1, viewId);
    // A view that is not found counts as not supporting the principle.
    return s.Step() && s.Text(0) == QLatin1String("1");
}

// Every invoice gets a payment order for its amount to the partner.
void PreparePaymentOrders(sqlite3 *db, const QList<qint64> &invoices)
{
    for (qint64 invoice : invoices) {
        // The amount is the sum of the lines rounded to two places, 0 for an invoice without
        // lines: 3 x 9.99 + 1 x 0.50 gives 30.47. The join drops an invoice whose partner is
        // missing, which then raises like an unknown invoice.
        TStatement source(db, "SELECT i.number, i.partner_id, p.name, COALESCE(p.iban, ''), COALESCE(i.reference, ''), "
                              "COALESCE((SELECT ROUND(SUM(l.quantity * l.price), 2) FROM invoice_line l "
                              "WHERE l.invoice_id = i.id), 0) FROM invoice i JOIN partner p ON p.id = i.partner_id "
                              "WHERE i.id = ?1");
        source.Bind(1, invoice);
        if (!source.Step())
            throw Exception(QStringLiteral("Računa %1 ni.").arg(invoice));
        // MAX without GROUP BY yields exactly one row even from an empty table, so the first id is
        // 1 and each later insert sees the one before. Invoice 2024-0007 gets the order number
        // PN-R2024-0007.
        TStatement insert(db, "INSERT INTO payment_order (id, number, partner_id, recipient_name, recipient_iban, amount, "
                              "purpose_code, purpose, reference, paid_on, status_id) SELECT COALESCE(MAX(id), 0) + 1, "
                              "'PN-R' || ?1, ?2, ?3, ?4, ?5, 'SUPP', 'Plačilo računa ' || ?1, ?6, ?7, 5 "
                              "FROM payment_order");
        insert.Bind(1, source.Text(0));
        insert.Bind(2, source.Int(1));
        insert.Bind(3, source.Text(2));
        insert.Bind(4, source.Text(3));
        // The order changes here: the amount is column 5 of the source and goes to ?5, the
        // reference is column 4 and goes to ?6.
        insert.Bind(5, source.Text(5));
        insert.Bind(6, source.Text(4));
        insert.Bind(7, QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
        insert.Step();
    }
}

// Each invoice line is received in its whole quantity, or taken back when it was received.
void ReceiveLines(sqlite3 *db, const QList<qint64> &lines)
{
    for (qint64 line : lines) {
        // CASE without ELSE gives NULL, which is how a receipt is taken back; running the activity
        // twice on an unreceived line leaves it unreceived.
        TStatement update(db, "UPDATE invoice_line SET received = CASE WHEN received IS NULL THEN quantity END "
                              "WHERE id = ?1");
        update.Bind(1, line);
        update.Step();
    }
}

// Four-eyes: what the session must send for approval is only recorded; true when it was.
bool ForApproval(TRequestContext &ctx, const TActivity &a, const QList<qint64> &rows)
{
    sqlite3 *db = ctx.Db();
    const qint64 user = ctx.SessionUser();
    // The rule binds only sessions that have it switched on. Then "1" on the activity demands a
    // second person, "2" leaves it to the view, and other values demand nothing.
    const bool fourEyes = SessionHasFourEyes(db, user) &&
                          (a.FourEyes == QLatin1String("1") ||
                           (a.FourEyes == QLatin1String("2") && ViewSupportsFourEyes(db, a.ViewId)));
    const bool forApproval = ctx.BodyValue("RequestSendType").trimmed() == QLatin1String("2");
    if (fourEyes && !forApproval)
        throw Exception(QStringLiteral("Aktivnost \"%1\" mora odobriti še druga oseba.").arg(a.Caption));
    // From here on the client asked for approval, which is recorded even when the rule did not
    // demand it. The true returned below makes the callers stop, so the rows themselves stay
    // unchanged.
    if (!forApproval)
        return false;
    for (qint64 row : rows) {
        TStatement pending(db, "INSERT INTO dv_pending_approval (user_id, ksObjectActivityId, row_id) VALUES (?1, ?2, ?3)");
        pending.Bind(1, user);
        pending.Bind(2, a.Id);
        pending.Bind(3, row);
        pending.Step();
    }
    ctx.AddReconcileMessage(2, 0, QString(), QStringLiteral("Aktivnost \"%1\" čaka na odobritev.").arg(a.Caption));
    return true;
}

// The cycle fixture: done (a handled message 49) on its third pass; true for the fixture's activity.
bool CycleFixture(TRequestContext &ctx, const TActivity &a)
{
    if (a.Code != QLatin1String("CIKEL"))
        return false;
    sqlite3 *db = ctx.Db();
    // The count lives in the table, so it runs on across requests: the message comes when it
    // reaches 3, 6, 9 and so on. The other passes also return true, which keeps the callers from
    // moving rows.
    TStatement(db, "UPDATE dv_activity_cycle SET passes = passes + 1").Step();
    TStatement passes(db, "SELECT passes FROM dv_activity_cycle");
    if (passes.Step() && passes.Int(0) % 3 == 0)
        ctx.AddListItem("ReconcileMessages", {{"MsgType", QStringLiteral("49")},
                                              {"MsgCaption", QString()},
                                              {"ErrLevel", QStringLiteral("0")},
                                              {"Handled", QStringLiteral("1")}});
    return true;
}

// Message type 60: the activity queued for the grid, with its parameters.
void QueueFollowUp(TRequestContext &ctx, qint64 activityId, const QString &params)
{
    ctx.AddListItem("ReconcileMessages", {{"MsgType", QStringLiteral("60")},
                                          {"ID", QString::number(activityId)},
                                          {"MsgCaption", QString()},
                                          {"ErrLevel", QStringLiteral("0")},
                                          {"Handled", QStringLiteral("0")}});
    // The item just added is found again as the last element of the body, past any text nodes, so
    // this must directly follow AddListItem.
    _xmlNode *item = ctx.BodyNode()->last;
    while (item && item->type != XML_ELEMENT_NODE)
        item = item->prev;
    xmlNode *spec = xmlNewChild(item, nullptr, BAD_CAST "UserInputSpec", nullptr);
    // xmlNewTextChild escapes characters such as & in the parameters; xmlNewChild would read them
    // as the start of an entity.
    xmlNewTextChild(spec, nullptr, BAD_CAST "FieldCaption", BAD_CAST params.toUtf8().constData());
}

// An invoice's own values for an item of the download list: "[Stevilka]", "[Partner]" and "[EMail]" in its
// texts stand for the invoice's number, its partner and the partner's address, "[PDF]" as its content for
// the invoice written as a PDF.
struct TInvoiceDownload
{
    QString Number, Partner, EMail;
    QByteArray Pdf;
};

std::optional<TInvoiceDownload> InvoiceDownload(sqlite3 *db, const TViewTable &t, qint64 row)
{
    // No value is returned for views on other tables or for an unknown invoice; the caller raises
    // then.
    if (t.Table != QLatin1String("invoice"))
        return std::nullopt;
    // The due date is stored as yyyymmdd and written for reading: 20240315 becomes "15. 03. 2024".
    // The amount gets two places and a decimal comma: 1234.5 becomes "1234,50".
    TStatement s(db, "SELECT i.number, p.name, p.code, substr(i.due, 7, 2) || '. ' || substr(i.due, 5, 2) || '. ' || "
                     "substr(i.due, 1, 4), (SELECT replace(printf('%.2f', COALESCE(SUM(quantity * price), 0)), '.', ',') "
                     "FROM invoice_line WHERE invoice_id = i.id) FROM invoice i JOIN partner p ON p.id = i.partner_id "
                     "WHERE i.id = ?1");
    s.Bind(1, row);
    if (!s.Step())
        return std::nullopt;
    TInvoiceDownload d;
    d.Number = s.Text(0);
    d.Partner = s.Text(1);
    // The partner's address as the invoices' mailed reports give it ("[Email]").
    d.EMail = s.Text(2).toLower() + QStringLiteral("@example.com");
    TDemoPdf pdf;
    pdf.Title = QStringLiteral("Sorvel d.o.o.");
    pdf.Lines = {QStringLiteral("Račun %1").arg(d.Number), QStringLiteral("Kupec: %1").arg(d.Partner),
                 QStringLiteral("Znesek: %1 EUR").arg(s.Text(4)), QStringLiteral("Rok plačila: %1").arg(s.Text(3))};
    d.Pdf = DemoPdfBytes(pdf);
    return d;
}

// The files the activity hands to the client (dv_activity_download), as the reply's download list: an item
// whose texts name the invoice's values comes once for each of the rows.
void AddActivityDownloads(TRequestContext &ctx, qint64 activityId, const TViewTable &t, const QList<qint64> &rows)
{
    sqlite3 *db = ctx.Db();
    {
        // The table is optional; without this test the SELECT below could not be prepared in a
        // database that lacks it.
        TStatement exists(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'dv_activity_download'");
        if (!exists.Step())
            return;
    }
    TStatement s(db, "SELECT FileName, FileContent, SendType, PGP, PGP_KeyId, PGP_Our_KeyId, Path, EMail, EMailSubject, "
                     "EMailBody FROM dv_activity_download WHERE ksObjectActivityId = ?1 ORDER BY item_order");
    s.Bind(1, activityId);
    // These names must match the replacements made below. An item whose only marker is missing
    // from this pattern would go out once, with the marker still in it.
    static const QRegularExpression marker(QStringLiteral("\\[(Stevilka|Partner|EMail|PDF)\\]"));
    while (s.Step()) {
        // Only these five texts may hold markers. The lambda below takes them back by position:
        // name, content, address, subject, body.
        QStringList texts{s.Text(0), s.Text(1), s.Text(7), s.Text(8), s.Text(9)};
        const bool perRow = std::any_of(texts.cbegin(), texts.cend(), [](const QString &x) { return x.contains(marker); });
        // The remaining columns are read from the current row of s, so the lambda must be called
        // before the next Step.
        const auto add = [&](const QStringList &v) {
            ctx.AddListItem("DownloadFileList", {{"FileName", v[0]},
                                                 {"FileContent", v[1]},
                                                 {"SendType", QString::number(s.Int(2))},
                                                 {"PGP", s.Text(3)},
                                                 {"PGP_KeyId", s.Text(4)},
                                                 {"PGP_Our_KeyId", s.Text(5)},
                                                 {"Path", s.Text(6)},
                                                 {"EMail", v[2]},
                                                 {"EMailSubject", v[3]},
                                                 {"EMailBody", v[4]}});
        };
        // Without markers the item is the same for all rows and is sent once, however many are
        // selected.
        if (!perRow) {
            add(texts);
            continue;
        }
        for (qint64 row : rows) {
            const std::optional<TInvoiceDownload> d = InvoiceDownload(db, t, row);
            // The rows have already been moved at this point; raising here undoes that too, as
            // RunActivity has not yet committed.
            if (!d)
                throw Exception(QStringLiteral("Zapis %1 ni račun.").arg(row));
            // A fresh copy for each row, because the replacements would use up the markers the
            // next row needs.
            QStringList v = texts;
            for (QString &x : v)
                x.replace(QLatin1String("[Stevilka]"), d->Number)
                        .replace(QLatin1String("[Partner]"), d->Partner)
                        .replace(QLatin1String("[EMail]"), d->EMail)
                        .replace(QLatin1String("[PDF]"), QString::fromLatin1(d->Pdf.toBase64()));
            add(v);
        }
    }
}

// Each row must stand in the activity's source status and meet its condition; then it moves on.
void MoveActivityRows(TRequestContext &ctx, const TActivity &a, const TViewTable &t, const QList<qint64> &rows)
{
    sqlite3 *db = ctx.Db();
    // All rows are checked before the first one is changed, so a single unfit row stops the
    // activity for the whole selection.
    for (qint64 row : rows) {
        if (a.Source != -1) {
            TStatement status(db, QStringLiteral("SELECT status_id FROM \"%1\" WHERE id = ?1").arg(t.Table).toUtf8());
            status.Bind(1, row);
            // A row that does not exist is refused with the same message as one in the wrong
            // status.
            if (!status.Step() || status.Int(0) != a.Source)
                throw Exception(QStringLiteral("Zapis %1 ni v stanju, v katerem bi se aktivnost \"%2\" lahko izvedla.")
                                        .arg(row)
                                        .arg(a.Caption));
        }
        // The stored message may begin with "!", which is cut off: "!Ni plačan" is shown as "Ni
        // plačan". An empty message is replaced by a general one naming the activity.
        if (!a.Enabling.isEmpty() && !ConditionHolds(db, a.ViewId, t.KeyField, row, a.Enabling))
            throw Exception(a.EnablingError.startsWith(QLatin1Char('!')) ? a.EnablingError.mid(1)
                            : a.EnablingError.isEmpty() ? QStringLiteral("Aktivnosti \"%1\" ni mogoče izvesti.").arg(a.Caption)
                                                        : a.EnablingError);
    }
    // Changes tied to single activity codes come before the status update. The last of them,
    // POTRDI, turns the number of invoice 42 issued on 20240315 into 2024-0042; its LIKE 'OSN%'
    // leaves numbers of any other form alone.
    if (a.Code == QLatin1String("PLACILNI_NALOG"))
        PreparePaymentOrders(db, rows);
    if (a.Code == QLatin1String("PREVZEMI"))
        ReceiveLines(db, rows);
    // strftime needs dashes, so the stored date is taken apart and put together again: 20240131 is
    // read as 2024-01-31 and becomes 20240301.
    if (a.Code == QLatin1String("PODALJSAJ") && t.Table == QLatin1String("invoice"))
        ForEachRow(db, "UPDATE invoice SET due = strftime('%Y%m%d', substr(due, 1, 4) || '-' || substr(due, 5, 2) "
                       "|| '-' || substr(due, 7, 2), '+30 days') WHERE id = ?1",
                   rows);
    // A draft's number becomes the year's number when it is confirmed.
    if (a.Code == QLatin1String("POTRDI") && t.Table == QLatin1String("invoice"))
        ForEachRow(db, "UPDATE invoice SET number = substr(issued, 1, 4) || printf('-%04d', id) "
                       "WHERE id = ?1 AND number LIKE 'OSN%'",
                   rows);
    // Once the status has moved, a second run on the same rows fails the source check, provided
    // that the activity has a source and it differs from the destination.
    if (a.Destination != -1)
        ForEachRow(db, QStringLiteral("UPDATE \"%1\" SET status_id = ?2 WHERE id = ?1").arg(t.Table).toUtf8(), rows,
                   a.Destination);
    // A follow-up the grid runs once this activity is over (dv_activity_follow_up).
    TStatement follow(db, "SELECT follow_up_id, COALESCE(params, '') FROM dv_activity_follow_up WHERE ksObjectActivityId = ?1");
    follow.Bind(1, a.Id);
    while (follow.Step())
        QueueFollowUp(ctx, follow.Int(0), follow.Text(1));
    // Comes after the updates, so that an invoice's PDF and file name show its new number and due
    // date.
    AddActivityDownloads(ctx, a.Id, t, rows);
}

// The receipt name of a document activity (dv_document_activity); empty for any other activity.
QString DocumentActivityReceipt(sqlite3 *db, qint64 activityId)
{
    TStatement s(db, "SELECT COALESCE(receipt, '') FROM dv_document_activity WHERE ksObjectActivityId = ?1");
    s.Bind(1, activityId);
    // An activity with no entry and one with a blank receipt both give an empty text, and
    // RunActivity sends both down the usual path.
    return s.Step() ? s.Text(0).trimmed() : QString();
}

// The value of a name=value line of the parameter text.
QString ParamLine(const QString &params, const QString &name)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    // The first line with the name wins, whatever its case. The value is everything after the
    // first "=", untrimmed: "FileName=a=b.txt" gives "a=b.txt". A missing name and an empty value
    // look the same to the caller.
    for (const QString &line : params.split(breaks, Qt::SkipEmptyParts))
        if (line.section(QLatin1Char('='), 0, 0).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.section(QLatin1Char('='), 1);
    return QString();
}

// A document activity run from outside an edit form: what it was given is recorded, its parameters come
// back with what it did, and a receipt goes to the session's folder (download item type 8).
void RunDocumentActivity(TRequestContext &ctx, const TActivity &a, _xmlNode *object, const QString &receipt)
{
    sqlite3 *db = ctx.Db();
    // The object is not null here, since RunActivity has read the activity's id from it.
    const QString params = XmlElementText(XmlChild(object, "Params")).trimmed();
    const QString files = ParamLine(params, QStringLiteral("FileName"));
    const QString position = ParamLine(params, QStringLiteral("PositionId")).trimmed();
    TStatement add(db, "INSERT INTO dv_document_activity_run (user_id, ksObjectActivityId, view_id, position, action_type, "
                       "file_names, params) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    add.Bind(1, ctx.SessionUser());
    add.Bind(2, a.Id);
    add.Bind(3, ctx.BodyValue("Master_ksViewId").trimmed());
    add.Bind(4, position);
    add.Bind(5, ParamLine(params, QStringLiteral("ActionType")).trimmed());
    add.Bind(6, files);
    add.Bind(7, params);
    add.Step();
    // Must be read before any other insert on this connection; the number goes into both the
    // echoed parameters and the receipt's name.
    const qint64 run = sqlite3_last_insert_rowid(db);
    // Parameters "A=1", code X and run 7 come back as the three lines A=1, Izvedeno=X and
    // DocumentActivityRunId=7.
    SetXmlChildText(object, "Params",
                    (params.isEmpty() ? QString() : params + QStringLiteral("\r\n")) + QStringLiteral("Izvedeno=") + a.Code +
                            QStringLiteral("\r\nDocumentActivityRunId=") + QString::number(run));
    QStringList lines{QStringLiteral("Aktivnost: %1").arg(a.Caption), QStringLiteral("Zapis: %1").arg(position)};
    // Keeps what follows the last slash or backslash, so the receipt lists names without folders:
    // "C:\docs\a.pdf;/tmp/b.pdf" gives a.pdf and b.pdf.
    for (const QString &file : files.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        lines << QStringLiteral("Datoteka: %1").arg(file.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1));
    // The run number keeps the names of receipts apart: "potrdilo" and run 7 give potrdilo-7.txt.
    ctx.AddListItem("DownloadFileList",
                    {{"SendType", QStringLiteral("8")},
                     {"FileName", QStringLiteral("%1-%2.txt").arg(receipt).arg(run)},
                     {"FileContent", QString::fromLatin1(Base64Encode(lines.join(QStringLiteral("\r\n")).toUtf8()))}});
}

void RunActivity(TRequestContext &ctx)
{
    // The session is checked before anything is read.
    ctx.SessionUser();
    sqlite3 *db = ctx.Db();
    _xmlNode *object = XmlChild(ctx.BodyNode(), "CurObject");
    bool ok = false;
    // An empty text fails the conversion too, so a blank id is reported like a malformed one.
    const qint64 activityId = XmlElementText(object ? XmlChild(object, "ksObjectActivityId") : nullptr).trimmed().toLongLong(&ok);
    if (!ok)
        throw Exception(QStringLiteral("The activity request names no activity in CurObject.ksObjectActivityId."));
    const TActivity a = ReadActivity(db, activityId);
    const int type = ctx.RequestType();

    // Only request 102 is looked up as a document activity; the same activity sent by another
    // request type runs on its rows.
    if (type == 102)
        if (const QString receipt = DocumentActivityReceipt(db, a.Id); !receipt.isEmpty()) {
            RunDocumentActivity(ctx, a, object, receipt);
            return;
        }

    // The grid's whole data.
    if (type == 114 || type == 115) {
        // The grid is decoded to confirm that it arrived and to count its rows; this branch
        // changes nothing in the database.
        TClientDataSet grid;
        grid.SetData(Base64Decode(ctx.BodyValue("ClientData").toLatin1()));
        if (!grid.Active())
            throw Exception(QStringLiteral("Aktivnost \"%1\" potrebuje podatke mreže.").arg(a.Caption));
        // Emptied so that the reply does not carry the whole grid back.
        ctx.SetBodyValue("ClientData", QString());
        ctx.AddReconcileMessage(2, 0, QString(), QStringLiteral("Prejetih vrstic mreže: %1.").arg(grid.RecordCount()));
        return;
    }

    const QList<qint64> rows = ActivityRows(ctx);
    const TViewTable t = ViewTable(db, a.ViewId);

    // The first call that returns true ends the request. Approval comes first, because otherwise
    // an activity still waiting for a second person could already act. All three run before BEGIN,
    // so the rollback below does not cover what they write.
    if (ForApproval(ctx, a, rows) || CycleFixture(ctx, a) || RunPdfMessageActivity(ctx, a.Code, rows))
        return;
    // Without this test the loops would pass over an empty list and the request would end as a
    // success that did nothing.
    if (rows.isEmpty())
        throw Exception(QStringLiteral("Aktivnost \"%1\" nima zapisa, na katerem bi se izvedla.").arg(a.Caption));
    TStatement(db, "BEGIN").Step();
    // Set up after BEGIN and dismissed only after COMMIT, so an exception anywhere between undoes
    // all rows together. The result of the ROLLBACK is ignored, as the guard may run while another
    // exception is on its way.
    auto rollback = ScopeGuard([db] { sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr); });
    MoveActivityRows(ctx, a, t, rows);
    TStatement(db, "COMMIT").Step();
    rollback.dismiss();
}


} // namespace

// The activity on the record a save of request 11 or 12 has just written, inside its transaction.
void RunRecordActivity(TRequestContext &ctx, qint64 activityId, qint64 row)
{
    sqlite3 *db = ctx.Db();
    const TActivity a = ReadActivity(db, activityId);
    const QList<qint64> rows{row};
    // Activities that work by PDF messages are not tried here, unlike in RunActivity. When either
    // call returns true, no Izvedeno line is written, so the client is not told that the activity
    // was carried out.
    if (ForApproval(ctx, a, rows) || CycleFixture(ctx, a))
        return;
    // Exceptions pass through to the save, whose transaction has to undo the written record along
    // with the activity.
    MoveActivityRows(ctx, a, ViewTable(db, a.ViewId), rows);
    // What the activity was given comes back, with what it did.
    _xmlNode *object = XmlChild(ctx.BodyNode(), "CurObject");
    const QString params = XmlElementText(object ? XmlChild(object, "Params") : nullptr).trimmed();
    const QString echoed = (params.isEmpty() ? QString() : params + QStringLiteral("\r\n")) + QStringLiteral("Izvedeno=") + a.Code;
    // Without a CurObject in the request one is created, so that the echo has a place in the
    // reply.
    if (!object)
        object = xmlNewChild(ctx.BodyNode(), nullptr, BAD_CAST "CurObject", nullptr);
    SetXmlChildText(object, "Params", echoed);
}

void RegisterActivityHandlers(THandlerRegistry &registry)
{
    // One function serves all six types and tells them apart by RequestType. A type added here
    // works on the detail level unless ActivityRows is extended as well.
    for (int type : {102, 103, 143, 107, 114, 115})
        registry.Register(type, RunActivity);
}
