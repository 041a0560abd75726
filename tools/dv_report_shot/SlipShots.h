#pragma once

#include <QString>

class TQuickRep;

// Writes the report to the PDF and its first page to the picture.
bool WriteReportShot(TQuickRep &report, const QString &pdf, const QString &png);
// "upn": a payment order's page with the UPN slip at its foot; "labels": barcode labels of items.
int SlipShot(const QString &name, const QString &pdf, const QString &png);
