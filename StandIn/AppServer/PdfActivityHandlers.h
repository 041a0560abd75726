#pragma once

#include <QList>
#include <QString>

class TRequestContext;

// The invoices' PDF activities of the demo: "PREDOGLED" answers message 24 with the invoice's current
// document, "PODPISI" message 65 with the invoice to sign (a placeholder picture for the signature above
// "Podpis kupca", then the user's certificate) and, when the signed PDF comes back, keeps it in
// dv_signed_document, says so in a box and previews the signed PDF. False for any other activity.
bool RunPdfMessageActivity(TRequestContext &ctx, const QString &code, const QList<qint64> &rows);
