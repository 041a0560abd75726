/*
 * Passes the report and the sub-detail band type to TQRBand.
 */
#include "Platform/report/QRSubDetail.h"

TQRSubDetail::TQRSubDetail(TQuickRep *report_) : TQRBand(report_, rbSubDetail) {}
