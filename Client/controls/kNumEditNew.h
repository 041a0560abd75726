#pragma once

#include "Platform/ui/ExitVeto.h"

#include <QLineEdit>

// An edit of one number, unbound. While focused it shows the value in the edit format and takes digits,
// one decimal separator, no more decimals than the edit format has, and "-" to toggle the sign; while
// not focused it shows the display format, right-aligned. With AllowEmpty it can hold no value (Empty).
// Texts are read with the format's own separators, so an entry text with thousand separators reads
// back; a text that is no number is refused on exit with a message unless empty values are allowed.
class TkNumEditNew : public QLineEdit, public TExitCheck
{
public:
    explicit TkNumEditNew(QWidget *parent = nullptr);
    ~TkNumEditNew() override;

    QString DisplayFormat() const { return displayFormat; }
    void SetDisplayFormat(const QString &format);
    QString EditFormat() const { return editFormat; }
    // Also the decimals allowed: none without "#0" in the format, 0 without ".", else the "0"s after ".".
    void SetEditFormat(const QString &format);
    int MaxDecimals() const { return maxDecimals; }

    // 0 while Empty.
    double Value() const { return empty ? 0 : value; }
    // Rounded through the edit format.
    void SetValue(double v);
    bool Empty() const { return empty; }
    void SetEmpty(bool value);
    bool AllowEmpty() const { return allowEmpty; }
    void SetAllowEmpty(bool value);
    // "" while Empty; else the value in the display or the edit format.
    QString ValueAsString(bool forDisplay) const;

    Qt::Alignment Alignment = Qt::AlignRight; // while not focused
    bool AutoSelect = true;

    // A number text as this edit writes it; false for a text that is no number (or is empty).
    bool ReadNumber(const QString &text, double &number) const;

    bool CanExit() override;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString Formatted(const QString &format, double v) const;
    void ShowValue();

    QString displayFormat, editFormat;
    double oldValue = 0;
    double value = 0;
    bool empty = false;
    bool allowEmpty = false;
    int maxDecimals = -1;
    bool focused = false;
    bool refusing = false;
};

QString InvalidNumberText();
