/*
 * Builds a grid's filters from their metadata rows and lays out the buttons that show them.
 * Creation reads the view specification, lets layout lists override it, settles the value and its
 * display text, and appends the filter to the shared list Filters. The refresh walks the widgets
 * in the filter area, finds each one's filter through its "Tag" and sets text, glyph, colour and
 * place. Widgets start hidden, so a new or changed filter appears only after a refresh. That pass
 * counts on the order in which each filter's four widgets were created.
 */
#include "Client/grid/TGridFrame.h"

#include "Client/grid/GridImages.h"
#include "Client/grid/GridMetadata.h"
#include "Client/grid/GridWidthWatch.h"
#include "Client/grid/kFilterValueText.h"
#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kStyleSettings.h"
#include "Client/session/PFilterInfo.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/ImageList.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>

namespace {

// The caption a negation or value button has before the panel gives it one: such a button stays hidden.
const QString kNoCaption = QStringLiteral("$!!!$");
// Room between a glyph and the caption of a caption button.
constexpr int kButtonSpacing = 3;

// A flat button of the filter panel; the caption button reports its mouse presses to the frame.
class TFilterButton : public QToolButton
{
public:
    // The buttons take no focus, so a click on a filter does not pull the keyboard away from where
    // the user was typing.
    TFilterButton(QWidget *parent, TGridFrame *frame, bool reportPresses)
        : QToolButton(parent), Frame(frame), ReportPresses(reportPresses)
    {
        setAutoRaise(true);
        setFocusPolicy(Qt::NoFocus);
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // The frame hears of the press first, so a right press can open the menu. The base class
        // still gets every press, without which a left click would no longer emit clicked.
        if (ReportPresses)
            Frame->FilterButtonMouseDown(this, event->button(), event->modifiers(), int(event->position().x()),
                                         int(event->position().y()));
        QToolButton::mousePressEvent(event);
    }

private:
    // A reference back to the frame, which the button does not own.
    TGridFrame *Frame;
    bool ReportPresses;
};

// The layout list's value for the field, "" without one.
QString ListValue(const std::unique_ptr<TNameValueList> &list, const QString &field)
{
    // Lists are keyed by the layout's column name for the field, not by the field name itself, and
    // the list may be null.
    return list ? list->Value(TGridFrame::LayoutColumnName(field)) : QString();
}

bool ListHasLine(const std::unique_ptr<TNameValueList> &list, const QString &field)
{
    // Differs from ListValue in that a line with an empty value counts too. The range setting
    // needs this, as an empty entry there is still a decision.
    return list && list->IndexOfName(TGridFrame::LayoutColumnName(field)) >= 0;
}

// The screen-view layout's value, else the layout's, else the base.
QString Overridden(const std::unique_ptr<TNameValueList> &svl, const std::unique_ptr<TNameValueList> &layout,
                   const QString &field, const QString &base)
{
    // An empty entry means "no override", so a layout cannot blank out a base value. With nothing
    // in the screen view, "Customer" in the layout and "Client" as the base, the result is
    // "Customer".
    const QString fromSvl = ListValue(svl, field);
    if (!fromSvl.isEmpty())
        return fromSvl;
    const QString fromLayout = ListValue(layout, field);
    return fromLayout.isEmpty() ? base : fromLayout;
}

// The relative-date placeholders whose kept value wins over a new filter's own.
bool KeepsDatePlaceholder(const QString &systemValue)
{
    // In a range the from part is also tested on its own, so "X;Y" qualifies when X is a
    // placeholder.
    return IsDatePlaceholder(systemValue) || IsDatePlaceholder(systemValue.section(QLatin1Char(';'), 0, 0));
}

QWidget *ControlsParent(QWidget *parent)
{
    // Inside a scroll area the widgets belong to its content widget, the only place where
    // RefreshFilterPanel looks for them. Any other parent is used as it is.
    if (auto *scroll = qobject_cast<QScrollArea *>(parent))
        return scroll->widget() ? scroll->widget() : parent;
    return parent;
}

} // namespace

PFilterInfo *TGridFrame::CreateFilter(int ksViewSpecId)
{
    // This short form makes an entry with just its id and owner: no metadata is read and no
    // widgets are made.
    auto *filter = new PFilterInfo;
    filter->Owner = this;
    filter->ksViewSpecId = ksViewSpecId;
    filter->OwnerList = &Filters;
    Filters.append(filter);
    return filter;
}

PFilterInfo *TGridFrame::FilterByViewSpecId(int ksViewSpecId) const
{
    return static_cast<PFilterInfo *>(FindFilterInfoByViewSpecId(Filters, ksViewSpecId));
}

void TGridFrame::FitFilterPanelHeight()
{
    // isHidden reports the widget's own flag, not whether it is on screen, so the sum is right
    // even before the frame is first shown. A tool row of 30 and a filter area of 51 give 81.
    const bool toolRow = CommonToolPanel && !CommonToolPanel->isHidden();
    const int height = (toolRow ? CommonToolPanel->height() : 0) + (FilterFPanel->isHidden() ? 0 : FilterFPanel->height());
    // The height is set only when it differs, which spares a layout pass when nothing has changed.
    if (FilterPanel->minimumHeight() != height || FilterPanel->maximumHeight() != height)
        FilterPanel->setFixedHeight(height);
}

PFilterInfo *TGridFrame::FilterOfControl(const QObject *Control) const
{
    // Negation and value buttons carry the negative id, so -12 and 12 both lead to filter 12. Tag
    // 0 means that the widget belongs to no filter.
    const int tag = Control ? Control->property("Tag").toInt() : 0;
    return tag == 0 ? nullptr : FilterByViewSpecId(std::abs(tag));
}

QToolButton *TGridFrame::CreateFilterControls(QWidget *Parent, int ksViewSpecId, const QString &Description)
{
    // The groups flow again when the filter area's width changes (the frame is laid out after its first
    // load, and the user resizes it).
    if (!FilterFPanel->property("FlowsOnResize").toBool()) {
        // The mark on the widget makes sure that one watch is installed, however many filters are
        // created afterwards.
        FilterFPanel->setProperty("FlowsOnResize", true);
        WatchWidth(FilterFPanel, [this] {
            if (!Filters.isEmpty())
                RefreshFilterPanel();
        });
    }
    QWidget *parent = ControlsParent(Parent ? Parent : FilterFPanel);
    // Caption, negation, value and spacer must be created in this order under the same parent,
    // because the refresh tells them apart by their position after the caption button. Only the
    // caption button has the positive id.
    auto *captionBtn = new TFilterButton(parent, this, true);
    captionBtn->setProperty("Tag", ksViewSpecId);
    // A description with this prefix is not shown as a tooltip.
    if (!Description.startsWith(QLatin1String("PARSE:")))
        captionBtn->setToolTip(Description);
    auto *negationBtn = new TFilterButton(parent, this, false);
    negationBtn->setProperty("Tag", -ksViewSpecId);
    negationBtn->setText(kNoCaption);
    auto *valueBtn = new TFilterButton(parent, this, false);
    valueBtn->setProperty("Tag", -ksViewSpecId);
    auto *spacer = new QLabel(QStringLiteral(" "), parent);
    spacer->setProperty("Tag", 0);
    const int buttonHeight = BitmapTextHeight(TempBitmap.get(), captionBtn->font(), QStringLiteral("KRNEKI")) + 2;
    for (QWidget *w : {static_cast<QWidget *>(captionBtn), static_cast<QWidget *>(negationBtn),
                       static_cast<QWidget *>(valueBtn), static_cast<QWidget *>(spacer)}) {
        // Nothing shows until RefreshFilterPanel has given the widgets their texts and places. The
        // spacer is left without a fixed height, as the refresh uses the row height for anything
        // that is not a button.
        w->hide();
        if (w != spacer)
            w->setFixedHeight(buttonHeight);
    }
    // Caption and value buttons open the same editor, which can find the filter from either tag;
    // only the middle button changes the negation.
    connect(captionBtn, &QToolButton::clicked, this, [this, captionBtn] { EditFilterValue(captionBtn); });
    connect(negationBtn, &QToolButton::clicked, this, [this, negationBtn] { NegationBtnClick(negationBtn); });
    connect(valueBtn, &QToolButton::clicked, this, [this, valueBtn] { EditFilterValue(valueBtn); });
    return captionBtn;
}

PFilterInfo *TGridFrame::CreateFilter(int ksViewSpecId, bool LocateFirst, QWidget *Parent, const QString &Value,
                                      const QString &Negation, const QString &FilterVisible,
                                      const QString &FilterEnabled, const QString &EmptyAllowed,
                                      bool IsMasterDetailFilter, IXMLRequest *Request, PFilterInfo *ExistingFilter,
                                      int ExistingFrom, const TFilterOverrides &Overrides)
{
    TksDM &dm = *ksDM;
    TClientDataSet *specs = dm.ksViewSpecCDS.get();
    TClientDataSet *kinds = dm.ksSfkCDS.get();
    // 1
    if (LocateFirst) {
        // A missing row ends the call before any widget or filter exists, so a null result leaves
        // nothing behind. Without LocateFirst the caller must already have made the view
        // specification's row current, and the kind's row too if its defaults are to count.
        if (!specs->Active() || !specs->Locate(QStringLiteral("ksViewSpecId"), Variant(ksViewSpecId), 0))
            return nullptr;
        dm.LocateSfk(MetaNumber(specs, "ksSfkId", -1));
    }
    const int kind = MetaNumber(specs, "ksSfkId", 0);
    // The field kind's row counts only when it is the kind of this view specification.
    const bool kindFound = kind != 0 && kinds && kinds->Active() && MetaNumber(kinds, "ksSfkId", 0) == kind;

    // 2: the four controls, hidden, in this order
    CreateFilterControls(Parent, ksViewSpecId, MetaText(specs, "Description"));

    auto *f = new PFilterInfo;
    f->Owner = this;
    f->OwnerList = &Filters;
    f->ksViewSpecId = ksViewSpecId;
    f->FieldName = MetaText(specs, "FieldName");
    f->SQLFieldName = MetaText(specs, "SQLFieldName");
    f->ksSfkId = kind;
    const QString &field = f->FieldName;
    f->Caption = Overridden(Current_SVL_Diff_Caption, Current_Diff_Caption, field, MetaText(specs, "Caption"));
    f->Negation = Negation.isEmpty() ? QStringLiteral("0") : Negation;
    // The override values are only carried along: nothing below reads them back, and the value and
    // flags in force come from the other parameters.
    f->VrednostIzOverridov = Overrides.VrednostIzOverridov;
    f->EmptyAllowedIzOverridov = Overrides.EmptyAllowedIzOverridov;
    f->EnabledIzOverridov = Overrides.EnabledIzOverridov;
    f->VisibleIzOverridov = Overrides.VisibleIzOverridov;
    f->NegationIzOverridov = Overrides.NegationIzOverridov;
    f->VrednostBrezOverrida = Overrides.VrednostBrezOverrida;
    f->EmptyAllowedBrezOverrida = Overrides.EmptyAllowedBrezOverrida;
    f->EnabledBrezOverrida = Overrides.EnabledBrezOverrida;
    f->VisibleBrezOverrida = Overrides.VisibleBrezOverrida;
    f->NegationBrezOverrida = Overrides.NegationBrezOverrida;
    f->NegationAllowed = Overridden(SVL_Diff_NegationAllowed, Diff_NegationAllowed, field,
                                    MetaText(specs, "NegationAllowed"));
    // Only the first character of each flag counts. An empty flag stays empty, which the tests
    // against "0" treat as on.
    f->EmptyAllowed = EmptyAllowed.left(1);
    f->Enabled = FilterEnabled.left(1);
    f->Visible = FilterVisible.left(1);
    f->NewLine = MetaText(specs, "FilterNewLine");
    // In the screen view's list an existing line decides even if it is empty, while the layout's
    // entry must have a value. With neither, the type follows from the view specification's two
    // fields.
    if (ListHasLine(Current_SVL_Diff_RangeValueAllowed, field))
        f->FilterValueType = FilterValueTypeOf(ListValue(Current_SVL_Diff_RangeValueAllowed, field));
    else if (!ListValue(Current_Diff_RangeValueAllowed, field).isEmpty())
        f->FilterValueType = FilterValueTypeOf(ListValue(Current_Diff_RangeValueAllowed, field));
    else
        f->FilterValueType = ViewSpecFilterValueType(MetaText(specs, "RangeValueAllowed"),
                                                     MetaText(specs, "MultiValueAllowed"));
    f->OnForeignTable = MetaText(specs, "FilterOnForeignTable");
    const QString purpose = Overridden(SVL_Diff_FilterPurpose, Diff_FilterPurpose, field, MetaText(specs, "FilterPurpose"));
    f->Purpose = purpose.isEmpty() ? QChar() : purpose.at(0);
    f->IsMasterDetailFilter = IsMasterDetailFilter;
    // The field kind's mask is a fallback for an empty one in the view specification. The data set
    // goes along with the mask, so each is built from the row it came from.
    const QString specMask = MetaText(specs, "EditMask");
    if (!specMask.isEmpty())
        f->EditMask = dm.TvoriEditMask(specMask, specs);
    else if (kindFound)
        f->EditMask = dm.TvoriEditMask(MetaText(kinds, "EditMask"), kinds);
    f->PickList = MetaText(specs, "PickList");
    f->PickValues = MetaText(specs, "PickValues");
    f->IzvorPickValues = 2;
    // List and values are replaced as a pair, so the texts and the values behind them never come
    // from two different rows. IzvorPickValues records the source: 2 for the view specification, 1
    // for the field kind.
    if (f->PickValues.isEmpty() && kindFound && !MetaText(kinds, "PickValues").isEmpty()) {
        f->PickList = MetaText(kinds, "PickList");
        f->PickValues = MetaText(kinds, "PickValues");
        f->IzvorPickValues = 1;
    }
    f->DisplayFormat = dm.TvoriDisplayFormat(MetaText(specs, "DisplayFormat"), specs);
    f->ParentFilter = MetaText(specs, "ParentField");
    // The parent is found only if it is already in Filters, so a parent has to be created before
    // its dependants for MasterValue to be filled here.
    if (!f->ParentFilter.isEmpty())
        if (PCustomFilterInfo *master = FindFilterInfoByFieldName(Filters, f->ParentFilter))
            f->MasterValue = dm.PretvoriPrekoVsehSpremenljivk(this, master->FieldName, nullptr, master->Value(), false);
    f->FilterIndex = MetaNumber(specs, "FOrder", 0);
    f->KeyLength = kindFound ? MetaNumber(kinds, "KeyLength", 0) : 0;

    // 3-4: the value
    if (Value == QStringLiteral("§GLOBAL§")) {
        // For the stored values the parameter is only a marker: the real value is fetched from the
        // data module, and the marker stays in SistemskaVrednost. This is the reading side of what
        // the filter menu's global and computer items write.
        f->GlobalFilter = true;
        f->SistemskaVrednost = Value;
        f->SetValue(dm.Get_GlobalFilter(field));
    } else if (Value == QStringLiteral("§COMPUTER§")) {
        f->ComputerFilter = true;
        f->SistemskaVrednost = Value;
        f->SetValue(dm.Get_ComputerFilter(field));
    } else {
        f->SistemskaVrednost = SystemValueOf(Value);
        f->SetValue(Value);
    }
    f->SQL = IsSelectFilterValue(Value) ? Value : QString();

    // 5: a value kept under the field's alias
    if ((f->Value().isEmpty() || ApplyFilterValues != 1) && KeepFilterAliases && FilterAliasValues) {
        const QString alias = KeepFilterAliases->Value(field);
        const QString kept = alias.isEmpty() ? QString() : FilterAliasValues->Value(alias);
        if (!kept.isEmpty()) {
            f->SetValue(kept);
            // The kept value has taken the place of one that came from a statement, so the filter
            // is marked as changed by the user.
            if (!f->SQL.isEmpty())
                f->ModifiedByUser = true;
        }
    }

    // Set once a value has been taken over together with its display text, so that the text is not
    // looked up again.
    bool finished = false;
    // 6: a kept filter wins where the new one has nothing of its own that counts
    if (ExistingFilter && ExistingFrom == efKept &&
        (f->Value().isEmpty() || !f->SQL.isEmpty() || f->SistemskaVrednost == FilterNotEmptyValue() ||
         KeepsDatePlaceholder(f->SistemskaVrednost))) {
        // If the new value is "5", without a statement or placeholder, this block is skipped and
        // "5" stays. If the new value is empty and the kept filter holds "7", then "7", its text,
        // its negation and its user mark are taken over.
        f->SetValue(ExistingFilter->Value());
        f->SistemskaVrednost = ExistingFilter->SistemskaVrednost;
        f->Negation = ExistingFilter->Negation;
        f->DisplayText = ExistingFilter->DisplayText;
        f->ModifiedByUser = ExistingFilter->ModifiedByUser;
        finished = true;
    }
    // 7: the parent frame's filter of the same field
    if (!finished && ExistingFilter && ExistingFrom == efParent) {
        // The parent frame's filter wins whatever the new value is, unlike a kept one. The user
        // mark is not copied.
        f->SetValue(ExistingFilter->Value());
        f->SistemskaVrednost = ExistingFilter->SistemskaVrednost;
        f->Negation = ExistingFilter->Negation;
        f->DisplayText = ExistingFilter->DisplayText;
        finished = true;
    }
    // 8: the display text; a wizard's grid reads lookup texts at once rather than through the request
    if (!finished) {
        if (f->Value().isEmpty()) {
            f->DisplayText.clear();
        } else {
            IXMLRequest *lookupRequest = IsOnWizard ? nullptr : Request;
            QStringList texts;
            // Each part gets a text of its own and the order is kept, so the texts line up with
            // the values: "3;7" with the texts Red and Blue becomes "Red;Blue".
            for (const QString &item : f->Value().split(QLatin1Char(';')))
                texts.append(dm.FilterGetDisplayTextForValue(this, field, f->ksSfkId, ksViewSpecId, f->MasterValue, item,
                                                             f->PickValues, f->PickList, f->EditMask,
                                                             f->DisplayFormat, lookupRequest));
            f->DisplayText = texts.join(QLatin1Char(';'));
        }
    }
    // 9
    Filters.append(f);
    return f;
}

bool TGridFrame::RefreshFilterPanel()
{
    TksDM &dm = *ksDM;
    QWidget *area = FilterFPanel->widget();
    QList<QWidget *> controls;
    // The children come in the order of creation, and the position count below depends on it. Qt's
    // raise and lower reorder this list, so they must not be used on a single filter widget.
    for (QObject *child : area->children())
        if (child->isWidgetType())
            controls.append(static_cast<QWidget *>(child));
    const bool ddMode = GetOwnerDDMode();

    // 1
    QFont rowFont = Grid ? Grid->font() : font();
    // Existing buttons decide the font, as they are what has to fit in the row; the grid's font
    // serves only while there are none.
    if (!controls.isEmpty())
        rowFont = controls.first()->font();
    FilterPanelRowHeight = BitmapTextHeight(TempBitmap.get(), rowFont, QStringLiteral("M")) + 2;

    // 2-4: captions, glyphs, colours, visibility and widths
    struct TPlaced
    {
        QWidget *Control;
        PFilterInfo *Filter;
        int Position;
        bool Shown;
        int Width;
    };
    std::vector<TPlaced> placed;
    placed.reserve(size_t(controls.size()));
    int position = 0;
    for (QWidget *control : std::as_const(controls)) {
        const int tag = control->property("Tag").toInt();
        // A positive tag starts a new filter and the rest are counted from it: the tags 12, -12,
        // -12, 0 give the positions 1, 2, 3, 4.
        position = tag > 0 ? 1 : position + 1;
        // The spacer label (Tag 0) names no filter, so it stays hidden.
        PFilterInfo *f = FilterOfControl(control);
        TPlaced p{control, f, position, false, 0};
        // Widgets of hidden filters are still recorded, marked as not shown, so that the row pass
        // below can hide them.
        if (!f || !dm.FilterJeVisible(f, ddMode)) {
            placed.push_back(p);
            continue;
        }
        // Compares the filter with the state of the last execution. Any difference in value,
        // negation or master value gives the changed glyph on the caption and red text on the
        // other buttons.
        const bool applied = f->Value() == f->ExecutedValue && f->Negation == f->ExecutedNegation &&
                             f->MasterValue == f->ExecutedMasterValue;
        if (auto *button = qobject_cast<QToolButton *>(control)) {
            QString caption;
            if (position == 3) {
                caption = dm.TvoriFilterCaption(f->FilterValueType, f->Value(), f->DisplayText);
                if (f->ksSfkId == 2042 && !f->Value().isEmpty() && f->Value() != QLatin1String("0") &&
                    !FirstIndexField.isEmpty())
                    caption += QStringLiteral(" (") + FirstIndexField + QLatin1Char(')');
            } else if (position == 2) {
                // An active negation shows its word, and a permitted but unused one shows dots as
                // something to click. Otherwise the placeholder caption keeps the button hidden.
                caption = f->Negation == QLatin1String("1") ? dm.DoLocalize(565, QStringLiteral("Razen"))
                          : f->NegationAllowed == QLatin1String("1") ? QStringLiteral("...")
                                                                     : kNoCaption;
            } else if (position == 1) {
                caption = f->Caption;
                // The first condition that holds wins, so a disabled filter with an unexecuted
                // change still shows the changed glyph.
                const int image = !applied                            ? fiChanged
                                  : f->Enabled == QLatin1String("0")      ? fiDisabled
                                  : f->EmptyAllowed != QLatin1String("0") ? fiOptional
                                                                          : fiRequired;
                button->setProperty("FilterImage", image);
                button->setIcon(dm.FilterImages ? dm.FilterImages->Icon(image) : QIcon());
            }
            button->setText(caption);
            p.Shown = !caption.isEmpty() && caption != kNoCaption;
            // The caption button keeps its normal text colour, as its glyph already tells the
            // state.
            if (p.Shown && position > 1) {
                QPalette palette = button->palette();
                palette.setColor(QPalette::ButtonText, applied ? QColor(Qt::blue) : QColor(Qt::red));
                button->setPalette(palette);
            }
            if (p.Shown) {
                // The extra letter leaves a small gap after the text.
                p.Width = BitmapTextWidth(TempBitmap.get(), button->font(), caption + QLatin1Char('a'));
                if (!button->icon().isNull())
                    p.Width += button->iconSize().width() + kButtonSpacing;
                // The style's frame and margins come on top of the text: a button never gets less than it
                // asks for, so that its neighbour does not cover its end ("1.12.2024" whole).
                p.Width = std::max(p.Width, button->sizeHint().width());
            }
        } else if (auto *label = qobject_cast<QLabel *>(control)) {
            p.Shown = true;
            p.Width = BitmapTextWidth(TempBitmap.get(), label->font(), label->text() + QLatin1Char('a'));
        }
        placed.push_back(p);
    }

    // 5: rows
    // The width without scroll bars, also before the frame is first shown.
    const int clientWidth = FilterFPanel->maximumViewportSize().width();
    // Row 0 means that no row has been opened yet, so the first visible filter always starts row
    // 1, or a later one if it asks for more. The left margin is 3.
    int x = 3, row = 0, widestGroup = 0;
    bool anyShown = false;
    for (size_t i = 0; i < placed.size(); ++i) {
        TPlaced &p = placed[i];
        if (p.Position == 1 && p.Filter && dm.FilterJeVisible(p.Filter, ddMode)) {
            int group = 0;
            // Caption, negation and value are measured together so that a wrap never splits a
            // filter. The limit guards against running past the end of the list.
            for (size_t k = i; k < std::min(placed.size(), i + 3); ++k)
                if (placed[k].Shown)
                    group += placed[k].Width;
            widestGroup = std::max(widestGroup, group);
            const int newLine = StrToIntDef(p.Filter->NewLine.trimmed(), 0);
            // With a client width of 400, x at 303 and a group of 120, the sum of 423 opens a new
            // row. The test for x above 3 keeps a group that is too wide by itself in the present
            // row instead of leaving an empty one.
            if (newLine > 0 || row == 0 || (x > 3 && x + group > clientWidth)) {
                // A value of 2 or more moves down that many rows, so 3 leaves two empty rows
                // between.
                row += newLine >= 2 ? newLine : 1;
                x = 3;
            }
        }
        if (!p.Shown) {
            p.Control->hide();
            continue;
        }
        anyShown = true;
        // With a row height of 18, row 1 starts at 13 and row 2 at 31. A visible filter's caption
        // comes first and has opened a row by now, so row is at least 1.
        p.Control->setGeometry(x, (row - 1) * FilterPanelRowHeight + 13, p.Width,
                               p.Control->inherits("QToolButton") ? p.Control->height() : FilterPanelRowHeight);
        p.Control->show();
        x += p.Width;
    }
    FilterPanelRows = anyShown ? row : 0;
    // Two rows of 18 need 15 + 36 = 51. The minimum width is what lets the area scroll sideways
    // when a single group is wider than the view.
    area->setMinimumSize(std::max(widestGroup + 3, 0), anyShown ? 15 + FilterPanelRowHeight * row : 0);

    // 6-7: the panel's height and visibility
    const bool toolRow = CommonToolPanel && !CommonToolPanel->isHidden();
    if (anyShown) {
        int filters = 15 + FilterPanelRowHeight * row;
        // The horizontal scroll bar would otherwise cover the last row, so its height is added
        // when the widest group does not fit.
        if (widestGroup > clientWidth)
            filters += FilterFPanel->horizontalScrollBar()->sizeHint().height();
        FilterFPanel->setMaximumHeight(QWIDGETSIZE_MAX);
        FilterFPanel->setFixedHeight(filters);
    }
    // The visibility has to be set before FitFilterPanelHeight, which leaves out the height of a
    // hidden filter area.
    FilterFPanel->setVisible(anyShown);
    FitFilterPanelHeight();
    // The tool row alone is enough to keep the panel visible, even when no filter shows.
    const bool visible = anyShown || toolRow;
    FilterPanel->setVisible(visible);
    FilterPanel->raise();
    FilterPanel->update();
    return visible;
}
