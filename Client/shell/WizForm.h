#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TDataSource;

// The base dialog of every step-by-step window (the login form, the change-password wizard, the pick-list,
// input, data-set and text wizards): a white header with a bold title, a subtitle of two to seven lines and
// a picture; a footer with "< Nazaj" (modal result 7), "Naprej >" (1) and "Prekliči" (2); placement on a
// chosen monitor; F10 for the forward button; and one check that an obligatory bound field is not empty.
//
// For descendants:
//   - Content: put your controls on ContentArea(), which fills the space between header and footer and
//     follows the header's height; or place them on the form yourself and move them by what
//     UpdateHeaderHeight returns.
//   - Header and footer: Title, SubtitleM, Image1 and the four buttons are protected members; set their texts
//     and pictures before the form is shown, and call UpdateHeaderHeight after changing the subtitle of a
//     shown form.
//   - Events: override FormShow, FormActivate, FormResize, FormKeyDown, NextBtnClick, PriorBtnClick or
//     CancelBtnClick and call the inherited one first. After NextBtnClick a ModalResult() of 0 means the
//     check refused: the form stays open and the descendant does nothing further. A descendant may set the
//     result itself (SetModalResult); a result other than 0 closes the form once the click is handled.
//   - Texts: the program's forms localise through the data module; DoLocalize here uses CurLanguage, for
//     forms shown before a session exists. LocalizeCaptions is called on creation and whenever a
//     descendant wants its own texts set again.
//   - Exec() shows the form modally and gives 1, 7 or 2 (0 only when the form was closed otherwise).
class TWizardForm : public QDialog
{
    Q_OBJECT

public:
    explicit TWizardForm(QWidget *parent = nullptr);
    ~TWizardForm() override;

    // The control that gets the focus on activation and after the obligatory-field message.
    QPointer<QWidget> ActControl;
    // The bound field: its caption in the message, its name in the data set of DS.
    QString ControlCaption;
    QString FieldName;
    bool IsObligatory = false;
    TDataSource *DS = nullptr;
    // The language of the form's own DoLocalize.
    QString CurLanguage;
    // Style settings of the form, the title, the subtitle and the three buttons ("Title" + FONTSIZE, ...).
    QString Extra_Settings;
    // 0: the platform places the form; n: on monitor n (from 1), keeping its size, centred; -1: the last
    // monitor (replaced by the monitor count when shown).
    int ShowOnMonitor = 0;

    int ModalResult() const { return modalResult; }
    void SetModalResult(int value) { modalResult = value; }

    // Sizes the subtitle and the header to the subtitle's lines; by how many pixels the header's height
    // changed.
    int UpdateHeaderHeight();
    // The footer buttons from the right edge: cancel, then forward, then back.
    void LayoutFooterButtons();

    QString DoLocalize(int Code, const QString &NonLocalizedValue);
    QString DoLocalize(int Code, const QString &NonLocalizedValue, const QStringList &Arguments);

    // The designed client size.
    static constexpr int kDesignWidth = 373;
    static constexpr int kDesignHeight = 317;

protected:
    virtual void FormShow();
    virtual void FormActivate();
    virtual void FormResize();
    // F10 clicks the forward button when it is visible and enabled; the key goes on as usual.
    virtual void FormKeyDown(int Key, Qt::KeyboardModifiers Shift);
    // The obligatory-field check.
    virtual void NextBtnClick();
    virtual void PriorBtnClick();
    virtual void CancelBtnClick();
    // The button captions: by the data module's localisation when it exists, else as designed.
    virtual void LocalizeCaptions();

    QWidget *ContentArea() const { return contentArea; }

    QWidget *HeaderPanel = nullptr;
    QFrame *TopLine = nullptr;
    QLabel *Title = nullptr;
    QLabel *Image1 = nullptr;
    QPlainTextEdit *SubtitleM = nullptr;
    QWidget *FooterPanel = nullptr;
    QFrame *BottomLine = nullptr;
    QToolButton *HelpBtn = nullptr;
    QPushButton *PriorBtn = nullptr;
    QPushButton *NextBtn = nullptr;
    QPushButton *CancelBtn = nullptr;

    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    // The window's close button gives the cancel result; Escape presses the cancel button.
    void reject() override;

private:
    void ApplyExtraSettings();
    void PlaceOnMonitor();
    void LayoutPanels();
    void ButtonClicked(QAbstractButton *button, int result, void (TWizardForm::*handler)());

    QWidget *contentArea = nullptr;
    int modalResult = 0;
};
