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
class QRadioButton;
class QScrollArea;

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

// One of a list of choices as radio buttons in a scroll box; a double click on one is Next.
class TSelectWizard : public TActionWizard, public ISelectWizard
{
    Q_OBJECT

public:
    explicit TSelectWizard(QWidget *parent);
    int ShowModal() override;
    // One button per value, spread evenly when the box has room for them, else half a button apart.
    void BuildChoices();

protected:
    void NextBtnClick() override;
    void CancelBtnClick() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QScrollArea *ScrollBox = nullptr;
    QWidget *choices = nullptr;
    QList<QRadioButton *> buttons;
    QStringList nnPickList, nnPickValues;
};

// A long read-only text, fixed pitch, sized to its lines within the work area; Print and Save on demand.
class TMemoWizard : public TActionWizard, public IMemoWizard
{
    Q_OBJECT

public:
    explicit TMemoWizard(QWidget *parent);
    int ShowModal() override;
    // The orientation Print_Layout gives for the window's present shape.
    bool PrintsLandscape() const;
    void PrintText();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void SaveText();
    QPlainTextEdit *memo = nullptr;
    QPushButton *saveBtn = nullptr;
    QPushButton *printBtn = nullptr;
};

// The window of one field (or one tab) of a record edit form; the form moves its own controls in.
class TFieldWizard : public TActionWizard, public IFieldWizardWindow
{
    Q_OBJECT

public:
    explicit TFieldWizard(QWidget *parent);
    int ShowModal() override;
    QDialog *Window() override { return this; }
    QWidget *NextButton() override;
    int HeaderHeight() override;
    int FooterTop() override;
    int FooterHeight() override;
};

// The three footer captions by the data module's localisation, or before a session by the program's own
// language (the base form keeps its designed ones there).
void LocalizeWizardButtons(QPushButton *PriorBtn, QPushButton *NextBtn, QPushButton *CancelBtn);

// One value through the input wizard, as the data module's InputValueWizard hook asks it: true on OK.
bool AskOneValue(const QString &Title, const QString &SubTitle, const QString &FieldCaption, int sfkInputType,
                 QString &Value);

// Registers the three windows with the launchers (the program does it at start-up).
void RegisterActionWizards();
