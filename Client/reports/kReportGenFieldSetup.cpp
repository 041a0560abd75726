#include "Client/reports/kReportGen.h"

#include "Client/helpers/kDataSetHelpers.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kRecordConditions.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/reports/kRVXMLParser.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/FormatSettings.h"
#include "Platform/rtl/Variant.h"

#include <algorithm>
#include <cmath>

namespace {

// One view-spec row of the view, read once.
struct TSpecRow
{
    QString fieldName, label, displayFormat, editFormat, editMask, groupBy, pickValues, pickList;
    bool visible = false;
    int width = 0, order = 0, aggregate = 0, sfk = 0;
    bool hasSfk = false;
};

QString Col(TDataSet *ds, const char *name)
{
    TField *f = ds->FindField(QLatin1String(name));
    return f ? f->AsString() : QString();
}

int IntCol(TDataSet *ds, const char *name, int fallback = 0)
{
    bool ok = false;
    const int v = Col(ds, name).trimmed().toInt(&ok);
    return ok ? v : fallback;
}

std::vector<TSpecRow> SpecRowsOfView(TClientDataSet *specs, int viewId)
{
    std::vector<TSpecRow> rows;
    if (!specs || !specs->Active())
        return rows;
    const TBookmark here = specs->GetBookmark();
    for (specs->First(); !specs->Eof(); specs->Next()) {
        if (IntCol(specs, "ksViewId", -1) != viewId)
            continue;
        TSpecRow r;
        r.fieldName = Col(specs, "FieldName");
        r.visible = Col(specs, "Visible") == u"1";
        r.label = Col(specs, "DisplayLabel");
        r.width = IntCol(specs, "DisplayWidth");
        r.order = IntCol(specs, "FOrder");
        r.aggregate = IntCol(specs, "ksAgregateFunctionId");
        const QString sfk = Col(specs, "ksSfkId").trimmed();
        r.hasSfk = !sfk.isEmpty();
        r.sfk = sfk.toInt();
        r.displayFormat = Col(specs, "DisplayFormat");
        r.editFormat = Col(specs, "EditFormat");
        r.editMask = Col(specs, "EditMask");
        r.groupBy = Col(specs, "FGroupBy").trimmed();
        r.pickValues = Col(specs, "PickValues");
        r.pickList = Col(specs, "PickList");
        rows.push_back(r);
    }
    if (!here.isEmpty() && specs->BookmarkValid(here))
        specs->GotoBookmark(here);
    std::stable_sort(rows.begin(), rows.end(), [](const TSpecRow &a, const TSpecRow &b) { return a.order < b.order; });
    return rows;
}

QString Unqualified(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.mid(dot + 1);
}

int TagOfFieldKind(int sfk)
{
    switch (sfk) {
    case 2: case 2056: case 2073: case 2074: return 4;
    case 34: case 2105: return 1;
    case 94: return 12;
    case 95: return 6;
    case 2001: case 2008: case 2061: case 2071: return 11;
    case 2006: return 2;
    case 2098: return 9;
    case 2099: return 10;
    default: return 0;
    }
}

bool RightAlignedKind(int sfk)
{
    static const int kinds[] = {3, 5, 24, 30, 31, 45, 48, 91, 92, 115, 2018, 2019, 2020, 2021, 2031, 2095, 2107, 2108};
    return std::find(std::begin(kinds), std::end(kinds), sfk) != std::end(kinds);
}

bool IsTechnicalField(const QString &name)
{
    static const QStringList parts{
        QStringLiteral("__C"), QStringLiteral("__A"), QStringLiteral("__T"), QStringLiteral("__I"), QStringLiteral("__G"),
        QStringLiteral("__O"), QStringLiteral("Total_Ord"), QStringLiteral("Data_Ord"), QStringLiteral("grp__RowNumber"),
        QStringLiteral("grp__Visible"), QStringLiteral("grp__IsLeaf"), QStringLiteral("grp__Level"), QStringLiteral("grp__Ord")};
    static const QStringList whole{QStringLiteral("trv__Level"), QStringLiteral("trv__Expanded"),
                                   QStringLiteral("trv_ImageIndex"), QStringLiteral("trv__IsLeaf")};
    for (const QString &p : parts)
        if (name.contains(p, Qt::CaseInsensitive))
            return true;
    for (const QString &w : whole)
        if (name.compare(w, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QStringList Lines(const QString &text)
{
    QString plain = text;
    plain.remove(QLatin1Char('\r'));
    QStringList out;
    for (const QString &l : plain.split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty())
            out << l;
    return out;
}

void AddPickLines(QStringList &target, const QString &fieldName, int viewId, const QString &values, const QString &texts)
{
    if (values.isEmpty())
        return;
    const QStringList v = values.split(QLatin1Char(';')), t = texts.split(QLatin1Char(';'));
    for (int i = 0; i < v.size(); ++i) {
        const QString line = fieldName + QLatin1Char('_') + QString::number(viewId) + v[i] + QLatin1Char('=') + t.value(i);
        if (!target.contains(line))
            target << line;
    }
}

} // namespace

QString TkReportGenerator::ViewValue(int ViewId, const QString &Column) const
{
    if (!ksViewCDS || !ksViewCDS->Locate(QStringLiteral("ksViewId"), Variant(ViewId), TLocateOptions()))
        return {};
    TField *f = ksViewCDS->FindField(Column);
    return f ? f->AsString() : QString();
}

QString TkReportGenerator::LayoutValue(int LayoutId, const QString &Column) const
{
    if (LayoutId == -1 || !ksLayoutCDS || !ksLayoutCDS->Locate(QStringLiteral("ksLayoutId"), Variant(LayoutId), TLocateOptions()))
        return {};
    TField *f = ksLayoutCDS->FindField(Column);
    return f ? f->AsString() : QString();
}

QString TkReportGenerator::ExpandReportVariables(const QString &Text)
{
    auto *vars = dynamic_cast<TClientDataSet *>(ksVariableCDS);
    QString result = ExpandDatePlaceholders(Text, false);
    if (vars) {
        TClientDataSetRecords source(vars);
        QString used, expanded;
        ExpandVariablesEx(result, &source, used, expanded, false);
        result = expanded;
    }
    return result.replace(QStringLiteral("§CEMPL§"), keEmployeeId);
}

QString TkReportGenerator::PickConditionalText(TClientDataSet *DataSet, const QString &Text)
{
    if (Text.isEmpty())
        return {};
    const QString text = ExpandReportVariables(Text);
    QString value;
    bool found = false;
    if (DataSet) {
        TClientDataSetRecords source(DataSet);
        PickConditionalLine(&source, text, true, value, nullptr, found);
    } else {
        PickConditionalLine(nullptr, text, true, value, nullptr, found);
    }
    return value;
}

QString TkReportGenerator::ResolveFormatText(const QString &Text, TClientDataSet *DataSet)
{
    QString text = Text;
    if (text.startsWith(QLatin1Char('!')))
        text = DataSet ? PickConditionalText(DataSet, text) : QString();
    auto *vars = dynamic_cast<TClientDataSet *>(ksVariableCDS);
    if (!vars)
        return text;
    TClientDataSetRecords source(vars);
    return ResolveVariableText(text, &source);
}

QString TkReportGenerator::ResolveEditMaskText(const QString &Text, TClientDataSet *DataSet)
{
    return NormalizeEditMask(ResolveFormatText(Text, DataSet));
}

int TkReportGenerator::ColumnWidthFromDisplayWidth(int w) const
{
    return int(std::lround(double(w) * (UnitsAreTwips ? 105 : 7)));
}

bool TkReportGenerator::IsPrintedColumn(const TField *Field)
{
    if (!Field || !Field->Visible)
        return false;
    const QStringList icons = ViewValue(ksViewId, QStringLiteral("IconFields")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &icon : icons)
        if (icon.trimmed().compare(Field->FieldName(), Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

void TkReportGenerator::LoadPickLists(TClientDataSet *DataSet)
{
    if (!DataSet || !ksViewSpecCDS)
        return;
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField *f = DataSet->Fields(i);
        if (f->Tag != 3 && f->Tag != 7)
            continue;
        if (!kLocate(ksViewSpecCDS, QStringLiteral("ksViewId;FieldName"), {Variant(ksViewId), Variant(f->FieldName())}))
            continue;
        QString values = Col(ksViewSpecCDS, "PickValues"), texts = Col(ksViewSpecCDS, "PickList");
        if (values.isEmpty() && ksSfkCDS &&
            ksSfkCDS->Locate(QStringLiteral("ksSfkId"), Variant(IntCol(ksViewSpecCDS, "ksSfkId", -1)), TLocateOptions())) {
            values = Col(ksSfkCDS, "PickValues");
            texts = Col(ksSfkCDS, "PickList");
        }
        AddPickLines(nnDDListValues, f->FieldName(), ksViewId, values, texts);
    }
}

void TkReportGenerator::UndoLayoutOverrides()
{
    if (!ApplyOverwritesApplied)
        return;
    ApplyOverwritesApplied = false;
    if (ksViewSpecCDS && SP >= 0)
        RevertViewSpecLayout(ksViewSpecCDS, SP);
    if (auto *views = dynamic_cast<TClientDataSet *>(ksViewCDS); views && ViewSP >= 0)
        RevertViewLayout(views, ViewSP);
    SP = ViewSP = -1;
}

void TkReportGenerator::SetupReportDataSet(TClientDataSet *DataSet, int ViewId, int LayoutId)
{
    CheckViewPermission(ViewId);
    auto *views = dynamic_cast<TClientDataSet *>(ksViewCDS);
    if (LayoutId != -1 && ksLayoutCDS) {
        if (ksViewSpecCDS)
            SP = MergeLayoutIntoViewSpec(LayoutId, ksViewSpecCDS, ksLayoutCDS);
        if (views)
            ViewSP = MergeLayoutIntoView(LayoutId, views, ksLayoutCDS);
        ApplyOverwritesApplied = true;
    }
    PrintTableLayoutId = LayoutId;
    const QString displayType = ViewValue(ViewId, QStringLiteral("DisplayType")).trimmed();
    const std::vector<TSpecRow> specs = SpecRowsOfView(ksViewSpecCDS, ViewId);
    auto *kinds = ksSfkCDS;

    // Visible fields and where they go: FOrder plus the extra columns of aggregate kinds before them.
    std::vector<std::pair<int, TField *>> placed;
    QStringList groupSort;
    int extra = 0;
    for (const TSpecRow &spec : specs) {
        for (int i = 0; i < DataSet->FieldCount(); ++i) {
            TField *f = DataSet->Fields(i);
            if (Unqualified(f->FieldName()).compare(spec.fieldName, Qt::CaseInsensitive) != 0)
                continue;
            f->Visible = spec.visible;
            f->SetDisplayLabel(spec.label);
            f->SetDisplayWidth(std::abs(spec.width) + 1);
            if (spec.visible)
                placed.emplace_back(spec.order + extra, f);
            QString kindMask, kindValues, kindTexts;
            if (spec.hasSfk) {
                if (RightAlignedKind(spec.sfk))
                    f->Alignment = taRightJustify;
                else if (spec.sfk == 33)
                    f->Alignment = taCenter;
                else
                    f->Alignment = dynamic_cast<TNumericField *>(f) ? taRightJustify : taLeftJustify;
                f->Tag = TagOfFieldKind(spec.sfk);
                if (kinds && kinds->Locate(QStringLiteral("ksSfkId"), Variant(spec.sfk), TLocateOptions())) {
                    kindMask = Col(kinds, "EditMask");
                    kindValues = Col(kinds, "PickValues");
                    kindTexts = Col(kinds, "PickList");
                }
            }
            if (auto *dt = dynamic_cast<TDateTimeField *>(f)) {
                QString format = ResolveFormatText(spec.displayFormat, DataSet);
                const QString sep(FormatSettings().TimeSeparator);
                if (format.isEmpty() && spec.sfk == 91)
                    format = QStringLiteral("hh") + sep + QStringLiteral("nn");
                else if (format.isEmpty() && spec.sfk == 92)
                    format = QStringLiteral("hh") + sep + QStringLiteral("nn") + sep + QStringLiteral("ss");
                dt->DisplayFormat = format;
            } else if (auto *n = dynamic_cast<TNumericField *>(f)) {
                n->DisplayFormat = ResolveFormatText(spec.displayFormat, DataSet);
                n->EditFormat = ResolveFormatText(spec.editFormat, DataSet);
            } else {
                f->EditMask = ResolveEditMaskText(spec.editMask.isEmpty() ? kindMask : spec.editMask, DataSet);
            }
            if (spec.visible && spec.groupBy.size() == 1 && spec.groupBy[0] >= u'1' && spec.groupBy[0] <= u'4')
                groupSort << f->FieldName();
            const QString values = spec.pickValues.isEmpty() ? kindValues : spec.pickValues;
            const QString texts = spec.pickValues.isEmpty() ? kindTexts : spec.pickList;
            if (f->Tag == 0 && !values.isEmpty())
                f->Tag = 7;
            AddPickLines(nnDDListValues, f->FieldName(), ViewId, values, texts);
        }
        if (spec.aggregate == 11 || spec.aggregate == 12 || spec.aggregate == 22 || spec.aggregate == 23)
            ++extra;
    }
    std::stable_sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (size_t k = 0; k < placed.size(); ++k)
        placed[k].second->SetIndex(std::min(int(k), DataSet->FieldCount() - 1));

    for (const QString &line : Lines(LayoutValue(LayoutId, QStringLiteral("Diff_DisplayFormat")))) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        TField *f = eq > 0 ? DataSet->FindField(line.left(eq).trimmed()) : nullptr;
        if (!f)
            continue;
        const QString format = ResolveFormatText(line.mid(eq + 1), DataSet);
        if (format.compare(QLatin1String("image"), Qt::CaseInsensitive) == 0)
            f->Tag = 11;
        else if (auto *dt = dynamic_cast<TDateTimeField *>(f))
            dt->DisplayFormat = format;
        else if (auto *n = dynamic_cast<TNumericField *>(f))
            n->DisplayFormat = format;
    }

    QStringList treeHidden;
    if (displayType == u"2") {
        treeHidden = ViewValue(ViewId, QStringLiteral("CaptionFields")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        treeHidden << ViewValue(ViewId, QStringLiteral("TreeIsLeafField"));
    }
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField *f = DataSet->Fields(i);
        bool hide = IsTechnicalField(f->FieldName());
        for (const QString &h : treeHidden)
            hide = hide || (!h.trimmed().isEmpty() && h.trimmed().compare(f->FieldName(), Qt::CaseInsensitive) == 0);
        if (hide)
            f->Visible = false;
    }
    if (displayType == u"2")
        if (TField *caption = DataSet->FindField(QStringLiteral("trv__Caption"))) {
            caption->Visible = true;
            caption->SetDisplayWidth(50);
            caption->SetDisplayLabel(QStringLiteral("Drevo"));
            caption->SetIndex(0);
        }

    // The sort and grouping index.
    QStringList index, desc;
    int groupingLevel = 0;
    if (displayType == u"3" || displayType == u"5")
        index << QStringLiteral("Total_Ord");
    else if (displayType == u"4")
        index << QStringLiteral("grp__Ord") << QStringLiteral("grp__IsLeaf");
    if (displayType == u"3" || displayType == u"5") {
        const QStringList lines = LayoutId != -1 ? Lines(LayoutValue(LayoutId, QStringLiteral("Diff_FGroupBy"))) : FGroupBy;
        if (!lines.isEmpty()) {
            FGroupBy = lines;
            int count = 0;
            for (const QString &line : lines) {
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                const QString field = line.left(eq).trimmed(), kind = line.mid(eq + 1).trimmed();
                if (eq <= 0 || kind.size() != 1 || kind[0] < u'1' || kind[0] > u'4')
                    continue;
                index << field + QStringLiteral("__G") << field + QStringLiteral("__O");
                if (kind == u"2" || kind == u"4")
                    desc << field + QStringLiteral("__G");
                ++count;
            }
            groupingLevel = displayType == u"3" ? count * 2 + 1 : count;
        }
    }
    if ((displayType == u"1" || displayType == u"2") && ViewValue(ViewId, QStringLiteral("SortOnTreeIsLeaf")) == u"1")
        groupSort = QStringList{ViewValue(ViewId, QStringLiteral("TreeIsLeafField"))};
    index << groupSort;
    QStringList sorts = ExpandReportVariables(ViewValue(ViewId, QStringLiteral("SortFieldActive"))).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (!sorts.isEmpty() && ViewValue(ViewId, QStringLiteral("SortFieldDescending")) == u"1" &&
        !sorts.last().endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive))
        sorts.last() += QStringLiteral(" DESC");
    for (QString s : sorts) {
        s = s.trimmed();
        if (s.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive)) {
            s = s.chopped(5).trimmed();
            desc << s;
        }
        index << s;
    }
    index.removeAll(QString());
    if (!index.isEmpty())
        EnsureDataSetIndexEx(DataSet, QString(), index.join(QLatin1Char(';')), desc.join(QLatin1Char(';')), true,
                             groupingLevel, false);
}

// ---- generated template tables ---------------------------------------------------------------------------

namespace {

QString XmlText(QString text)
{
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    text.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    return text;
}

// One text item of a generated cell.
QString CellItem(int font, int para, bool continues, const QString &marker, const QString &text)
{
    QString out = QStringLiteral("<utext textstyleno=\"%1\" parastyleno=\"%2\"").arg(font).arg(para);
    if (continues)
        out += QStringLiteral(" br=\"0\"");
    if (!marker.isEmpty())
        out += QStringLiteral(" tag=\"") + XmlText(marker) + QLatin1Char('"');
    return out + QLatin1Char('>') + XmlText(text) + QStringLiteral("</utext>");
}

struct TBorders
{
    bool left = false, top = false, right = false, bottom = false;
};

QString BorderAttrs(const TBorders &b)
{
    const auto v = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    return QStringLiteral(" rightbordervisible=\"%1\" leftbordervisible=\"%2\" topbordervisible=\"%3\" bottombordervisible=\"%4\"")
        .arg(v(b.right), v(b.left), v(b.top), v(b.bottom));
}

// A generated cell: its width, its span, its borders (simple templates) and its items.
struct TGenCell
{
    int width = 0, span = 1;
    TBorders borders;
    QString items;
};

enum class TGenRowKind { Header, Data, Group, Footer };

int ParaOfAlignment(TAlignment a) { return a == taRightJustify ? 2 : a == taCenter ? 1 : 0; }

} // namespace

void TkReportGenerator::GenerateTableTemplate(int PrIndex, TClientDataSet *DataSet, bool Simple, bool ForEmail)
{
    Q_UNUSED(PrIndex)
    Q_UNUSED(ForEmail) // the e-mail variants print the same table
    const int layout = PrintTableLayoutId;
    // A grid's own printout reads the print options the view carries; a report's table its layout's.
    const auto option = [&](const char *layoutName, const char *viewName) {
        QString v = DMx_Print || layout == -1 ? ViewValue(ksViewId, QLatin1String(layoutName))
                                              : LayoutValue(layout, QLatin1String(layoutName));
        if (v.isEmpty() && viewName)
            v = ViewValue(ksViewId, QLatin1String(viewName));
        return v.trimmed();
    };
    QString fontName = option("Print_FontName", "FontName");
    if (fontName.isEmpty())
        fontName = QStringLiteral("Tahoma");
    bool sizeOk = false;
    const int fontSize = option("Print_FontSize", "FontSize").toInt(&sizeOk);
    const bool columnHeader = option("Print_ColumnHeader", nullptr) != u"0";
    const bool serialNumber = option("Print_SerialNumber", nullptr) == u"1";
    const bool noBorder = option("Print_NoBorder", nullptr) == u"1";
    const bool sumBorder = option("Print_SumBorder", nullptr) != u"0";
    const bool noWrap = option("Print_AutoStrechDisabled", nullptr) == u"1";
    const bool fitToPage = option("Print_FitToPage", nullptr) == u"1";
    const bool linesBetween = option("Print_LinesBetween", nullptr) == u"1";
    QString summaryText = option("Print_SummaryText", "SummaryText");
    if (summaryText.isEmpty())
        summaryText = QStringLiteral("Skupaj:");
    const QString groupFooterText = option("Print_GroupByFooterText", "GroupByFooterText");

    // The printed fields, spread over lines that fit the page.
    std::vector<TField *> printed;
    for (int i = 0; i < DataSet->FieldCount(); ++i)
        if (IsPrintedColumn(DataSet->Fields(i)))
            printed.push_back(DataSet->Fields(i));
    const int numberWidth = ColumnWidthFromDisplayWidth(5);
    const double mmPerUnit = UnitsAreTwips ? 25.4 / 1440 : 25.4 / 96;
    std::vector<std::vector<TField *>> lines(1);
    double used = serialNumber ? numberWidth * mmPerUnit : 0;
    for (TField *f : printed) {
        const double w = ColumnWidthFromDisplayWidth(f->DisplayWidth()) * mmPerUnit;
        if (AvailablePageWidthMM > 0 && !lines.back().empty() && used + w > AvailablePageWidthMM) {
            lines.emplace_back();
            used = serialNumber ? numberWidth * mmPerUnit : 0;
        }
        lines.back().push_back(f);
        used += w;
    }
    const auto sumKind = [&](const TField *f) {
        for (const QString &line : FSum) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq > 0 && line.left(eq).trimmed().compare(f->FieldName(), Qt::CaseInsensitive) == 0)
                return line.mid(eq + 1).trimmed().left(1);
        }
        return QString();
    };
    bool anySum = false;
    for (TField *f : printed) {
        const QString k = sumKind(f);
        anySum = anySum || k == u"1" || k == u"2" || k == u"3" || k == u"4";
    }
    const bool hasTotalOrd = DataSet->FindField(QStringLiteral("Total_Ord")) != nullptr;
    const int lineCount = int(lines.size());

    // Rows of cells, each with its kind and line number.
    struct TGenRow
    {
        TGenRowKind kind;
        int line;
        std::vector<TGenCell> cells;
    };
    std::vector<TGenRow> rows;
    const auto width = [&](const TField *f) { return ColumnWidthFromDisplayWidth(f->DisplayWidth()); };
    if (columnHeader)
        for (int l = 0; l < lineCount; ++l) {
            TGenRow row{TGenRowKind::Header, l, {}};
            if (serialNumber)
                row.cells.push_back({numberWidth, 1, {}, CellItem(1, 1, false, QString(), QStringLiteral("No."))});
            for (TField *f : lines[size_t(l)])
                row.cells.push_back({width(f), 1, {}, CellItem(1, ParaOfAlignment(f->Alignment), false,
                                                            QLatin1Char('{') + f->FieldName() + QLatin1Char('}'), f->DisplayLabel())});
            row.cells.front().items += CellItem(1, 0, true, QString(), QStringLiteral("{header_row}"));
            rows.push_back(std::move(row));
        }
    int totalWidth = serialNumber ? numberWidth : 0;
    for (TField *f : lines.front())
        totalWidth += width(f);
    const int columns = int(lines.front().size()) + (serialNumber ? 1 : 0);
    const auto groupRow = [&](const QString &field, bool header) {
        TGenRow row{TGenRowKind::Group, 0, {}};
        const QString inner = header ? CellItem(0, 0, false, QString(), QStringLiteral("{groupBy_header_") + field + QStringLiteral("_row}")) +
                                           CellItem(1, 0, true, QStringLiteral("{header:") + field + QLatin1Char('}'), field) +
                                           CellItem(1, 0, true, QString(), QStringLiteral(": ")) +
                                           CellItem(1, 0, true, QLatin1Char('{') + field + QStringLiteral("__G}"), field)
                                     : CellItem(0, 0, false, QString(), QStringLiteral("{groupBy_footer_") + field + QStringLiteral("_row}")) +
                                           (groupFooterText.isEmpty() ? QString() : CellItem(1, 0, true, QString(), groupFooterText));
        TGenCell cell{totalWidth, columns, {}, QString()};
        cell.items = QStringLiteral("<table rows=\"1\" cols=\"1\" width=\"%1\" cellborderwidth=\"0\" leftbordervisible=\"0\" "
                                    "topbordervisible=\"0\" rightbordervisible=\"0\" bottombordervisible=\"0\"><row valign=\"top\">"
                                    "<cell width=\"%1\">%2</cell></row></table>")
                         .arg(totalWidth)
                         .arg(inner);
        row.cells.push_back(cell);
        return row;
    };
    QStringList groups;
    for (const QString &line : FGroupBy) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.mid(eq + 1).trimmed() != u"9" && DataSet->FindField(line.left(eq).trimmed() + QStringLiteral("__G")))
            groups << line.left(eq).trimmed();
    }
    for (const QString &g : groups)
        rows.push_back(groupRow(g, true));
    for (int l = 0; l < lineCount; ++l) {
        TGenRow row{TGenRowKind::Data, l, {}};
        if (serialNumber)
            row.cells.push_back({numberWidth, 1, {}, CellItem(0, 2, false, QString(), QStringLiteral("{index}."))});
        for (TField *f : lines[size_t(l)]) {
            const QString marker = QLatin1Char('{') + (linesBetween || lineCount > 1 ? QStringLiteral("cl:") : QString()) +
                                   f->FieldName() + QLatin1Char('}');
            QString item;
            if (sumKind(f) == u"7") {
                const int w = width(f);
                item = QStringLiteral("<hotimage textstyleno=\"0\" parastyleno=\"%1\" tag=\"{barcode:128B:%2}\" class=\"TMetafile\" "
                                      "width=\"%3\" height=\"%4\" img=\"0100000000000000\"/>")
                           .arg(ParaOfAlignment(f->Alignment))
                           .arg(XmlText(f->FieldName()))
                           .arg(w)
                           .arg(w / 3);
            } else {
                item = CellItem(0, ParaOfAlignment(f->Alignment), false, marker, f->DisplayLabel());
            }
            row.cells.push_back({width(f), 1, {}, item});
        }
        row.cells.front().items += CellItem(0, 0, true, QString(), QStringLiteral("{n_row}"));
        rows.push_back(std::move(row));
    }
    for (qsizetype g = groups.size() - 1; g >= 0; --g)
        rows.push_back(groupRow(groups[g], false));
    if (anySum)
        for (int l = 0; l < lineCount; ++l) {
            TGenRow row{TGenRowKind::Footer, l, {}};
            std::vector<TGenCell> cells;
            if (serialNumber)
                cells.push_back({numberWidth, 1, {}, QString()});
            int leading = serialNumber ? 1 : 0;
            bool totalSeen = false;
            for (TField *f : lines[size_t(l)]) {
                const QString k = sumKind(f);
                QString marker;
                if ((k == u"1" || k == u"2") && hasTotalOrd)
                    marker = QLatin1Char('{') + f->FieldName() + QLatin1Char('}');
                else if (k == u"1")
                    marker = QStringLiteral("{SUM([") + f->FieldName() + QStringLiteral("])}");
                else if (k == u"2")
                    marker = QStringLiteral("{SUM([IsLeaf] * [") + f->FieldName() + QStringLiteral("])}");
                else if (k == u"3")
                    marker = QStringLiteral("{last:") + f->FieldName() + QLatin1Char('}');
                else if (k == u"4")
                    marker = QStringLiteral("{first:") + f->FieldName() + QLatin1Char('}');
                if (!marker.isEmpty())
                    totalSeen = true;
                if (!totalSeen)
                    ++leading;
                cells.push_back({width(f), 1, {},
                                 marker.isEmpty() ? QString() : CellItem(1, ParaOfAlignment(f->Alignment), false, marker, f->DisplayLabel())});
            }
            if (l == 0 && leading > 0) {
                // The leading cells hold the summary text across them.
                TGenCell merged{0, leading, {}, CellItem(1, 0, false, QString(), summaryText)};
                for (int c = 0; c < leading; ++c)
                    merged.width += cells[size_t(c)].width;
                cells.erase(cells.begin(), cells.begin() + leading);
                cells.insert(cells.begin(), merged);
            }
            for (TGenCell &c : cells)
                if (c.items.isEmpty())
                    c.items = CellItem(0, 0, false, QString(), QString());
            cells.front().items += CellItem(0, 0, true, QString(), QStringLiteral("{footer_row}"));
            row.cells = std::move(cells);
            rows.push_back(std::move(row));
        }

    // Borders of simple templates.
    int headerLines = 0;
    for (const TGenRow &r : rows)
        headerLines += r.kind == TGenRowKind::Header ? 1 : 0;
    if (Simple)
        for (TGenRow &r : rows) {
            const int n = int(r.cells.size());
            for (int c = 0; c < n; ++c) {
                TBorders &b = r.cells[size_t(c)].borders;
                const bool firstCell = c == 0, lastCell = c == n - 1;
                switch (r.kind) {
                case TGenRowKind::Header:
                    if (noBorder)
                        break;
                    b.left = firstCell;
                    b.right = lastCell;
                    b.top = r.line == 0;
                    b.bottom = r.line == headerLines - 1;
                    break;
                case TGenRowKind::Data:
                    b.bottom = linesBetween && r.line == lineCount - 1;
                    break;
                case TGenRowKind::Footer:
                    b.top = r.line == 0 && sumBorder;
                    break;
                case TGenRowKind::Group:
                    break;
                }
            }
        }

    const QString cellBorder = noBorder ? QStringLiteral("0") : UnitsAreTwips ? QStringLiteral("15") : QStringLiteral("1");
    const QString padding = UnitsAreTwips ? QStringLiteral("30") : QStringLiteral("2");
    const auto tableHead = [&](int rowCount, int colCount, int tableWidth, int headerRows) {
        QString t = QStringLiteral("<table rows=\"{rows}\" cols=\"{cols}\" width=\"{width}\" cellborderwidth=\"{cellborderwidth}\" "
                                   "cellvpadding=\"{cellvpadding}\" cellhpadding=\"{cellhpadding}\"");
        if (headerRows > 0)
            t += QStringLiteral(" headerrowcount=\"%1\"").arg(headerRows);
        t += QLatin1Char('>');
        t.replace(QStringLiteral("{rows}"), QString::number(rowCount));
        t.replace(QStringLiteral("{cols}"), QString::number(colCount));
        t.replace(QStringLiteral("{width}"), fitToPage ? QStringLiteral("-100") : QString::number(tableWidth));
        t.replace(QStringLiteral("{cellborderwidth}"), cellBorder);
        t.replace(QStringLiteral("{cellvpadding}"), padding);
        t.replace(QStringLiteral("{cellhpadding}"), padding);
        return t;
    };
    const auto cellText = [&](const TGenCell &c, bool borders) {
        QString t = QStringLiteral("<cell width=\"%1\"").arg(c.width);
        if (c.span > 1)
            t += QStringLiteral(" colspan=\"%1\"").arg(c.span);
        if (noWrap)
            t += QStringLiteral(" wrap=\"0\"");
        if (borders)
            t += BorderAttrs(c.borders);
        return t + QLatin1Char('>') + c.items + QStringLiteral("</cell>");
    };
    int maxCols = 0;
    for (const TGenRow &r : rows) {
        int n = 0;
        for (const TGenCell &c : r.cells)
            n += c.span;
        maxCols = std::max(maxCols, n);
    }
    QString table;
    if (Simple) {
        table = tableHead(int(rows.size()), maxCols, totalWidth, headerLines);
        for (const TGenRow &r : rows) {
            table += QStringLiteral("<row valign=\"top\">");
            for (const TGenCell &c : r.cells)
                table += cellText(c, true);
            table += QStringLiteral("</row>");
        }
        table += QStringLiteral("</table>");
    } else {
        // Each line of a record is a table of its own in the one cell of its row.
        table = tableHead(int(rows.size()), 1, totalWidth, headerLines);
        for (const TGenRow &r : rows) {
            int w = 0;
            for (const TGenCell &c : r.cells)
                w += c.width;
            table += QStringLiteral("<row valign=\"top\"><cell width=\"%1\">").arg(totalWidth);
            table += tableHead(1, int(r.cells.size()), w, 0) + QStringLiteral("<row valign=\"top\">");
            for (const TGenCell &c : r.cells)
                table += cellText(c, false);
            table += QStringLiteral("</row></table></cell></row>");
        }
        table += QStringLiteral("</table>");
    }

    const int size = sizeOk && fontSize > 0 ? fontSize : 10;
    const auto font = [&](bool bold, bool jump) {
        QString f = QStringLiteral("<font underlinecolor=\"clNone\" size=\"{size}\" fontname=\"{font}\" name=\"Normal\" bold=\"{bold}\" "
                                   "italic=\"{italic}\" unicode=\"1\" ");
        f.replace(QStringLiteral("{size}"), QString::number(size));
        f.replace(QStringLiteral("{font}"), XmlText(fontName));
        f.replace(QStringLiteral("{bold}"), bold ? QStringLiteral("1") : QStringLiteral("0"));
        f.replace(QStringLiteral("{italic}"), QStringLiteral("0"));
        if (jump)
            f += QStringLiteral("jump=\"1\" ");
        return f + QStringLiteral("/>");
    };
    const auto para = [&](const char *align, int indent) {
        QString p = QStringLiteral("<para borderintwidth=\"15\" align=\"{align}\" borderwidth=\"15\" ");
        p.replace(QStringLiteral("{align}"), QLatin1String(align));
        if (indent != 0)
            p += QStringLiteral("leftindent=\"%1\" ").arg(indent);
        return p + QStringLiteral("/>");
    };
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<rvxml>");
    text += QStringLiteral("<docparameters pageheight=\"11.692913386\" pagewidth=\"8.2677165354\" leftmargin=\"1.25\" "
                           "topmargin=\"1\" rightmargin=\"1.25\" bottommargin=\"1\" headery=\"0.5\" footery=\"0.5\"/>");
    text += UnitsAreTwips ? QStringLiteral("<style units=\"twips\">") : QStringLiteral("<style>");
    text += font(false, false) + font(true, false) + font(false, true) + font(true, true);
    text += para("left", 0) + para("center", 0) + para("right", 0) + para("justify", 0) + para("left", GeneratedTableIndent);
    text += QStringLiteral("</style><document>") + table + QStringLiteral("</document>\r\n</rvxml>");
    FGeneratedFileName = text;
    DebugDumpXml(text, QStringLiteral("generatedTemplateTable"));
}

void TkReportGenerator::CreateTableTemplateOfDataSet(int LayoutId)
{
    // Without the caller's data the table is the print table PrIndex of the request: the editor asks the
    // server for a report's table definitions and generates the chosen one.
    std::unique_ptr<TClientDataSet> printTable;
    TClientDataSet *data = ClientDataSet;
    if (!data) {
        printTable.reset(LoadPrintTable(PrIndex, QString()));
        data = printTable.get();
    }
    if (!data)
        throw Exception(QStringLiteral("There is no data for the table."));
    AvailablePageWidthMM = CreateTableTemplate_PageWidth;
    UnitsAreTwips = CreateTableTemplate_UnitsAreTweeps;
    // The caller's paragraph indent, for the table's paragraph style.
    GeneratedTableIndent = DocumentData.trimmed().toInt();
    SetupReportDataSet(data, ksViewId, LayoutId);
    try {
        GenerateTableTemplate(PrIndex, data, CreateTableTemplate_Simple, CreateTableTemplate_ForEmail);
    } catch (...) {
        UndoLayoutOverrides();
        throw;
    }
    UndoLayoutOverrides();
}
