/*
 * Creates a band that its report knows as a group header.
 */
#include "Platform/report/QRGroup.h"

TQRGroup::TQRGroup(TQuickRep *report_) : TQRBand(report_, rbGroupHeader) {}
