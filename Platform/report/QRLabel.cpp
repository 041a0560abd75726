/*
 * Creates a label on the band given as its parent.
 */
#include "Platform/report/QRLabel.h"

TQRLabel::TQRLabel(TQRBand *parent) : TQRPrintable(parent) {}
