// The layout engine of the record edit form: every position from the form's font metrics and the
// fields' layout columns (insert lines with their directives, columns, rows, companion labels, anchor
// and stretch lists, the tab's minimum sizes).
#include "Client/edit/TEditBuilder.h"

#include "Client/controls/kDBEdit.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/helpers/kRecordConditions.h"
#include "Client/helpers/kStyleSettings.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/helpers/kTextEscapes.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/ui/AnchorLayout.h"
#include "Platform/ui/Colors.h"

#include <QColor>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace {

// Round as the layout columns mean it: halves to even.
int RoundEven(double value) { return int(std::nearbyint(value)); }

// A row count: a whole number of 0 or more; "-1", a text and an empty value are none.
bool IsRowNumber(const QString &text)
{
    // Surrounding spaces are ignored, but the text must be whole: " 3 " is a row number, "1.5" and
    // "3a" are not.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok && v >= 0;
}

// Accepts negative numbers too, unlike IsRowNumber. When the text is no whole number, *value is
// still written, as 0, so callers must look at the result first.
bool IsWhole(const QString &text, int *value = nullptr)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (value)
        *value = v;
    return ok;
}

// A decimal comma counts as a point, so "1,5" gives 1.5. An empty value or a text gives the
// fallback.
double NumberOr(const QString &text, double fallback)
{
    bool ok = false;
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    const double v = t.toDouble(&ok);
    return ok ? v : fallback;
}

// The marker tells the companion labels of a control apart (heading, text above, before or after).
// A null object or one without the property gives 0.
int Marker(const QObject *o) { return o ? o->property("DragCursor").toInt() : 0; }

int Tag(const QObject *o) { return o ? o->property("Tag").toInt() : 0; }

// Half of the difference rounded up, plus one pixel: a label centred on a row.
int Centred(int compHeight, int height)
{
    // The heights may come in either order and the result is at least 1: 21 and 16 differ by 5,
    // which gives 2 + 1 + 1 = 4.
    const int e = std::abs(compHeight - height);
    return e / 2 + e % 2 + 1;
}

} // namespace

// ---- metrics ------------------------------------------------------------------------------------------------------

int TClientEdit::TextWidth(const QFont &Font, const QString &Text) const
{
    // A function set in TextWidthOf replaces the measuring altogether, line splitting included.
    if (TextWidthOf)
        return TextWidthOf(Font, Text);
    const QFontMetrics m(Font);
    int widest = 0;
    // Only CR LF separates lines; the widest line decides, and an empty text is 0 wide.
    for (const QString &line : Text.split(QStringLiteral("\r\n")))
        widest = std::max(widest, m.horizontalAdvance(line));
    return widest;
}

int TClientEdit::TextHeight(const QFont &Font, const QString &Text) const
{
    if (TextHeightOf)
        return TextHeightOf(Font, Text);
    // The text plays no part here: this is the height of one line, so Heading multiplies it by its
    // own line count.
    return QFontMetrics(Font).height();
}

// Takes the metrics from the form's font and copies them into the working values. It has to run
// again after a font change, because GetLetterMetrics falls back on the def values.
void TClientEdit::SetDefaultMetrics()
{
    // The font goes in first, since the size hint read below depends on it.
    EditWidthHeight->setFont(font());
    defAvgLetterWidth = TextWidth(font(), QStringLiteral("0"));
    defMaxLetterWidth = TextWidth(font(), QStringLiteral("W"));
    defCompHeight = EditWidthHeight->sizeHint().height();
    defCompItemHeight = QFontMetrics(font()).height() + 2;
    defLabelHeight = StatusLabel->sizeHint().height();
    LeftMargin = EditWidthHeight->width();
    TopMargin = defCompHeight;
    // Whole division: a control height of 24 gives a row offset of 4.
    Offset = defCompHeight / 5;
    AvgLetterWidth = defAvgLetterWidth;
    MaxLetterWidth = defMaxLetterWidth;
    CompHeight = defCompHeight;
    CompItemHeight = defCompItemHeight;
    LabelHeight = defLabelHeight;
    // The working values now match empty settings, so the next GetLetterMetrics call with empty
    // settings can return at once.
    OldExtraEditSettings.clear();
}

// Works out the letter and height metrics for one field's font settings and remembers the
// settings. When they equal those of the previous call the outputs are left untouched, so the
// caller must pass the same variables each time.
void TClientEdit::GetLetterMetrics(const QString &ExtraEditSettings, int &AvgLetter, int &MaxLetter, int &CompH,
                                   int &CompItemH, int &LabelH)
{
    if (ExtraEditSettings == OldExtraEditSettings)
        return;
    // Back to the form's font first, so that the font of the previous field does not stay on the
    // measuring control.
    EditWidthHeight->setFont(font());
    if (ExtraEditSettings.isEmpty()) {
        AvgLetter = defAvgLetterWidth;
        MaxLetter = defMaxLetterWidth;
        CompH = defCompHeight;
        CompItemH = defCompItemHeight;
        LabelH = defLabelHeight;
    } else {
        // The settings are applied to a copy that starts from the form's font; the form itself
        // does not change.
        TFont probe{font(), clWindowText};
        if (ApplyStyleSettings(probe, ExtraEditSettings, nullptr, QString())) {
            // The measuring control keeps this font after the call; PlaceControl reads it from
            // there for the field's control.
            EditWidthHeight->setFont(probe.Font);
            AvgLetter = TextWidth(probe.Font, QStringLiteral("0"));
            MaxLetter = TextWidth(probe.Font, QStringLiteral("W"));
            CompH = EditWidthHeight->sizeHint().height();
            CompItemH = QFontMetrics(probe.Font).height() + 2;
            LabelH = StatusLabel->sizeHint().height();
        }
    }
    OldExtraEditSettings = ExtraEditSettings;
}

void TClientEdit::ApplyFieldFont(QWidget *Control, const QFont &Font)
{
    if (!Control)
        return;
    // This control also gets the average letter width, ahead of the font, so AvgLetterWidth must
    // already be that of the field.
    if (auto *edit = dynamic_cast<TkDBEdit *>(Control)) {
        edit->SetAvgLetterWidth(AvgLetterWidth);
        edit->setFont(Font);
        return;
    }
    static const char *const plain[] = {"TDBEdit", "TkDBDuration", "TkDBTime", "QLineEdit", "TkSchedulerEdit",
                                        "QPlainTextEdit", "QTextEdit", "TMaskEdit", "TDBRichEdit", "TkDBComboBox",
                                        "QCheckBox", "QGroupBox", "TkDBColorBox", "TkSQLLookup", "TkDateTimeDE",
                                        "TkReferenceEdit"};
    // The match is by meta-object class name and covers derived classes. A control of any other
    // class keeps its font.
    for (const char *name : plain)
        if (Control->inherits(name)) {
            Control->setFont(Font);
            return;
        }
}

// Leaves what the row logic needs from an insert line: a row number, a heading text or nothing.
// The names are matched case-sensitively and wherever they stand in the text.
QString TClientEdit::RemoveLayoutDirectives(const QString &Text)
{
    QString s = Text;
    for (const char *directive : {"BREAK!", "NEWCOLUMN!", "FIRSTCOLUMN!", "IFVISIBLE!"})
        s.remove(QLatin1String(directive), Qt::CaseSensitive);
    QString tag;
    TakeLeadingTag(s, true, tag);
    // "NEXTTO_Price!2" becomes "Price!2" and then "2". Without the closing mark only the prefix is
    // removed and the name stays in the text.
    const qsizetype at = s.indexOf(QLatin1String("NEXTTO_"), 0, Qt::CaseSensitive);
    if (at >= 0) {
        s.remove(at, 7);
        const qsizetype bang = s.indexOf(QLatin1Char('!'), at);
        if (bang >= 0)
            s.remove(at, bang - at + 1);
    }
    return s;
}

// "NEWCOLUMN!NEXTTO_Price!2" gives "Price". Without the directive the result is empty; without a
// closing mark the whole rest of the text is the name.
QString TClientEdit::GetNextToName(const QString &Text)
{
    const qsizetype at = Text.indexOf(QLatin1String("NEXTTO_"), 0, Qt::CaseSensitive);
    if (at < 0)
        return QString();
    const qsizetype from = at + 7;
    const qsizetype bang = Text.indexOf(QLatin1Char('!'), from);
    return bang < 0 ? Text.mid(from) : Text.mid(from, bang - from);
}

QString TClientEdit::CalcFormulaCaption(const QString &Formula, int ksViewId, const QString &ViewCaptionText,
                                        const QString &IsLeafCaptionText, int MaxLength)
{
    QString value = ksDM->CalcStringFormula(this, ClientDataSet.get(), Formula, true, ksViewId, ViewCaptionText,
                                            IsLeafCaptionText, &Filters, &CompList);
    // The dots come on top of the limit: with MaxLength 10 a longer text ends up 13 characters
    // long. A limit of 0 or less means no limit.
    if (MaxLength > 0 && value.size() > MaxLength)
        value = value.left(MaxLength) + QStringLiteral("...");
    return value;
}

// ---- the steps of one field ------------------------------------------------------------------------------------

QString TEditBuilder::PickLine(const QString &text, bool *found) const
{
    QString value;
    bool chosen = false;
    // The record is wrapped only when the text holds a '!' and the data set is open; otherwise the
    // line is picked with a null record.
    TClientDataSet *record = Form.ClientDataSet.get();
    std::unique_ptr<TClientDataSetRecords> records;
    if (text.contains(QLatin1Char('!')) && record && record->Active())
        records = std::make_unique<TClientDataSetRecords>(record);
    PickConditionalLine(records.get(), text, true, value, &dm.StructureVersions.Lines(), chosen);
    if (found)
        *found = chosen;
    return value;
}

// Prepares the field's insert line in a fixed order: variables, conditional pick, formula, then
// the checks that can switch it off. Line keeps its directives for Directives(), while LineBare is
// what RowStep and CarryInsertLine work with.
void TEditBuilder::InsertLine(TEditField &f)
{
    QString value = SpecText(Specs, "InsertLine");
    // Variables are expanded before the pick, so their values can take part in the conditions.
    if (value.contains(QChar(0xA7)) && dm.ksVariableCDS->Active()) {
        TClientDataSetRecords variables(dm.ksVariableCDS.get());
        value = ExpandVariables(value, &variables);
    }
    bool chosen = false;
    value = PickLine(value, &chosen);
    f.LineActive = !value.isEmpty() && chosen;
    if (value.contains(QLatin1Char('[')))
        value = Form.CalcFormulaCaption(value, f.ksViewSpecId > 0 ? ViewId : ViewId, Form.ViewCaption,
                                        Form.IsLeafCaption, 0);
    f.Line = value;
    // A hidden field gives up its line, directives included, when the line asks for visibility.
    if (f.Hidden && value.contains(QLatin1String("IFVISIBLE!")))
        f.LineActive = false;
    const QString nextTo = TClientEdit::GetNextToName(value);
    // The named field must already have a recorded top. Directives() records these as the fields
    // go by, so a line that refers to a later field stays inactive.
    if (f.LineActive && !nextTo.isEmpty() && FieldTops.IndexOfName(nextTo) < 0)
        f.LineActive = false;
    f.LineBare = TClientEdit::RemoveLayoutDirectives(value);
}

// Carries out the column directive of an active line by moving the tab's running position. It must
// come before RowStep, which adds the row distance to the top set here.
void TEditBuilder::Directives(TEditField &f)
{
    TTabInfo &t = *f.Tab;
    const QString &v = f.Line;
    enum { None, Break, NewColumn, FirstColumn } directive = None;
    if (f.LineActive) {
        // One directive is carried out per line; when several are present, BREAK! wins over
        // NEWCOLUMN!, and that over FIRSTCOLUMN!.
        if (v.contains(QLatin1String("BREAK!")))
            directive = Break;
        else if (v.contains(QLatin1String("NEWCOLUMN!")))
            directive = NewColumn;
        else if (v.contains(QLatin1String("FIRSTCOLUMN!")))
            directive = FirstColumn;
    }
    switch (directive) {
    case None:
        // Without a directive, the recorded top lies just below everything placed on the tab so
        // far. A field whose line is a plain row number gets no entry here.
        if (!IsRowNumber(f.LineBare))
            FieldTops.SetValue(f.FieldName, QString::number(Form.TopMargin + t.MinHeight + Form.Offset));
        return;
    case Break:
        // The new column starts right of the widest content so far, and its rows begin at the top
        // of the current block of columns.
        t.ColumnGap += t.MinWidthForColumns + Form.LeftMargin;
        t.CurTop = t.MinHeightForColumns;
        break;
    case NewColumn: {
        QWidget *target = nullptr;
        // A new column can take its left edge from an existing control instead of the content's
        // width. ColumnAligned then makes Heading end left of that edge.
        if (!f.EditVerticalAlignTo.isEmpty() && !IsKeyword(f.EditVerticalAlignTo))
            target = AlignTarget(PickLine(f.EditVerticalAlignTo));
        if (target) {
            t.ColumnGap = target->x();
            f.ColumnAligned = true;
        } else {
            // The gap is counted in left margins, and 1 or an empty value means the normal
            // distance. With a margin of 40, a gap of "2,5" adds 60 pixels to it.
            t.ColumnGap = RoundEven((NumberOr(f.EditGap, 1) - 1) * Form.LeftMargin) + t.MinWidthForColumns +
                          Form.LeftMargin;
        }
        // With a NEXTTO_ name the column begins at the recorded top of that field, otherwise at
        // the top of the block.
        const QString nextTo = TClientEdit::GetNextToName(v);
        t.CurTop = !nextTo.isEmpty() && FieldTops.IndexOfName(nextTo) >= 0
                           ? FieldTops.Value(nextTo).trimmed().toInt()
                           : t.MinHeightForColumns;
        FieldTops.SetValue(f.FieldName, QString::number(t.CurTop));
        break;
    }
    case FirstColumn:
        // Starts a new block of columns at the left edge, below all content. Setting
        // MinHeightForColumns makes the later columns of the block begin at this height too.
        t.ColumnGap = 0;
        t.MinWidthForColumns = 0;
        t.CurTop = Form.TopMargin + t.MinHeight;
        t.MinHeightForColumns = t.CurTop;
        t.CurColumn = 0;
        FieldTops.SetValue(f.FieldName, QString::number(t.CurTop));
        break;
    }
    // A stretching control of the previous column must not affect the anchors in this one, so both
    // states start afresh.
    t.NoTopAnchor = 0;
    t.NoLeftAnchor = false;
    t.CurLeft = Form.LeftMargin;
    // With no height to step over, the first row lands only the offset below CurTop when the row
    // value is 1.
    t.CurWidth = t.CurHeight = 0;
    t.CurControl = nullptr;
    // A line carried over from a field of the previous column ends here and does not reach the new
    // one.
    t.InsertLine.clear();
    t.InsertLine_ViewSpecId = 0;
    if (directive == Break || directive == NewColumn) {
        ++t.CurColumn;
        // BREAK! makes the current column the last in the lists and starts it from 0. NEWCOLUMN!
        // adds a column only when it is missing, so blocks after a FIRSTCOLUMN! share the label
        // widths of columns with the same number. While Building is set the widths stay as
        // gathered.
        if (!Building) {
            const size_t need = size_t(t.CurColumn) + 1;
            if (directive == Break) {
                t.MaxLabelWidth.resize(need);
                t.MaxTextBeforeWidth.resize(need);
                t.MaxLabelWidth.back() = 0;
                t.MaxTextBeforeWidth.back() = 0;
            } else if (t.MaxLabelWidth.size() < need) {
                t.MaxLabelWidth.resize(need, 0);
                t.MaxTextBeforeWidth.resize(need, 0);
            }
        }
    }
}

void TEditBuilder::CaptionTexts(TEditField &f)
{
    f.Caption = dm.TvoriEditDisplayLabel(SpecText(Specs, Schema ? "Label" : "EditDisplayLabel"), Form.ClientDataSet.get());
    if (f.Caption.contains(QLatin1Char('[')))
        f.Caption = Form.CalcFormulaCaption(f.Caption, ViewId, Form.ViewCaption, Form.IsLeafCaption, 0);
    if (HasTextBefore) {
        f.TextBefore = dm.TvoriEditDisplayLabel(SpecText(Specs, "TextBefore"), Form.ClientDataSet.get());
        if (f.TextBefore.contains(QLatin1Char('[')))
            f.TextBefore = Form.CalcFormulaCaption(f.TextBefore, ViewId, Form.ViewCaption, Form.IsLeafCaption, 0);
    }
    bool found = false;
    const QString width = PickLine(SpecText(Specs, Schema ? "Width" : "EditDisplayWidth"), &found);
    bool ok = false;
    const int dw = width.trimmed().toInt(&ok);
    // A width that is no whole number counts as 20. Zero and negative widths pass through, because
    // PlaceControl gives them a meaning of their own.
    f.DisplayWidth = ok ? dw : 20;
}

// Gathers the widest caption and the widest text before it for each column; CaptionLabel adds them
// up to find the edge where the column's controls begin.
void TEditBuilder::WidestLabels(const TEditField &f)
{
    if (f.Hidden)
        return;
    // Only labels at the start of a row count. A "0" field normally continues the row, but after a
    // hidden field it may be the first one shown, so it counts as well.
    const bool startsRow = PreviousHidden || f.LineBare.trimmed() != QLatin1String("0");
    // A caption aligned to another control takes its place from that control, not from the
    // column's edge.
    if (!startsRow || !(f.EditVerticalAlignTo.isEmpty() || IsKeyword(f.EditVerticalAlignTo)))
        return;
    TTabInfo &t = *f.Tab;
    // The column is held within the list, which must have at least one entry.
    const size_t col = std::min(size_t(std::max(0, t.CurColumn)), t.MaxLabelWidth.size() - 1);
    // Kind 2004 has its caption to the right of the control, so it needs no room on the left.
    if (f.Kind != 2004)
        t.MaxLabelWidth[col] = std::max(t.MaxLabelWidth[col], Form.TextWidth(Form.font(), f.Caption));
    // The two extra letters leave a gap between this text and the caption after it.
    if (!f.TextBefore.isEmpty())
        t.MaxTextBeforeWidth[col] = std::max(t.MaxTextBeforeWidth[col],
                                             Form.TextWidth(Form.font(), f.TextBefore + QStringLiteral("AA")));
}

// Keeps the field's insert line on the tab until the next RowStep uses it up, so that a heading or
// row distance can pass to a later field.
void TEditBuilder::CarryInsertLine(const TEditField &f)
{
    TTabInfo &t = *f.Tab;
    if (f.LineActive && f.EditVisible != QLatin1String("0") && !f.LineBare.isEmpty()) {
        int carried = 0, own = 0;
        // The first line is taken as it is, and a text replaces what was carried. Two numbers give
        // the larger one, 2 and 3 making 3, while a carried text is not replaced by a number.
        if (t.InsertLine.isEmpty() || !IsWhole(f.LineBare, &own)) {
            t.InsertLine = f.LineBare;
            t.InsertLine_ViewSpecId = f.ksViewSpecId;
        } else if (IsWhole(t.InsertLine, &carried)) {
            t.InsertLine = QString::number(std::max(carried, own));
            t.InsertLine_ViewSpecId = f.ksViewSpecId;
        }
    } else {
        // Only the id is dropped, the carried line stays. With id 0, Heading tags its label with
        // the id of the field that shows it.
        t.InsertLine_ViewSpecId = 0;
    }
}

// Merges the field's own row value with the carried one and moves to the next place: further right
// for "0", otherwise down to a new row. Later steps read R to tell the two cases apart.
void TEditBuilder::RowStep(TEditField &f)
{
    TTabInfo &t = *f.Tab;
    // A field without an active line simply takes the next row.
    f.R = f.LineActive ? f.LineBare : QStringLiteral("1");
    f.RViewSpecId = 0;
    if (!t.InsertLine.isEmpty()) {
        int own = 0, carried = 0;
        // An empty own value takes the carried one. An own number gives way to a carried text, or
        // the larger number wins; an own text stays and the carried line is dropped.
        if (f.R.trimmed().isEmpty()) {
            f.R = t.InsertLine;
            f.RViewSpecId = t.InsertLine_ViewSpecId;
        } else if (IsWhole(f.R, &own)) {
            if (!IsWhole(t.InsertLine, &carried)) {
                f.R = t.InsertLine;
                f.RViewSpecId = t.InsertLine_ViewSpecId;
            } else {
                f.R = QString::number(std::max(own, carried));
            }
        }
        t.InsertLine.clear();
        t.InsertLine_ViewSpecId = 0;
    }
    if (f.R.trimmed() == QLatin1String("0")) {
        // The field's own gap counts only when its own line says "0"; a carried "0" uses the
        // normal margin.
        const int gap = f.LineBare.trimmed() == QLatin1String("0") && !f.EditGap.isEmpty()
                                ? RoundEven(NumberOr(f.EditGap, 1) * Form.LeftMargin)
                                : Form.LeftMargin;
        t.CurLeft += t.CurWidth + gap;
        return;
    }
    // A value of 1 steps over the previous row and the offset. With a control height of 24 and an
    // offset of 4, "3" adds another 2 * 28 = 56 pixels. A heading text is no number and counts as
    // 1.
    t.CurTop += t.CurHeight + Form.Offset + RoundEven((NumberOr(f.R, 1) - 1) * (Form.CompHeight + Form.Offset));
    // The row just left holds a control that stretches downwards, so everything from here on has
    // to move with the bottom edge.
    if (t.NoTopAnchor == 2)
        t.NoTopAnchor = 1;
    t.NoLeftAnchor = false;
    t.CurLeft = t.ColumnGap + Form.LeftMargin;
}

QWidget *TEditBuilder::AlignTarget(const QString &list) const
{
    // The first control in the list that is not hidden wins. isHidden() asks for the control's own
    // state, so this also works before the form is on screen.
    for (const QString &name : list.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (QWidget *w = Form.CompListControl(name.trimmed()); w && !w->isHidden())
            return w;
    return nullptr;
}

// Finds a label of an existing field by its distance from the control in the form's component
// list, trying the offsets in the given order. A negative tag accepts any.
QLabel *TEditBuilder::FindCompanion(QWidget *control, int marker, std::initializer_list<int> offsets, int tag) const
{
    const int index = IndexOf(control);
    if (index < 0)
        return nullptr;
    for (int off : offsets) {
        auto *label = qobject_cast<QLabel *>(Form.Component(index + off));
        if (label && Marker(label) == marker && (tag < 0 || Tag(label) == tag))
            return label;
    }
    return nullptr;
}

QLabel *TEditBuilder::NewLabel(TEditField &f)
{
    auto *label = new QLabel(f.Tab->ScrollBox->Content());
    label->setProperty("Tag", f.ksViewSpecId);
    label->setWordWrap(false);
    // The place in the component list matters: FindCompanion and CaptionLabel look for labels at
    // fixed distances from the control, so the order in which they are created must be kept.
    Form.AddComponent(label);
    return label;
}

void TEditBuilder::AddToList(QString &list, int index)
{
    // Each index has a semicolon on both sides, so a search for ";1;" does not hit 11. Adding 5
    // and then 12 gives ";5;;12;".
    list += QLatin1Char(';') + QString::number(index) + QLatin1Char(';');
}

// Shows a row value that is a text as a bold heading on rows of its own, then moves CurTop below
// it for the field's control.
void TEditBuilder::Heading(TEditField &f)
{
    if (f.WizardOnly || IsRowNumber(f.R))
        return;
    TTabInfo &t = *f.Tab;
    // The caption stands directly before the control and other labels may stand between, so the
    // heading is two to four places back.
    QLabel *label = f.Existed ? FindCompanion(f.Control, kHeadingMarker, {-2, -3, -4}, -1) : nullptr;
    if (!label)
        label = NewLabel(f);
    label->setProperty("Tag", f.RViewSpecId ? f.RViewSpecId : f.ksViewSpecId);
    label->setVisible(true);
    label->setProperty("DragCursor", int(kHeadingMarker));
    const QString caption = QStringLiteral("  ") + DecodeTextEscapes(f.R.trimmed(), true, true, true, false, false,
                                                                     QStringLiteral("  "));
    label->setText(caption);
    QFont bold = Form.font();
    bold.setBold(true);
    label->setFont(bold);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(ColorToQColor(TColor(0x00800000)).name()));
    const int lines = LineCount(caption);
    // The first line takes the label height and the others the text height: three lines with 17
    // and 15 give 2 * 15 + 17 = 47.
    const int height = lines > 1 ? (lines - 1) * Form.TextHeight(bold, QStringLiteral("E")) + Form.LabelHeight
                                 : Form.LabelHeight;
    const int width = Form.TextWidth(bold, caption);
    int left = label->x(), top = label->y();
    if (!Form.JeZnotrajWizarda)
        left = f.ColumnAligned ? t.ColumnGap - width - Form.TextWidth(Form.font(), QStringLiteral("A")) : t.ColumnGap;
    // With no control above, the row that RowStep moved down is taken back, so the heading itself
    // fills the first row.
    if (!t.CurControl)
        t.CurTop -= Form.CompHeight + Form.Offset;
    if (!Form.JeZnotrajWizarda) {
        if (lines > 1) {
            const int d = std::abs(Form.CompHeight - Form.LabelHeight);
            top = t.CurTop + lines * (Form.CompHeight + Form.Offset) - height - Form.Offset - d / 2 + d % 2 + 1;
        } else {
            top = t.CurTop + Centred(Form.CompHeight, height);
        }
    }
    label->setGeometry(left, top, width, height);
    ResetAnchors(label);
    // A heading uses one control row per line: the extra lines are added here and the last one at
    // the end.
    if (lines > 1)
        t.CurTop += (lines - 1) * (Form.CompHeight + Form.Offset);
    AddAnchorLists(t, IndexOf(label), t.NoLeftAnchor);
    Form.MaxHeadingRight = std::max(Form.MaxHeadingRight, left + width);
    t.CurTop += Form.CompHeight + Form.Offset;
}

void TEditBuilder::TextAbove(TEditField &f)
{
    if (!HasTextAbove)
        return;
    const QString raw = SpecText(Specs, "TextAbove");
    if (raw.isEmpty())
        return;
    TTabInfo &t = *f.Tab;
    bool holds = false;
    QString text = dm.DobiZapisKiIzpolnjujePogoje(Form.ClientDataSet.get(), raw, true, holds);
    if (text.contains(QLatin1Char('[')))
        text = Form.CalcFormulaCaption(text, ViewId, Form.ViewCaption, Form.IsLeafCaption, 0);
    QLabel *label = f.Existed ? FindCompanion(f.Control, kTextAboveMarker, {-2, -3}, f.ksViewSpecId) : nullptr;
    // An empty result hides the label instead of deleting it, which keeps the other components'
    // places in the list. The strikeout set here is taken off again when a text returns.
    if (text.isEmpty()) {
        if (label) {
            label->hide();
            QFont struck = label->font();
            struck.setStrikeOut(true);
            label->setFont(struck);
        }
        return;
    }
    if (!label)
        label = NewLabel(f);
    label->setVisible(true);
    label->setProperty("DragCursor", int(kTextAboveMarker));
    label->setText(text);
    QFont plain = label->font();
    plain.setStrikeOut(false);
    label->setFont(plain);
    const int height = Form.LabelHeight;
    label->resize(Form.TextWidth(Form.font(), text), height);
    // Only the height is settled here; AfterControl sets the horizontal place once the control's
    // width is known.
    if (label->parentWidget() == t.ScrollBox->Content())
        label->move(label->x(), t.CurTop - height - Centred(Form.CompHeight, height));
    ResetAnchors(label);
    label->setProperty("Tag", f.ksViewSpecId);
    const int index = IndexOf(label);
    AddAnchorLists(t, index, t.NoLeftAnchor || f.DisplayWidth < 0);
    label->setToolTip(QString::number(f.ksViewSpecId) + QLatin1Char('\n') + QString::number(index));
    f.TextAboveLabel = label;
}

void TEditBuilder::TextBeforeLabel(TEditField &f)
{
    if (f.TextBefore.isEmpty())
        return;
    TTabInfo &t = *f.Tab;
    QLabel *label = f.Existed ? FindCompanion(f.Control, kTextBeforeMarker, {-2}, -1) : nullptr;
    if (!label)
        label = NewLabel(f);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setProperty("DragCursor", int(kTextBeforeMarker));
    label->setText(f.TextBefore);
    label->resize(Form.TextWidth(Form.font(), f.TextBefore), Form.LabelHeight);
    // CurLeft is still the start of the field here; CaptionLabel later moves it to the control's
    // left side. The vertical place follows in AfterControl, together with the caption.
    if (label->parentWidget() == t.ScrollBox->Content())
        label->move(t.CurLeft, label->y());
    f.TextBeforeLabel = label;
}

// Places the caption and works out where the control goes, leaving that in CurLeft for
// PlaceControl.
void TEditBuilder::CaptionLabel(TEditField &f)
{
    TTabInfo &t = *f.Tab;
    QLabel *label = nullptr;
    // An existing field has its caption directly before the control in the component list.
    if (f.Existed)
        label = qobject_cast<QLabel *>(Form.Component(IndexOf(f.Control) - 1));
    if (!label) {
        label = NewLabel(f);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    f.CaptionLabel = label;
    label->setText(f.Caption.isEmpty() ? QStringLiteral("  ") : f.Caption);
    const bool onBox = label->parentWidget() == t.ScrollBox->Content();
    const int col = std::min(std::max(0, t.CurColumn), int(t.MaxLabelWidth.size()) - 1);
    // Captions end and controls begin at this common edge. With CurLeft 40, no text before and a
    // widest caption of 100 the edge is 140; a caption of 60 and a letter of 8 then start at 72.
    const int edge = t.CurLeft + t.MaxTextBeforeWidth[size_t(col)] + t.MaxLabelWidth[size_t(col)];
    bool ok = false;
    const int editColumn = f.EditColumn.toInt(&ok);
    if (ok && editColumn >= 0) {
        // No caption of its own: the control goes to the column's edge, where a new row's control goes.
        label->setText(QString());
        label->setGeometry(edge, label->y(), 0, Form.LabelHeight);
        if (!f.WizardOnly)
            t.CurLeft = edge;
        return;
    }
    QWidget *target = nullptr;
    if (!f.EditVerticalAlignTo.isEmpty() && !IsKeyword(f.EditVerticalAlignTo))
        target = AlignTarget(PickLine(f.EditVerticalAlignTo));
    int controlLeft = t.CurLeft;
    if (onBox) {
        const int width = Form.TextWidth(Form.font(), label->text());
        const int a = Form.TextWidth(Form.font(), QStringLiteral("A"));
        const bool sameRow = f.R.trimmed() == QLatin1String("0");
        int left;
        // The caption goes behind the control here, leaving room for one wide letter and a gap.
        if (f.Kind == 2004) {
            if (target)
                left = controlLeft = target->x();
            else if (sameRow) {
                left = t.CurLeft + Form.MaxLetterWidth + a;
                controlLeft = t.CurLeft;
            } else {
                left = edge + Form.MaxLetterWidth + a;
                controlLeft = edge;
            }
        } else if (target) {
            left = target->x() - width - a;
            controlLeft = target->x();
        } else if (sameRow) {
            // Within a row there is no common edge: the caption starts at the current place and
            // the control follows one letter after it.
            left = t.CurLeft;
            controlLeft = left + width + a;
        } else {
            left = edge - width - a;
            controlLeft = edge;
        }
        label->setGeometry(left, label->y(), width, Form.LabelHeight);
    }
    ResetAnchors(label);
    // Right of a stretching control the caption has to travel with its own control, hence the same
    // two lists as in PlaceControl.
    if (t.NoLeftAnchor) {
        const int index = IndexOf(label);
        AddToList(Form.NoLeftAnchors, index);
        AddToList(Form.RightAnchors, index);
    }
    if (!f.WizardOnly)
        t.CurLeft = controlLeft;
}

void TEditBuilder::PlaceControl(TEditField &f)
{
    TTabInfo &t = *f.Tab;
    QWidget *control = f.Control;
    // The measuring control holds the font of the latest GetLetterMetrics call, which therefore
    // has to be the one for this field.
    if (!f.ExtraEditSettings.isEmpty())
        Form.ApplyFieldFont(control, Form.EditWidthHeight->font());
    // A control with another parent keeps its place; the running position applies only to the
    // tab's scroll content.
    if (control->parentWidget() == t.ScrollBox->Content())
        control->move(t.CurLeft, t.CurTop);
    ResetAnchors(control);
    const int index = IndexOf(control);
    // Right of a control that stretches, every control of the row moves with the right edge, so that
    // the stretching one never runs over it.
    if (t.NoLeftAnchor) {
        AddToList(Form.NoLeftAnchors, index);
        AddToList(Form.RightAnchors, index);
    } else if (f.DisplayWidth < 0) {
        // Anchored right without giving up the left side, the control stretches. The flag is set
        // only afterwards, so it affects what follows in the row.
        AddToList(Form.RightAnchors, index);
        t.NoLeftAnchor = true;
    }
    if (f.DisplayWidth == 0)
        Form.JustifyWidthComps << QString::number(index);
    if (f.MemoLines == QLatin1String("0"))
        Form.JustifyHeightComps << QString::number(index);
    // Below a control that stretches downwards, the controls keep their height and move with the
    // bottom edge.
    if (t.NoTopAnchor == 1) {
        AddToList(Form.NoTopAnchors, index);
        AddToList(Form.BottomAnchors, index);
    } else if (!f.WizardOnly) {
        int lines = 0;
        // A negative line count makes the control stretch downwards. The value 2 covers the rest
        // of this row, whose controls keep their top anchor, until RowStep turns it into 1 for the
        // rows below.
        if (IsWhole(f.MemoLines, &lines) && lines < 0) {
            t.NoTopAnchor = 2;
            AddToList(Form.BottomAnchors, index);
        }
    }
}

void TEditBuilder::AfterControl(TEditField &f)
{
    TTabInfo &t = *f.Tab;
    QWidget *control = f.Control;
    QWidget *box = t.ScrollBox->Content();
    // With this keyword a tall control counts as one normal row, so the next row may start beside
    // it.
    const int h = f.EditVerticalAlignTo == QLatin1String("IGNOREHEIGHTFORNEWROW!") ? Form.CompHeight : control->height();
    // Within a row the tallest control decides how far the next row moves down; a new row starts
    // again with its own height.
    if (!f.WizardOnly)
        t.CurHeight = f.R.trimmed() == QLatin1String("0") ? std::max(t.CurHeight, h) : h;
    if (QLabel *caption = f.CaptionLabel) {
        if (caption->parentWidget() == box) {
            // The caption is centred on a normal control height, not on the control's own, so
            // beside a tall control it stays level with the top.
            const int top = t.CurTop + Centred(Form.CompHeight, caption->height());
            caption->move(caption->x(), top);
            if (f.TextBeforeLabel)
                f.TextBeforeLabel->move(f.TextBeforeLabel->x(), top);
        }
        if (t.NoTopAnchor == 1) {
            const int index = IndexOf(caption);
            AddToList(Form.NoTopAnchors, index);
            AddToList(Form.BottomAnchors, index);
        }
    }
    // A narrower label is centred over the control: 40 wide over a control of 100 at 50 starts at
    // 80. A wider one begins at the control's left side.
    if (QLabel *above = f.TextAboveLabel)
        above->move(control->width() > above->width() ? control->x() + (control->width() - above->width()) / 2
                                                       : control->x(),
                    above->y());

    // What stands right of a stretching control is anchored like the controls after it, even when
    // the stretching control is the field's own.
    auto companionAnchors = [&](QWidget *w) { AddAnchorLists(t, IndexOf(w), t.NoLeftAnchor || f.DisplayWidth < 0); };
    if (!f.TextAfter.isEmpty()) {
        QLabel *after = nullptr;
        const int index = IndexOf(control);
        // Only the nearest label after the control is looked at. If it has another marker, a new
        // label is made instead of taking that one over.
        for (int off : {1, 2, 3})
            if (auto *l = qobject_cast<QLabel *>(Form.Component(index + off))) {
                after = Marker(l) == kTextAfterMarker ? l : nullptr;
                break;
            }
        if (!after)
            after = NewLabel(f);
        after->setVisible(!f.WizardOnly);
        after->setProperty("DragCursor", int(kTextAfterMarker));
        QString text = f.TextAfter;
        if (text.contains(QLatin1Char('[')))
            text = Form.CalcFormulaCaption(text, ViewId, Form.ViewCaption, Form.IsLeafCaption, 0);
        after->setText(QStringLiteral("  ") + text);
        after->resize(Form.TextWidth(Form.font(), after->text()), Form.LabelHeight);
        if (after->parentWidget() == box)
            after->move(t.CurLeft + t.CurWidth, t.CurTop + Centred(Form.CompHeight, after->height()));
        ResetAnchors(after);
        after->setProperty("Tag", f.ksViewSpecId);
        companionAnchors(after);
        // From here the label is the last item in the row, so a button or the next field is placed
        // after it and the widths below include it.
        t.CurLeft = after->x();
        t.CurWidth = after->width();
    }
    if (!Form.JeZnotrajWizarda) {
        // The equals sign closes the id, so 12 does not pick up an action of 123.
        const QString key = QString::number(f.ksViewSpecId) + QLatin1Char('=');
        for (const auto &entry : std::as_const(Form.ViewSpecActions)) {
            QPushButton *button = entry.second.data();
            if (!button || !entry.first.startsWith(key))
                continue;
            if (button->parentWidget() != box)
                button->setParent(box);
            const int height = Form.CompHeight;
            const int width = Form.TextWidth(button->font(), button->text() + QStringLiteral("A")) + height;
            // Beside a control lower than two rows the button is centred: heights 24 and 30 move
            // it 3 pixels down. Beside a higher one it stays level with the top.
            const int top = t.CurHeight < 2 * height ? t.CurTop - (height - t.CurHeight) / 2 : t.CurTop;
            button->setGeometry(t.CurLeft + t.CurWidth + 3, top, width, height);
            ResetAnchors(button);
            companionAnchors(button);
            // A hidden button is placed too, but takes no room in the row.
            if (!button->isHidden()) {
                t.CurLeft = button->x();
                t.CurWidth = button->width();
            }
        }
    }
    if (!f.WizardOnly) {
        // MinWidth covers the whole tab. MinWidthForColumns decides where the next column starts
        // and returns to 0 at FIRSTCOLUMN!, so a field can be left out of it and still count for
        // the tab.
        t.MinWidth = std::max(t.MinWidth, t.CurLeft + t.CurWidth);
        if (f.EditVerticalAlignTo != QLatin1String("IGNOREWIDTHFORNEWCOLUMN!"))
            t.MinWidthForColumns = std::max(t.MinWidthForColumns, t.CurLeft + t.CurWidth);
        // Kind 2066 adds nothing to the tab's minimum height, so a later FIRSTCOLUMN! does not
        // reckon with it.
        if (f.Kind != 2066)
            t.MinHeight = std::max(t.MinHeight, t.CurTop + t.CurHeight);
    }
}
