/*
 * Runs the modal wizard windows on one shared base. Each ShowModal copies the opener's settings
 * onto the form, prepares its content and ends in RunModal, which hands the window to the dialog
 * service. The pick list lets the base form handle Next first and may then set the result back to
 * 0, so that the wizard stays open. RegisterActionWizards fills the table of factories the windows
 * are created through, so it has to run before one is asked for.
 */
#include "Client/actions/TActionWizards.h"

#include "Client/actions/TDataSetWizardForm.h"
#include "Client/actions/TInputWizard.h"
#include "Client/actions/TMachineInputWizard.h"

#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kPlainTextPrint.h"
#include "Client/session/TksDM.h"
#include "Client/session/kInputDispatcher.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/WholeFile.h"
#include "Platform/ui/DialogService.h"
#include "Platform/ui/Screen.h"

#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Pick lists travel as ";"-separated entries.
QStringList Entries(const QString &text)
{
    // Splitting an empty text would give one empty entry instead of none, and BuildChoices would
    // take it for a choice.
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char(';'));
}

QVBoxLayout *ContentLayout(QWidget *area)
{
    auto *layout = new QVBoxLayout(area);
    layout->setContentsMargins(12, 8, 12, 8);
    return layout;
}

} // namespace

// During the base constructor a virtual call cannot reach this class's override yet, so the
// captions are set from here.
TActionWizard::TActionWizard(QWidget *parent) : TWizardForm(parent) { LocalizeCaptions(); }

void LocalizeWizardButtons(QPushButton *PriorBtn, QPushButton *NextBtn, QPushButton *CancelBtn)
{
    PriorBtn->setText(::DoLocalize(177, QStringLiteral("< Nazaj")));
    NextBtn->setText(::DoLocalize(176, QStringLiteral("Naprej >")));
    CancelBtn->setText(::DoLocalize(126, QStringLiteral("Prekliči")));
}

void TActionWizard::LocalizeCaptions() { LocalizeWizardButtons(PriorBtn, NextBtn, CancelBtn); }

// Empty captions keep what the form already shows, so the localised button texts survive, while
// title and subtitle are overwritten even with empty text. It has to run before the window is
// shown, because changing a window flag in Qt hides a visible window.
void TActionWizard::ApplySettings(const TWizardSettings &s)
{
    if (!s.FormCaption.isEmpty())
        setWindowTitle(s.FormCaption);
    Title->setText(s.Title);
    SubtitleM->setPlainText(s.SubTitle);
    PriorBtn->setEnabled(s.PriorBtnEnabled);
    PriorBtn->setVisible(s.PriorBtnVisible);
    if (!s.PriorCaption.isEmpty())
        PriorBtn->setText(s.PriorCaption);
    NextBtn->setVisible(s.NextBtnVisible);
    if (!s.NextCaption.isEmpty())
        NextBtn->setText(s.NextCaption);
    CancelBtn->setVisible(s.CancelVisible);
    if (!s.SystemMenu)
        setWindowFlag(Qt::WindowCloseButtonHint, false);
    setSizeGripEnabled(s.Sizable);
    Extra_Settings = s.Extra_Settings;
    ShowOnMonitor = s.ShowOnMonitor;
}

int TActionWizard::RunModal() { return Dialogs().ExecModalForm(this); }

// ---- pick list -----------------------------------------------------------------------------------------

TSelectWizard::TSelectWizard(QWidget *parent) : TActionWizard(parent)
{
    setObjectName(QStringLiteral("SelectWizard"));
    setWindowTitle(QStringLiteral("Izbor"));
    PriorBtn->setEnabled(false);
    QVBoxLayout *layout = ContentLayout(ContentArea());
    layout->setContentsMargins(0, 0, 0, 0);
    ScrollBox = new QScrollArea(ContentArea());
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setFrameShape(QFrame::NoFrame);
    ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox->setWidgetResizable(false);
    choices = new QWidget;
    ScrollBox->setWidget(choices);
    layout->addWidget(ScrollBox);
}

// The index ties everything together: button i shows text i, carries Tag i and stands for value i.
// Surplus texts are ignored. The geometry is computed from the scroll box's present size, so the
// box must have its final size before this runs.
void TSelectWizard::BuildChoices()
{
    nnPickList = Entries(PickList);
    nnPickValues = Entries(PickValues);
    // An empty default that is not among the values selects the first one. A non-empty default
    // that is not found leaves start at -1: nothing is checked, and Next asks for a choice.
    int start = int(nnPickValues.indexOf(DefaultValue));
    if (start < 0 && DefaultValue.isEmpty() && !nnPickValues.isEmpty())
        start = 0;
    qDeleteAll(buttons);
    buttons.clear();
    // The box's inside, also before it is shown (its viewport follows only then).
    const int boxHeight = ScrollBox->contentsRect().height();
    int boxWidth = ScrollBox->contentsRect().width();
    for (int i = 0; i < nnPickValues.size(); ++i) {
        // A missing text is the opener's fault and shows as one.
        if (i >= nnPickList.size())
            throw Exception(QStringLiteral("List index out of bounds (%1)").arg(i));
        auto *b = new QRadioButton(nnPickList.at(i), choices);
        b->setObjectName(QStringLiteral("Choice%1").arg(i));
        b->setProperty("Tag", i);
        b->installEventFilter(this);
        buttons << b;
    }
    const int n = int(buttons.size());
    const int h = n > 0 ? buttons.first()->sizeHint().height() : 0;
    // Half a button's height is the least gap. With three buttons of 20 in a box of 200, 60 + 4 *
    // 10 fits, so the gap grows to (200 - 60) / 4 = 35 and the buttons stand at 35, 90 and 145.
    // Ten such buttons need 200 + 11 * 10 = 310, so the gap stays 10, the box scrolls and the
    // width gives up room for the scroll bar.
    int gap = h / 2;
    if (n > 0 && n * h + (n + 1) * gap <= boxHeight)
        gap = (boxHeight - n * h) / (n + 1);
    else if (n > 0)
        boxWidth -= ScrollBox->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    int y = 0;
    for (QRadioButton *b : buttons) {
        y += gap;
        // A box narrower than the indent of 50 would give a negative width, hence the lower bound
        // of 0.
        b->setGeometry(50, y, std::max(0, boxWidth - 50), h);
        y += h;
    }
    choices->resize(boxWidth, std::max(boxHeight, y + gap));
    if (start >= 0 && start < n) {
        buttons.at(start)->setChecked(true);
        ActControl = buttons.at(start);
    }
}

bool TSelectWizard::eventFilter(QObject *watched, QEvent *event)
{
    // The button is checked before the click because NextBtnClick reads the checked button. Going
    // through click() also means that a disabled Next button ignores the double click.
    if (event->type() == QEvent::MouseButtonDblClick && qobject_cast<QRadioButton *>(watched)) {
        static_cast<QRadioButton *>(watched)->setChecked(true);
        NextBtn->click();
        return true;
    }
    return TActionWizard::eventFilter(watched, event);
}

int TSelectWizard::ShowModal()
{
    ApplySettings(Wizard);
    UpdateHeaderHeight();
    // The layout has not placed the scroll box before the first show, so it is sized by hand here.
    // This comes after the header height is settled, which decides how much content area remains,
    // and before BuildChoices measures the box.
    ScrollBox->resize(ContentArea()->size());
    BuildChoices();
    return RunModal();
}

void TSelectWizard::NextBtnClick()
{
    TActionWizard::NextBtnClick();
    if (ModalResult() == 0)
        return;
    // The result is withdrawn until a checked button is found. Without one it stays 0 and the
    // message is shown; a checked entry whose value is an empty text still counts as an answer.
    SetModalResult(0);
    ResultPickValue.clear();
    for (QRadioButton *b : buttons)
        if (b->isChecked()) {
            ResultPickValue = nnPickValues.value(b->property("Tag").toInt());
            SetModalResult(1);
            return;
        }
    ShowInfoBox(::DoLocalize(601, QStringLiteral("Vrednost ni vpisana.")));
}

void TSelectWizard::CancelBtnClick()
{
    TActionWizard::CancelBtnClick();
    // A value from an earlier Next must not remain for the opener to read after a cancel.
    ResultPickValue.clear();
}

// ---- text viewer ---------------------------------------------------------------------------------------

TMemoWizard::TMemoWizard(QWidget *parent) : TActionWizard(parent)
{
    setObjectName(QStringLiteral("MemoWizard"));
    setWindowTitle(QStringLiteral("dv pomočnik"));
    resize(560, 420);
    QVBoxLayout *layout = ContentLayout(ContentArea());
    memo = new QPlainTextEdit(ContentArea());
    memo->setObjectName(QStringLiteral("Memo"));
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(memo);
    auto *buttons = new QHBoxLayout;
    saveBtn = new QPushButton(ContentArea());
    saveBtn->setObjectName(QStringLiteral("SaveBtn"));
    printBtn = new QPushButton(ContentArea());
    printBtn->setObjectName(QStringLiteral("PrintBtn"));
    buttons->addWidget(printBtn);
    buttons->addWidget(saveBtn);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(saveBtn, &QPushButton::clicked, this, [this] { SaveText(); });
    connect(printBtn, &QPushButton::clicked, this, [this] { PrintText(); });
}

bool TMemoWizard::PrintsLandscape() const
{
    // Layout 2 forces landscape, 0 follows the window and other values give portrait. At the
    // designed 560 by 420, layout 0 therefore prints landscape.
    return Print_Layout == 2 || (Print_Layout == 0 && width() > height());
}

void TMemoWizard::PrintText()
{
    try {
        PrintPlainText(memo->toPlainText().split(QLatin1Char('\n')), windowTitle(), SubtitleM->toPlainText(), memo->font(),
                       PrintsLandscape());
    } catch (const std::exception &e) {
        // The program's own exceptions carry their text as a QString; the text of others is read
        // as UTF-8. Both end here, since an exception must not travel through Qt's signal
        // delivery.
        const auto *own = dynamic_cast<const Exception *>(&e);
        ShowErrorBox(own ? own->Message() : QString::fromUtf8(e.what()));
    }
}

int TMemoWizard::ShowModal()
{
    ApplySettings(Wizard);
    // The font is settled before the text is measured further down, as the window size depends on
    // it.
    if (MemoTakesSampleFont) {
        // The sample label's font: fixed pitch, 17 pixels.
        QFont fixed(QStringLiteral("Courier New"));
        fixed.setStyleHint(QFont::TypeWriter);
        fixed.setFixedPitch(true);
        fixed.setPixelSize(17);
        memo->setFont(fixed);
    }
    // replace() changes the string in place, so it works on a copy and Text keeps its line breaks.
    QString shown = Text;
    memo->setPlainText(shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    saveBtn->setText(SaveCaption);
    saveBtn->setVisible(SaveVisible);
    printBtn->setText(PrintCaption);
    printBtn->setVisible(PrintVisible);
    if (!Wizard.Title.isEmpty())
        setWindowTitle(Wizard.Title);
    // Needs the title and subtitle already set, and the height computed below needs the header's
    // new height.
    UpdateHeaderHeight();
    // Sized to the text, within the work area; a short text keeps the designed size.
    const QFontMetrics fm(memo->font());
    int widest = 0;
    const QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));
    for (const QString &line : lines)
        widest = std::max(widest, fm.horizontalAdvance(line));
    const QRect work = ScreenWorkArea();
    // The window only grows, never shrinks. A widest line of 900 pixels needs 952: a window of 560
    // becomes 952 wide on a work area of 1920, but 800 on one of 800, where the text scrolls.
    const int neededWidth = 12 + widest + 40;
    if (width() < neededWidth)
        resize(std::min(neededWidth, work.width()), height());
    // Two spare lines are counted on top of the text. The cap is 95 percent of the work area, so
    // 950 on a height of 1000.
    const int neededHeight = FooterPanel->height() + (int(lines.size()) + 2) * fm.height() + HeaderPanel->height();
    if (height() < neededHeight)
        resize(width(), std::min(neededHeight, work.height() * 95 / 100));
    ActControl = memo;
    return RunModal();
}

void TMemoWizard::keyPressEvent(QKeyEvent *event)
{
    // The modifiers are compared exactly, so Ctrl+Shift+A goes on to the base form.
    if (event->key() == Qt::Key_A && event->modifiers() == Qt::ControlModifier && memo->hasFocus()) {
        memo->selectAll();
        return;
    }
    TActionWizard::keyPressEvent(event);
}

void TMemoWizard::SaveText()
{
    TFileDialogRequest r;
    r.Owner = this;
    r.DefaultExt = QStringLiteral("*.txt");
    r.Filter = QStringLiteral("Navadno besedilo|*.txt|Vse datoteke|*.*");
    QString file;
    if (!Dialogs().SaveFile(r, file))
        return;
    try {
        // The memo holds bare "\n" breaks, so they are turned back into "\r\n" for the file, which
        // is written as UTF-8.
        WriteWholeFile(file, memo->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toUtf8());
    } catch (const EFileWrite &e) {
        ShowErrorBox(FileFailureText(e));
    }
}

// ---- one field of an edit form ------------------------------------------------------------------------

TFieldWizard::TFieldWizard(QWidget *parent) : TActionWizard(parent) { setObjectName(QStringLiteral("FieldWizard")); }

QWidget *TFieldWizard::NextButton() { return NextBtn; }
int TFieldWizard::HeaderHeight() { return HeaderPanel->height(); }
int TFieldWizard::FooterTop() { return FooterPanel->y(); }
int TFieldWizard::FooterHeight() { return FooterPanel->height(); }

int TFieldWizard::ShowModal()
{
    ApplySettings(Wizard);
    // This follows ApplySettings because the settings would otherwise show the hidden buttons
    // again and could replace the caption.
    if (OnlyOkBtn) {
        NextBtn->setText(::DoLocalize(124, QStringLiteral("V redu")));
        PriorBtn->hide();
        CancelBtn->hide();
    }
    UpdateHeaderHeight();
    // Both base classes have fields of these names. The opener fills those of the interface while
    // the base form works with its own, so they are copied across just before the run. The copy
    // goes one way: a later change to the interface fields does not reach the form.
    TWizardForm::ActControl = IFieldWizardWindow::ActControl;
    TWizardForm::ControlCaption = IFieldWizardWindow::ControlCaption;
    TWizardForm::FieldName = IFieldWizardWindow::FieldName;
    TWizardForm::IsObligatory = IFieldWizardWindow::IsObligatory;
    TWizardForm::DS = IFieldWizardWindow::DS;
    return RunModal();
}

bool AskOneValue(const QString &Title, const QString &SubTitle, const QString &FieldCaption, int sfkInputType,
                 QString &Value)
{
    TInputValueRequest r;
    r.Title = Title;
    r.SubTitle = SubTitle;
    r.FieldCaption = FieldCaption;
    r.Sfk = sfkInputType;
    r.Value = Value;
    r.EmptyOk = true;
    // Value is both the starting text and the answer. Back (7) counts like Cancel (2): the
    // function returns false and leaves Value untouched.
    if (InputValueWizard(r) != 1)
        return false;
    Value = r.Value;
    return true;
}

void RegisterActionWizards()
{
    // Each factory hands ownership to the caller through the unique_ptr although the window also
    // gets a Qt parent. The pointer must be released before that parent is destroyed, since a
    // parent deletes its children too. Registering again just replaces the factories.
    TWizardWindows &w = WizardWindows();
    w.InputWizard = [](QWidget *owner) { return std::unique_ptr<IInputWizard>(new TInputWizard(owner)); };
    w.SelectWizard = [](QWidget *owner) { return std::unique_ptr<ISelectWizard>(new TSelectWizard(owner)); };
    w.MemoWizard = [](QWidget *owner) { return std::unique_ptr<IMemoWizard>(new TMemoWizard(owner)); };
    w.MachineInputWizard = [](QWidget *owner) { return std::unique_ptr<IMachineInputWizard>(new TMachineInputWizard(owner)); };
    w.FieldWizard = [](QWidget *owner) { return std::unique_ptr<IFieldWizardWindow>(new TFieldWizard(owner)); };
    w.DataSetWizardForm = [](QWidget *owner) { return std::unique_ptr<IDataSetWizardForm>(new TDataSetWizardForm(owner)); };
}
