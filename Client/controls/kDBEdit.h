#pragma once

#include "Platform/dbctrls/DBMaskEdit.h"

// The data-aware one-line edit of text and number fields. The first click after entry selects the text;
// a floating-point field takes no more decimals than its edit format has, no exponent and one decimal
// separator; Enter never reaches the edit; leaving it with a number of 10^14 or more in magnitude is
// refused with a message, except towards the form's "CancelBtn". Repeated Delete walks through a masked
// text.
class TkDBEdit : public TDBMaskEdit
{
public:
    explicit TkDBEdit(QWidget *parent = nullptr);
    ~TkDBEdit() override;

    bool NewLook = false;
    QString Language;
    int ksSfkId = 0;
    bool AutoSelectOnClick = false;
    // The width unit date buttons size the edit with; 0: the form's font decides.
    int AvgLetterWidth() const { return avgLetterWidth; }
    void SetAvgLetterWidth(int value) { avgLetterWidth = value; }

    bool CanExit() override;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    bool IsFloatField() const;
    void LimitDecimals();

    bool alreadyClicked = false;
    int oldSelLength = 0;
    int avgLetterWidth = 0;
};

// The range messages of a number field (10^14 written "#,##0").
QString ValueBelowMaximumText();
QString ValueAboveMinimumText();
