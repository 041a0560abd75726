#pragma once

#include <QString>

// Checks a finished value against an edit mask ("mask;saveLiterals;blank"). On failure the message is the
// localisable segment saying whether the value or its length is wrong, in statement form naming the field,
// or in question form when askToCorrect is set.
bool ValidateMaskedValue(const QString &value, const QString &editMask, const QString &fieldCaption,
                         QString &message, bool askToCorrect);

// Metadata field kinds (ksSfkId) that are never checked against masks.
bool IsNonTextFieldKind(int sfkId);

// A value as an edit with that mask shows it: the literals in their places, each input position filled from
// the value in order (its literals skipped when the mask saves them), the blank character where the value
// gives none. Without a mask the value as it is.
QString FormatMaskText(const QString &editMask, const QString &value);
