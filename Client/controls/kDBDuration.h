#pragma once

#include "Client/helpers/kClientTextIds.h"
#include "Platform/dbctrls/DBMaskEdit.h"

class QFocusEvent;
class TField;
class Variant;

// A duration in whole seconds as text: an optional "-", the hours (not limited to 24), the time
// separator and two-digit minutes, with seconds the separator and two-digit seconds. Without seconds the
// value is rounded to whole minutes, halves to the even neighbour. Null gives "".
QString DurationToText(const Variant &value, bool showSeconds);

// The duration a user typed, in seconds: hours, minutes and seconds apart by the time separator ("1:75"
// is 8100), or a decimal number of hours ("1,5" is 5400; rounded to the minute, with seconds to the
// second); a "-" anywhere negates; "" is null. False for a text that does not read as one ("1:x",
// "1:2:3:4"): the caller tells the user rather than taking 0.
bool TextToDuration(const QString &text, bool showSeconds, Variant &value);

// The message for a duration that does not read.
QString InvalidDurationText();

// A data-aware edit of a duration field (seconds). Typing is free; leaving the edit shows the value
// normalised. A text that does not read is refused with a message and the focus stays.
class TkDBDuration : public TDBMaskEdit
{
public:
    explicit TkDBDuration(QWidget *parent = nullptr);
    ~TkDBDuration() override;

    // The duration shown, in seconds (null for an empty text); raises an Exception with
    // InvalidDurationText for a text that does not read.
    Variant Value() const;
    void SetValue(const Variant &value);

    bool ShowSeconds() const { return showSeconds; }
    void SetShowSeconds(bool value);

    bool CanExit() override;

private:
    bool showSeconds = false;
};
