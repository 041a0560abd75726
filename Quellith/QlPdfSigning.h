#pragma once

#include <QString>

// A PDF document signed with a certificate of the personal store: an incremental update that adds an
// invisible signature field whose value is a detached CAdES signature (PAdES baseline B: SHA-256, the
// signing certificate referenced in the signed attributes). Empty on success, else the error text; the
// output file is then not left behind.
QString QlSignPdf(const QString &inputFile, const QString &outputFile, const QString &thumbprint, bool saveAsPdfA,
                  int signaturePosition, int signatureColor);
