#pragma once

#include "Platform/rtl/DateTime.h"
#include "Platform/ui/MaskEdit.h"

#include <memory>

class QFocusEvent;
class QKeyEvent;
class TDBControlLink;
class TDataSource;
class TField;

// A data-aware masked edit of a time of day: hours and minutes ("99:99;1; "), with ShowSeconds also
// seconds. Without a value and without the focus it shows no mask. Leaving it with a text that is not a
// time shows "Neveljaven čas" and keeps the focus; the field keeps its value.
class TkDBTime : public TMaskEdit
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

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    QString DataField() const;
    void SetDataField(const QString &name);
    TField *Field() const;

    bool ShowSeconds() const { return showSeconds; }
    void SetShowSeconds(bool value);
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool value) { setReadOnly(value); }

    bool CanExit() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    QString TimeMask() const;
    void RestoreMask();
    void DropMask();
    void FitWidth();
    void WriteField(TField *field);

    std::unique_ptr<TDBControlLink> link;
    QString timeEditMask;
    bool showSeconds = false;
};
