/*
 * Lets the user edit one filter value in a dialog with one stacked page per value type. The
 * constructor builds all pages and buttons once. DoCreateComps then reads FilterInfo and the
 * view's metadata, picks the page, loads the editors and sizes and places the dialog. Values holds
 * the stored items and MSList the matching display rows, so code that changes one must keep the
 * other in step. On OK the editors are read back into Values, checked and only then written to
 * FilterInfo. The owner must set FilterInfo and the permission fields before it calls
 * DoCreateComps.
 */
#include "Client/grid/EditFltr.h"

#include "Client/controls/kDBComboBox.h"
#include "Client/controls/kDBDuration.h"
#include "Client/controls/kDateDD.h"
#include "Client/controls/kDateTimeDE.h"
#include "Client/controls/kMaskEdit.h"
#include "Client/controls/kNumEditNew.h"
#include "Client/controls/kSQLLookup.h"
#include "Client/grid/GridMetadata.h"
#include "Client/grid/kFilterValueText.h"
#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/TksDM.h"
#include "Client/session/kSessionControls.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLDocument.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>

#include <algorithm>

namespace {

// The button caption is itself the negation state: NegacijaClick and ButtonVReduClick compare it
// with NegationWord, so no separate flag exists to keep in step.
const QString NoNegation = QStringLiteral("-----");
// Matched against SistemskaVrednost in DoCreateComps; together with a non-empty user preference
// for the field it makes the dialog read-only.
const QString UserPreferenceFixed = QStringLiteral("\u00A7USERPREFERENCEFIXED\u00A7");

// An empty text gives an empty list, where a plain split would give one empty item and so a
// phantom entry.
QStringList SplitItems(const QString &text)
{
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char(';'));
}

int TextWidth(const QWidget *w, const QString &text) { return w->fontMetrics().horizontalAdvance(text); }

// The first pixel past the widget, unlike QRect::right(), which is one less. Gaps can therefore be
// added directly: x 10 and width 75 give 85, and + 3 leaves exactly 3 free pixels.
int Right(const QWidget *w) { return w->x() + w->width(); }
int Bottom(const QWidget *w) { return w->y() + w->height(); }

// Null when there is no data module. The metadata is read from whatever record the data set stands
// on; no method here moves it.
TClientDataSet *ViewSpec() { return ksDM ? ksDM->ksViewSpecCDS.get() : nullptr; }

} // namespace

TEditFilter::TEditFilter(QWidget *Owner) : QDialog(Owner)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Vnos filtra"));
    FormCreate();
}

// Qt's parent ownership frees the widgets along with the dialog, so nothing is deleted here.
TEditFilter::~TEditFilter() = default;

// ---- creation -----------------------------------------------------------------------------------------------

void TEditFilter::FormCreate()
{
    NormalizeShortDateFormat();
    // A throwaway editor supplies the common row height. Rows start at y 5 and at 10 + height, so
    // a height of 22 puts the second row at 32, 5 pixels below the first.
    const int editHeight = TMaskEdit().sizeHint().height();

    Negacija = new QToolButton(this);
    Negacija->setAutoRaise(true);
    Negacija->setText(NoNegation);
    Negacija->setGeometry(10, 5, 90, editHeight);
    // Stays hidden until DoCreateComps finds negation allowed. ArrangeDialog tests this to decide
    // how far down the book starts.
    Negacija->hide();
    connect(Negacija, &QToolButton::clicked, this, [this] { NegacijaClick(); });

    Book = new QStackedWidget(this);
    // Pages are told apart by pointer, never by index, so their order in the stack carries no
    // meaning.
    auto page = [this] {
        auto *w = new QWidget;
        Book->addWidget(w);
        return w;
    };
    Datum = page();
    DatumInUra = page();
    Stevila = page();
    Trajanje = page();
    DropDown = page();
    ListBox = page();
    Text = page();

    const QString from = DoLocalize(561, QStringLiteral("Od"));
    const QString to = DoLocalize(562, QStringLiteral("Do"));
    // Both captions share the wider one's width, so the two editors line up whatever the language.
    const int labelWidth = std::max(TextWidth(this, from), TextWidth(this, to));
    const int editLeft = TextWidth(this, QStringLiteral("A")) + labelWidth;
    auto labels = [&](QWidget *p, QLabel *&lfrom, QLabel *&lto) {
        lfrom = new QLabel(from, p);
        lto = new QLabel(to, p);
        lfrom->setGeometry(3, 5, labelWidth, editHeight);
        lto->setGeometry(3, 10 + editHeight, labelWidth, editHeight);
    };
    // Here from and to are the editors, not the captions of the same name outside. Widths are left
    // as they are, since FillPage derives them from the field's length where the page needs it.
    auto place = [&](QWidget *from, QWidget *to) {
        from->move(editLeft, 5);
        to->move(editLeft, 10 + editHeight);
        from->resize(from->width(), editHeight);
        to->resize(to->width(), editHeight);
    };
    labels(Datum, DatumLOd, DatumLDo);
    DatumEOd = new TMaskEdit(Datum);
    DatumEDo = new TMaskEdit(Datum);
    DatumGOd = new TkDateDD(Datum);
    DatumGDo = new TkDateDD(Datum);
    for (TkDateDD *b : {DatumGOd, DatumGDo})
        b->setToolTip(QStringLiteral("(*) odpre koledarček\n(F2) vnos tekočega datuma (in ure)\n"
                                     "(+) poveča za en dan\n(-) zmanjša za en dan"));
    place(DatumEOd, DatumEDo);
    // Leaving one end of the range limits the dates that the other end's picker offers.
    DatumEOd->OnExit = [this] {
        DatumEOdExit();
        return true;
    };
    DatumEDo->OnExit = [this] {
        DatumEDoExit();
        return true;
    };

    labels(DatumInUra, DatumInUraLOd, DatumInUraLDo);
    DatumInUraEOd = new TkDateTimeDE(DatumInUra);
    DatumInUraEDo = new TkDateTimeDE(DatumInUra);
    place(DatumInUraEOd, DatumInUraEDo);

    labels(Stevila, StevLOd, StevLDo);
    StevEOd = new TkNumEditNew(Stevila);
    StevEDo = new TkNumEditNew(Stevila);
    place(StevEOd, StevEDo);
    for (TkNumEditNew *e : {StevEOd, StevEDo}) {
        // Emptiness has to stay distinct from 0: ReadEditor turns an empty number into an empty
        // item, which leaves that end of the range open.
        e->SetAllowEmpty(true);
        // Needed for the select-all on a mouse click in eventFilter.
        e->installEventFilter(this);
    }

    labels(Trajanje, TrajLOd, TrajLDo);
    TrajEOd = new TkDBDuration(Trajanje);
    TrajEDo = new TkDBDuration(Trajanje);
    place(TrajEOd, TrajEDo);

    labels(DropDown, DropLOd, DropLDo);
    DropEOd = new TkSQLLookup(DropDown);
    DropEDo = new TkSQLLookup(DropDown);
    // The lookups are only moved, not passed to place, so they keep their own height.
    DropEOd->move(editLeft, 5);
    DropEDo->move(editLeft, 10 + editHeight);

    auto *check = new TkCheckListBox(ListBox);
    // ListE must really be a TkCheckListBox: the static_casts that reach its Values elsewhere rely
    // on it. The same holds for MSList below.
    ListE = check;
    ListE->move(3, 5);
    // Both objects are watched because mouse events arrive at the viewport while key events arrive
    // at the list itself.
    ListE->viewport()->installEventFilter(this);
    ListE->installEventFilter(this);
    MSIzberiVse = new QToolButton(ListBox);
    MSIzberiVse->setToolTip(QStringLiteral("Izberi vse"));
    MSIzberiVse->setText(QStringLiteral("+"));
    MSSprazni = new QToolButton(ListBox);
    MSSprazni->setToolTip(QStringLiteral("Briši vse"));
    MSSprazni->setText(QStringLiteral("-"));
    for (QToolButton *b : {MSIzberiVse, MSSprazni}) {
        b->setAutoRaise(true);
        b->resize(20, 20);
        b->hide();
    }
    connect(MSIzberiVse, &QToolButton::clicked, this, [this] { MSIzberiVseClick(); });
    connect(MSSprazni, &QToolButton::clicked, this, [this] { MSSprazniClick(); });

    labels(Text, TextLOd, TextLDo);
    TextEOd = new TkMaskEdit(Text);
    TextEDo = new TkMaskEdit(Text);
    place(TextEOd, TextEDo);

    ButtonVRedu = new QPushButton(DoLocalize(124, QStringLiteral("V redu")), this);
    ButtonIzbrisi = new QPushButton(DoLocalize(125, QStringLiteral("Briši")), this);
    ButtonPreklici = new QPushButton(DoLocalize(126, QStringLiteral("Prekliči")), this);
    for (QPushButton *b : {ButtonVRedu, ButtonIzbrisi, ButtonPreklici}) {
        // Without this a focused button would take Enter for itself. Now the key reaches
        // keyPressEvent, which decides between adding an entry and accepting.
        b->setAutoDefault(false);
        b->resize(std::max(75, b->sizeHint().width()), b->sizeHint().height());
    }
    connect(ButtonVRedu, &QPushButton::clicked, this, [this] { ButtonVReduClick(); });
    connect(ButtonIzbrisi, &QPushButton::clicked, this, [this] { ButtonIzbrisiClick(); });
    connect(ButtonPreklici, &QPushButton::clicked, this, [this] { reject(); });
    Line = new QFrame(this);
    Line->setFrameShape(QFrame::HLine);
    Line->setFrameShadow(QFrame::Sunken);

    MSList = new TkCheckListBox(this);
    // Several rows can be marked at once, and MSBrisiClick removes them together.
    MSList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    MSList->hide();
    MSDodaj = new QPushButton(QStringLiteral("%1 >").arg(DoLocalize(127, QStringLiteral("Dodaj"))), this);
    MSBrisi = new QPushButton(QStringLiteral("%1 -").arg(DoLocalize(128, QStringLiteral("Odstrani"))), this);
    for (QPushButton *b : {MSDodaj, MSBrisi}) {
        b->setAutoDefault(false);
        b->resize(std::max(75, b->sizeHint().width()), b->sizeHint().height());
        b->hide();
    }
    connect(MSDodaj, &QPushButton::clicked, this, [this] { MSDodajClick(); });
    connect(MSBrisi, &QPushButton::clicked, this, [this] { MSBrisiClick(); });
    MSSort = new TUpDownSortList(this);
    MSSort->SetAssociate(MSList);
    MSSort->hide();
    // The stored values move with their rows.
    MSSort->OnClick = [this](TUpDownSortList *, TUDBtnType) { Values = static_cast<TkCheckListBox *>(MSList)->Values; };

    if (ksDM) {
        for (TkDateDD *b : {DatumGOd, DatumGDo})
            b->OnLocalize = [](QObject *s) { ksDM->DoLocalizeComponent(s); };
        for (TkDateTimeDE *e : {DatumInUraEOd, DatumInUraEDo})
            e->SetOnLocalize([](QObject *s) { ksDM->DoLocalizeComponent(s); });
        if (ksDM->FlatBorders)
            for (QLineEdit *e : std::initializer_list<QLineEdit *>{DatumEOd, DatumEDo, TextEOd, TextEDo, DropEOd->KeyEdit,
                                                                   DropEDo->KeyEdit})
                e->setFrame(false);
    }
}

// Looked up on each call. The caption set on the button and the text it is compared with must both
// come from here, or the state would be misread.
QString TEditFilter::NegationWord() const { return DoLocalize(565, QStringLiteral("Razen")); }

QWidget *TEditFilter::CurrentPage() const { return Book->currentWidget(); }

// Names the widget that gets the focus back after an entry is added or a reversed range is
// refused. The text page is the fallback, so the result is not null.
QWidget *TEditFilter::FromEditor() const
{
    QWidget *p = CurrentPage();
    if (p == Datum)
        return DatumEOd;
    if (p == DatumInUra)
        return DatumInUraEOd;
    if (p == Stevila)
        return StevEOd;
    if (p == Trajanje)
        return TrajEOd;
    if (p == DropDown)
        return DropEOd;
    if (p == ListBox)
        return ListE;
    return TextEOd;
}

// ---- building -------------------------------------------------------------------------------------------------

void TEditFilter::DoCreateComps(QObject *SenderObject)
{
    Q_UNUSED(SenderObject);
    // FilterInfo is dereferenced at once, so it must be set. Sender, RangeValueAllowed,
    // MultiValueAllowed and the layout ids are also taken as the owner left them.
    PCustomFilterInfo *f = FilterInfo;
    // Editor widths are counted in this letter: at 8 pixels and a Length of 20 the text editors
    // become 20 * 8 + 5 = 165 wide.
    LetterWdth = TextWidth(this, QStringLiteral("m"));
    Kind = f->ksSfkId;
    // Both flags can be true together. Multi-value mode then wins, since the second editor is used
    // only when range is allowed and multi is not.
    AllowRangeValue = IsRangeFilterValueType(FilterValueTypeOf(RangeValueAllowed));
    AllowMultiValue = RangeValueAllowed == QLatin1String("2") || MultiValueAllowed == QLatin1String("1");

    PickList = SplitItems(f->PickList);
    PickValues = SplitItems(f->PickValues);
    // Drops a leading blank choice, but only when both lists begin with one, so that they stay
    // aligned: ";A;B" with ";1;2" becomes A, B with 1, 2.
    if (!PickList.isEmpty() && !PickValues.isEmpty() && PickList.first().isEmpty() && PickValues.first().isEmpty()) {
        PickList.removeFirst();
        PickValues.removeFirst();
    }

    Values.clear();
    if (ksDM)
        ksDM->PretvoriPrekoVsehSpremenljivk(Sender, f->FieldName, &Values, f->Value(), false);
    else
        Values = f->Value().split(QLatin1Char(';'));
    // The conversion can hand back the whole list as one item; "1;2;3" is then split into three so
    // that each value gets its own row.
    if (AllowMultiValue && Values.size() == 1 && Values.first().contains(QLatin1Char(';')))
        Values = Values.first().split(QLatin1Char(';'));
    // Markers that stand for emptiness become blank items, so the rest of the dialog has just one
    // form of "no value" to handle.
    for (QString &item : Values)
        if (IsEmptinessFilterValue(item))
            item.clear();
    // Snapshot for the change test in ButtonVReduClick. It is taken after the clean-up above, so
    // merely opening the dialog does not count as an edit.
    ExValuesText = Values.join(QLatin1Char('\n'));
    MasterValue = f->MasterValue;
    ClearRows();
    // A display text without a separator adds no row. In multi-value mode such a single value is
    // shown in the editor instead, and AddCurrentEntry depends on the list being empty then.
    if (f->DisplayText.contains(QLatin1Char(';')))
        for (const QString &row : f->DisplayText.split(QLatin1Char(';')))
            AppendRow(row);
    // The rows' stored values are the items, position by position.
    static_cast<TkCheckListBox *>(MSList)->Values = Values.mid(0, MSList->count());

    TClientDataSet *spec = ViewSpec();
    bool ok = false;
    // The sign is dropped, so "-12" gives 12. A missing or non-numeric width falls back to 20.
    Length = std::abs(MetaText(spec, "EditDisplayWidth").trimmed().toInt(&ok));
    if (!ok)
        Length = 20;
    QString mask = MetaText(spec, "EditMask");
    // The field's own mask wins; the mask of its kind is used only when the field has none.
    if (mask.isEmpty() && ksDM && ksDM->LocateSfk(Kind))
        mask = MetaText(ksDM->ksSfkCDS.get(), "EditMask");
    if (ksDM) {
        EditMask = ksDM->TvoriEditMask(mask, nullptr);
        MaxLength = ksDM->TvoriMaxLength(mask, nullptr);
        displayFormat = ksDM->TvoriDisplayFormat(MetaText(spec, "DisplayFormat"), nullptr);
        editFormat = ksDM->TvoriDisplayFormat(MetaText(spec, "EditFormat"), nullptr);
    } else {
        EditMask = mask;
    }
    alphaSort = MetaText(spec, "AlphaSort");

    // Shown before the page is sized: the book starts below the toggle.
    negationAllowed = f->NegationAllowed == QLatin1String("1");
    if (negationAllowed) {
        Negacija->show();
        Negacija->setText(f->Negation == QLatin1String("1") ? NegationWord() : NoNegation);
    }
    PreparePage();
    // Must follow PreparePage, which sets CheckBoxes and may clear AllowMultiValue, and precede
    // FillPage, which turns Length into pixels. With no maximum length, a mask of 12 characters
    // gives a Length of 8.
    if (MultiValue_DefaultAddButton && AllowMultiValue && !CheckBoxes) {
        if (MaxLength > 0)
            Length = MaxLength;
        else if (!EditMask.isEmpty())
            Length = int(EditMask.size()) - 4;
    }
    FillPage();

    // Clearing would bypass CheckNotEmpty, which guards only the OK path, so the button is
    // switched off here.
    if (f->EmptyAllowed == QLatin1String("0"))
        ButtonIzbrisi->setEnabled(false);

    // Two things lock the dialog: a disabled filter, or a fixed user preference that actually
    // holds a value for this field.
    readOnlyMode = f->Enabled == QLatin1String("0") ||
                   (f->SistemskaVrednost == UserPreferenceFixed && ksDM &&
                    !ksDM->GetUserPreference(f->FieldName).isEmpty());
    if (readOnlyMode) {
        Negacija->setEnabled(false);
        Book->setEnabled(false);
        // Hiding this button also stops Enter from accepting, because keyPressEvent tests whether
        // it is hidden.
        ButtonVRedu->hide();
        ButtonIzbrisi->hide();
        ButtonPreklici->setText(QStringLiteral("Zapri"));
        if (AllowMultiValue) {
            MSDodaj->setEnabled(false);
            MSBrisi->setEnabled(false);
        }
    }
    setWindowTitle(f->Caption);
    // Comes last because it needs the final size that FillPage sets through ArrangeDialog.
    PlaceDialog();
}

// Chooses the page from the kind and the pick values, settles the final AllowMultiValue and
// CheckBoxes, and hides the second editor where no range is edited. FillPage measures only what is
// left unhidden.
void TEditFilter::PreparePage()
{
    const TFilterValuePage kind = FilterValuePageOf(Kind, PickValues.join(QLatin1Char(';')));
    QWidget *page = Text;
    switch (kind) {
    case TFilterValuePage::Datum: {
        page = Datum;
        // Month and year pickers of the period kinds: 2018 days, 2019 months, 2020 quarters, 2021 years.
        const bool period = Kind >= 2018 && Kind <= 2021;
        // For a period kind the from picker always gets type 1 while the to picker gets the kind's
        // own: 2020 gives 1 and 3, 2021 gives 1 and 4. Other kinds use 0 for both.
        DatumGOd->SetDateType(period ? 1 : 0);
        DatumGDo->SetDateType(period ? Kind - 2017 : 0);
        break;
    }
    case TFilterValuePage::DatumInUra:
        page = DatumInUra;
        for (TkDateTimeDE *e : {DatumInUraEOd, DatumInUraEDo}) {
            e->SetShowSeconds(Kind == 30 || Kind == 2108);
            // A time is required for 2107 and 2108: no check box to leave it out.
            if (Kind == 2107 || Kind == 2108)
                e->SetShowTimeCB(false);
        }
        break;
    case TFilterValuePage::Text:
        page = Text;
        break;
    case TFilterValuePage::Stevila:
        page = Stevila;
        break;
    case TFilterValuePage::Trajanje:
        page = Trajanje;
        for (TkDBDuration *e : {TrajEOd, TrajEDo})
            e->SetShowSeconds(Kind == 2099);
        break;
    case TFilterValuePage::ListBox:
        page = ListBox;
        // Taken before the flag is cleared below; in the reverse order kinds other than 4 and 384
        // could never show check boxes.
        CheckBoxes = AllowMultiValue;
        // Beyond the pick-list kinds the check boxes take the place of the multi-value list.
        if (Kind != 4 && Kind != 384)
            AllowMultiValue = false;
        break;
    case TFilterValuePage::DropDown:
        page = DropDown;
        break;
    }
    Book->setCurrentWidget(page);
    if (page == DropDown)
        PrepareLookups();

    // Only the from editor remains in single and multi-value mode. The hiding covers all pages,
    // not just the current one, and needs no undoing because DoCreateComps sets the dialog up for
    // one filter.
    if (!AllowRangeValue || AllowMultiValue) {
        const std::pair<QLabel *, QLabel *> rows[] = {{DatumLOd, DatumLDo}, {DatumInUraLOd, DatumInUraLDo},
                                                      {StevLOd, StevLDo},   {TrajLOd, TrajLDo},
                                                      {DropLOd, DropLDo},   {TextLOd, TextLDo}};
        for (const auto &[lfrom, lto] : rows) {
            lfrom->hide();
            lto->hide();
        }
        for (QWidget *to : std::initializer_list<QWidget *>{DatumEDo, DatumGDo, DatumInUraEDo, StevEDo, TrajEDo, DropEDo,
                                                            TextEDo})
            to->hide();
        // Moves the editors into the space freed by the hidden labels.
        for (QWidget *from :
             std::initializer_list<QWidget *>{DatumEOd, DatumInUraEOd, StevEOd, TrajEOd, DropEOd, TextEOd})
            from->move(3, from->y());
    }
}

void TEditFilter::PrepareLookups()
{
    // Both ids stay -1 when the sender is not a grid frame, its request is null or the element
    // holds no number.
    int treeId = -1, originalTreeId = -1;
    if (auto *frame = dynamic_cast<IksGridFrame *>(Sender)) {
        const TXMLRequest &request = frame->Request();
        if (!request.IsNull()) {
            treeId = StrToIntDef(request.Body().ChildValue("ksProgTreeId").trimmed(), -1);
            originalTreeId = StrToIntDef(request.Body().ChildValue("Original_ksProgTreeId").trimmed(), -1);
        }
    }
    TClientDataSet *spec = ViewSpec();
    const int viewSpecId = MetaNumber(spec, "ksViewSpecId", ksViewSpecId);
    // This general set-up runs first, so the filter, button, mask and prefix settings below are
    // applied on top of it.
    for (TkSQLLookup *lookup : {DropEOd, DropEDo})
        if (ksDM)
            ksDM->CustomizeSQLLookup(parent(), lookup, Kind, viewSpecId, ksScreenViewId, ksScreenViewLayoutId,
                                     ksLayoutId, FilterInfo->Caption, true, treeId, originalTreeId);
    const QString sqlFilter = MetaText(spec, "Lookup_SQLFilter");
    // A filter holding "$", "LOCAL." or "FOREIGN." is not used as it stands. In that case only the
    // filter type is reset to 0 and LookupSQLFilter keeps the text it had.
    const bool ownFilter = !sqlFilter.isEmpty() && !sqlFilter.contains(QLatin1Char('$')) &&
                           !sqlFilter.contains(QLatin1String("LOCAL.")) && !sqlFilter.contains(QLatin1String("FOREIGN."));
    for (TkSQLLookup *lookup : {DropEOd, DropEDo}) {
        if (ownFilter) {
            lookup->LookupSQLFilter = sqlFilter;
            lookup->LookupSQLFilterType = MetaNumber(spec, "Lookup_SQLFilterType", 0);
        } else {
            lookup->LookupSQLFilterType = 0;
        }
    }

    // The edit button by the program module of the field's view: type 3 hides it for administrators,
    // type 2 for the others; the view 20017 never offers it.
    int buttonsType = 1;
    // The type stays 1, which hides nothing, unless the view, its module and the EditButtonsType
    // column are all found.
    if (ksDM && ksDM->LocateView(MetaNumber(spec, "ksViewId", -1), false)) {
        TClientDataSet *modules = ksDM->ksProgramModuleCDS.get();
        const int module = MetaNumber(ksDM->ksViewCDS.get(), "ksProgramModuleId", -1);
        if (MetaHas(modules, "EditButtonsType") && modules->Active() &&
            modules->Locate(QStringLiteral("ksProgramModuleId"), Variant(module), 0))
            buttonsType = MetaNumber(modules, "EditButtonsType", 1);
    }
    const bool admin = ksDM && (ksDM->UserIsAdmin == QLatin1String("1") || ksDM->UserIsAdmin == QLatin1String("2"));
    const bool hide = (admin ? buttonsType == 3 : buttonsType == 2) || DropEOd->ksViewId == 20017;
    DropEOd->SetEditButtonVisible(!hide);
    // The second lookup copies the state the first one ended up with, so the pair always looks
    // alike.
    DropEDo->SetEditButtonVisible(DropEOd->EditButtonVisible());
    for (TkSQLLookup *lookup : {DropEOd, DropEDo}) {
        if (!EditMask.isEmpty()) {
            lookup->SetMaxLength(MaxLength);
            lookup->SetEditMask(EditMask);
        }
        // The master value narrows the keys only where the lookup has a key field and a master
        // value was stored.
        if (!lookup->LookupKeyField.isEmpty() && !MasterValue.isEmpty())
            lookup->LookupPrefixKey = MasterValue;
        lookup->RepositionComps();
    }
}

// The parameter hides the page of the same name. "12" comes back unchanged, while "12;15" gives an
// empty string, since a lookup can show one key only.
QString TEditFilter::SingleValueOrEmpty(const QString &Text) const
{
    return Text.contains(QLatin1Char(';')) ? QString() : Text;
}

// Loads Values into the editors of the current page and sizes them, then passes the space they
// take to ArrangeDialog. PreparePage must have run, because hidden widgets are left out of the
// measurement.
void TEditFilter::FillPage()
{
    QWidget *page = CurrentPage();
    const bool multi = AllowMultiValue;
    // The from editor takes item 0 (in multi-value mode only when it is the one item), the to editor item 1.
    auto item = [&](int index) -> QString {
        // With "5;9" a range shows 5 and 9 in the two editors, while multi-value mode leaves the
        // editor blank because both are rows of the list. A lone multi-value item goes into the
        // editor.
        if (index == 0)
            return (multi && Values.size() != 1) ? QString() : Values.value(0);
        return (AllowRangeValue && !multi) ? Values.value(1) : QString();
    };
    const int margin = (page == Stevila || page == Trajanje || page == DropDown) ? 10 : 5;
    int right = 0, bottom = 0;
    auto extend = [&](QWidget *w) {
        // isHidden looks at the widget's own state, so it works before the dialog is shown, when
        // isVisible would be false for every editor.
        if (!w->isHidden()) {
            right = std::max(right, Right(w));
            bottom = std::max(bottom, Bottom(w));
        }
    };
    if (page == Text) {
        for (TkMaskEdit *e : {TextEOd, TextEDo}) {
            e->resize(Length * LetterWdth + 5, e->height());
            // A maximum of 0 or less means no limit is known, and the editor keeps its own.
            if (MaxLength > 0)
                e->setMaxLength(MaxLength);
            e->SetEditMask(EditMask);
        }
        TextEOd->SetText(item(0));
        TextEDo->SetText(item(1));
        extend(TextEOd);
        extend(TextEDo);
    } else if (page == Stevila) {
        for (TkNumEditNew *e : {StevEOd, StevEDo}) {
            e->resize(Length * LetterWdth, e->height());
            if (MaxLength > 0)
                e->setMaxLength(MaxLength);
            e->SetDisplayFormat(displayFormat);
            e->SetEditFormat(editFormat);
        }
        for (int i = 0; i < 2; ++i) {
            TkNumEditNew *e = i == 0 ? StevEOd : StevEDo;
            double number = 0;
            // An item that is blank or cannot be read as a number leaves the editor empty instead
            // of showing 0.
            if (!item(i).isEmpty() && ReadNumberFilterItem(item(i), number))
                e->SetValue(number);
            else
                e->SetEmpty(true);
        }
        extend(StevEOd);
        extend(StevEDo);
    } else if (page == Trajanje) {
        for (int i = 0; i < 2; ++i) {
            TkDBDuration *e = i == 0 ? TrajEOd : TrajEDo;
            e->resize(Length * LetterWdth, e->height());
            if (MaxLength > 0)
                e->setMaxLength(MaxLength);
            qint64 seconds = 0;
            if (!item(i).isEmpty() && ReadDurationFilterItem(item(i), seconds))
                e->SetValue(Variant(seconds));
        }
        extend(TrajEOd);
        extend(TrajEDo);
    } else if (page == Datum) {
        // Ties each picker to its editor before a date is loaded; ReadEditor later takes the
        // emptiness from the editor and the date from the picker.
        DatumGOd->SetAssociate(DatumEOd);
        DatumGDo->SetAssociate(DatumEDo);
        for (int i = 0; i < 2; ++i) {
            TDateTime date;
            if (ReadDateFilterItem(item(i), date))
                (i == 0 ? DatumGOd : DatumGDo)->SetDatum(date);
        }
        // Dates loaded by code do not pass through leaving the editor, so the limits between the
        // two pickers are applied by hand.
        DatumEOdExit();
        DatumEDoExit();
        // An unhidden label means a range is edited. A label at x 3 and 20 wide puts both editors
        // at 3 + 20 + 7 = 30.
        if (!DatumLOd->isHidden()) {
            DatumEOd->move(Right(DatumLOd) + 7, DatumEOd->y());
            DatumEDo->move(DatumEOd->x(), DatumEDo->y());
        }
        DatumGOd->Dock();
        DatumGDo->Dock();
        extend(DatumGOd);
        extend(DatumGDo);
    } else if (page == DatumInUra) {
        for (int i = 0; i < 2; ++i) {
            TkDateTimeDE *e = i == 0 ? DatumInUraEOd : DatumInUraEDo;
            const QString text = item(i);
            if (!text.isEmpty()) {
                e->SetDateTime(ReadDateTimeFilterItem(text));
                e->ClearIfEmptyTime();
            }
        }
        DatumInUraEOdExit();
        DatumInUraEDoExit();
        extend(DatumInUraEOd);
        extend(DatumInUraEDo);
    } else if (page == ListBox) {
        // Only this copy is sorted. PickList keeps its order because PickValues is matched to it
        // by position.
        QStringList entries = PickList;
        if (alphaSort == QLatin1String("1"))
            std::sort(entries.begin(), entries.end(), [](const QString &a, const QString &b) {
                return QString::localeAwareCompare(a, b) < 0;
            });
        auto *check = static_cast<TkCheckListBox *>(ListE);
        ListE->setSelectionMode(CheckBoxes ? QAbstractItemView::NoSelection : QAbstractItemView::SingleSelection);
        check->clear();
        check->Values.clear();
        int widest = 0;
        for (const QString &entry : entries) {
            // Finds the value through the unsorted list: with "B;A" and "2;1" the entry A is shown
            // first but sits at index 1, so it gets "1". Entries with equal text all get the first
            // one's value.
            const int at = int(PickList.indexOf(entry));
            // When the two lists differ in length the positions cannot be trusted to match, so
            // each entry's text serves as its value.
            const QString value = PickList.size() == PickValues.size() ? PickValues.value(at) : entry;
            if (CheckBoxes) {
                check->AddItem(entry, value);
            } else {
                ListE->addItem(entry);
                // Added by hand because addItem knows nothing of the stored values, and
                // ListValueOf looks them up by row.
                check->Values.append(value);
            }
            widest = std::max(widest, TextWidth(ListE, entry));
        }
        // sizeHintForRow is -1 for an empty list, so the font height steps in.
        const int rowHeight = std::max(ListE->sizeHintForRow(0), ListE->fontMetrics().height());
        // The height limit follows the screen's resolution: 140 pixels at 96 dpi, 210 at 144 dpi.
        // Longer lists scroll.
        const int maxHeight = int(140 * (screen() ? screen()->logicalDotsPerInch() : 96) / 96);
        const int width = widest + TextWidth(ListE, QStringLiteral("0000")) +
                          ListE->verticalScrollBar()->sizeHint().width() + (CheckBoxes ? 20 : 0);
        ListE->resize(width, std::min(int(entries.size()) * rowHeight + 5, maxHeight));
        if (CheckBoxes) {
            MSIzberiVse->move(Right(ListE) + 3, ListE->y());
            MSSprazni->move(Right(ListE) + 3, Bottom(MSIzberiVse) + 2);
            MSIzberiVse->show();
            MSSprazni->show();
            extend(MSIzberiVse);
            extend(MSSprazni);
        }
        // The rows and their values must exist by now, since each row is ticked or selected by its
        // stored value.
        CheckListItems();
        extend(ListE);
    } else {
        for (int i = 0; i < 2; ++i) {
            TkSQLLookup *lookup = i == 0 ? DropEOd : DropEDo;
            // The second lookup is hidden outside range mode, so it is neither given a key nor
            // refreshed.
            if (i == 1 && (!AllowRangeValue || multi))
                break;
            lookup->KeyValue = SingleValueOrEmpty(item(i));
            lookup->DoRefresh();
        }
        extend(DropEOd);
        extend(DropEDo);
    }
    ArrangeDialog(right + margin, bottom + 3);
}

// Width and Height are the space the current page's editors need. The book is placed first, the
// buttons are lined up from its right edge, and the multi-value list goes to the right of all
// that.
void TEditFilter::ArrangeDialog(int Width, int Height)
{
    const bool list = AllowMultiValue && !CheckBoxes;
    const int bookTop = Negacija->isHidden() ? 10 : Bottom(Negacija) + 10;
    int bookWidth = Width, bookHeight = Height;
    if (list) {
        MSList->show();
        MSDodaj->show();
        MSBrisi->show();
        MSSort->show();
        // Only the vertical position is settled here, because the book's height depends on it. The
        // horizontal one waits until ButtonPreklici has its place.
        MSDodaj->move(MSDodaj->x(), bookTop + 30);
        MSBrisi->move(MSBrisi->x(), bookTop + 30);
        bookHeight = std::max(bookHeight, Bottom(MSDodaj) - bookTop);
    }
    // The 6 is two gaps of 3. Three buttons of 75 need 231, so the book is at least 237 wide even
    // for a narrow editor.
    const int buttonsWidth = ButtonVRedu->width() + ButtonIzbrisi->width() + ButtonPreklici->width() + 6;
    bookWidth = std::max(bookWidth, buttonsWidth + 6);
    Book->setGeometry(10, bookTop, bookWidth, bookHeight);
    const int buttonsTop = Bottom(Book) + 18;
    ButtonPreklici->move(Right(Book) - ButtonPreklici->width(), buttonsTop);
    ButtonIzbrisi->move(ButtonPreklici->x() - 3 - ButtonIzbrisi->width(), buttonsTop);
    ButtonVRedu->move(ButtonIzbrisi->x() - 3 - ButtonVRedu->width(), buttonsTop);
    // The book's left margin of 10 plus 5 on the right.
    int clientWidth = bookWidth + 15;
    int clientHeight = Bottom(ButtonPreklici) + 5;
    Line->setGeometry(3, buttonsTop - 8, clientWidth - 6, 2);
    if (list) {
        MSBrisi->move(Right(ButtonPreklici) - MSBrisi->width(), MSBrisi->y());
        MSDodaj->move(MSBrisi->x() - 3 - MSDodaj->width(), MSDodaj->y());
        int rowsWidth = 160;
        // Two extra digits of room are added to each row's text, and the list never gets narrower
        // than 160 here.
        for (int i = 0; i < MSList->count(); ++i)
            rowsWidth = std::max(rowsWidth, TextWidth(MSList, MSList->item(i)->text() + QStringLiteral("00")));
        if (MultiValue_DefaultAddButton && (!EditMask.isEmpty() || MaxLength > 0))
            rowsWidth = Length * LetterWdth + 5;
        // At least one pixel per row is assumed, as the row hint is -1 for an empty list. The list
        // reaches down to the bottom of the buttons or further.
        const int rowsHeight = std::max(MSList->count() * std::max(MSList->sizeHintForRow(0), 1) + 5,
                                        Bottom(ButtonPreklici) - 5);
        MSList->setGeometry(Right(Line) + 5, 5, rowsWidth, rowsHeight);
        // Runs after the list has its geometry, and the client width below then uses the sorter's
        // new right edge.
        MSSort->PlaceBesideAssociate();
        clientWidth = std::max(clientWidth, Right(MSSort) + 5);
        clientHeight = std::max(clientHeight, Bottom(MSList) + 5);
    }
    setFixedSize(clientWidth, clientHeight);
}

// Opens the dialog just under the filter cell, or above it when the screen's bottom is too near.
// On a 1080 high screen, FilterY 1000, FilterH 25 and a height of 200 would end at 1225, so the
// top becomes 800.
void TEditFilter::PlaceDialog()
{
    const QScreen *screenNow = screen() ? screen() : QGuiApplication::primaryScreen();
    const QSize area = screenNow ? screenNow->size() : QSize(1920, 1080);
    // Before the first show the frame may not include its decorations, so at least the dialog's
    // own size is assumed.
    const QSize frame = frameGeometry().size().expandedTo(size());
    int left = FilterX;
    // A dialog 300 wide at FilterX 1800 on a 1920 wide screen moves to 1620. A position at or
    // beyond the screen's width is not pulled back.
    if (left >= 0 && left < area.width() && left + frame.width() > area.width())
        left = area.width() - frame.width();
    left = std::max(left, 0);
    int top = FilterY + FilterH;
    if (top + frame.height() > area.height())
        top = FilterY - frame.height();
    top = std::max(top, 0);
    move(left, top);
}

// ---- the multi-value list --------------------------------------------------------------------------------------

QStringList TEditFilter::ListRows() const
{
    QStringList rows;
    for (int i = 0; i < MSList->count(); ++i)
        rows.append(MSList->item(i)->text());
    return rows;
}

// Adds the display text alone; the caller has to bring the stored values into step.
void TEditFilter::AppendRow(const QString &text)
{
    MSList->addItem(text);
}

// Empties the rows and the list's copy of the values, but not the dialog's own Values.
// DoCreateComps and SetItems rely on that, as both fill Values first.
void TEditFilter::ClearRows()
{
    MSList->clear();
    static_cast<TkCheckListBox *>(MSList)->Values.clear();
}

// Replaces items and rows together; both lists should have the same length. Passing Values itself
// as items works, because nothing below empties it.
void TEditFilter::SetItems(const QStringList &items, const QStringList &displays)
{
    Values = items;
    ClearRows();
    for (const QString &d : displays)
        AppendRow(d);
    static_cast<TkCheckListBox *>(MSList)->Values = Values;
}

// Reads the from editor as a candidate row. Entry may be overwritten even when the result is
// false. The list page never offers one, since CollectListValues gathers its choices.
bool TEditFilter::GetCurrentEntryValue(TEntry &Entry) const
{
    if (CurrentPage() == ListBox)
        return false;
    Entry = ReadEditor(0);
    // A lookup's "-1" names no record.
    return !Entry.Value.isEmpty() && !(CurrentPage() == DropDown && Entry.Value == QLatin1String("-1"));
}

// Moves the editor's value into the list and clears the editor for the next one. The result tells
// whether the editor held a value, not whether a row was added: a duplicate gives true and adds
// nothing.
bool TEditFilter::AddCurrentEntry()
{
    // With no rows, Values may still hold the single item that was shown in the editor. Left
    // there, it would make that same value look like a duplicate, or survive after the user had
    // erased it.
    if (MSList->count() == 0)
        Values.clear();
    TEntry entry;
    const bool taken = GetCurrentEntryValue(entry);
    QWidget *page = CurrentPage();
    if (taken) {
        if (page == Datum)
            DatumEOd->SetText(QString());
        else if (page == DatumInUra) {
            DatumInUraEOd->SetDateTime(TDateTime(0));
            DatumInUraEOd->ClearIfEmptyTime();
        } else if (page == Stevila)
            StevEOd->SetEmpty(true);
        else if (page == Trajanje)
            TrajEOd->SetValue(Variant());
        else if (page == DropDown)
            DropEOd->ClearValues();
        else if (page == Text)
            TextEOd->SetText(QString());
    }
    if (QWidget *editor = FromEditor(); editor && editor->isVisible())
        editor->setFocus();
    // A value containing the separator would break into two items when the list is joined, and a
    // value already present is not repeated.
    if (!taken || entry.Value.contains(QLatin1Char(';')) || Values.contains(entry.Value))
        return taken;
    Values.append(entry.Value);
    AppendRow(entry.Display);
    static_cast<TkCheckListBox *>(MSList)->Values = Values;
    return true;
}

void TEditFilter::MSDodajClick() { AddCurrentEntry(); }

void TEditFilter::MSBrisiClick()
{
    bool any = false;
    // Runs backwards so that a removal does not shift rows still to be visited. takeItem hands the
    // item over, hence the delete.
    for (int i = MSList->count() - 1; i >= 0; --i)
        if (MSList->item(i)->isSelected()) {
            any = true;
            delete MSList->takeItem(i);
            if (i < Values.size())
                Values.removeAt(i);
        }
    static_cast<TkCheckListBox *>(MSList)->Values = Values;
    if (!any) {
        ShowInfoBox(DoLocalize(1110, QStringLiteral("V seznamu morate označite polja, ki jih želite odstraniti.")));
        MSList->setFocus();
    }
}

// Changes the check marks only; Values follows when CollectListValues runs on OK.
void TEditFilter::MSIzberiVseClick()
{
    for (int i = 0; i < ListE->count(); ++i)
        ListE->item(i)->setCheckState(Qt::Checked);
}

void TEditFilter::MSSprazniClick()
{
    for (int i = 0; i < ListE->count(); ++i)
        ListE->item(i)->setCheckState(Qt::Unchecked);
}

// A row beyond the stored values gives an empty string.
QString TEditFilter::ListValueOf(int row) const { return static_cast<TkCheckListBox *>(ListE)->Values.value(row); }

void TEditFilter::CheckListItems()
{
    for (int i = 0; i < ListE->count(); ++i) {
        const bool chosen = Values.contains(ListValueOf(i));
        QListWidgetItem *it = ListE->item(i);
        if (CheckBoxes)
            it->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
        else
            it->setSelected(chosen);
    }
}

// Rebuilds Values and the rows from the ticked or selected entries. With a pick list "B;A" shown
// as A, B and both ticked, the result is B's value and then A's, so sorting the display does not
// alter the stored filter.
void TEditFilter::CollectListValues()
{
    QStringList items, displays;
    // In the order of the pick list, whatever the shown order.
    for (int p = 0; p < PickList.size(); ++p)
        for (int i = 0; i < ListE->count(); ++i) {
            QListWidgetItem *it = ListE->item(i);
            const bool chosen = CheckBoxes ? it->checkState() == Qt::Checked : it->isSelected();
            // Equal texts in the pick list match the same row more than once; the check on items
            // keeps its value from being stored twice.
            if (it->text() != PickList[p] || !chosen || items.contains(ListValueOf(i)))
                continue;
            items.append(ListValueOf(i));
            displays.append(it->text());
        }
    if (!CheckBoxes && items.size() > 1) {
        items = items.mid(0, 1);
        displays = displays.mid(0, 1);
    }
    SetItems(items, displays);
}

// ---- negation, dates ---------------------------------------------------------------------------------------------

void TEditFilter::NegacijaClick() { Negacija->setText(Negacija->text() != NegationWord() ? NegationWord() : NoNegation); }

// A from date becomes the earliest date of the second picker, and a blank one lifts that limit.
// Outside range mode there is no second picker to limit.
void TEditFilter::DatumEOdExit()
{
    if (!AllowRangeValue || AllowMultiValue)
        return;
    const TDateTime from = DatumGOd->Datum();
    if (from.Value() != 0)
        DatumGDo->SetMinDate(from);
    else
        DatumGDo->ClearMinDate();
}

// The mirror of DatumEOdExit: the to date caps the first picker.
void TEditFilter::DatumEDoExit()
{
    if (!AllowRangeValue || AllowMultiValue)
        return;
    const TDateTime to = DatumGDo->Datum();
    if (to.Value() != 0)
        DatumGOd->SetMaxDate(to);
    else
        DatumGOd->ClearMaxDate();
}

void TEditFilter::DatumInUraEOdExit()
{
    // The time is cut off, so 45000.75 limits the other end to day 45000. An end on the same day
    // stays within the limit, and RangeReversed compares the times.
    if (AllowRangeValue && !AllowMultiValue && DatumInUraEOd->DateTime().Value() != 0)
        DatumInUraEDo->SetMinDate(TDateTime(std::floor(DatumInUraEOd->DateTime().Value())));
}

void TEditFilter::DatumInUraEDoExit()
{
    if (AllowRangeValue && !AllowMultiValue && DatumInUraEDo->DateTime().Value() != 0)
        DatumInUraEOd->SetMaxDate(TDateTime(std::floor(DatumInUraEDo->DateTime().Value())));
}

// ---- accepting and clearing -------------------------------------------------------------------------------------

TEditFilter::TEntry TEditFilter::ReadEditor(int Index) const
{
    // Index 0 reads the from editor and 1 the to editor. Value is the form that is stored and
    // Display the form shown in the grid's filter; an empty entry means that the end is open.
    QWidget *page = CurrentPage();
    if (page == Datum) {
        const TMaskEdit *edit = Index == 0 ? DatumEOd : DatumEDo;
        TkDateDD *button = Index == 0 ? DatumGOd : DatumGDo;
        // An untouched date mask still shows its separators, so the raw edit text is tested for an
        // empty date as well.
        if (edit->Text().trimmed().isEmpty() || IsEmptyDateText(edit->EditText()))
            return {};
        const TDateTime date = button->Datum();
        return {DateFilterItem(date), DateFilterDisplayItem(date)};
    }
    if (page == DatumInUra) {
        const TDateTime value = (Index == 0 ? DatumInUraEOd : DatumInUraEDo)->DateTime();
        if (value.Value() == 0)
            return {};
        return {DateTimeFilterItem(value), DateTimeFilterDisplayItem(value)};
    }
    if (page == Stevila) {
        const TkNumEditNew *e = Index == 0 ? StevEOd : StevEDo;
        if (e->Empty() || e->text().isEmpty())
            return {};
        return {NumberFilterItem(e->Value(), editFormat), NumberFilterDisplayItem(e->Value(), displayFormat)};
    }
    if (page == Trajanje) {
        const Variant v = (Index == 0 ? TrajEOd : TrajEDo)->Value();
        if (VarIsNull(v))
            return {};
        return {DurationFilterItem(qint64(v.ToDouble())), DurationFilterDisplayItem(qint64(v.ToDouble()), Kind)};
    }
    if (page == DropDown) {
        // The key is passed on as it is, even "-1" for a text that matches no record.
        // GetCurrentEntryValue and ButtonVReduClick deal with that.
        const TkSQLLookup *lookup = Index == 0 ? DropEOd : DropEDo;
        return {lookup->KeyValue, lookup->GetDisplayText()};
    }
    const QString text = TextFilterItem((Index == 0 ? TextEOd : TextEDo)->Text());
    return {text, text};
}

// Works on Values, so the editors must have been read into it first. DateRange is set in every
// case and selects the error message. An open end is never reversed.
bool TEditFilter::RangeReversed(bool &DateRange) const
{
    QWidget *page = CurrentPage();
    DateRange = page == Datum || page == DatumInUra;
    const QString from = Values.value(0), to = Values.value(1);
    if (from.isEmpty() || to.isEmpty())
        return false;
    if (page == Datum)
        return from > to; // eight digits, year first
    if (page == DatumInUra)
        return ReadDateTimeFilterItem(from).Value() > ReadDateTimeFilterItem(to).Value();
    // Compared as numbers taken from the editors, since as text "9" would come after "10".
    if (page == Stevila)
        return StevEOd->Value() > StevEDo->Value();
    // Whole seconds, so 90 and 600 compare by size and not by their first digit.
    if (page == Trajanje)
        return from.toLongLong() > to.toLongLong();
    return from > to;
}

// Expects Values to be up to date already. One non-blank item is enough, so a range with one open
// end passes.
bool TEditFilter::CheckNotEmpty()
{
    if (FilterInfo->EmptyAllowed != QLatin1String("0"))
        return true;
    for (const QString &v : Values)
        if (!v.isEmpty())
            return true;
    ShowInfoBox(DoLocalize(1109, QStringLiteral("Vrednost filtra ne sme biti prazna.")));
    return false;
}

// Accepts the input in stages: refuse what cannot be stored, take in a pending entry, read the
// editors, check the range and emptiness, and write to FilterInfo last. An early return leaves
// FilterInfo untouched and the dialog open for correction.
void TEditFilter::ButtonVReduClick()
{
    setResult(0);
    QWidget *page = CurrentPage();
    const bool range = AllowRangeValue && !AllowMultiValue;
    if (page == DropDown) {
        for (TkSQLLookup *lookup : {DropEOd, DropEDo}) {
            if (lookup == DropEDo && !range)
                break;
            // Typed text with the key "-1" matches no record. A blank lookup passes, as it just
            // means no value.
            if (!lookup->Text().trimmed().isEmpty() && lookup->KeyValue == QLatin1String("-1")) {
                ShowInfoBox(DoLocalize(436, QStringLiteral("Podatek ne obstaja")));
                lookup->SetFocus();
                return;
            }
        }
    }
    // The value grammar has no escape: a text holding ";" would become two items.
    if (page == Text && (range || AllowMultiValue)) {
        for (TkMaskEdit *e : {TextEOd, TextEDo})
            if (!e->isHidden() && e->Text().contains(QLatin1Char(';'))) {
                ShowInfoBox(DoLocalize(kFilterItemSeparatorTextId, QStringLiteral("Vrednost ne sme vsebovati znaka \";\".")));
                e->setFocus();
                return;
            }
    }
    // A value still standing in the editor counts as chosen, even if the user did not press the
    // add button.
    if (AllowMultiValue)
        AddCurrentEntry();

    // Catches rows added or removed in the list. It also keeps the change known when an earlier OK
    // was refused after Values had been updated.
    bool changed = Values.join(QLatin1Char('\n')) != ExValuesText;
    // Pads Values and the rows to one item, or two for a range, so that the indexes 0 and 1 below
    // exist.
    if (Values.isEmpty())
        Values.append(QString());
    if (range && Values.size() == 1)
        Values.append(QString());
    if (MSList->count() == 0)
        AppendRow(QString());
    if (range && MSList->count() == 1)
        AppendRow(QString());
    // The snapshot is renewed after the padding, so that "5" becoming "5" and a blank is not taken
    // for a change.
    ExValuesText = Values.join(QLatin1Char('\n'));

    QStringList rows = ListRows();
    // Elsewhere in multi-value mode AddCurrentEntry has already brought Values up to date, and
    // reading the now blank editor would overwrite the first item.
    if (!AllowMultiValue || page == ListBox) {
        if (page == ListBox) {
            CollectListValues();
            if (Values.isEmpty())
                SetItems({QString()}, {QString()});
        } else {
            const TEntry from = ReadEditor(0);
            Values[0] = from.Value;
            rows[0] = from.Display;
            if (range) {
                const TEntry to = ReadEditor(1);
                Values[1] = to.Value;
                rows[1] = to.Display;
            }
            SetItems(Values, rows);
        }
    }
    bool dateRange = false;
    if (range && RangeReversed(dateRange)) {
        if (dateRange)
            ShowErrorBox(DoLocalize(1148, QStringLiteral("Nepravilno obdobje!")));
        else
            ShowErrorBox(DoLocalize(1147, QStringLiteral("Nepravilno območje!")));
        // The refused values stay in the editors, and the focus returns to the from end.
        if (QWidget *editor = FromEditor())
            editor->setFocus();
        return;
    }
    if (!CheckNotEmpty())
        return;
    changed = changed || Values.join(QLatin1Char('\n')) != ExValuesText;
    if (changed) {
        QString value = Values.join(QLatin1Char(';'));
        // Two open ends join to ";", which is stored as no value at all. One open end keeps its
        // separator: from 5 with no upper limit is "5;".
        if (range && value == QLatin1String(";"))
            value.clear();
        FilterInfo->SetValue(value);
    }
    // Written even when the value did not change, because the negation and display text can differ
    // on their own.
    FilterInfo->MasterValue = MasterValue;
    FilterInfo->DisplayText = ListRows().join(QLatin1Char(';'));
    FilterInfo->Negation = !negationAllowed ? QStringLiteral("0")
                           : Negacija->text() == NegationWord() ? QStringLiteral("1")
                                                                : QStringLiteral("0");
    done(QDialog::Accepted);
}

// Clears the filter and closes as accepted, so the caller treats it like any other edit. No
// emptiness check is needed, as the button is disabled where an empty value is not allowed.
void TEditFilter::ButtonIzbrisiClick()
{
    SetItems({}, {});
    FilterInfo->SetValue(QString());
    FilterInfo->Negation = QStringLiteral("0");
    FilterInfo->DisplayText.clear();
    done(QDialog::Accepted);
}

// ---- keys and list clicks -----------------------------------------------------------------------------------------

void TEditFilter::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        TEntry entry;
        // In this mode the first Enter adds the editor's value and clears the editor; the next
        // Enter finds nothing to add and accepts the dialog.
        if (MultiValue_DefaultAddButton && AllowMultiValue && !CheckBoxes && GetCurrentEntryValue(entry)) {
            MSDodaj->setFocus();
            MSDodajClick();
        } else if (!ButtonVRedu->isHidden()) {
            // The focus leaves the editor before its value is read, so its focus-out handling has
            // already run.
            ButtonVRedu->setFocus();
            ButtonVReduClick();
        }
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TEditFilter::eventFilter(QObject *watched, QEvent *event)
{
    // Without check boxes a click on an entry chooses it alone and accepts; keys do nothing there.
    if (watched == ListE && event->type() == QEvent::KeyPress && !CheckBoxes) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Returning true swallows the key. Enter and Escape pass through, so the dialog can still
        // be accepted or cancelled from the list.
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter && key->key() != Qt::Key_Escape)
            return true;
    }
    if (watched == ListE->viewport() && event->type() == QEvent::MouseButtonRelease && !CheckBoxes) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // itemAt expects viewport coordinates, which is what an event on the viewport carries. A
        // click below the last entry finds no item and accepts nothing.
        if (QListWidgetItem *it = ListE->itemAt(mouse->position().toPoint())) {
            ListE->clearSelection();
            it->setSelected(true);
            ButtonVReduClick();
            return true;
        }
    }
    // Done on release because the press places the cursor and would drop the selection. The event
    // is still passed on.
    if ((watched == StevEOd || watched == StevEDo) && event->type() == QEvent::MouseButtonRelease)
        static_cast<TkNumEditNew *>(watched)->selectAll();
    return QDialog::eventFilter(watched, event);
}
