#pragma once

#include "Platform/rtl/DateTime.h"
#include "Platform/dbctrls/DBMaskEdit.h"

class QFocusEvent;
class TField;

// A data-aware masked edit of a time of day: hours and minutes ("99:99;1; "), with ShowSeconds also
// seconds. Without a value and without the focus it shows no mask. Leaving it with a text that is not a
// time shows "Neveljaven čas" and keeps the focus; the field keeps its value.
class TkDBTime : public TDBMaskEdit
{
public:
    explicit TkDBTime(QWidget *parent = nullptr);
    ~TkDBTime() override;

    // The time typed; 0 when the text is not a time (IsEmpty and TryGetTime tell the two apart).
    TDateTime Time() const;
    bool TryGetTime(TDateTime &time) const;
    // Gives the edit its mask back and shows the value's time of day.
    void SetTime(TDateTime value);
    // Only separators and blanks are shown.
    bool IsEmpty() const;

    bool ShowSeconds() const { return showSeconds; }
    void SetShowSeconds(bool value);

    bool CanExit() override;

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    QString TimeMask() const;
    void RestoreMask();
    void DropMask();
    void FitWidth();
    void WriteField(TField *field);

    QString timeEditMask;
    bool showSeconds = false;
};
