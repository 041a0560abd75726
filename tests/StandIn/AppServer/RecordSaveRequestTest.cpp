// Requests 5 and 6 of the stand-in: a saved record's changed fields go through the stand-in's own
// statements with bound values; a field the view does not have, one the stand-in does not write and a value
// of the wrong type refuse the whole save; the saved record comes back when asked for; lines deleted from a
// record's nested table are deleted, only those of that record.
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Base64.h"
#include "tests/support/StandInSession.h"

namespace {

// Saves records through requests 5 and 6 and checks the outcome twice, in the reply and in the
// database. Save builds a one-row dataset whose change log holds the edit, sends it packed as
// ClientData and returns "refused" or "ok" with the record's position; Stored then reads the table
// directly, past the request path. The derived fixture loads an invoice with its nested lines,
// lets a test alter them and sends the whole record back. Later checks in a test build on what its
// earlier saves stored.
class RecordSaveRequestTest : public StandInSessionTest
{
protected:
    // A partner record of the given fields (texts), changed to the new values; the reply's record in
    // `saved`; "refused" or "ok".
    QString Save(int type, const std::vector<std::pair<QString, QString>> &changes, bool withReply,
                 QString *savedName = nullptr)
    {
        TClientDataSet record;
        // The key field is defined for every record, so a change named PartnerId is skipped in the
        // loops below; adding it again would duplicate the field. All definitions must be in place
        // before CreateDataSet.
        record.FieldDefs()->Add(QStringLiteral("PartnerId"), ftInteger, 0);
        for (const auto &[name, value] : changes)
            if (name != QLatin1String("PartnerId"))
                record.FieldDefs()->Add(name, ftWideString, 100);
        record.CreateDataSet();
        record.Append();
        // A new record has no key yet and carries -1; a changed one is partner 1.
        // MasterViewPosition below follows the same rule.
        record.FieldByName(QStringLiteral("PartnerId"))->SetAsInteger(type == 5 ? -1 : 1);
        // A changed record carries what the client read of partner 1: the server saves only over that.
        if (type == 6)
            for (const auto &[name, value] : changes)
                if (name != QLatin1String("PartnerId"))
                    record.FieldByName(name)->SetAsString(StoredOfField(name));
        record.Post();
        // Merging turns the row just posted into the unchanged original, so the edit below is
        // logged as a modification with old and new values. For type 5 the merge is left out, and
        // the row stays an insertion in the log.
        if (type == 6)
            record.MergeChangeLog();
        record.Edit();
        for (const auto &[name, value] : changes)
            if (name != QLatin1String("PartnerId"))
                record.FieldByName(name)->SetAsString(value);
        record.Post();
        TXMLDocument doc;
        IXMLRequest request = dm->GetNullRequest(doc);
        TXMLBody body = request.Body();
        body.Set_kuaRequestTypeId(type);
        body.Set_Master_ksViewId(1);
        body.Set_MasterViewPosition(type == 5 ? -1 : 1);
        // "1" asks for the saved record in the reply, which savedName is then read from.
        body.Set_DetailViewSelectedRows(withReply ? QStringLiteral("1") : QStringLiteral("0"));
        body.Set_ClientData(QString::fromLatin1(Base64Encode(record.Data())));
        if (!dm->DoServerRequest(request, QString(), nullptr, nullptr, true))
            return QStringLiteral("refused");
        if (savedName) {
            TClientDataSet reply;
            // An inactive dataset means that no record came back, and the name is then left empty.
            reply.SetData(Base64Decode(request.Body().ClientData().toLatin1()));
            *savedName = reply.Active() ? reply.FieldByName(QStringLiteral("Naziv"))->AsString() : QString();
        }
        // The position comes from the reply, not from what was sent: a change of partner 1 gives
        // "ok 1", an insertion gives the new key in place of -1.
        return QStringLiteral("ok %1").arg(request.Body().MasterViewPosition());
    }

    // Partner 1's stored value of the view's field; empty for a field the view does not write.
    QString StoredOfField(const QString &Field)
    {
        // Translates the view's field name into the table's column, for example Naziv into name. A
        // field without a mapping has no old value to send, so the refusal has to come from the
        // server.
        const QString column = Stored(QStringLiteral("SELECT column_name FROM dv_view_table_column WHERE ksViewId = 1 "
                                                     "AND SQLFieldName = '%1'")
                                              .arg(Field)
                                              .toUtf8()
                                              .constData());
        if (column == QLatin1String("none"))
            return QString();
        // A column name cannot be a bound parameter in SQL, so it is put into the text as a quoted
        // identifier.
        const QString value =
                Stored(QStringLiteral("SELECT \"%1\" FROM partner WHERE id = 1").arg(column).toUtf8().constData());
        return value == QLatin1String("none") ? QString() : value;
    }

    // Returns the first column of the first row as text, or "none" when there is no row. Counts
    // therefore come back as strings such as "1" and are compared as strings.
    QString Stored(const char *sql)
    {
        std::lock_guard guard(server->Lock());
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(server->Db(), sql, -1, &stmt, nullptr);
        // The text belongs to the statement and is copied into the QString before sqlite3_finalize
        // frees it.
        QString out = sqlite3_step(stmt) == SQLITE_ROW
                ? QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)))
                : QStringLiteral("none");
        sqlite3_finalize(stmt);
        return out;
    }
};

TEST_F(RecordSaveRequestTest, ChangedFieldsAreWrittenAndAnythingElseRefusesTheWholeSave)
{
    LoggedIn();
    QString name;
    // The name is checked in the reply and again in the table, so a server that merely echoed the
    // sent record would not pass.
    EXPECT_EQ(Save(6, {{QStringLiteral("Naziv"), QStringLiteral("Kovinarstvo d.d.")}}, true, &name), QStringLiteral("ok 1"));
    EXPECT_EQ(name, QStringLiteral("Kovinarstvo d.d."));
    EXPECT_EQ(Stored("SELECT name FROM partner WHERE id = 1"), QStringLiteral("Kovinarstvo d.d."));
    // A value that reads as SQL is only a value.
    EXPECT_EQ(Save(6, {{QStringLiteral("Kraj"), QStringLiteral("x'); DROP TABLE partner; --")}}, false),
              QStringLiteral("ok 1"));
    EXPECT_EQ(Stored("SELECT city FROM partner WHERE id = 1"), QStringLiteral("x'); DROP TABLE partner; --"));

    struct TCase
    {
        const char *name;
        std::vector<std::pair<QString, QString>> changes;
    };
    // The first case pairs a valid Naziv with an unknown field; if the save were applied field by
    // field, "Drug" would be stored. The second uses the column's name where the view's field name
    // Naziv is expected.
    const TCase refused[] = {
            {"a field the view does not have", {{QStringLiteral("Naziv"), QStringLiteral("Drug")}, {QStringLiteral("Geslo"), QStringLiteral("x")}}},
            {"a column name as a field", {{QStringLiteral("name"), QStringLiteral("Drug")}}},
    };
    for (const TCase &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Save(6, c.changes, false), QStringLiteral("refused"));
        // The name is still the one from the first save of this test, so these cases depend on
        // that save having run.
        EXPECT_EQ(Stored("SELECT name FROM partner WHERE id = 1"), QStringLiteral("Kovinarstvo d.d."));
    }
}

TEST_F(RecordSaveRequestTest, ANewRecordGetsItsKeyAndAWrongTypeIsRefused)
{
    LoggedIn();
    QString name;
    const QString result = Save(5, {{QStringLiteral("Sifra"), QStringLiteral("P999")}, {QStringLiteral("Naziv"), QStringLiteral("Nov d.o.o.")}},
                                true, &name);
    // The key is chosen by the server, so just the form of the result is checked here, and the
    // next line rules out the -1 that was sent.
    ASSERT_TRUE(result.startsWith(QStringLiteral("ok "))) << result.toStdString();
    EXPECT_NE(result, QStringLiteral("ok -1"));
    EXPECT_EQ(name, QStringLiteral("Nov d.o.o."));
    EXPECT_EQ(Stored("SELECT name FROM partner WHERE code = 'P999'"), QStringLiteral("Nov d.o.o."));
    // The invoice's partner is a number.
    Sql("INSERT INTO dv_view_table_column (ksViewId, SQLFieldName, column_name) VALUES (1, 'Opomba', 'id')");
    // Together with the row above, this gives the view a field Opomba that writes to the id
    // column. The refusal is then due to the text value, not to an unknown field.
    Sql("INSERT INTO ksViewSpec (ksViewSpecId, ksViewId, FieldName) VALUES (99001, 1, 'Opomba')");
    EXPECT_EQ(Save(6, {{QStringLiteral("Opomba"), QStringLiteral("ni število")}}, false), QStringLiteral("refused"));
    // Partner 1 can still be found under its id, so the refused text did not overwrite the key.
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM partner WHERE id = 1"), QStringLiteral("1"));
}

// Invoice 1 as request 4 gives it, its lines nested in "Detail_4_5"; saved by request 6 ("ok" or "refused").
class NestedLinesSaveTest : public RecordSaveRequestTest
{
protected:
    // Fills Record with invoice 1 and returns the dataset of its lines, or nullptr if the request
    // is refused, the record is empty of data or the nested field is missing. The returned dataset
    // hangs on a field of Record, so Record must outlive its use.
    TClientDataSet *Load(TClientDataSet &Record)
    {
        TXMLDocument doc;
        IXMLRequest request = dm->GetNullRequest(doc);
        request.Body().Set_kuaRequestTypeId(4);
        request.Body().Set_Master_ksViewId(30);
        request.Body().Set_MasterViewPosition(1);
        if (!dm->DoServerRequest(request, QString(), nullptr, nullptr, true))
            return nullptr;
        Record.SetData(Base64Decode(request.Body().ClientData().toLatin1()));
        // The cast gives null both for a missing field and for one that is not a nested dataset,
        // so one check covers the two.
        auto *nested = dynamic_cast<TDataSetField *>(Record.FindField(QStringLiteral("Detail_4_5")));
        return Record.Active() && nested ? nested->NestedDataSet() : nullptr;
    }

    // Packs the whole record, nested lines and their change logs included; the lines are not sent
    // on their own.
    QString SaveInvoice(const TClientDataSet &Record)
    {
        TXMLDocument doc;
        IXMLRequest request = dm->GetNullRequest(doc);
        request.Body().Set_kuaRequestTypeId(6);
        request.Body().Set_Master_ksViewId(30);
        request.Body().Set_MasterViewPosition(1);
        request.Body().Set_ClientData(QString::fromLatin1(Base64Encode(Record.Data())));
        return dm->DoServerRequest(request, QString(), nullptr, nullptr, true) ? QStringLiteral("ok") : QStringLiteral("refused");
    }
};

TEST_F(NestedLinesSaveTest, ALineDeletedInTheRecordIsDeletedOnlyFromThatRecord)
{
    LoggedIn();
    const QString lines = Stored("SELECT COUNT(*) FROM invoice_line WHERE invoice_id = 1");
    // A line of some other invoice, used below as the foreign key that must survive.
    const QString other = Stored("SELECT MIN(id) FROM invoice_line WHERE invoice_id <> 1");
    ASSERT_NE(other, QStringLiteral("none"));
    {
        // The block drops this record after the save, and the second half loads the invoice afresh
        // without the deleted line.
        TClientDataSet record;
        TClientDataSet *rows = Load(record);
        ASSERT_NE(rows, nullptr);
        ASSERT_EQ(QString::number(rows->RecordCount()), lines);
        rows->First();
        // The id is read before Delete, since afterwards the cursor no longer stands on that line.
        const int deleted = rows->FieldByName(QStringLiteral("PostavkaId"))->AsInteger();
        rows->Delete();
        EXPECT_EQ(SaveInvoice(record), QStringLiteral("ok"));
        EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM invoice_line WHERE id = %1").arg(deleted).toUtf8().constData()),
                  QStringLiteral("0"));
        EXPECT_EQ(Stored("SELECT COUNT(*) FROM invoice_line WHERE invoice_id = 1"), QString::number(lines.toInt() - 1));
    }
    // A deleted line that names another invoice's line refuses the whole save: nothing is deleted.
    TClientDataSet record;
    TClientDataSet *rows = Load(record);
    ASSERT_NE(rows, nullptr);
    ASSERT_GE(rows->RecordCount(), 1);
    rows->First();
    rows->Edit();
    // Gives a line of invoice 1 the id of the other invoice's line, which makes the coming
    // deletion point outside this record.
    rows->FieldByName(QStringLiteral("PostavkaId"))->SetAsInteger(other.toInt());
    rows->Post();
    record.MergeChangeLog();
    // With both logs merged, the foreign id counts as the line's original value, and the log then
    // holds a plain deletion of that id instead of an edit still pending.
    rows->MergeChangeLog();
    rows->First();
    rows->Delete();
    EXPECT_EQ(SaveInvoice(record), QStringLiteral("refused"));
    EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM invoice_line WHERE id = %1").arg(other).toUtf8().constData()),
              QStringLiteral("1"));
    // One line fewer than at the start, from the first half alone: the refused save removed
    // nothing here either.
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM invoice_line WHERE invoice_id = 1"), QString::number(lines.toInt() - 1));
}

TEST_F(NestedLinesSaveTest, ARecalculationNamesOnlyTheViewsFields)
{
    LoggedIn();
    // The first element is spelled as std::pair to fix the list's type for the braces after it. In
    // the last case a valid field stands beside an unknown one, and the single bad name refuses
    // the request.
    for (const auto &[fields, result] : {std::pair{"Znesek", "ok"}, {"ALL", "ok"}, {"Znesek;Geslo", "refused"}}) {
        SCOPED_TRACE(fields);
        TXMLDocument doc;
        IXMLRequest request = dm->GetNullRequest(doc);
        request.Body().Set_kuaRequestTypeId(142);
        request.Body().Set_Master_ksViewId(30);
        request.Body().Set_MasterViewPosition(1);
        // The fields to recalculate travel in ServerData, separated by semicolons, with "ALL"
        // accepted in place of a list.
        request.Body().Set_ServerData(QString::fromLatin1(fields));
        const bool ok = dm->DoServerRequest(request, QString(), nullptr, nullptr, true);
        EXPECT_EQ(QString::fromLatin1(ok ? "ok" : "refused"), QString::fromLatin1(result));
        // A refused request has no record to unpack, so the reply is examined for the accepted
        // cases alone.
        if (ok) {
            TClientDataSet record;
            record.SetData(Base64Decode(request.Body().ClientData().toLatin1()));
            ASSERT_TRUE(record.Active());
            EXPECT_NE(record.FindField(QStringLiteral("Znesek")), nullptr);
        }
    }
}

} // namespace
