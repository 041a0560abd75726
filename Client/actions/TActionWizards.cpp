#include "Client/actions/TActionWizards.h"

#include "Client/actions/TDataSetWizardForm.h"

#include "Client/helpers/kInputDispatcher.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/TksDM.h"
#include "Platform/ui/DialogService.h"

#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Pick lists travel as ";"-separated entries.
QStringList Entries(const QString &text)
{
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

TActionWizard::TActionWizard(QWidget *parent) : TWizardForm(parent) { LocalizeCaptions(); }

void LocalizeWizardButtons(QPushButton *PriorBtn, QPushButton *NextBtn, QPushButton *CancelBtn)
{
    PriorBtn->setText(::DoLocalize(177, QStringLiteral("< Nazaj")));
    NextBtn->setText(::DoLocalize(176, QStringLiteral("Naprej >")));
    CancelBtn->setText(::DoLocalize(126, QStringLiteral("Prekliči")));
}

void TActionWizard::LocalizeCaptions() { LocalizeWizardButtons(PriorBtn, NextBtn, CancelBtn); }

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

// ---- input ---------------------------------------------------------------------------------------------

TInputWizard::TInputWizard(QWidget *parent) : TActionWizard(parent)
{
    setObjectName(QStringLiteral("InputWizard"));
    QVBoxLayout *layout = ContentLayout(ContentArea());
    captionLabel = new QLabel(ContentArea());
    lineEdit = new QLineEdit(ContentArea());
    memo = new QPlainTextEdit(ContentArea());
    combo = new QComboBox(ContentArea());
    checkList = new QListWidget(ContentArea());
    checkList->setObjectName(QStringLiteral("CheckList"));
    afterLabel = new QLabel(ContentArea());
    descriptionLabel = new QLabel(ContentArea());
    descriptionLabel->setWordWrap(true);
    for (QWidget *w : {static_cast<QWidget *>(captionLabel), static_cast<QWidget *>(lineEdit),
                       static_cast<QWidget *>(memo), static_cast<QWidget *>(combo),
                       static_cast<QWidget *>(checkList), static_cast<QWidget *>(afterLabel),
                       static_cast<QWidget *>(descriptionLabel)})
        layout->addWidget(w);
    layout->addStretch();
}

int TInputWizard::ShowModal()
{
    ApplySettings(Wizard);
    captionLabel->setText(FieldCaption);
    captionLabel->setVisible(!FieldCaption.isEmpty());
    const QStringList picks = Entries(PickList);
    const bool checks = Sfk == kCheckListKind;
    const bool multiLine = !checks && (IsMultiLineKind(Sfk) || Sfk == kFixedPitchMemoKind || MemoLines > 1);
    lineEdit->setVisible(!checks && picks.isEmpty() && !multiLine);
    memo->setVisible(!checks && picks.isEmpty() && multiLine);
    combo->setVisible(!checks && !picks.isEmpty());
    checkList->setVisible(checks);
    if (checks) {
        // One line per pick-list entry, ticked when its value is among the ";"-parts of the value.
        const QStringList vals = Entries(PickValues);
        const QStringList ticked = Entries(Value);
        for (int i = 0; i < picks.size(); ++i) {
            auto *item = new QListWidgetItem(picks[i], checkList);
            const QString value = i < vals.size() ? vals[i] : picks[i];
            item->setData(Qt::UserRole, value);
            item->setFlags(ReadOnly || FixedValue ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(ticked.contains(value) ? Qt::Checked : Qt::Unchecked);
        }
        ActControl = checkList;
    } else if (!picks.isEmpty()) {
        const QStringList vals = Entries(PickValues);
        for (int i = 0; i < picks.size(); ++i)
            combo->addItem(picks[i], i < vals.size() ? vals[i] : picks[i]);
        const int at = combo->findData(Value);
        combo->setCurrentIndex(at >= 0 ? at : 0);
        ActControl = combo;
    } else if (multiLine) {
        QString shown = Value;
        memo->setPlainText(shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        memo->setReadOnly(ReadOnly || FixedValue);
        if (Sfk == kFixedPitchMemoKind) {
            // SQL and similar texts line up in columns; the memo is as high as the lines asked for.
            QFont fixed(QStringLiteral("Courier New"));
            fixed.setStyleHint(QFont::TypeWriter);
            memo->setFont(fixed);
            memo->setLineWrapMode(QPlainTextEdit::NoWrap);
            const QFontMetrics metrics(fixed);
            memo->setFixedHeight(std::max(1, MemoLines) * metrics.lineSpacing() + 2 * memo->frameWidth() + 8);
            if (DisplayWidth > 0)
                memo->setMinimumWidth(std::min(DisplayWidth, 120) * metrics.horizontalAdvance(QLatin1Char('0')));
        }
        ActControl = memo;
    } else {
        lineEdit->setText(Value);
        if (DisplayWidth > 0)
            lineEdit->setMaxLength(qMax(DisplayWidth, Value.size()));
        lineEdit->setReadOnly(ReadOnly || FixedValue);
        ActControl = lineEdit;
    }
    combo->setEnabled(!(ReadOnly || FixedValue));
    afterLabel->setText(TextAfter);
    afterLabel->setVisible(!TextAfter.isEmpty());
    descriptionLabel->setText(Description);
    descriptionLabel->setVisible(!Description.isEmpty());
    const int result = RunModal();
    Value = EnteredValue();
    return result;
}

QString TInputWizard::EnteredValue() const
{
    if (checkList->isVisibleTo(this)) {
        QStringList values;
        for (int i = 0; i < checkList->count(); ++i)
            if (checkList->item(i)->checkState() == Qt::Checked)
                values << checkList->item(i)->data(Qt::UserRole).toString();
        return values.join(QLatin1Char(';'));
    }
    if (combo->isVisibleTo(this))
        return combo->currentData().toString();
    if (memo->isVisibleTo(this))
        return memo->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return lineEdit->text();
}

void TInputWizard::NextBtnClick()
{
    TActionWizard::NextBtnClick();
    if (ModalResult() == 0 || EmptyOk || !EnteredValue().trimmed().isEmpty())
        return;
    SetModalResult(0);
    ShowInfoBox(::DoLocalize(188, QStringLiteral("Polje \"%s1%\" je obvezen podatek."), {FieldCaption}));
}

// ---- pick list -----------------------------------------------------------------------------------------

TSelectWizard::TSelectWizard(QWidget *parent) : TActionWizard(parent)
{
    setObjectName(QStringLiteral("SelectWizard"));
    QVBoxLayout *layout = ContentLayout(ContentArea());
    list = new QListWidget(ContentArea());
    layout->addWidget(list);
    ActControl = list;
    connect(list, &QListWidget::itemDoubleClicked, this, [this] { NextBtn->click(); });
}

int TSelectWizard::ShowModal()
{
    ApplySettings(Wizard);
    const QStringList picks = Entries(PickList);
    values = Entries(PickValues);
    for (int i = 0; i < picks.size(); ++i) {
        list->addItem(picks[i]);
        if (i < values.size() && values[i] == DefaultValue)
            list->setCurrentRow(i);
    }
    if (list->currentRow() < 0 && list->count() > 0)
        list->setCurrentRow(0);
    const int result = RunModal();
    const int row = list->currentRow();
    ResultPickValue = row >= 0 && row < values.size() ? values[row] : QString();
    return result;
}

void TSelectWizard::NextBtnClick()
{
    TActionWizard::NextBtnClick();
    // A list without a value to give has nothing to confirm.
    if (ModalResult() != 0 && (list->currentRow() < 0 || list->currentRow() >= values.size()))
        SetModalResult(0);
}

// ---- text viewer ---------------------------------------------------------------------------------------

TMemoWizard::TMemoWizard(QWidget *parent) : TActionWizard(parent)
{
    setObjectName(QStringLiteral("MemoWizard"));
    resize(560, 420);
    QVBoxLayout *layout = ContentLayout(ContentArea());
    memo = new QPlainTextEdit(ContentArea());
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(memo);
    auto *buttons = new QHBoxLayout;
    saveBtn = new QPushButton(ContentArea());
    printBtn = new QPushButton(ContentArea());
    buttons->addWidget(saveBtn);
    buttons->addWidget(printBtn);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(saveBtn, &QPushButton::clicked, this, [this] { SaveText(); });
    // The report subsystem brings print layouts; until then the text goes to the default printer as shown.
    connect(printBtn, &QPushButton::clicked, this, [this] {
        TPrintDialogRequest r;
        r.Owner = this;
        if (!Dialogs().PrintDialog(r))
            return;
        QPrinter printer;
        memo->print(&printer);
    });
}

int TMemoWizard::ShowModal()
{
    ApplySettings(Wizard);
    if (MemoTakesSampleFont)
        memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QString shown = Text;
    memo->setPlainText(shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    saveBtn->setText(SaveCaption);
    saveBtn->setVisible(SaveVisible);
    printBtn->setText(PrintCaption);
    printBtn->setVisible(PrintVisible);
    ActControl = memo;
    return RunModal();
}

void TMemoWizard::SaveText()
{
    TFileDialogRequest r;
    r.Owner = this;
    r.Filter = QStringLiteral("Text files|*.txt");
    QString file;
    if (!Dialogs().SaveFile(r, file))
        return;
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(Text.toUtf8()) != Text.toUtf8().size())
        ShowErrorBox(QStringLiteral("Datoteke \"%1\" ni mogoče zapisati.").arg(file));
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
    if (InputValueWizard(r) != 1)
        return false;
    Value = r.Value;
    return true;
}

void RegisterActionWizards()
{
    TWizardWindows &w = WizardWindows();
    w.InputWizard = [](QWidget *owner) { return std::unique_ptr<IInputWizard>(new TInputWizard(owner)); };
    w.SelectWizard = [](QWidget *owner) { return std::unique_ptr<ISelectWizard>(new TSelectWizard(owner)); };
    w.MemoWizard = [](QWidget *owner) { return std::unique_ptr<IMemoWizard>(new TMemoWizard(owner)); };
    w.DataSetWizardForm = [](QWidget *owner) { return std::unique_ptr<IDataSetWizardForm>(new TDataSetWizardForm(owner)); };
}
