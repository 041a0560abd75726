#pragma once

#include <QList>
#include <QString>

class TRequestContext;

// The invoices' PDF activities of the demo: "PREDOGLED" answers message 24 with the invoice's current
// document, "PODPISI" message 65 with the invoice to sign (a placeholder picture for the signature) and,
// when the signed PDF comes back, keeps it in dv_signed_document. False for any other activity.
bool RunPdfMessageActivity(TRequestContext &ctx, const QString &code, const QList<qint64> &rows);
