#pragma once

#include <QString>

class TksDM;

// A field kind's identifier or payment-reference validator as the field checks and the input wizard run
// it: true when the value passes (or the kind has none), else Message is the text to show, localised, with
// "Polje: "caption": " before a payment reference's. Model 99 passes when the variable
// "PermitReferenceModule99" is "1", an SSCC is checked strictly when "SSCC_Enabled" is "1" (no variables
// without a data module). With Raise, kind 2064 throws its message instead of returning it.
bool CheckKindValue(TksDM *dm, int Kind, const QString &FieldCaption, const QString &Value, QString &Message,
                    bool Raise);
