/*
 * Builds a printable HTML page from one or two data sets. ListPrintoutHtml writes the heading and
 * filter text, then has TableOf turn a data set into a table. For a nested layout it passes a
 * callback that TableOf runs after each master row and that calls TableOf again for the detail
 * data set. The tables are read through the data sets' own cursors, so TableOf remembers the
 * position and goes back to it. VrstaDokPrint takes the same description but goes through the
 * report instead.
 */
#include "Client/session/TksDM.h"

#include "Platform/data/DataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"


#include <map>

namespace {

bool Printable(const TField *f)
{
    return f->Visible && f->DataType() != ftDataSet && !f->FieldName().contains(QLatin1String("__"));
}

// The text begins with a blank because it is put directly behind the tag name; any other alignment
// adds nothing to the tag.
QString Align(const TField *f)
{
    switch (f->Alignment) {
    case taRightJustify: return QStringLiteral(" align=\"right\"");
    case taCenter: return QStringLiteral(" align=\"center\"");
    default: return QString();
    }
}

QStringList SumFields(const QString &Sums)
{
    // Only the part before the first equals sign counts: "Amount=x; Qty" gives Amount and Qty.
    QStringList fields;
    for (const QString &entry : Sums.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        fields << entry.section(QLatin1Char('='), 0, 0).trimmed();
    return fields;
}

// One table of the data set's visible columns; Rows writes its rows (and what follows each).
QString TableOf(TDataSet *ds, const QString &FirstGroupField, const QString &Sums,
                const std::function<void(QString &)> &AfterRow)
{
    QList<TField *> columns;
    for (int i = 0; i < ds->FieldCount(); ++i)
        if (Printable(ds->Fields(i)))
            columns << ds->Fields(i);
    // Without a printable column there is no table at all, and AfterRow is not run either.
    if (columns.isEmpty())
        return QString();
    QString html = QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\"><tr>");
    for (const TField *f : std::as_const(columns))
        html += QStringLiteral("<th%1>%2</th>").arg(Align(f), f->DisplayLabel().toHtmlEscaped());
    html += QStringLiteral("</tr>");
    const QStringList sumFields = SumFields(Sums);
    std::map<QString, double> totals;
    // The group field need not be among the printed columns. An unknown name gives a null pointer
    // here and the table is then written without group rows.
    const TField *group = FirstGroupField.isEmpty() ? nullptr : ds->FindField(FirstGroupField);
    QString lastGroup;
    bool first = true;
    const TBookmark kept = ds->GetBookmark();
    for (ds->First(); !ds->Eof(); ds->Next()) {
        // A heading is written whenever the displayed value differs from the row before, so the
        // rows must come sorted by this field: values A, A, B give two headings, but A, B, A give
        // three.
        if (group && (first || group->DisplayText() != lastGroup)) {
            lastGroup = group->DisplayText();
            html += QStringLiteral("<tr><td colspan=\"%1\"><b>%2: %3</b></td></tr>")
                            .arg(columns.size())
                            .arg(group->DisplayLabel().toHtmlEscaped(), lastGroup.toHtmlEscaped());
        }
        first = false;
        html += QStringLiteral("<tr>");
        for (const TField *f : std::as_const(columns)) {
            html += QStringLiteral("<td%1>%2</td>").arg(Align(f), f->DisplayText().toHtmlEscaped());
            // Text that is not a number, an empty value included, adds 0. The name is matched
            // without regard to case, but the total is kept under the field's own name.
            if (sumFields.contains(f->FieldName(), Qt::CaseInsensitive))
                totals[f->FieldName()] += f->AsString().toDouble();
        }
        html += QStringLiteral("</tr>");
        // The callback runs while the cursor still stands on the row just written, so it sees the
        // data that belongs to that row.
        if (AfterRow) {
            QString below;
            AfterRow(below);
            // The nested HTML goes in last, so percent signs in it, as in its own width of 100%,
            // are not taken for placeholders.
            if (!below.isEmpty())
                html += QStringLiteral("<tr><td></td><td colspan=\"%1\">%2</td></tr>").arg(columns.size() - 1).arg(below);
        }
    }
    // The map stays empty when there were no rows or no printed column is summed, and then there
    // is no totals row. Values 2.5 and 1.25 print as 3.75.
    if (!totals.empty()) {
        html += QStringLiteral("<tr>");
        for (const TField *f : std::as_const(columns)) {
            const auto t = totals.find(f->FieldName());
            html += QStringLiteral("<td%1><b>%2</b></td>")
                            .arg(Align(f), t == totals.end() ? QString() : QString::number(t->second, 'f', 2));
        }
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");
    if (ds->BookmarkValid(kept))
        ds->GotoBookmark(kept);
    return html;
}

} // namespace

QString TksDM::ListPrintoutHtml(const TListPrintout &P)
{
    QString html = QStringLiteral("<html><body%1>").arg(P.RightToLeft ? QStringLiteral(" dir=\"rtl\"") : QString());
    html += QStringLiteral("<h3>%1</h3>").arg(P.Title.toHtmlEscaped());
    if (!P.FilterDescription.isEmpty())
        html += QStringLiteral("<p>%1</p>").arg(P.FilterDescription.toHtmlEscaped());
    // Without a master, the detail data set takes its place as the main table, and DetailSums is
    // used for its totals below.
    TDataSet *master = P.MasterDataSet ? P.MasterDataSet : P.DetailDataSet;
    if (!master || !master->Active())
        return html + QStringLiteral("</body></html>");
    std::function<void(QString &)> details;
    if (P.DetailsPerMasterRow && P.DetailDataSet && P.DetailDataSet != master) {
        details = [&P](QString &below) {
            if (P.DetailDataSet->Active() && !P.DetailDataSet->IsEmpty())
                below = TableOf(P.DetailDataSet, QString(), P.DetailSums, nullptr);
        };
    }
    html += TableOf(master, P.FirstGroupField, P.MasterDataSet ? P.MasterSums : P.DetailSums, details);
    if (!P.DetailsPerMasterRow && P.MasterDataSet && P.DetailDataSet && P.DetailDataSet->Active())
        html += QStringLiteral("<br/>") + TableOf(P.DetailDataSet, QString(), P.DetailSums, nullptr);
    return html + QStringLiteral("</body></html>");
}

QString TksDM::VrstaDokPrint(const TListPrintout &P)
{
    return PrintListThroughReport(P);
}
