#pragma once

#include <QString>

// Scanning through SANE: one page from the first scanner (or the one DV_SCANNER names) written as a PDF
// file in the temporary folder, whose name is the result; without a page the name is empty and error says
// why.
QString QlScanToPdfFile(QString &error);
