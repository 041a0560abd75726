#pragma once

// The wizard windows the launchers of the helper library show: the one-value input, the pick list and the
// read-only text viewer, each on the wizard base form. They take what the launchers set (the interfaces
// of kWizardLaunchers) and give back the modal result: 1 forward, 7 back, 2 cancel.

#include "Client/helpers/kWizardLaunchers.h"
#include "Client/shell/WizForm.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

// The settings every wizard takes, applied before it is shown.
class TActionWizard : public TWizardForm
{
    Q_OBJECT

public:
    explicit TActionWizard(QWidget *parent);

protected:
    // By the data module's localisation, or before a session by the program's own language.
    void LocalizeCaptions() override;
    void ApplySettings(const TWizardSettings &Settings);
    // Shown through the dialog service, so tests answer it.
    int RunModal();
};

class TInputWizard : public TActionWizard, public IInputWizard
{
    Q_OBJECT

public:
    // Field kinds with a form of their own: ticks on the pick list, giving the ticked values joined by
    // ";"; a fixed-pitch memo of MemoLines lines. Any other kind edits one line (or a memo for the
    // multi-line kinds), or picks one entry when a pick list is given.
    static constexpr int kCheckListKind = 87;
    static constexpr int kFixedPitchMemoKind = 89;

    explicit TInputWizard(QWidget *parent);
    int ShowModal() override;
    // The entered value as the server reads it (line breaks as CR LF).
    QString EnteredValue() const;

protected:
    void NextBtnClick() override;

private:
    QLabel *captionLabel = nullptr;
    QLineEdit *lineEdit = nullptr;
    QPlainTextEdit *memo = nullptr;
    QComboBox *combo = nullptr;
    QListWidget *checkList = nullptr;
    QLabel *afterLabel = nullptr;
    QLabel *descriptionLabel = nullptr;
};

class TSelectWizard : public TActionWizard, public ISelectWizard
{
    Q_OBJECT

public:
    explicit TSelectWizard(QWidget *parent);
    int ShowModal() override;

protected:
    void NextBtnClick() override;

private:
    QListWidget *list = nullptr;
    QStringList values;
};

class TMemoWizard : public TActionWizard, public IMemoWizard
{
    Q_OBJECT

public:
    explicit TMemoWizard(QWidget *parent);
    int ShowModal() override;

private:
    void SaveText();
    QPlainTextEdit *memo = nullptr;
    QPushButton *saveBtn = nullptr;
    QPushButton *printBtn = nullptr;
};

// The three footer captions by the data module's localisation, or before a session by the program's own
// language (the base form keeps its designed ones there).
void LocalizeWizardButtons(QPushButton *PriorBtn, QPushButton *NextBtn, QPushButton *CancelBtn);

// One value through the input wizard, as the data module's InputValueWizard hook asks it: true on OK.
bool AskOneValue(const QString &Title, const QString &SubTitle, const QString &FieldCaption, int sfkInputType,
                 QString &Value);

// Registers the three windows with the launchers (the program does it at start-up).
void RegisterActionWizards();
