/*
 * Edits one data field through two widgets, a combo for the model and a masked box for the number.
 * A record change comes in through OnDataChange and SetValue, which splits the text between the
 * two. Typing or choosing goes through UserChanged, which puts the record into edit state, and
 * OnUpdateData stores the joined text. The updated flag keeps text set from the record from
 * counting as typing, and suppressRead keeps the record from replacing what was typed while
 * editing begins.
 */
#include "Client/controls/kReferenceE.h"

#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/ui/ExitVeto.h"
#include "Platform/ui/MaskEdit.h"
#include "Platform/ui/Sound.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

TkReferenceEdit::TkReferenceEdit(QWidget *parent)
    : QWidget(parent)
    , combo(new QComboBox(this))
    , edit(new TMaskEdit(this))
    , dataLink(std::make_unique<TFieldDataLink>())
{
    combo->setObjectName(QStringLiteral("ModelCombo"));
    edit->setObjectName(QStringLiteral("ReferenceEdit"));
    combo->resize(60, combo->sizeHint().height());
    edit->resize(150, combo->height());
    dataLink->OnDataChange = [this] {
        if (!dataLink->Field())
            return;
        // While the record is merely browsed this turns true before SetValue runs, so the
        // textChanged that follows is not taken for typing.
        updated = !dataLink->Editing();
        if (!suppressRead)
            SetValue(dataLink->Field()->AsString());
    };
    dataLink->OnUpdateData = [this] {
        const QString v = Value();
        if (v.isEmpty())
            dataLink->Field()->Clear();
        else
            dataLink->Field()->SetAsString(v);
    };
    // textChanged also fires for text set by code, so UserChanged has to tell the two apart;
    // activated comes from the user's choice alone.
    connect(edit, &QLineEdit::textChanged, this, [this] { UserChanged(); });
    connect(combo, &QComboBox::activated, this, [this] { ModelChosen(); });
    edit->OnExit = [this] { return ExitCheck(); };
    for (QWidget *w : {static_cast<QWidget *>(combo), static_cast<QWidget *>(edit)})
        w->installEventFilter(this);
    ArrangeParts();
}

TkReferenceEdit::~TkReferenceEdit()
{
    // The handlers capture this, so they are detached before the link and the child widgets are
    // torn down.
    dataLink->OnDataChange = nullptr;
    dataLink->OnUpdateData = nullptr;
}

TDataSource *TkReferenceEdit::DataSource() const { return dataLink->DataSource(); }
void TkReferenceEdit::SetDataSource(TDataSource *source) { dataLink->SetDataSource(source); }
QString TkReferenceEdit::DataField() const { return dataLink->FieldName(); }
void TkReferenceEdit::SetDataField(const QString &name) { dataLink->SetFieldName(name); }
TField *TkReferenceEdit::Field() const { return dataLink->Field(); }

QString TkReferenceEdit::Value() const
{
    const QString number = edit->Text();
    return number.isEmpty() ? QString() : combo->currentText() + number;
}

void TkReferenceEdit::SetValue(const QString &value)
{
    if (value.isEmpty()) {
        combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
        ApplyModelMask();
        edit->SetText(QString());
        return;
    }
    // The first item that begins the value wins, so the order matters when one model starts with
    // another. Blank items are skipped because every string starts with an empty one. With the
    // items SI and RF, RF123 selects index 1 and leaves 123; without a match the whole value goes
    // into the number box.
    int model = -1;
    for (int i = 0; i < combo->count() && model < 0; ++i)
        if (!combo->itemText(i).isEmpty() && value.startsWith(combo->itemText(i)))
            model = i;
    combo->setCurrentIndex(model);
    // setCurrentIndex does not emit activated, so the mask is switched here, and before the text
    // so that the number is set under its own model's mask.
    ApplyModelMask();
    edit->SetText(model >= 0 ? value.mid(combo->itemText(model).size()) : value);
}

void TkReferenceEdit::ApplyModelMask()
{
    if (Sfk != PaymentReferenceSfk)
        return;
    const QString model = combo->currentIndex() >= 0 ? combo->currentText() : QString();
    if (model == QLatin1String("SI"))
        edit->SetEditMask(SIEditMask);
    else if (model == QLatin1String("RF"))
        edit->SetEditMask(RFEditMask);
    else if (model == QLatin1String("TX"))
        edit->SetEditMask(TXEditMask);
    else
        edit->SetEditMask(editMask);
}

void TkReferenceEdit::UserChanged()
{
    if (!dataLink->Field() || updated)
        return;
    // Entering edit state announces the record again; the typed text must not be replaced by it.
    suppressRead = true;
    // The guard drops the flag even when Edit or Modify throws; left set, it would stop later
    // records from being shown.
    struct Done { bool &flag; ~Done() { flag = false; } } done{suppressRead};
    dataLink->Edit();
    dataLink->Modify();
}

void TkReferenceEdit::ModelChosen()
{
    // The record enters edit state with suppressRead set, so the model just picked is not
    // overwritten by the stored one.
    UserChanged();
    ApplyModelMask();
    edit->setFocus(Qt::OtherFocusReason);
}

bool TkReferenceEdit::ExitCheck()
{
    // Moving between the combo and the number box is not an exit, so nothing is written until the
    // focus goes elsewhere.
    QWidget *next = QApplication::focusWidget();
    if (next && (next == this || isAncestorOf(next)))
        return true;
    if (dataLink->Field()) {
        try {
            dataLink->UpdateRecord();
        } catch (...) {
            // If the write throws, the text is selected and the focus returned before the
            // exception goes on, and firstClickDone keeps its value.
            edit->selectAll();
            SetFocusUnchecked(edit);
            throw;
        }
    }
    firstClickDone = false;
    return true;
}

QStringList TkReferenceEdit::Items() const
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

void TkReferenceEdit::SetItems(const QStringList &items)
{
    combo->clear();
    combo->addItems(items);
}

void TkReferenceEdit::SetStyle(TComboBoxStyle value)
{
    style = value;
    // Read-only mode needs its own combo setup, so the style is just remembered until
    // SetReadOnly(false) applies it.
    if (readOnly)
        return;
    combo->setEditable(value == csDropDown || value == csSimple);
}

void TkReferenceEdit::SetReadOnly(bool value)
{
    readOnly = value;
    dataLink->ReadOnly = value;
    edit->setReadOnly(value);
    if (value) {
        // The simple style: the model shown as text, no list to open.
        combo->setEditable(true);
        combo->lineEdit()->setReadOnly(true);
    } else {
        // readOnly must already be false here, or SetStyle would return early. A style that is not
        // editable leaves no line edit, hence the null test.
        SetStyle(style);
        if (combo->lineEdit())
            combo->lineEdit()->setReadOnly(false);
    }
}

void TkReferenceEdit::SetEditMask(const QString &mask)
{
    editMask = mask;
    edit->SetEditMask(mask);
}

void TkReferenceEdit::SetItemHeight(int value)
{
    itemHeight = value;
    ArrangeParts();
}

int TkReferenceEdit::ComboWidth() const { return combo->width(); }

void TkReferenceEdit::SetComboWidth(int value)
{
    combo->resize(value, combo->height());
    ArrangeParts();
}

int TkReferenceEdit::TextWidth() const { return edit->width(); }

void TkReferenceEdit::SetTextWidth(int value)
{
    edit->resize(value, edit->height());
    ArrangeParts();
}

void TkReferenceEdit::SetGapWidth(int value)
{
    gapWidth = value;
    ArrangeParts();
}

// 0 is no limit: a line edit would take no character at all.
void TkReferenceEdit::SetMaxLength(int value) { edit->setMaxLength(value > 0 ? value : 32767); }

// With widths of 60 and 150 and a gap of 10, the number box starts at 70 and the control becomes
// 220 wide; right() is the last pixel inside, hence the + 1.
void TkReferenceEdit::ArrangeParts()
{
    if (itemHeight > 0)
        combo->resize(combo->width(), std::max(combo->sizeHint().height(), itemHeight + 6));
    combo->move(0, 0);
    edit->setGeometry(combo->x() + combo->width() + gapWidth, combo->y(), edit->width(), combo->height());
    resize(edit->geometry().right() + 1, combo->height());
}

bool TkReferenceEdit::Focused() const { return combo->hasFocus() || edit->hasFocus(); }
void TkReferenceEdit::SetFocus() { edit->setFocus(Qt::OtherFocusReason); }

bool TkReferenceEdit::eventFilter(QObject *watched, QEvent *event)
{
    TField *f = dataLink->Field();
    switch (event->type()) {
    case QEvent::FocusIn:
        if (f && dataLink->CanModify())
            updated = false;
        break;
    case QEvent::MouseButtonRelease:
        // The first click of a visit selects the whole number. The release is swallowed so that
        // the line edit does not handle it; ExitCheck arms this again.
        if (watched == edit && !firstClickDone) {
            firstClickDone = true;
            edit->selectAll();
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (watched == combo && readOnly)
            return true;
        break;
    case QEvent::KeyPress:
        if (watched == combo) {
            if (readOnly)
                return true;
            auto *k = static_cast<QKeyEvent *>(event);
            const int key = k->key();
            if (key == Qt::Key_Escape) {
                dataLink->Reset();
                return true;
            }
            const QString text = k->text();
            // One character from 32 to 255; control characters and longer input skip the field's
            // own check.
            const bool printable = text.size() == 1 && text[0].unicode() >= 32 && text[0].unicode() < 256;
            if (f && printable && !f->IsValidChar(text[0])) {
                MessageBeep();
                return true;
            }
            if (f && (printable || key == Qt::Key_Backspace || key == Qt::Key_Up || key == Qt::Key_Down
                      || ((k->modifiers() & Qt::ControlModifier) && (key == Qt::Key_V || key == Qt::Key_X)))) {
                // A model can only change while the record can be edited.
                if (!dataLink->Edit() && (key == Qt::Key_Up || key == Qt::Key_Down))
                    return true;
            }
        }
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}
