#pragma once

// The input wizard: one value of one field kind on a wizard page built at show time (a caption, the
// kind's control, an optional text after it), read back on Next and Prior into the stored text form and
// checked, the window staying open while anything is wrong.

#include "Client/actions/TActionWizards.h"

#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QToolButton;
class TRichEdit;
class TkDBColorBox;
class TkDBDuration;
class TkDBTime;
class TkDateDD;
class TkDateTimeDE;
class TkMaskEdit;
class TkNumEditNew;
class TkReferenceEdit;
class TkRichNavigator;
class TkSQLDBComboBox;
class TkSQLLookup;
class TkScheduler;

// The control a field kind gets in the wizard.
enum class TInputControl {
    MaskEdit,      // the text as typed
    EditCombo,     // 84: a free text with proposals
    File,          // 83, 2067, 2083, 93: a path and a button that chooses files
    Number,        // 5
    Password,      // 19, 71, 2006, 7100
    Schedule,      // 94, 2094
    Date,          // the date kinds
    Blank,         // 31: an empty edit
    DateTime,      // the date-and-time kinds
    Time,          // 91, 92
    Duration,      // 2098, 2099
    Memo,          // multi-line texts
    RichEdit,      // 7, 22, 2048, 2049
    RichView,      // the rich-view document kinds
    ValueCombo,    // 4, 384 and kinds with pick values
    CheckList,     // 87
    CheckBox,      // 9, 46, 2004, 69
    Color,         // 2009
    Reference,     // 2109
    RadioOnly,     // 10, 13: asked through the selection wizard
    Lookup,        // any other kind: its ksSfk row decides
};
TInputControl InputControlOf(int Sfk, bool HasPickValues);

class TInputWizard : public TActionWizard, public IInputWizard
{
    Q_OBJECT

public:
    static constexpr int kCheckListKind = 87;
    static constexpr int kFixedPitchMemoKind = 89;

    explicit TInputWizard(QWidget *parent);
    int ShowModal() override;
    // Builds the page as the window's showing does; raises for the kinds it does not take.
    void BuildPage();
    // The control of the value.
    QWidget *CurControl = nullptr;

protected:
    void NextBtnClick() override;
    void PriorBtnClick() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Reads the control into Value and checks it; false (with the message shown and the focus back) keeps
    // the window open.
    bool ReadValue();
    bool ReadFiles();
    bool CheckValue();
    void ChooseFiles();
    void PlaceControl(QWidget *control, int width, int height, int neededWidth = -1, int neededHeight = -1);
    void BuildLookup();
    void BuildSQLCombo();
    void MakeFixed();
    // The caption's font by the settings prefixed "FieldCaption".
    void ApplyFieldCaptionStyle(QLabel *label);
    void Refuse(const QString &message);

    int cw = 7;
    int CompHeight = 22, CompItemHeight = 18;
    int stdWidth = 0;
    QString UserRegistryValue;
    TInputControl kind = TInputControl::MaskEdit;
    bool filesFromDialog = false;
    QStringList chosenFiles;

    QLabel *Lbl = nullptr;
    QLabel *aLbl = nullptr;
    TkMaskEdit *TE = nullptr;
    QToolButton *fileBtn = nullptr;
    QComboBox *editCombo = nullptr;
    TkNumEditNew *DBN = nullptr;
    TkScheduler *SC = nullptr;
    TkDateDD *DD = nullptr;
    TkDateTimeDE *DTE = nullptr;
    TkDBTime *DBT = nullptr;
    TkDBDuration *DUR = nullptr;
    QPlainTextEdit *DBM = nullptr;
    TRichEdit *DBR = nullptr;
    TkRichNavigator *RNAV = nullptr;
    QComboBox *CMB = nullptr;
    QStringList cmbValues;
    QListWidget *CLB = nullptr;
    QCheckBox *CHK = nullptr;
    QCheckBox *DBCB = nullptr;
    TkDBColorBox *colorBox = nullptr;
    TkReferenceEdit *RFE = nullptr;
    TkSQLLookup *LKP = nullptr;
    TkSQLDBComboBox *kSQLDBC = nullptr;
};
