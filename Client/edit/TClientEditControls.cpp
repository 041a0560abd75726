// The control step of the record edit form's construction pass: the field kind's check, the value formats
// written onto the record's field, the multi-value edit, the control of each kind with its companions,
// and the handlers those controls are wired to.
#include "Client/edit/TEditBuilder.h"
#include "Client/edit/TEditControls.h"
#include "Client/helpers/kDateHelpers.h"

#include "Client/controls/kDBColorBox.h"
#include "Client/controls/kDBComboBox.h"
#include "Client/controls/kDBDuration.h"
#include "Client/controls/kDBEdit.h"
#include "Client/controls/kDBTime.h"
#include "Client/controls/kDateDD.h"
#include "Client/controls/kDateTimeDE.h"
#include "Client/controls/kMaskEdit.h"
#include "Client/controls/kScheduler.h"
#include "Client/controls/kSchedulerEdit.h"
#include "Client/controls/JpgImg.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/helpers/kStringCipher.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/dbctrls/DBImage.h"
#include "Platform/dbctrls/DBMemo.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/AnchorLayout.h"
#include "Platform/ui/Colors.h"
#include "Platform/ui/ImageList.h"

#include <QApplication>
#include <QBuffer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QMovie>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <initializer_list>

// ---- the pictures of PNG and GIF fields ------------------------------------------------------------------------

bool IsPendingKind(const TkDBEdit *edit)
{
    // The object name is the mark: PendingKind renames its edit to this prefix, and SetCompEnabled
    // keeps such an edit read-only even when the form enables it. Renaming the edit elsewhere
    // would open it for typing.
    return edit && edit->objectName().startsWith(QLatin1String("Pending_"));
}

TEditImage::TEditImage(QWidget *parent) : QLabel(parent) { setAlignment(Qt::AlignCenter); }

// Returns the label to its empty state. LoadPicture runs this first, so a failed load leaves no
// remains of the previous picture, neither on screen nor in the kept bytes.
void TEditImage::ClearPicture()
{
    if (movie) {
        movie->stop();
        delete movie;
        movie = nullptr;
    }
    clear();
    hasPicture = false;
    this->bytes.clear();
}

// For an animation this is the frame showing at the moment of the call, so two calls may give
// different images. Without a picture it is a null image.
QImage TEditImage::PictureImage() const
{
    if (!hasPicture)
        return {};
    if (movie)
        return movie->currentImage();
    return pixmap().toImage();
}

// Returns true only when the picture was decoded and is showing; empty or undecodable data gives
// false and an empty label. The argument must not be the label's own bytes member, because
// ClearPicture empties that before the data is read.
bool TEditImage::LoadPicture(const QByteArray &bytes, const char *format)
{
    ClearPicture();
    if (bytes.isEmpty())
        return false;
    if (qstrcmp(format, "GIF") == 0) {
        // QMovie reads from its device while it plays and does not take ownership of it, so the
        // buffer lives on the heap as a child of the label instead of on the stack.
        auto *buffer = new QBuffer(this);
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        auto *m = new QMovie(buffer, "GIF", this);
        // Jumping to the first frame forces a decode, which catches data that has a valid header
        // but no readable picture. The movie is deleted before the buffer it reads from.
        if (!m->isValid() || !m->jumpToFrame(0)) {
            delete m;
            delete buffer;
            return false;
        }
        movie = m;
        setMovie(m);
        m->start();
        hasPicture = true;
        // The parameter hides the member of the same name, hence the explicit this. The original
        // bytes are kept beside the decoded picture, since the decoded form cannot give them back
        // exactly.
        this->bytes = bytes;
        return true;
    }
    QImage image;
    if (!image.loadFromData(bytes, format))
        return false;
    setPixmap(QPixmap::fromImage(image));
    hasPicture = true;
    this->bytes = bytes;
    return true;
}

bool IsOneOf(int kind, std::initializer_list<int> kinds) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); }

namespace {

// Kinds shown in a plain bound edit whose kind number EditKind also writes to ksSfkId. ControlStep
// sends further kinds, such as 5 and 19, to EditKind without listing them here, and those leave
// ksSfkId untouched.
const std::initializer_list<int> kEditKinds = {1,    33,   77,   78,   79,   80,   81,   86,    88,    90,
                                               95,   2026, 2027, 2028, 2040, 2041, 2045, 2046,  2063,  2064,
                                               2075, 2078, 2104, 90001, 90002, 90003, 90004};
// Kinds made of an edit and a calendar button. DateWithCalendar gives 2018 to 2021 the date types
// 1 to 4 and the rest type 0, so a kind added here gets type 0 unless it is mapped there too.
const std::initializer_list<int> kDateKinds = {3, 45, 2018, 2019, 2020, 2021, 2095};
// Kinds served by the combined date and time editor. DateTimeKind tells them apart by seconds,
// obligatory time and the time check box; 24 and 2031 take none of these.
const std::initializer_list<int> kDateTimeKinds = {24, 30, 48, 115, 2031, 2107, 2108};
const std::initializer_list<int> kMemoKinds = {2, 89, 2056, 2073, 2074};

} // namespace

// Does nothing when the parent has no anchor layout, so it may be called for widgets in any
// container that has a parent widget.
void ResetAnchors(QWidget *w)
{
    if (TAnchorLayout *anchors = TAnchorLayout::Find(w->parentWidget()))
        anchors->SetAnchors(w, kDefaultAnchors);
}

// 0 is no limit to the metadata, 0 characters to a line edit.
void SetMaxLength(QLineEdit *edit, int length) { edit->setMaxLength(length > 0 ? length : 32767); }

// Works one way: false leaves the widget as it is and does not bring a removed frame back. Line
// edits lose their frame, while QFrame descendants such as memos and lists get a plain box.
void SetFlat(QWidget *w, bool flat)
{
    if (!flat)
        return;
    w->setProperty("BevelKind", QStringLiteral("bkFlat"));
    if (auto *line = qobject_cast<QLineEdit *>(w))
        line->setFrame(false);
    else if (auto *frame = qobject_cast<QFrame *>(w))
        frame->setFrameStyle(QFrame::Box | QFrame::Plain);
}

// May be called on every pass: the signal is connected once, and later calls merely swap the menu
// held in the property. The handler reads that property when the menu is asked for, so the latest
// menu opens, and a null one opens nothing.
void SetPopupMenu(TClientEdit &form, QWidget *w, QMenu *menu)
{
    w->setProperty("PopupMenu", QVariant::fromValue<QObject *>(menu));
    if (w->property("PopupWired").toBool())
        return;
    w->setProperty("PopupWired", true);
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(w, &QWidget::customContextMenuRequested, &form, [&form, w](const QPoint &at) {
        auto *m = qobject_cast<QMenu *>(w->property("PopupMenu").value<QObject *>());
        if (!m)
            return;
        // Set before the menu opens, so the control it was opened on is already known when an
        // action is chosen.
        form.PopupComponent = w;
        m->popup(w->mapToGlobal(at));
    });
}

// Creates a button that never takes the focus and registers it with the form. Callers register the
// field's own control immediately before, because later passes find the button at the control's
// component index plus one.
QPushButton *NewButton(TClientEdit &form, QWidget *parent, int imageIndex, const QString &hint, int tag)
{
    auto *button = new QPushButton(parent);
    button->setFocusPolicy(Qt::NoFocus);
    button->setProperty("TabStop", false);
    // Without a session the index is -1; that, or an index outside the image list, leads to the
    // text label, so the button is never blank for lack of an image entry.
    const int index = ksDM ? ksDM->GetImageIndex(imageIndex) : -1;
    if (ksDM && index >= 0 && index < ksDM->Images.size())
        button->setIcon(QIcon(ksDM->Images.at(index)));
    else
        button->setText(QStringLiteral("…"));
    button->setProperty("Tag", tag);
    button->setToolTip(hint);
    button->setProperty("ShowHint", true);
    form.AddComponent(button);
    return button;
}

// ---- the pass's control step -----------------------------------------------------------------------------------

void TEditBuilder::Wire(QWidget *w, int events)
{
    // The events are added to those already wired, not replaced. A link edit gets evEnterExit from
    // NewDBEdit and evLink from a second call, and FieldEvent later reads both from this one
    // property.
    w->setProperty("FieldEvents", w->property("FieldEvents").toInt() | events);
    // Without tracking, Qt sends move events only while a mouse button is held, and the hand
    // cursor over a link would not appear on a plain hover.
    if (events & (evLink | evMail))
        w->setMouseTracking(true);
    // Taking the filter off first leaves it installed once however often a widget is wired, and
    // puts it in front of filters installed earlier.
    w->removeEventFilter(&Form);
    w->installEventFilter(&Form);
}

// The sign of MemoLines is dropped here; MemoSize gives a negative count its own meaning. One line
// is added to the count, so "-4" gives five text lines, and a text that is no number counts as 0
// and gives one.
int TEditBuilder::MultiLineHeight(const TEditField &f) const
{
    return (std::abs(StrToIntDef(f.MemoLines, 0)) + 1) * Form.TextHeight(Form.font(), QStringLiteral("0"));
}

// A negative DisplayWidth means the field is anchored to the right, and its size is still the
// width in letters. Both -20 and 20 give 22 average letters.
int TEditBuilder::FieldWidth(const TEditField &f) const { return (std::abs(f.DisplayWidth) + 2) * Form.AvgLetterWidth; }

// Files a component under the anchor lists by its index in the form's component list, so the
// component must be registered first. A right-anchored one is entered as having no left anchor
// too, which makes it move with the right edge rather than stretch.
void TEditBuilder::AddAnchorLists(const TTabInfo &t, int index, bool rightAnchored)
{
    if (t.NoTopAnchor == 1) {
        AddToList(Form.NoTopAnchors, index);
        AddToList(Form.BottomAnchors, index);
    }
    if (rightAnchored) {
        AddToList(Form.RightAnchors, index);
        AddToList(Form.NoLeftAnchors, index);
    }
}

// Places a button directly to the right of its field's control, at the tab's current position and
// not at the control's own, since the control may not have been moved there yet. A button living
// in another container is left where it is but still gets its anchors.
void TEditBuilder::CompanionButton(TEditField &f, QWidget *button, int controlWidth, bool square)
{
    TTabInfo &t = *f.Tab;
    if (button->parentWidget() == t.ScrollBox->Content()) {
        button->move(t.CurLeft + controlWidth, t.CurTop);
        if (square)
            button->resize(Form.CompHeight, Form.CompHeight);
    }
    AddAnchorLists(t, IndexOf(button), f.DisplayWidth < 0 || t.NoLeftAnchor);
    ResetAnchors(button);
}

// Works out the mask, length limit and display formats before a control is made, so the control
// functions can take EditMask and MaxLength from the field entry. The field's own specification
// wins over the default mask of its kind.
void TEditBuilder::ValueFormats(TEditField &f)
{
    TClientDataSet *record = Form.ClientDataSet.get();
    f.EditMask = SpecText(Specs, "EditMask");
    if (f.EditMask.isEmpty())
        f.EditMask = SpecText(dm.ksSfkCDS.get(), "EditMask");
    // A mask may stand for a mere length limit. When TvoriMaxLength returns a number other than 0,
    // that limit is used and the mask is cleared, so the same text is not applied as an input mask
    // as well.
    f.MaxLength = dm.TvoriMaxLength(f.EditMask, record);
    if (f.MaxLength != 0)
        f.EditMask.clear();
    if (f.DataField && !f.EditMask.isEmpty())
        f.EditMask = dm.TvoriEditMask(f.EditMask, record);
    if (!f.DataField)
        return;
    // Setting the formats must not move the detail grid.
    Form.ShraniPozicijoDetailGrida();
    // The guard restores the position on every way out of the function, including an exception
    // thrown while a format is being built.
    auto back = ScopeGuard([this] { Form.ObnoviPozicijoDetailGrida(); });
    // Assigned only on a real change, so repeated passes do not touch the record's field
    // needlessly.
    if (f.DataField->EditMask != f.EditMask)
        f.DataField->EditMask = f.EditMask;
    // Date fields take just a display format, numeric fields an edit format too, and other field
    // types keep the formats they have.
    if (auto *date = dynamic_cast<TDateTimeField *>(f.DataField)) {
        date->DisplayFormat = dm.TvoriDisplayFormat(SpecText(Specs, "DisplayFormat"), record);
    } else if (auto *number = dynamic_cast<TNumericField *>(f.DataField)) {
        number->DisplayFormat = dm.TvoriDisplayFormat(SpecText(Specs, "DisplayFormat"), record);
        number->EditFormat = dm.TvoriDisplayFormat(SpecText(Specs, "EditFormat"), record);
    }
}

// The order of tests decides. Formats come first because the control functions use them, a
// multi-value field gets its own edit whatever its kind, and in the schema's form some kinds are
// diverted before the normal choice: 2071 is a Picture only outside it.
void TEditBuilder::ControlStep(TEditField &f)
{
    ValueFormats(f);
    if (f.MultiValue) {
        MultiValueEdit(f);
        return;
    }
    const int k = f.Kind;
    // These kinds have no control of their own in the schema's form.
    if (Schema && IsOneOf(k, {2071, 2078, 2079, 2080, 2109, 7100})) {
        SchemaDefaultKind(f);
        return;
    }
    // The first match wins. A kind that no branch names is offered to DocumentKind, and when that
    // returns false ListKind takes it, so a new kind needs a branch here unless one of those two
    // handles it.
    if (IsOneOf(k, kEditKinds) || IsOneOf(k, {5, 19, 71, 7100, 31, 2002, 2003}))
        EditKind(f);
    else if (k == 2005)
        BlobPanel(f);
    else if (k == 2006)
        CipheredText(f);
    else if (IsOneOf(k, kDateKinds))
        DateWithCalendar(f);
    else if (IsOneOf(k, kDateTimeKinds))
        DateTimeKind(f);
    else if (k == 94 || k == 2094)
        ScheduleKind(f);
    else if (k == 91 || k == 92 || k == 2098 || k == 2099)
        TimeOrDuration(f);
    else if (k == 21)
        TabOnDemandMemo(f);
    else if (k == 44)
        FieldOrderList(f);
    else if (IsOneOf(k, kMemoKinds))
        MemoKind(f);
    else if (k == 2009 || k == 2008 || k == 2001)
        ColourOrImage(f);
    else if (k == 2061 || k == 2071)
        Picture(f);
    else if (!DocumentKind(f))
        ListKind(f);
}

// Makes an edit bound to the record's field, so its text follows the record without being filled
// here. Link and mail edits pass false for withClick, since a click on them is handled as opening
// the address.
TkDBEdit *TEditBuilder::NewDBEdit(TEditField &f, bool withClick)
{
    auto *edit = new TkDBEdit(f.Tab->ScrollBox->Content());
    edit->setObjectName(QStringLiteral("Edit_") + f.FieldName);
    edit->Language = dm.Language;
    edit->SetDataSource(Form.DS);
    edit->SetDataField(f.FieldName);
    SetFlat(edit, dm.FlatBorders);
    Wire(edit, evEnterExit | (withClick ? evClick : 0));
    SetPopupMenu(Form, edit, Form.EditPopupMenu);
    Form.AddComponent(edit);
    return edit;
}

// Every control function ends here. The width is that of the whole group, companion button
// included: a 200 pixel edit with a 21 pixel button reports 221, so whatever is placed by CurWidth
// clears the button too.
void TEditBuilder::Finish(TEditField &f, QWidget *control, int width)
{
    f.Control = control;
    f.Tab->CurControl = control;
    f.Tab->CurWidth = width;
}

// The control is made, bound and styled on the first pass; a later pass finds it in f.Control and
// repeats only visibility, length, echo mode and size. The other control functions follow the same
// pattern.
void TEditBuilder::EditKind(TEditField &f)
{
    const int k = f.Kind;
    const bool link = k == 2002, mail = k == 2003;
    auto *edit = dynamic_cast<TkDBEdit *>(f.Control);
    if (!edit) {
        edit = NewDBEdit(f, !link && !mail);
        if (k == 5)
            edit->AutoSelectOnClick = true;
        // Such an edit looks like a link from the start, but a click opens it only when it is
        // read-only or Ctrl is held, as ActsAsLink decides.
        if (link || mail) {
            QFont font = edit->font();
            font.setUnderline(true);
            edit->setFont(font);
            QPalette pal = edit->palette();
            pal.setColor(QPalette::Text, ColorToQColor(clBlue));
            edit->setPalette(pal);
            Wire(edit, link ? evLink : evMail);
        }
    }
    if (!f.Hidden)
        edit->setVisible(true);
    // Kind 31 is left out, so its edit never receives the limit from the metadata.
    if (k != 31)
        SetMaxLength(edit, f.MaxLength);
    if (IsOneOf(k, {19, 71, 7100}))
        edit->setEchoMode(QLineEdit::Password);
    // The kinds that reach this function from outside the list keep the edit's own ksSfkId value.
    if (IsOneOf(k, kEditKinds))
        edit->ksSfkId = k;
    edit->resize(FieldWidth(f), Form.CompHeight);
    Finish(f, edit, edit->width());
}

void TEditBuilder::PendingKind(TEditField &f)
{
    // A kind whose own control comes with the list, combo, check-box, lookup and rich-text fields shows its
    // value read-only until then.
    auto *edit = dynamic_cast<TkDBEdit *>(f.Control);
    // The rename has to follow NewDBEdit, which names the edit with the "Edit_" prefix;
    // IsPendingKind would not recognise it under that name.
    if (!edit) {
        edit = NewDBEdit(f, true);
        edit->ksSfkId = f.Kind;
        edit->setObjectName(QStringLiteral("Pending_") + f.FieldName);
    }
    if (!f.Hidden)
        edit->setVisible(true);
    SetMaxLength(edit, f.MaxLength);
    edit->SetReadOnly(true);
    int lines = 0;
    // The count is parsed inside the condition, after the test for an empty text. Empty, "0" and
    // non-numeric texts all give an edit of normal height, while "3" gives the height of four text
    // lines.
    const bool multiLine = !f.MemoLines.isEmpty() && (lines = StrToIntDef(f.MemoLines, 0)) != 0;
    edit->resize(FieldWidth(f), multiLine ? MultiLineHeight(f) : Form.CompHeight);
    Finish(f, edit, edit->width());
}

// The edit is not bound to the record: it shows a display text worked out again on every pass, and
// the stored value is edited through the button. A change of the record therefore reaches it only
// when this runs again.
void TEditBuilder::MultiValueEdit(TEditField &f)
{
    TTabInfo &t = *f.Tab;
    auto *edit = qobject_cast<QLineEdit *>(f.Control);
    QPushButton *button = nullptr;
    if (!edit) {
        edit = new QLineEdit(t.ScrollBox->Content());
        edit->setObjectName(QStringLiteral("MultiValue_") + f.FieldName);
        SetFlat(edit, dm.FlatBorders);
        Wire(edit, evCompanionKeys);
        Form.AddComponent(edit);
        button = NewButton(Form, t.ScrollBox->Content(), 44, dm.DoLocalize(102, QStringLiteral("Uredi")), f.ksViewSpecId);
        QObject::connect(button, &QPushButton::clicked, &Form, [form = &Form, button] { form->ButtonMultiValueClick(button); });
    } else {
        // Relies on the button having been registered right after the edit. If another component
        // were inserted between them, the cast would give null, or a different button would be
        // taken.
        button = qobject_cast<QPushButton *>(Form.Component(IndexOf(edit) + 1));
    }
    if (!f.Hidden)
        edit->setVisible(true);
    SetMaxLength(edit, f.MaxLength);
    edit->resize(FieldWidth(f), Form.CompHeight);
    QString pickValues = SpecText(Specs, "PickValues"), pickList = SpecText(Specs, "PickList");
    // The values and their list are replaced together, so that pairs from the specification and
    // from the kind's table are never mixed. The field is looked up first because the table may
    // lack it.
    if (pickValues.isEmpty() && dm.ksSfkCDS->FindField(QStringLiteral("PickValues"))) {
        pickValues = SpecText(dm.ksSfkCDS.get(), "PickValues");
        pickList = SpecText(dm.ksSfkCDS.get(), "PickList");
    }
    TClientDataSet *record = Form.ClientDataSet.get();
    const QString displayFormat = dm.TvoriDisplayFormat(SpecText(Specs, "DisplayFormat"), record);
    // The mask is read afresh from the specification, because ValueFormats may have filled
    // f.EditMask from the kind's table. A mask that is really a length limit is dropped, as it is
    // there.
    QString mask = SpecText(Specs, "EditMask");
    if (dm.TvoriMaxLength(mask, record) != 0)
        mask.clear();
    else if (f.DataField && !mask.isEmpty())
        mask = dm.TvoriEditMask(mask, record);
    // The value as it is stored: a date field's own text is its display form.
    QString stored = f.DataField ? f.DataField->AsString() : QString();
    // The first argument is false for a pure date and true for the two types that carry a time. A
    // null date skips this step and keeps the field's own text.
    if (f.DataField && !f.DataField->IsNull() &&
        (f.DataField->DataType() == ftDate || f.DataField->DataType() == ftDateTime || f.DataField->DataType() == ftTimeStamp))
        stored = DateTimeToStoredTextFull(f.DataField->DataType() != ftDate, f.DataField->AsDateTime());
    edit->setText(dm.FilterGetDisplayTextForMultiValue(&Form, f.FieldName, f.Kind, f.ksViewSpecId, QString(), stored,
                                                       pickValues, pickList, mask, displayFormat));
    int width = edit->width();
    if (button) {
        if (!f.Hidden)
            button->setVisible(true);
        CompanionButton(f, button, edit->width(), true);
        button->resize(edit->height(), edit->height());
        width += button->width();
    }
    Finish(f, edit, width);
}

// A panel holding a read-only name and a button that opens the blob menu. The name comes from a
// companion field: a blob field called Doc shows the field DocName.
void TEditBuilder::BlobPanel(TEditField &f)
{
    TTabInfo &t = *f.Tab;
    auto *panel = dynamic_cast<TEditPanel *>(f.Control);
    TkDBEdit *name = nullptr;
    if (!panel) {
        panel = new TEditPanel(t.ScrollBox->Content());
        panel->setObjectName(QStringLiteral("Blob_") + f.FieldName);
        panel->setFrameStyle(QFrame::NoFrame);
        panel->setAutoFillBackground(false);
        Wire(panel, evEnterExit);
        Form.AddComponent(panel);
        auto *row = new QHBoxLayout(panel);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        name = new TkDBEdit(panel);
        // The name is a contract: BlobBtnClick and the reuse branch below both look the edit up by
        // it.
        name->setObjectName(QStringLiteral("PopupComponent"));
        name->Language = dm.Language;
        name->SetDataSource(Form.DS);
        name->SetDataField(f.FieldName + QStringLiteral("Name"));
        SetFlat(name, dm.FlatBorders);
        name->SetReadOnly(true);
        name->setFocusPolicy(Qt::ClickFocus);
        // The edit is always read-only, so its Tag carries the enabled state of the whole panel
        // instead. SetCompEnabled writes 1 or 0 here and IsCompEditable reads it.
        name->setProperty("Tag", 1);
        auto *button = new QPushButton(panel);
        button->setObjectName(QStringLiteral("BlobButton"));
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(Form.CompHeight, Form.CompHeight);
        if (dm.EditImages)
            button->setIcon(dm.EditImages->Icon(26));
        if (button->icon().isNull())
            button->setText(QStringLiteral("…"));
        button->setProperty("NameEdit", QVariant::fromValue<QObject *>(name));
        QObject::connect(button, &QPushButton::clicked, &Form, [form = &Form, button] { form->BlobBtnClick(button); });
        row->addWidget(name, 1);
        row->addWidget(button);
    } else {
        name = panel->findChild<TkDBEdit *>(QStringLiteral("PopupComponent"));
    }
    if (!f.Hidden)
        panel->setVisible(true);
    if (name)
        SetMaxLength(name, f.MaxLength);
    panel->resize(FieldWidth(f), Form.CompHeight);
    Finish(f, panel, panel->width());
}

// The edit is not bound, because binding would show the ciphered text. It is filled with the
// deciphered value on each pass, so text typed but not yet stored is replaced when the pass runs
// again.
void TEditBuilder::CipheredText(TEditField &f)
{
    auto *edit = dynamic_cast<TkMaskEdit *>(f.Control);
    if (!edit) {
        edit = new TkMaskEdit(f.Tab->ScrollBox->Content());
        edit->setObjectName(QStringLiteral("Ciphered_") + f.FieldName);
        SetFlat(edit, dm.FlatBorders);
        Wire(edit, evEnterExit | evClick);
        Form.AddComponent(edit);
    }
    if (!f.Hidden)
        edit->setVisible(true);
    SetMaxLength(edit, f.MaxLength);
    edit->resize(FieldWidth(f), Form.CompHeight);
    // The mask is set before the text, so that the text is laid out under the mask in force, and
    // only when it differs.
    if (edit->EditMask() != f.EditMask)
        edit->SetEditMask(f.EditMask);
    const QString stored = f.DataField ? f.DataField->AsString() : QString();
    QString shown;
    if (!stored.isEmpty()) {
        // A text that does not decipher (another key, a damaged value) is shown as stored.
        try {
            DecryptText(stored, shown);
        } catch (const std::exception &) {
            shown = stored;
        }
    }
    edit->SetText(shown);
    Finish(f, edit, edit->width());
}

// Combines a bound edit with a calendar button that works on it through SetAssociate. The width is
// not taken from DisplayWidth: the edit keeps the one it already has.
void TEditBuilder::DateWithCalendar(TEditField &f)
{
    TTabInfo &t = *f.Tab;
    auto *edit = dynamic_cast<TkDBEdit *>(f.Control);
    TkDateDD *button = nullptr;
    if (!edit) {
        edit = NewDBEdit(f, true);
        button = new TkDateDD(t.ScrollBox->Content());
        button->setObjectName(QStringLiteral("DateDD_") + f.FieldName);
        button->OnLocalize = [m = &dm](QObject *sender) { m->DoLocalizeComponent(sender); };
        button->setProperty("Tag", f.ksViewSpecId);
        const int k = f.Kind;
        // Kinds 2018, 2019, 2020 and 2021 give types 1, 2, 3 and 4; the remaining date kinds, such
        // as 3 and 45, give 0.
        button->SetDateType(k == 2018 ? 1 : k == 2019 ? 2 : k == 2020 ? 3 : k == 2021 ? 4 : 0);
        button->SetAssociate(edit);
        button->setAutoRaise(true);
        Form.AddComponent(button);
        button->UpdateWidths();
    } else {
        button = dynamic_cast<TkDateDD *>(Form.Component(IndexOf(edit) + 1));
    }
    if (!f.Hidden)
        edit->setVisible(true);
    edit->resize(edit->width(), Form.CompHeight);
    int width = edit->width();
    if (button) {
        if (!f.Hidden)
            button->setVisible(true);
        const bool onBox = button->parentWidget() == t.ScrollBox->Content();
        if (onBox)
            button->move(button->x(), t.CurTop);
        {
            // SetMaskOE runs under the same save and restore of the detail grid's row as the
            // format changes in ValueFormats. The inner block ends the guard at once, so the row
            // is back before the button is updated.
            Form.ShraniPozicijoDetailGrida();
            auto back = ScopeGuard([this] { Form.ObnoviPozicijoDetailGrida(); });
            button->SetMaskOE();
        }
        button->UpdateFromField();
        // The horizontal position is set last, from the edit's width after the mask and the
        // field's value have been applied.
        if (onBox)
            button->move(t.CurLeft + edit->width(), button->y());
        AddAnchorLists(t, IndexOf(button), f.DisplayWidth < 0 || t.NoLeftAnchor);
        ResetAnchors(button);
        width += button->width();
    }
    Finish(f, edit, width);
}

// The kind sets the options once, at creation: 30 shows seconds, 2107 makes the time obligatory,
// 2108 does both, 115 adds the time check box, and 48 adds it with its default set to checked.
void TEditBuilder::DateTimeKind(TEditField &f)
{
    auto *de = dynamic_cast<TkDateTimeDE *>(f.Control);
    const int k = f.Kind;
    if (!de) {
        de = new TkDateTimeDE(f.Tab->ScrollBox->Content());
        de->setObjectName(QStringLiteral("DateTime_") + f.FieldName);
        if (dm.FlatBorders) {
            SetFlat(de->DateEdit(), true);
            SetFlat(de->TimeEdit(), true);
        }
        de->SetOnLocalize([m = &dm](QObject *sender) { m->DoLocalizeComponent(sender); });
        de->SetShowSeconds(k == 30 || k == 2108);
        de->TimeIsObligatory = k == 2107 || k == 2108;
        de->TimeCBDefChecked = k == 48;
        // Off is the editor's own state; switching it off again would also switch the time part off.
        if (k == 48 || k == 115)
            de->SetShowTimeCB(true);
        de->SetDataSource(Form.DS);
        de->SetDataField(f.FieldName);
        // Clicks are watched on the two inner edits, which receive the mouse, while entering and
        // leaving is watched on the editor as a whole.
        Wire(de->DateEdit(), evClick);
        Wire(de->TimeEdit(), evClick);
        Wire(de, evEnterExit);
        Form.AddComponent(de);
        de->UpdateWidths();
    }
    if (!f.Hidden)
        de->setVisible(true);
    de->resize(de->width(), Form.CompHeight);
    Finish(f, de, de->width());
}

// The edit is bound for display and the button does the editing, which is why SetCompEnabled keeps
// the edit read-only in either state. Key presses in it are passed to CompanionButtonKeyDown.
void TEditBuilder::ScheduleKind(TEditField &f)
{
    TTabInfo &t = *f.Tab;
    auto *edit = dynamic_cast<TkSchedulerEdit *>(f.Control);
    TkScheduler *button = nullptr;
    if (!edit) {
        edit = new TkSchedulerEdit(t.ScrollBox->Content());
        edit->setObjectName(QStringLiteral("Schedule_") + f.FieldName);
        edit->SetDataSource(Form.DS);
        edit->SetDataField(f.FieldName);
        SetFlat(edit, dm.FlatBorders);
        Wire(edit, evCompanionKeys);
        Form.AddComponent(edit);
        button = new TkScheduler(t.ScrollBox->Content());
        button->setObjectName(QStringLiteral("Scheduler_") + f.FieldName);
        button->Language = dm.Language;
        button->OnLocalize = [m = &dm](QObject *sender) { m->DoLocalizeComponent(sender); };
        button->setProperty("Tag", f.ksViewSpecId);
        // The two kinds differ only here: 2094 switches repeating off, 94 leaves it available.
        button->SetRepeatingDisabled(f.Kind == 2094);
        button->SetAssociate(edit);
        button->setAutoRaise(true);
        Form.AddComponent(button);
    } else {
        button = dynamic_cast<TkScheduler *>(Form.Component(IndexOf(edit) + 1));
    }
    if (!f.Hidden)
        edit->setVisible(true);
    edit->resize(FieldWidth(f), Form.CompHeight);
    int width = edit->width();
    if (button) {
        if (!f.Hidden)
            button->setVisible(true);
        CompanionButton(f, button, edit->width(), false);
        width += button->width();
    }
    Finish(f, edit, width);
}

// Kinds 91 and 92 are times and 2098 and 2099 durations; the second of each pair shows seconds.
// Both classes share the masked edit base, so binding and wiring are written once.
void TEditBuilder::TimeOrDuration(TEditField &f)
{
    const bool time = f.Kind == 91 || f.Kind == 92;
    TDBMaskEdit *edit = dynamic_cast<TDBMaskEdit *>(f.Control);
    if (!edit) {
        if (time) {
            auto *t = new TkDBTime(f.Tab->ScrollBox->Content());
            t->SetShowSeconds(f.Kind == 92);
            edit = t;
        } else {
            auto *d = new TkDBDuration(f.Tab->ScrollBox->Content());
            d->SetShowSeconds(f.Kind == 2099);
            edit = d;
        }
        edit->setObjectName((time ? QStringLiteral("Time_") : QStringLiteral("Duration_")) + f.FieldName);
        edit->SetDataSource(Form.DS);
        edit->SetDataField(f.FieldName);
        SetFlat(edit, dm.FlatBorders);
        Wire(edit, evEnterExit | evClick);
        Form.AddComponent(edit);
    }
    if (!f.Hidden)
        edit->setVisible(true);
    // A time edit keeps the width its mask gives it.
    edit->resize(time ? edit->width() : FieldWidth(f), Form.CompHeight);
    Finish(f, edit, edit->width());
}

// The memo is neither bound nor filled here; this step makes it, sizes it and pairs it with the
// button that opens the real editor. SetCompEnabled keeps it read-only at all times.
void TEditBuilder::TabOnDemandMemo(TEditField &f)
{
    TTabInfo &t = *f.Tab;
    auto *memo = dynamic_cast<QPlainTextEdit *>(f.Control);
    QPushButton *button = nullptr;
    if (!memo) {
        memo = new QPlainTextEdit(t.ScrollBox->Content());
        memo->setObjectName(QStringLiteral("TabMemo_") + f.FieldName);
        SetFlat(memo, true);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Tab leaves the memo instead of being typed into it, in keeping with a memo that takes no
        // text.
        memo->setTabChangesFocus(true);
        memo->setProperty("WantReturns", false);
        Wire(memo, evCompanionKeys);
        Form.AddComponent(memo);
        button = NewButton(Form, t.ScrollBox->Content(), 44, dm.DoLocalize(102, QStringLiteral("Uredi")), f.ksViewSpecId);
        QObject::connect(button, &QPushButton::clicked, &Form, [form = &Form, button] { form->ButtonTabOnDemandClick(button); });
    } else {
        button = qobject_cast<QPushButton *>(Form.Component(IndexOf(memo) + 1));
    }
    if (!f.Hidden)
        memo->setVisible(true);
    // QPlainTextEdit has no length limit of its own, so the value is stored as a property and does
    // not restrict anything by itself.
    memo->setProperty("MaxLength", f.MaxLength);
    memo->resize(FieldWidth(f), MultiLineHeight(f));
    int width = memo->width();
    if (button) {
        if (!f.Hidden)
            button->setVisible(true);
        CompanionButton(f, button, memo->width(), true);
        width += button->width();
    }
    Finish(f, memo, width);
}

// Rebuilds the list from the stored value and the view's fields. With "12" and "15" stored and
// fields 12, 15 and 18 in the view, it adds 12 and 15 flagged true in stored order, then 18
// flagged false.
void TEditBuilder::FillFieldOrderList(TEditField &f, TkCheckListBox *list)
{
    list->clear();
    list->Values.clear();
    TDataSet *record = Form.DS ? Form.DS->DataSet() : nullptr;
    const TField *viewField = record ? record->FindField(QStringLiteral("ksViewId")) : nullptr;
    const QString viewText = viewField ? viewField->AsString().trimmed() : QString();
    // Without a chosen view there are no fields to offer; the list has already been emptied, so
    // entries of an earlier view do not linger.
    if (viewText.isEmpty() || viewText == QLatin1String("-1"))
        return;
    TClientDataSet *specs = dm.ksViewSpecCDS.get();
    TClientDataSet *views = dm.ksViewCDS.get();
    const QByteArray specsAt = specs->Bookmark(), viewsAt = views->Bookmark();
    const QString specsIndex = specs->IndexName();
    // The construction pass walks the same table: both come back where they were, also after a failure.
    auto back = ScopeGuard([&] {
        // The index goes back before the bookmark, so that the position is set under the order in
        // which the calling pass is walking the table.
        specs->SetIndexName(specsIndex);
        specs->GotoBookmark(specsAt);
        views->GotoBookmark(viewsAt);
    });
    const int viewId = viewText.toInt();
    dm.LocateView(viewId, true);
    const QStringList ids = f.DataField ? f.DataField->AsString().split(QRegularExpression(QStringLiteral("\r?\n")),
                                                                        Qt::SkipEmptyParts)
                                        : QStringList();
    for (const QString &line : ids) {
        const QString id = line.trimmed();
        QString text = QStringLiteral("???");
        if (kLocate(specs, QStringLiteral("ksViewSpecId"), {Variant(StrToIntDef(id, -1))}))
            text = SpecText(specs, "Caption") + QStringLiteral(" (") + SpecText(specs, "FieldName") + QLatin1Char(')');
        list->AddItem(text, id, true);
    }
    if (!kLocate(specs, QStringLiteral("ksViewId"), {Variant(viewId)}))
        return;
    // Starts at the first row found and stops at the first row of another view, so it depends on
    // an order in which a view's rows stand together. LocateView is called before this point and
    // the order must not be changed in between.
    for (; !specs->Eof() && SpecText(specs, "ksViewId").toInt() == viewId; specs->Next()) {
        const QString id = SpecText(specs, "ksViewSpecId");
        // Fields already added from the stored value are skipped, otherwise they would appear a
        // second time flagged false.
        if (list->Values.contains(id))
            continue;
        list->AddItem(SpecText(specs, "Caption") + QStringLiteral(" (") + SpecText(specs, "FieldName") + QLatin1Char(')'),
                      id, false);
    }
}

void TEditBuilder::FieldOrderList(TEditField &f)
{
    TTabInfo &t = *f.Tab;
    auto *list = dynamic_cast<TkCheckListBox *>(f.Control);
    TUpDownSortList *updown = nullptr;
    if (!list) {
        list = new TkCheckListBox(t.ScrollBox->Content());
        list->setObjectName(QStringLiteral("FieldOrder_") + f.FieldName);
        SetFlat(list, true);
        Wire(list, evEnterExit);
        Form.AddComponent(list);
        updown = new TUpDownSortList(t.ScrollBox->Content());
        updown->setProperty("Tag", f.ksViewSpecId);
        updown->SetAssociate(list);
        Form.AddComponent(updown);
    } else {
        updown = dynamic_cast<TUpDownSortList *>(Form.Component(IndexOf(list) + 1));
    }
    // Runs for a reused list as well, so every pass discards the current entries and reads the
    // order from the field again.
    FillFieldOrderList(f, list);
    if (!f.Hidden)
        list->setVisible(true);
    list->resize(FieldWidth(f), MultiLineHeight(f));
    int width = list->width();
    if (updown) {
        if (!f.Hidden)
            updown->setVisible(true);
        if (updown->parentWidget() == t.ScrollBox->Content())
            updown->move(list->x() + list->width(), list->y());
        width += updown->width();
    }
    Finish(f, list, width);
}

// Must run before the control is moved to the tab's current top, because it compares the old
// position with the new one. A y of 0 is taken as a control that has not been placed yet, and such
// a control gets its full size.
void TEditBuilder::MemoSize(TEditField &f, QWidget *control)
{
    TTabInfo &t = *f.Tab;
    const int lines = StrToIntDef(f.MemoLines, 0);
    // Applies to negative line counts on a form the user has sized. With the memo at y 100, height
    // 80 and a new top of 120, the height becomes 80 + 100 - 120 = 60, and the bottom edge stays
    // at 180.
    if (Form.CustomSized && lines < 0 && control->y() != 0) {
        // The user sized the form: the memo keeps its width, and its bottom edge while its top moves.
        if (control->y() != t.CurTop)
            control->resize(control->width(), control->height() + control->y() - t.CurTop);
        return;
    }
    // The present width is kept only for a placed control on a user-sized form whose DisplayWidth
    // is not positive. The height is always taken from the line count here.
    const bool width = f.DisplayWidth > 0 || !Form.CustomSized || control->y() == 0;
    control->resize(width ? FieldWidth(f) : control->width(), MultiLineHeight(f));
}

void TEditBuilder::MemoKind(TEditField &f)
{
    auto *memo = dynamic_cast<TDBMemo *>(f.Control);
    if (!memo) {
        memo = new TDBMemo(f.Tab->ScrollBox->Content());
        memo->setObjectName(QStringLiteral("Memo_") + f.FieldName);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        memo->WantReturns = true;
        memo->WantTabs = false;
        // Kind 89 shows its text in a fixed-pitch font, with the style hint choosing a substitute
        // where the named font is not installed.
        if (f.Kind == 89) {
            QFont fixed(QStringLiteral("Courier New"));
            fixed.setStyleHint(QFont::Monospace);
            fixed.setFixedPitch(true);
            // A font set in pixels reports a point size of -1, and 9 is used then.
            fixed.setPointSizeF(Form.font().pointSizeF() > 0 ? Form.font().pointSizeF() : 9);
            memo->setFont(fixed);
        }
        memo->SetDataSource(Form.DS);
        memo->SetDataField(f.FieldName);
        SetFlat(memo, dm.FlatBorders);
        Wire(memo, evEnterExit);
        SetPopupMenu(Form, memo, Form.MemoPopup);
        Form.AddComponent(memo);
    }
    if (!f.Hidden)
        memo->setVisible(true);
    memo->MaxLength = f.MaxLength;
    MemoSize(f, memo);
    // Comes after the sizing so that a memo shrunk by MemoSize still has room for five letters and
    // one line. Qt enlarges a smaller widget at once, so the width reported below already includes
    // this.
    memo->setMinimumSize(5 * Form.AvgLetterWidth, Form.TextHeight(Form.font(), QStringLiteral("0")));
    Finish(f, memo, memo->width());
}

// Any existing control is reused without checking its class, so a field must keep its kind for as
// long as its control exists. A kind other than 2009 and 2008 gets the JPEG control.
void TEditBuilder::ColourOrImage(TEditField &f)
{
    QWidget *control = f.Control;
    if (!control) {
        QWidget *box = f.Tab->ScrollBox->Content();
        if (f.Kind == 2009) {
            auto *colours = new TkDBColorBox(box);
            colours->SetDataSource(Form.DS);
            colours->SetDataField(f.FieldName);
            control = colours;
        } else if (f.Kind == 2008) {
            auto *image = new TDBImage(box);
            image->SetDataSource(Form.DS);
            image->SetDataField(f.FieldName);
            control = image;
        } else {
            auto *jpeg = new TkDBJPEGImage(box);
            // The data binding belongs to the inner image, not to the frame around it;
            // SetCompDataSource rebinds the same inner object.
            TDBJPEGImage *inner = jpeg->DBJPEGImage();
            inner->Stretch = true;
            inner->Proportional = true;
            inner->SetQuality(100);
            inner->SetAutoDisplay(true);
            inner->SetDataSource(Form.DS);
            inner->SetDataField(f.FieldName);
            jpeg->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            SetPopupMenu(Form, jpeg, Form.ImagePopup);
            control = jpeg;
        }
        control->setObjectName(QStringLiteral("Field_") + f.FieldName);
        Wire(control, evEnterExit);
        Form.AddComponent(control);
    }
    if (!f.Hidden)
        control->setVisible(true);
    // Repeated on every pass, which is harmless because SetPopupMenu connects its handler once.
    if (f.Kind == 2008)
        SetPopupMenu(Form, control, Form.ImagePopup);
    control->resize(FieldWidth(f), MultiLineHeight(f));
    Finish(f, control, control->width());
}

// The panel carries the frame and background, and the label inside it the picture. The label is
// not bound to the record, so moving to another record does not change it by itself.
void TEditBuilder::Picture(TEditField &f)
{
    auto *panel = dynamic_cast<TEditPanel *>(f.Control);
    TEditImage *image = nullptr;
    if (!panel) {
        panel = new TEditPanel(f.Tab->ScrollBox->Content());
        panel->setObjectName(QStringLiteral("Picture_") + f.FieldName);
        panel->setFrameStyle(QFrame::Box | QFrame::Plain);
        panel->setAutoFillBackground(true);
        QPalette pal = panel->palette();
        pal.setColor(QPalette::Window, ColorToQColor(clWindow));
        panel->setPalette(pal);
        Form.AddComponent(panel);
        auto *fill = new QHBoxLayout(panel);
        fill->setContentsMargins(0, 0, 0, 0);
        image = new TEditImage(panel);
        image->setObjectName(QStringLiteral("Image"));
        image->setProperty("Tag", f.ksViewSpecId);
        fill->addWidget(image);
        // The picture is read once, when the control is made.
        const QByteArray bytes = f.DataField && !f.DataField->IsNull() ? f.DataField->AsBytes() : QByteArray();
        // The result is not needed: a missing or undecodable picture leaves the label empty and
        // the white panel showing.
        image->LoadPicture(bytes, f.Kind == 2061 ? "PNG" : "GIF");
    } else {
        image = panel->findChild<TEditImage *>(QStringLiteral("Image"));
    }
    // The menu sits on the image rather than the panel, so PopupComponent becomes the object that
    // holds the picture and its bytes.
    if (image)
        SetPopupMenu(Form, image, Form.ImagePopup);
    if (!f.Hidden)
        panel->setVisible(true);
    panel->resize(FieldWidth(f), MultiLineHeight(f));
    Finish(f, panel, panel->width());
}

// ---- the handlers ----------------------------------------------------------------------------------------------

bool TClientEdit::FieldEvent(QObject *watched, QEvent *event)
{
    // Dispatches by the bits that Wire stored on the widget; a widget without them is ignored.
    // Returning false lets the event go on to the widget, returning true ends it here, so most
    // branches observe the event without consuming it.
    auto *w = qobject_cast<QWidget *>(watched);
    const int events = w ? w->property("FieldEvents").toInt() : 0;
    if (!events)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        if (events & evEnterExit)
            CompOnEnter(w);
        break;
    case QEvent::FocusOut:
        if (events & evEnterExit)
            CompOnExit(w);
        break;
    case QEvent::MouseButtonRelease:
        // After the edit's own handling of the click, which sets the selection too.
        if (events & evClick)
            QTimer::singleShot(0, this, [this, p = QPointer<QWidget>(w)] {
                // The call is delayed until control returns to the event loop, and the widget may
                // be gone by then; the guarded pointer turns null in that case.
                if (p)
                    CompClick(p);
            });
        if (events & evHintClick)
            if (auto *label = qobject_cast<QLabel *>(w))
                LabelHintClick(label);
        break;
    case QEvent::MouseButtonDblClick:
        // A widget wired for both would act as a link: the link bit is tested first here, and in
        // the press and move branches too.
        if (events & evLink)
            LinkEditDblClick(w);
        else if (events & evMail)
            MailEditDblClick(w);
        break;
    case QEvent::MouseButtonPress:
        // A box that cannot be switched off keeps its tick.
        if ((events & evKeepChecked) && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            return OneWayCheckBoxMouseDown(w);
        if (events & evLink)
            LinkEditMouseDown(w, static_cast<QMouseEvent *>(event));
        else if (events & evMail)
            MailEditMouseDown(w, static_cast<QMouseEvent *>(event));
        break;
    case QEvent::MouseMove:
        if (events & evLink)
            LinkEditMouseMove(w, static_cast<QMouseEvent *>(event));
        else if (events & evMail)
            MailEditMouseMove(w, static_cast<QMouseEvent *>(event));
        break;
    case QEvent::KeyPress:
        // Space toggles a check box just as a left click does, so both have to be intercepted to
        // keep the tick.
        if ((events & evKeepChecked) && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space)
            return OneWayCheckBoxKeyDown(w);
        if (events & evCompanionKeys)
            CompanionButtonKeyDown(w, static_cast<QKeyEvent *>(event));
        if ((events & evDownClicksNext) && w->property("CompactKeys").toBool()
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down) {
            // A compact editor opens its "Uredi" button's editor.
            const int index = ComponentIndex(w);
            // Uses the rule that a companion button is registered right after its control. When
            // there is none, or the widget is not registered, the key falls through to the editor
            // as usual.
            if (auto *button = index >= 0 ? qobject_cast<QAbstractButton *>(Component(index + 1)) : nullptr) {
                button->click();
                return true;
            }
        }
        break;
    default:
        break;
    }
    return false;
}

void TClientEdit::OpenLink(const QString &Link)
{
    // When this hook is set it replaces the whole step, including the question to the user and the
    // call to the desktop.
    if (OpenLinkStep) {
        OpenLinkStep(Link);
        return;
    }
    // Record text goes to the desktop only as a web or mail address; anything else is asked about first.
    const QUrl url(Link);
    // Schemes are compared in lower case. A text such as "report.pdf" has no scheme and is
    // therefore asked about, even though it parses as a valid relative address.
    const QString scheme = url.scheme().toLower();
    const bool known = url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                                         scheme == QLatin1String("mailto"));
    if (!known && !ConfirmYesNo(LocalizeText(kConfirmOpenLinkTextId,
                                             QStringLiteral("Besedilo \"%s1%\" ni spletni ali e-poštni naslov. Ga odprem?"),
                                             {Link}),
                                2))
        return;
    ShellOpen(Link, QString(), QString(), SW_SHOWNORMAL, true);
}

void TClientEdit::LinkEditDblClick(QWidget *Sender)
{
    auto *edit = qobject_cast<QLineEdit *>(Sender);
    if (edit && !edit->text().isEmpty())
        OpenLink(edit->text());
}

// The prefix gives the text a scheme that OpenLink knows, so a mail address that parses is opened
// without a question.
void TClientEdit::MailEditDblClick(QWidget *Sender)
{
    auto *edit = qobject_cast<QLineEdit *>(Sender);
    if (edit && !edit->text().isEmpty())
        OpenLink(QStringLiteral("mailto:") + edit->text());
}

namespace {

// In an editable field a plain click must still place the caret, so opening needs Ctrl there; in a
// read-only field a plain left click is enough.
bool ActsAsLink(QWidget *sender, const QMouseEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(sender);
    return edit && event->button() == Qt::LeftButton &&
           ((event->modifiers() & Qt::ControlModifier) || edit->isReadOnly());
}

// Uses the same condition as ActsAsLink apart from the mouse button, so the hand appears where a
// left click would open the link. The two must be changed together.
void LinkCursor(QWidget *sender, const QMouseEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(sender);
    if (!edit)
        return;
    const bool hand = (event->modifiers() & Qt::ControlModifier) || edit->isReadOnly();
    edit->setCursor(hand ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

} // namespace

// Opens on the press itself. FieldEvent does not consume the event, so the edit still handles the
// press afterwards.
void TClientEdit::LinkEditMouseDown(QWidget *Sender, QMouseEvent *Event)
{
    if (ActsAsLink(Sender, Event))
        LinkEditDblClick(Sender);
}

void TClientEdit::MailEditMouseDown(QWidget *Sender, QMouseEvent *Event)
{
    if (ActsAsLink(Sender, Event))
        MailEditDblClick(Sender);
}

void TClientEdit::LinkEditMouseMove(QWidget *Sender, QMouseEvent *Event) { LinkCursor(Sender, Event); }
void TClientEdit::MailEditMouseMove(QWidget *Sender, QMouseEvent *Event) { LinkCursor(Sender, Event); }

void TClientEdit::ButtonMultiValueClick(QObject *Sender) { Edit_MultiValue(Sender, true, false, false, true); }
void TClientEdit::ButtonTabOnDemandClick(QObject *Sender) { Edit_TabOnDemand(Sender, true, false, false, true); }

void TClientEdit::BlobBtnClick(QPushButton *Sender)
{
    if (!Sender)
        return;
    // The name edit is found through the button's parent, so this works only while both sit in the
    // same panel. It is recorded before the menu opens, as SetPopupMenu does for other controls.
    PopupComponent = Sender->parentWidget() ? Sender->parentWidget()->findChild<QObject *>(QStringLiteral("PopupComponent"))
                                            : nullptr;
    if (BlobTextPopup)
        BlobTextPopup->popup(Sender->mapToGlobal(QPoint(0, Sender->height())));
}

// Remembers the detail grid's current row, with -1 meaning nothing to restore. There is one slot,
// so the save and restore pairs must not be nested: the inner restore would clear the outer
// position.
void TClientEdit::ShraniPozicijoDetailGrida()
{
    DetailGridPosition = -1;
    if (DetailFrame && DetailFrame->ClientDataSet && DetailFrame->ClientDataSet->Active())
        DetailGridPosition = DetailFrame->ClientDataSet->RecNo();
}

// The slot is emptied before anything else, so a position is used at most once even if the grid
// has been closed since. A grid that was not open when the position was saved is left alone.
void TClientEdit::ObnoviPozicijoDetailGrida()
{
    const int at = DetailGridPosition;
    DetailGridPosition = -1;
    if (at < 0 || !DetailFrame || !DetailFrame->ClientDataSet || !DetailFrame->ClientDataSet->Active())
        return;
    TClientDataSet *rows = DetailFrame->ClientDataSet.get();
    // The grid may have lost rows in the meantime: with row 8 saved and five rows left it goes to
    // row 5, and with none left it does not move. Staying put when already on the row avoids a
    // needless scroll.
    const int target = std::min(at, rows->RecordCount());
    if (target > 0 && rows->RecNo() != target)
        rows->SetRecNo(target);
}
