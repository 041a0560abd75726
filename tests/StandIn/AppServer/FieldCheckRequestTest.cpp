// Requests 9, 10, 42, 43, 117 and 118 of the stand-in: the record's fields filled or refused by the view's
// field checks; every SenderField must be a field of the view, and a check without a record fails.
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/DateFormat.h"
#include "Platform/rtl/DateTime.h"
#include "tests/support/StandInSession.h"

namespace {

// Compares each check's whole effect as one string. Both watched fields leave the client blank, so
// whatever stands on either side of the bar in the reply was put there by the server.
class FieldCheckRequestTest : public StandInSessionTest
{
protected:
    // The reply's record as "NazivPartnerja|DatumZapadlosti" (date as yyyymmdd), "failed" when refused.
    QString Ask(int type, int viewId, const QString &field, const QString &newValue, bool withRecord = true)
    {
        TXMLDocument doc;
        IXMLRequest request = dm->GetNullRequest(doc);
        TXMLBody body = request.Body();
        body.Set_kuaRequestTypeId(type);
        body.Set_Master_ksViewId(viewId);
        TXMLSenderField sent = body.SenderField().Add();
        sent.Set_FieldName(field);
        sent.Set_OldValue(QString());
        sent.Set_NewValue(newValue);
        // Without a record the request carries no ClientData at all, which is what the "no record"
        // case needs to be refused.
        if (withRecord) {
            TClientDataSet record;
            record.FieldDefs()->Add(QStringLiteral("PartnerId"), ftInteger);
            record.FieldDefs()->Add(QStringLiteral("Sifra"), ftWideString, 10);
            record.FieldDefs()->Add(QStringLiteral("NazivPartnerja"), ftWideString, 60);
            record.FieldDefs()->Add(QStringLiteral("DatumIzdaje"), ftDateTime);
            record.FieldDefs()->Add(QStringLiteral("DatumZapadlosti"), ftDateTime);
            record.CreateDataSet();
            // toInt gives 0 for a text that is no number, so "x", "P999" and "P998" travel with
            // PartnerId 0. NazivPartnerja goes out empty and DatumZapadlosti null. The expected
            // 20240214 is 30 days after the DatumIzdaje sent here, 15 January 2024.
            record.AppendRecord({Variant(newValue.toInt()), Variant(QStringLiteral("P001")), Variant(QString()),
                                 Variant(EncodeDate(2024, 1, 15)), Variant()});
            // The record's bytes are binary, so they cross the XML as Base64 text; the reply is
            // unpacked the same way in reverse.
            body.Set_ClientData(QString::fromLatin1(Base64Encode(record.Data())));
        }
        // Returns before ClientData is read, because a refused request has no checked record to
        // decode.
        if (!dm->DoServerRequest(request, QString(), nullptr, nullptr, true))
            return QStringLiteral("failed");
        TClientDataSet reply;
        // The reply is read from the same request object that was sent: the call puts the server's
        // answer in its body.
        reply.SetData(Base64Decode(request.Body().ClientData().toLatin1()));
        const TField *due = reply.FieldByName(QStringLiteral("DatumZapadlosti"));
        // A null date adds nothing after the bar, so a record that no check filled reads as "|".
        return reply.FieldByName(QStringLiteral("NazivPartnerja"))->AsString() + QLatin1Char('|') +
               (due->IsNull() ? QString() : FormatDateTime(QStringLiteral("yyyymmdd"), due->AsDateTime()));
    }
};

TEST_F(FieldCheckRequestTest, TheChecksFillRefuseAndCheckTheirFields)
{
    LoggedIn();
    // The small-letter "partnerid" must give the same reply as "PartnerId", so field names match
    // without regard to case.
    struct Case
    {
        const char *what;
        int type, view;
        const char *field, *value;
        bool record;
        const char *reply;
    } cases[] = {
            {"the invoice's partner left", 9, 30, "PartnerId", "1", true, "Kovinarstvo Kranj d.o.o.|20240214"},
            {"the same from an edit form", 10, 30, "PartnerId", "3", true, "Trgovina Čebelica d.d.|20240214"},
            {"the check button", 117, 30, "partnerid", "1", true, "Kovinarstvo Kranj d.o.o.|20240214"},
            {"a field without checks", 42, 30, "Sklic", "x", true, "|"},
            {"a refused value", 9, 1, "Sifra", "P999", true, "failed"},
            {"another value of that field", 118, 1, "Sifra", "P998", true, "|"},
            {"a field the view lacks", 9, 30, "Naziv) OR (1=1", "1", true, "failed"},
            {"no record", 43, 30, "PartnerId", "1", false, "failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The expected reply is read as UTF-8 because a partner name holds a letter outside
        // Latin-1; the values sent are plain ASCII.
        EXPECT_EQ(Ask(c.type, c.view, QString::fromUtf8(c.field), QString::fromLatin1(c.value), c.record),
                  QString::fromUtf8(c.reply));
    }
}

} // namespace
