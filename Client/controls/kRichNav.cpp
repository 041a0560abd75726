/*
 * Builds a formatting toolbar with a ruler and a list of insertable fields, and ties it to one
 * rich edit at a time. SetRichEdit detaches the old edit, hooks the new one and calls Bind, which
 * connects the buttons. Formatting clicks go through Edit, which asks CanEdit first so that a
 * data-aware edit has its record in edit state. In the other direction a selection change runs
 * SyncFromRichEdit, which sets the buttons and the ruler from the caret's position. Positions on
 * the ruler are pixels and paragraph indents are points, so both directions convert between them.
 */
#include "Client/controls/kRichNav.h"

#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kLocalization.h"
#include "Platform/data/DataSource.h"
#include "Platform/richtext/DBRichEdit.h"
#include "Platform/richtext/RichEdit.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/WholeFile.h"
#include "Platform/ui/DialogService.h"
#include "Platform/ui/Sound.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFontDialog>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>
#include <QToolButton>

const QString RichNavFileFilter = QStringLiteral("Obogateno besedilo (RTF)|*.RTF|Navadno besedilo (TXT)|*.TXT");

namespace {

// The combo's first item, in the session's language.
QString NoField() { return LocalizeText(kFieldsItemTextId, QStringLiteral("<Polja>")); }

// The list of insertable fields: it fills itself as it drops down and shows "<Polja>" again when left.
class TInsertFieldCombo : public QComboBox
{
public:
    using QComboBox::QComboBox;
    std::function<void()> OnDropDown;
    std::function<void()> OnExit;

protected:
    void showPopup() override
    {
        // The handler runs before the popup is built, so the list shown is the one it has just
        // filled.
        if (OnDropDown)
            OnDropDown();
        QComboBox::showPopup();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        // The base class finishes its own focus handling before the handler changes the current
        // item.
        QComboBox::focusOutEvent(event);
        if (OnExit)
            OnExit();
    }
};

// The buttons' pictures, drawn at 16 × 16.
QIcon Glyph(TkRichNavComps c)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor ink(0x20, 0x20, 0x20);
    const QColor paper(0xFF, 0xFF, 0xFF);
    const QColor accent(0x1E, 0x5A, 0xA8);
    p.setPen(ink);
    // Draws one centred character in the pen's current colour, so a caller that wants another
    // colour sets the pen first.
    auto letter = [&](const QString &s, bool bold, bool italic, bool underline) {
        QFont f(QStringLiteral("Serif"));
        f.setPixelSize(13);
        f.setBold(bold);
        f.setItalic(italic);
        f.setUnderline(underline);
        p.setFont(f);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, s);
    };
    // Four strokes at the heights 3, 6, 9 and 12; the two arrays give the left and right end of
    // each, which is what tells the alignments apart.
    auto lines = [&](const int (&starts)[4], const int (&ends)[4]) {
        for (int i = 0; i < 4; ++i)
            p.drawLine(starts[i], 3 + i * 3, ends[i], 3 + i * 3);
    };
    switch (c) {
    case krcOpenBtn:
        p.setBrush(QColor(0xF0, 0xC8, 0x50));
        p.drawPolygon(QPolygon({QPoint(1, 4), QPoint(6, 4), QPoint(7, 5), QPoint(14, 5), QPoint(14, 13), QPoint(1, 13)}));
        break;
    case krcSaveBtn:
        p.setBrush(accent);
        p.drawRect(2, 2, 12, 12);
        p.setBrush(paper);
        p.drawRect(4, 2, 8, 5);
        p.drawRect(5, 10, 6, 4);
        break;
    case krcUndoBtn: {
        QPainterPath path;
        path.moveTo(4, 7);
        path.cubicTo(7, 2, 14, 4, 12, 12);
        // Smoothing is turned on just for the pictures with curves or slanted lines; straight
        // edges stay sharp without it.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(accent, 2));
        p.drawPath(path);
        p.setBrush(accent);
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygon({QPoint(1, 4), QPoint(7, 4), QPoint(3, 10)}));
        break;
    }
    case krcCutBtn:
        p.setRenderHint(QPainter::Antialiasing);
        p.drawLine(5, 1, 10, 10);
        p.drawLine(11, 1, 6, 10);
        p.drawEllipse(2, 10, 4, 4);
        p.drawEllipse(10, 10, 4, 4);
        break;
    case krcCopyBtn:
        p.setBrush(paper);
        p.drawRect(1, 1, 8, 10);
        p.drawRect(6, 5, 8, 10);
        break;
    case krcPasteBtn:
        p.setBrush(QColor(0xB0, 0x80, 0x40));
        p.drawRect(2, 2, 10, 13);
        p.setBrush(paper);
        p.drawRect(6, 6, 8, 9);
        p.drawRect(5, 1, 4, 2);
        break;
    case krcFontBtn:
        p.setPen(accent);
        letter(QStringLiteral("A"), true, false, false);
        break;
    case krcBoldBtn: letter(QStringLiteral("B"), true, false, false); break;
    case krcItalicBtn: letter(QStringLiteral("I"), false, true, false); break;
    case krcUnderlineBtn: letter(QStringLiteral("U"), false, false, true); break;
    case krcLeftAlignBtn: lines({1, 1, 1, 1}, {14, 9, 12, 7}); break;
    case krcCenterAlignBtn: lines({1, 4, 2, 5}, {14, 11, 13, 10}); break;
    case krcRightAlignBtn: lines({1, 6, 3, 8}, {14, 14, 14, 14}); break;
    case krcBulletsBtn:
        p.setBrush(ink);
        // Three rows at the heights 3, 7 and 11, a dot and a line in each.
        for (int i = 0; i < 3; ++i) {
            p.drawRect(2, 3 + i * 4, 1, 1);
            p.drawLine(6, 3 + i * 4, 14, 3 + i * 4);
        }
        break;
    case krcInsertFieldBtn:
        p.setBrush(paper);
        p.drawRect(1, 3, 14, 9);
        p.setPen(accent);
        p.drawText(QRect(1, 3, 14, 9), Qt::AlignCenter, QStringLiteral("«»"));
        break;
    // The combo has no picture; the case leaves the pixmap transparent.
    case krcInsertFieldCombo:
        break;
    }
    return QIcon(pm);
}

// One row of the button table: which component it is, its tooltip, and whether the button stays
// down when clicked.
struct TPart
{
    TkRichNavComps Comp;
    const char16_t *Hint;
    bool Toggle;
};

// The constructor walks its button array and this table with one index, so the first fourteen rows
// must keep the order of that array. The rows for the field combo and field button come last
// because those two are built separately.
const TPart Parts[] = {
    {krcOpenBtn, u"Odpri iz datoteke", false},   {krcSaveBtn, u"Shrani v datoteko", false},
    {krcUndoBtn, u"Razveljavi", false},          {krcCutBtn, u"Izreži", false},
    {krcCopyBtn, u"Kopiraj", false},             {krcPasteBtn, u"Prilepi", false},
    {krcFontBtn, u"Pisava", false},              {krcBoldBtn, u"Krepko", true},
    {krcItalicBtn, u"Ležeče", true},             {krcUnderlineBtn, u"Podčrtano", true},
    {krcLeftAlignBtn, u"Poravnaj levo", true},   {krcCenterAlignBtn, u"Na sredino", true},
    {krcRightAlignBtn, u"Poravnaj desno", true}, {krcBulletsBtn, u"Naštevanje", true},
    {krcInsertFieldCombo, u"Vstavi polje", false}, {krcInsertFieldBtn, u"Vstavi polje", false},
};

// The six groups of the arrangement, left to right.
const std::vector<std::vector<TkRichNavComps>> Groups = {
    {krcOpenBtn, krcSaveBtn, krcUndoBtn},
    {krcCutBtn, krcCopyBtn, krcPasteBtn},
    {krcFontBtn, krcBoldBtn, krcItalicBtn, krcUnderlineBtn},
    {krcLeftAlignBtn, krcCenterAlignBtn, krcRightAlignBtn},
    {krcBulletsBtn},
    {krcInsertFieldBtn},
};

// Pixels of the ruler from points of the paragraph and back, truncated toward zero.
int PointsToRuler(int points) { return points * 4 / 3; }
// Both conversions drop the fraction, so a round trip may lose a point: 10 points give 13 pixels,
// and 13 pixels give 9 points. Multiples of 3 points come back exact.
int RulerToPoints(int pixels) { return pixels * 3 / 4; }

} // namespace

TkRichNavigator::TkRichNavigator(QWidget *parent)
    : QWidget(parent)
{
    // Ruler does not exist yet, but Qt holds the resize event back until the widget is shown, so
    // resizeEvent does not run too early.
    resize(465, 53);
    // Pointers to the members, so that the loop can both create a button and store it. The order
    // has to match the rows of Parts.
    QToolButton **buttons[] = {&OpenBtn, &SaveBtn, &UndoBtn, &CutBtn, &CopyBtn, &PasteBtn, &FontBtn, &BoldBtn,
                               &ItalicBtn, &UnderlineBtn, &LeftAlignBtn, &CenterAlignBtn, &RightAlignBtn, &BulletsBtn};
    int i = 0;
    for (QToolButton **b : buttons) {
        const TPart &part = Parts[i++];
        *b = new QToolButton(this);
        (*b)->setAutoRaise(true);
        (*b)->setToolTip(QString::fromUtf16(part.Hint));
        (*b)->setIcon(Glyph(part.Comp));
        (*b)->setCheckable(part.Toggle);
        (*b)->setFocusPolicy(Qt::NoFocus);
        (*b)->resize(24, 24);
    }
    // The exclusive group keeps one alignment down at a time: checking one button releases the
    // other two, which SyncFromRichEdit relies on.
    auto *alignGroup = new QButtonGroup(this);
    alignGroup->setExclusive(true);
    for (QToolButton *b : {LeftAlignBtn, CenterAlignBtn, RightAlignBtn})
        alignGroup->addButton(b);
    LeftAlignBtn->setChecked(true);
    auto *combo = new TInsertFieldCombo(this);
    combo->OnDropDown = [this] { FillCombo(); };
    // Leaving the list puts it back on its first item, or on none while it is still empty.
    combo->OnExit = [this] { InsertFieldCombo->setCurrentIndex(InsertFieldCombo->count() ? 0 : -1); };
    InsertFieldCombo = combo;
    InsertFieldCombo->setEditable(false);
    InsertFieldCombo->setToolTip(QStringLiteral("Vstavi polje"));
    // The combo must be able to take the focus, since its reset hangs on losing it. The buttons
    // refuse focus, so a click on them leaves it in the text.
    InsertFieldCombo->setFocusPolicy(Qt::ClickFocus);
    InsertFieldCombo->resize(175, 22);
    InsertFieldBtn = new QToolButton(this);
    InsertFieldBtn->setAutoRaise(true);
    InsertFieldBtn->setToolTip(QStringLiteral("Vstavi polje"));
    InsertFieldBtn->setIcon(Glyph(krcInsertFieldBtn));
    InsertFieldBtn->setFocusPolicy(Qt::NoFocus);
    InsertFieldBtn->resize(24, 24);
    Ruler = new TanlRuler(this);
    // The ruler paints all of itself: its drags never repaint the toolbar under it.
    Ruler->setAttribute(Qt::WA_OpaquePaintEvent);
    Ruler->SetMarginLeft(0);
    Ruler->SetMarginRight(0);
    // The ruler takes the bottom edge over the full width; resizeEvent repeats the same geometry.
    Ruler->setGeometry(0, height() - Ruler->height(), width(), Ruler->height());
    // Comes last because it reaches for every component through Comp and then arranges them.
    // Opening and saving files stay hidden until a caller asks for them.
    SetVisibleComps(AllRichNavComps & ~(RichNavComp(krcOpenBtn) | RichNavComp(krcSaveBtn)));
}

TkRichNavigator::~TkRichNavigator()
{
    // The child widgets are still alive here, as QWidget's destructor deletes them later, so Ruler
    // can be used.
    Unbind();
    // The edit may outlive the toolbar: it keeps no handler that points here.
    if (FRichEdit) {
        FRichEdit->removeEventFilter(this);
        FRichEdit->OnSelectionChange = nullptr;
        FRichEdit->OnEnter = nullptr;
    }
}

// The enum value is the index, so this array must follow the order in which TkRichNavComps
// declares its values.
QWidget *TkRichNavigator::Comp(TkRichNavComps c) const
{
    QWidget *const all[] = {OpenBtn, SaveBtn, UndoBtn, CutBtn, CopyBtn, PasteBtn, FontBtn, BoldBtn, ItalicBtn,
                            UnderlineBtn, LeftAlignBtn, CenterAlignBtn, RightAlignBtn, BulletsBtn, InsertFieldCombo,
                            InsertFieldBtn};
    return all[int(c)];
}

void TkRichNavigator::SetVisibleComps(TkRichNavCompsSet value)
{
    FVisibleComps = value;
    for (int c = krcOpenBtn; c <= krcInsertFieldBtn; ++c)
        Comp(TkRichNavComps(c))->setVisible(value & RichNavComp(TkRichNavComps(c)));
    Arrange();
    update();
}

// Gives each visible button 25 pixels and each group that shows something 5 more, so a wholly
// hidden group leaves no gap. With Undo as the sole visible button of its group and Cut next, Undo
// lands at 0 * 25 + 1 * 5 = 5 and Cut at 1 * 25 + 2 * 5 = 35.
void TkRichNavigator::Arrange()
{
    int placed = 0;
    int group = 1;
    for (const std::vector<TkRichNavComps> &g : Groups) {
        bool any = false;
        for (TkRichNavComps c : g) {
            if (!(FVisibleComps & RichNavComp(c)))
                continue;
            Comp(c)->move(placed * 25 + group * 5, 3);
            ++placed;
            any = true;
        }
        if (any)
            ++group;
    }
    // The combo belongs to no group and follows the last button. It is 22 high against their 24,
    // so it sits slightly lower.
    InsertFieldCombo->move(placed * 25 + group * 5, 5);
}

void TkRichNavigator::SetInsertFields(const QStringList &fields)
{
    FInsertFields = fields;
    // Sorted by name, as the list's own order: without regard to case.
    std::stable_sort(FInsertFields.begin(), FInsertFields.end(), [](const QString &a, const QString &b) {
        // Entries have the form name=text, and just the part before the first equals sign is
        // compared. The sort is stable, so entries with equal names keep the caller's order, and
        // ComboChosen takes the first of them.
        return QString::compare(a.section(QLatin1Char('='), 0, 0), b.section(QLatin1Char('='), 0, 0),
                                Qt::CaseInsensitive) < 0;
    });
}

int TkRichNavigator::FieldsComboWidth() const { return InsertFieldCombo->width(); }
void TkRichNavigator::SetFieldsComboWidth(int value) { InsertFieldCombo->resize(value, InsertFieldCombo->height()); }

void TkRichNavigator::SetAlignToRichEdit(bool value)
{
    // Switching this off leaves the toolbar where it is; AlignToEdit then returns at once.
    FAlignToRichEdit = value;
    AlignToEdit();
}

// Rebuilt on each drop-down, so fields given to SetInsertFields later show up the next time the
// list opens. The names alone are listed; the text to insert stays in FInsertFields.
void TkRichNavigator::FillCombo()
{
    // Clearing and refilling moves the current index, and listeners should not hear of that as a
    // choice.
    const QSignalBlocker quiet(InsertFieldCombo);
    InsertFieldCombo->clear();
    InsertFieldCombo->addItem(NoField());
    for (const QString &line : FInsertFields)
        InsertFieldCombo->addItem(line.section(QLatin1Char('='), 0, 0));
    InsertFieldCombo->setCurrentIndex(0);
}

void TkRichNavigator::SetRichEdit(TRichEdit *Value)
{
    if (Value == FRichEdit)
        return;
    // The old connections go first; binding on top of them would run each action twice per click.
    Unbind();
    if (FRichEdit) {
        FRichEdit->removeEventFilter(this);
        FRichEdit->OnSelectionChange = nullptr;
        FRichEdit->OnEnter = nullptr;
    }
    // Without an edit the buttons stay visible but have no connections of this toolbar, and the
    // ruler is released too.
    if (!Value) {
        InsertFieldCombo->clear();
        FRichEdit = nullptr;
        Ruler->SetRichedit(nullptr);
        update();
        return;
    }
    FRichEdit = Value;
    {
        const QSignalBlocker quiet(InsertFieldCombo);
        InsertFieldCombo->clear();
        InsertFieldCombo->addItem(NoField());
        InsertFieldCombo->setCurrentIndex(0);
    }
    Value->OnSelectionChange = [this](TRichEdit *) { SyncFromRichEdit(); };
    // Entering a data-aware edit puts its record into edit state.
    Value->OnEnter = [this](TRichEdit *) { CanEdit(); };
    // The filter watches the edit's moves and resizes for AlignToEdit.
    Value->installEventFilter(this);
    Ruler->SetRichedit(Value);
    // Binding comes before the first sync; setting the buttons from the text is harmless then,
    // because setChecked does not emit clicked.
    Bind();
    SyncFromRichEdit();
    AlignToEdit();
    update();
}

void TkRichNavigator::Bind()
{
    Ruler->OnIndentChange = [this](TanlRuler *, TIndentID) { ApplyRulerIndents(); };
    Ruler->OnMarginChange = [this](TanlRuler *, TMarginID) { ApplyRulerIndents(); };
    // Keeps each connection so that Unbind can cut exactly these and leave alone any that others
    // made to the same buttons.
    auto on = [this](QToolButton *b, std::function<void()> action) {
        bindings.push_back(connect(b, &QToolButton::clicked, this, std::move(action)));
    };
    on(OpenBtn, [this] { OpenFile(); });
    on(SaveBtn, [this] { SaveFile(); });
    on(UndoBtn, [this] { Edit([](TRichEdit *e) { e->Undo(); }); });
    on(CutBtn, [this] { Edit([](TRichEdit *e) { e->CutToClipboard(); }); });
    on(CopyBtn, [this] { Edit([](TRichEdit *e) { e->CopyToClipboard(); }); });
    on(PasteBtn, [this] { Edit([](TRichEdit *e) { e->PasteFromClipboard(); }); });
    on(FontBtn, [this] { ChooseFont(); });
    // A checkable button has already toggled when clicked arrives, so isChecked is the state
    // wanted. One style bit is set or cleared and the others are kept: bold on italic text gives
    // both.
    auto style = [this](QToolButton *b, TFontStyle s) {
        Edit([b, s](TRichEdit *e) {
            TTextAttributes a = e->SelAttributes();
            a.SetStyle(b->isChecked() ? a.Style() | s : a.Style() & ~unsigned(s));
        });
    };
    on(BoldBtn, [this, style] { style(BoldBtn, fsBold); });
    on(ItalicBtn, [this, style] { style(ItalicBtn, fsItalic); });
    on(UnderlineBtn, [this, style] { style(UnderlineBtn, fsUnderline); });
    on(LeftAlignBtn, [this] { Edit([](TRichEdit *e) { e->Paragraph().SetAlignment(taLeftJustify); }); });
    on(CenterAlignBtn, [this] { Edit([](TRichEdit *e) { e->Paragraph().SetAlignment(taCenter); }); });
    on(RightAlignBtn, [this] { Edit([](TRichEdit *e) { e->Paragraph().SetAlignment(taRightJustify); }); });
    on(BulletsBtn, [this] {
        const bool down = BulletsBtn->isChecked();
        Edit([down](TRichEdit *e) { e->Paragraph().SetNumbering(down ? nsBullet : nsNone); });
    });
    // The toolbar's own handler wins over the shared default. Both are looked up at the click, so
    // they may be assigned after binding; with neither set the click does nothing.
    on(InsertFieldBtn, [this] {
        if (InsertFieldBtnOnClick)
            InsertFieldBtnOnClick(this);
        else if (DefaultInsertFieldBtnOnClick())
            DefaultInsertFieldBtnOnClick()(this);
    });
    // activated also fires when the same item is picked again, so a field can be inserted twice in
    // a row.
    bindings.push_back(connect(InsertFieldCombo, &QComboBox::activated, this, [this](int index) { ComboChosen(index); }));
}

void TkRichNavigator::Unbind()
{
    for (const QMetaObject::Connection &c : bindings)
        disconnect(c);
    bindings.clear();
    Ruler->OnIndentChange = nullptr;
    Ruler->OnMarginChange = nullptr;
}

// Answers whether the text may be changed now, and may start editing to make it so. A plain rich
// edit always may; a data-aware one needs its source in edit or insert state.
bool TkRichNavigator::CanEdit()
{
    if (!FRichEdit)
        return false;
    auto *db = dynamic_cast<TDBRichEdit *>(FRichEdit.data());
    if (!db)
        return true;
    TDataSource *src = db->DataSource();
    TDataSet *ds = src ? src->DataSet() : nullptr;
    if (DataSetBlocksEditing(ds))
        return false;
    // Editing is started just when the source allows it by AutoEdit; otherwise a browsed record
    // stays as it is and the answer is false.
    if (src->State() != dsEdit && src->State() != dsInsert && src->AutoEdit)
        src->Edit();
    // The state is read again instead of assuming that Edit succeeded.
    return src->State() == dsEdit || src->State() == dsInsert;
}

void TkRichNavigator::Edit(const std::function<void(TRichEdit *edit)> &action)
{
    // A refused action is dropped silently, whereas DoInsertField beeps.
    if (!CanEdit())
        return;
    action(FRichEdit);
}

void TkRichNavigator::DoInsertField(const QString &Field)
{
    if (!CanEdit()) {
        MessageBeep();
        return;
    }
    // textCursor returns a copy. Inserting through it replaces any selected text, and setting it
    // back leaves the caret behind the inserted text.
    QTextCursor c = FRichEdit->textCursor();
    c.insertText(Field);
    FRichEdit->setTextCursor(c);
    if (FRichEdit->isVisible() && FRichEdit->isEnabled())
        FRichEdit->setFocus();
}

void TkRichNavigator::ComboChosen(int index)
{
    // Returns the combo to its first item on every way out, including an exception from the
    // insertion.
    struct Back
    {
        QComboBox *combo;
        ~Back() { combo->setCurrentIndex(combo->count() ? 0 : -1); }
    } back{InsertFieldCombo};
    // Index 0 is the heading item, not a field.
    if (index <= 0)
        return;
    const QString name = InsertFieldCombo->itemText(index);
    for (const QString &line : FInsertFields) {
        if (line.section(QLatin1Char('='), 0, 0).compare(name, Qt::CaseInsensitive) == 0) {
            // Takes everything after the first equals sign, so an entry A=b=c inserts b=c.
            DoInsertField(line.section(QLatin1Char('='), 1));
            return;
        }
    }
}

void TkRichNavigator::OpenFile()
{
    if (!FRichEdit)
        return;
    TFileDialogRequest r;
    r.Owner = this;
    r.Filter = RichNavFileFilter;
    QStringList files;
    // A cancelled dialog and an empty selection both leave the text untouched.
    if (!Dialogs().OpenFile(r, files) || files.isEmpty())
        return;
    const QString name = files.first();
    // Called while the edit still holds its old text.
    if (BeforeOpenFromFile)
        BeforeOpenFromFile(name);
    FRichEdit->LoadFromFile(name);
}

void TkRichNavigator::SaveFile()
{
    if (!FRichEdit)
        return;
    TFileDialogRequest r;
    r.Owner = this;
    r.Filter = RichNavFileFilter;
    r.DefaultExt = QStringLiteral("RTF");
    QString name;
    if (!Dialogs().SaveFile(r, name))
        return;
    // A name the user gave the text extension gets the text alone, not RTF under a misleading name.
    if (name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)) {
        WriteWholeFile(name, FRichEdit->PlainBytes());
    } else {
        FRichEdit->SaveToFile(name);
    }
    // Not reached when writing the file throws, so the handler hears of finished saves alone.
    if (AfterSaveToFile)
        AfterSaveToFile(name);
}

void TkRichNavigator::ChooseFont()
{
    if (!CanEdit())
        return;
    QFontDialog dialog(FRichEdit->SelAttributes().Font(), this);
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    dialog.setWindowTitle(QStringLiteral("Pisava"));
    // The edit is tested again because it may have been destroyed while the dialog was open.
    if (Dialogs().ExecModalForm(&dialog) == QDialog::Accepted && FRichEdit) {
        FRichEdit->SelAttributes().Assign(dialog.selectedFont());
        if (FRichEdit->isVisible() && FRichEdit->isEnabled())
            FRichEdit->setFocus();
    }
}

void TkRichNavigator::SyncRuler()
{
    // A marker the user drags is not pulled back to the paragraph's value.
    if (!FRichEdit || Ruler->Dragging())
        return;
    // The ruler follows the caret's paragraph; a paragraph that cannot be read leaves it as it is.
    try {
        TParaAttributes para = FRichEdit->Paragraph();
        const int first = para.FirstIndent();
        const int left = para.LeftIndent();
        const int right = para.RightIndent();
        // Markers sit 3 pixels in from the ruler's edge. The left one adds the first indent, and
        // the right one counts back from the ruler's width with 6 points added. On a ruler 465
        // wide, indents of 12, 24 and 0 points give 19, 51 and 457.
        Ruler->SetIndentFirst(PointsToRuler(first) + 3);
        Ruler->SetIndentLeft(PointsToRuler(left + first) + 3);
        Ruler->SetIndentRight(Ruler->width() - PointsToRuler(right + 6));
    } catch (const std::exception &e) {
        qWarning("The ruler cannot follow the paragraph: %s", e.what());
    }
}

void TkRichNavigator::SyncFromRichEdit()
{
    if (!FRichEdit)
        return;
    SyncRuler();
    const TFontStyles s = FRichEdit->SelAttributes().Style();
    BoldBtn->setChecked(s & fsBold);
    ItalicBtn->setChecked(s & fsItalic);
    UnderlineBtn->setChecked(s & fsUnderline);
    TParaAttributes para = FRichEdit->Paragraph();
    BulletsBtn->setChecked(para.Numbering() == nsBullet);
    // Checking one button is enough, since the group releases the others.
    switch (para.Alignment()) {
    case taLeftJustify: LeftAlignBtn->setChecked(true); break;
    case taCenter: CenterAlignBtn->setChecked(true); break;
    case taRightJustify: RightAlignBtn->setChecked(true); break;
    }
    FRichEdit->setToolTip(QString());
}

void TkRichNavigator::ApplyRulerIndents()
{
    if (!CanEdit())
        return;
    // All three are read before the paragraph changes: the change makes the ruler follow it again.
    const int first = RulerToPoints(Ruler->IndentFirst() - 3);
    // Undoes the sums in SyncRuler: a left marker at 51 and a first indent of 12 give 48 * 3 / 4 -
    // 12 = 24 points. A right marker at 457 of 465 gives 6 - 6 = 0.
    const int left = RulerToPoints(Ruler->IndentLeft() - 3) - first;
    const int right = RulerToPoints(Ruler->width() - Ruler->IndentRight()) - 6;
    TParaAttributes para = FRichEdit->Paragraph();
    para.SetFirstIndent(first);
    para.SetLeftIndent(left);
    para.SetRightIndent(right);
}

void TkRichNavigator::AlignToEdit()
{
    if (!FAlignToRichEdit || !FRichEdit)
        return;
    QWidget *host = parentWidget();
    if (!host)
        return;
    // Goes through screen coordinates, so the edit may sit in another container than the toolbar.
    const QRect edit(host->mapFromGlobal(FRichEdit->mapToGlobal(QPoint(0, 0))), FRichEdit->size());
    // Directly above the edit and as wide: with the edit's top at 100 and a height of 53, the
    // toolbar starts at 47.
    const QRect want(edit.left(), edit.top() - height(), edit.width(), height());
    if (geometry() != want)
        setGeometry(want);
}

bool TkRichNavigator::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: an editor being destroyed sends other events, and is no rich edit any more.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && watched == FRichEdit)
        AlignToEdit();
    // The move or resize is just observed; the base class lets it go on to the edit.
    return QWidget::eventFilter(watched, event);
}

void TkRichNavigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Ruler->setGeometry(0, height() - Ruler->height(), width(), Ruler->height());
}

void TkRichNavigator::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // The right marker depends on the ruler's width, so a repaint after a resize puts the markers
    // back in line with the paragraph.
    SyncRuler();
}

// Returns a reference, so a caller assigns the default by writing to the result. It is shared by
// all toolbars and empty until set.
std::function<void(TkRichNavigator *sender)> &TkRichNavigator::DefaultInsertFieldBtnOnClick()
{
    static std::function<void(TkRichNavigator *)> step;
    return step;
}
