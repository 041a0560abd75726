/*
 * Turns a flat packet of sorted rows into one with header, footer and total rows for display types
 * 3, 4 and 5. GroupedPacket goes over the rows twice: first it copies them and adds up the sums of
 * each group path, so that a header can carry sums of rows that follow it; then it compares each
 * row with the open groups and writes through TGroupedWriter. The two text parsers yield the group
 * and sum field names. Rows with equal group values must be adjacent, since a changed value closes
 * the group.
 */
#include "StandIn/AppServer/GroupedAnswers.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"

#include <QHash>
#include <QRegularExpression>

#include <vector>

// For "Region=1;Name=0;Year DESC=1" the result is Region and Year. An item without "=" is skipped
// as well.
QStringList GroupItemsOfSortText(const QString &sortText)
{
    QStringList groups;
    for (const QString &item : sortText.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq < 0 || item.mid(eq + 1).trimmed() != QLatin1String("1"))
            continue;
        QString name = item.left(eq).trimmed();
        // The direction is cut off because the rest must name a field of the rows; the five
        // characters are " DESC" with its space.
        if (name.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive))
            name.chop(5);
        groups << name.trimmed();
    }
    return groups;
}

QStringList SumFieldsOfFSumText(const QString &fsumText)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList sums;
    for (const QString &line : fsumText.split(breaks, Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Drops lines without "=" and lines whose name is empty.
        if (eq <= 0)
            continue;
        bool ok = false;
        // Only the part before the first colon is the code: "Amount=2:0" gives 2. A code that is
        // no number clears ok, and the line is skipped.
        const int code = line.mid(eq + 1).section(QLatin1Char(':'), 0, 0).toInt(&ok);
        if (ok && code > 0)
            sums << line.left(eq).trimmed();
    }
    return sums;
}

namespace {

struct TRow
{
    // By source field index, with an empty Variant for a null field.
    std::vector<Variant> Values;
    QStringList Keys; // the group values, outermost first
};

bool IsNumeric(TFieldType t) { return t == ftInteger || t == ftSmallint || t == ftFloat || t == ftCurrency || t == ftLargeint || t == ftBCD; }

// Rows of the answer: the source's values, then the pseudo-fields.
class TGroupedWriter
{
public:
    // The source's fields are defined first, so index i means the same field in source and out;
    // Write copies by index and relies on this. A group field Region then adds Region__O and
    // Region__G.
    TGroupedWriter(TClientDataSet &source, const TGroupedAnswer &g) : g(g)
    {
        for (int i = 0; i < source.FieldCount(); ++i) {
            const TField *f = source.Fields(i);
            out.FieldDefs()->Add(f->FieldName(), f->DataType(), f->Size());
        }
        sourceCount = source.FieldCount();
        for (const QString &f : g.GroupFields) {
            out.FieldDefs()->Add(f + QStringLiteral("__O"), ftInteger);
            out.FieldDefs()->Add(f + QStringLiteral("__G"), ftInteger);
        }
        for (const char *name : {"grp__Level", "grp__IsLeaf", "grp__Visible", "grp__Ord", "Total_Ord", "Data_Ord"})
            out.FieldDefs()->Add(QString::fromLatin1(name), ftInteger);
        out.CreateDataSet();
        out.SetLogChanges(false);
    }

    // One row: the source's values (empty for grouping rows), the given group values and pseudo-fields.
    void Write(const std::vector<Variant> *values, const QStringList &keys, const std::vector<int> &roles,
               const std::vector<int> &numbers, int level, int isLeaf, int visible, int totalOrd, int dataOrd,
               const QHash<QString, double> *sums)
    {
        out.Append();
        // Null values are not set, so they stay null in the new row.
        if (values)
            for (int i = 0; i < sourceCount; ++i)
                if (!VarIsNull((*values)[size_t(i)]) && !VarIsEmpty((*values)[size_t(i)]))
                    out.Fields(i)->SetValue((*values)[size_t(i)]);
        // A header or footer of level l passes l + 1 keys, so the group fields of deeper levels
        // stay empty.
        for (int l = 0; l < keys.size() && l < g.GroupFields.size(); ++l)
            if (TField *f = out.FindField(g.GroupFields[l]))
                f->SetAsString(keys[l]);
        // A tree node shows its own innermost value: for the keys North and 2020 the tree column
        // gets "2020".
        if (g.DisplayType == 4 && !values && !g.TreeField.isEmpty() && !keys.isEmpty())
            if (TField *f = out.FindField(g.TreeField))
                f->SetAsString(keys.last());
        for (int l = 0; l < g.GroupFields.size(); ++l) {
            out.FieldByName(g.GroupFields[l] + QStringLiteral("__O"))->SetAsInteger(roles[size_t(l)]);
            out.FieldByName(g.GroupFields[l] + QStringLiteral("__G"))->SetAsInteger(numbers[size_t(l)]);
        }
        if (sums)
            for (auto it = sums->begin(); it != sums->end(); ++it)
                if (TField *f = out.FindField(it.key()))
                    f->SetAsFloat(it.value());
        out.FieldByName(QStringLiteral("grp__Level"))->SetAsInteger(level);
        out.FieldByName(QStringLiteral("grp__IsLeaf"))->SetAsInteger(isLeaf);
        out.FieldByName(QStringLiteral("grp__Visible"))->SetAsInteger(visible);
        // Counts from 1 in the order of writing, so the order of the Write calls is the order of
        // the answer.
        out.FieldByName(QStringLiteral("grp__Ord"))->SetAsInteger(++ord);
        out.FieldByName(QStringLiteral("Total_Ord"))->SetAsInteger(totalOrd);
        out.FieldByName(QStringLiteral("Data_Ord"))->SetAsInteger(dataOrd);
        out.Post();
    }

    QByteArray Data() const { return out.Data(); }

private:
    // Held by reference: the grouping must outlive the writer.
    const TGroupedAnswer &g;
    TClientDataSet out;
    int sourceCount = 0;
    int ord = 0;
};

} // namespace

// Two rows with the regions A and B, grouped by region in display 3, become seven: header, row and
// footer for A, the same for B, then the total. The tree display writes no footers and no total,
// which leaves four.
QByteArray GroupedPacket(const QByteArray &packet, const TGroupedAnswer &grouping)
{
    if ((grouping.DisplayType != 3 && grouping.DisplayType != 4 && grouping.DisplayType != 5)
        || grouping.GroupFields.isEmpty())
        return packet;
    TClientDataSet source;
    source.SetData(packet);
    for (const QString &f : grouping.GroupFields)
        if (!source.FindField(f))
            throw Exception(QStringLiteral("The grouping names \"%1\", which the rows do not have.").arg(f));
    QStringList sums;
    // Unlike an unknown group field, an unknown or non-numeric sum field is dropped without an
    // error.
    for (const QString &f : grouping.SumFields)
        if (const TField *field = source.FindField(f); field && IsNumeric(field->DataType()))
            sums << field->FieldName();

    // The rows and the sums of every group, by the path of its group values.
    std::vector<TRow> rows;
    // The key is the group values from the outermost down, joined with the character 0x1F, so
    // equal years under different regions keep separate sums.
    QHash<QString, QHash<QString, double>> groupSums;
    QHash<QString, double> totals;
    const int k = int(grouping.GroupFields.size());
    for (source.First(); !source.Eof(); source.Next()) {
        TRow row;
        for (int i = 0; i < source.FieldCount(); ++i)
            row.Values.push_back(source.Fields(i)->IsNull() ? Variant() : source.Fields(i)->Value());
        for (const QString &f : grouping.GroupFields)
            row.Keys << source.FieldByName(f)->AsString();
        for (const QString &s : sums) {
            const double v = source.FieldByName(s)->AsFloat();
            totals[s] += v;
            // A row counts in its group at every level: the keys North and 2020 add v to the path
            // North and to the path North, 2020.
            for (int l = 1; l <= k; ++l)
                groupSums[QStringList(row.Keys.mid(0, l)).join(QChar(0x1F))][s] += v;
        }
        rows.push_back(std::move(row));
    }

    TGroupedWriter writer(source, grouping);
    // counters holds the last number given out at each level and numbers that of the open group.
    // Counters do not restart under a new outer group, so a level's numbers run on through the
    // whole answer.
    std::vector<int> numbers(size_t(k), 0), counters(size_t(k), 0);
    QStringList current;
    const bool tree = grouping.DisplayType == 4;
    const bool compressed = grouping.DisplayType == 5;
    // Role -1 marks a header and 1 a footer at the given level; level -1 gives all zeros, as data
    // rows and the total need.
    auto roles = [&](int level, int role) {
        // Outer levels are inside their group; deeper levels do not apply yet.
        std::vector<int> r(size_t(k), 0);
        if (level >= 0 && level < k)
            r[size_t(level)] = role;
        return r;
    };
    // Deeper levels are zeroed because numbers still holds those of the previous group there: with
    // {2, 5}, a header of level 0 gets {2, 0}.
    auto numbersUpTo = [&](int level) {
        std::vector<int> n(size_t(k), 0);
        for (int l = 0; l <= level && l < k; ++l)
            n[size_t(l)] = numbers[size_t(l)];
        return n;
    };
    auto closeTo = [&](int level) {
        // The footers of the open groups from the deepest down to level.
        if (tree)
            return;
        // Deepest first, so that footers nest inside their outer group. The list of open groups is
        // left as it is; the caller shortens it.
        for (int l = int(current.size()) - 1; l >= level; --l) {
            const QStringList path = current.mid(0, l + 1);
            const auto sumsOf = groupSums.value(path.join(QChar(0x1F)));
            writer.Write(nullptr, path, roles(l, 1), numbersUpTo(l), l, 1, compressed ? (l == 0 ? 1 : 0) : 1, 0, 0, &sumsOf);
        }
    };
    for (const TRow &row : rows) {
        int from = 0;
        // Finds the outermost level that changed. After North, 2019 a row with North, 2020 gives
        // 1: North stays open and only the year is closed and reopened. When from reaches k, the
        // row belongs to the open groups.
        while (from < k && from < current.size() && current[from] == row.Keys[from])
            ++from;
        if (from < k) {
            // Must run before current is cut and new numbers are given, since the footers take
            // their path and numbers from both.
            closeTo(from);
            current = current.mid(0, from);
            for (int l = from; l < k; ++l) {
                numbers[size_t(l)] = ++counters[size_t(l)];
                current << row.Keys[l];
                const QStringList path = current;
                const auto sumsOf = groupSums.value(path.join(QChar(0x1F)));
                // In the tree and compressed displays only the outermost headers start visible;
                // spread out headers carry 2.
                int visible;
                if (tree)
                    visible = l == 0 ? 1 : 0;
                else if (compressed)
                    visible = l == 0 ? 1 : 0;
                else
                    visible = 2;
                writer.Write(nullptr, path, roles(l, -1), numbersUpTo(l), l, 0, visible, 0, 0, &sumsOf);
            }
        }
        const int visible = tree || compressed ? 0 : 1;
        // Data rows lie below every level: closing a level closes them too.
        writer.Write(&row.Values, row.Keys, roles(-1, 0), numbers, k, 1, visible, 0, -k, nullptr);
    }
    // No further row closes the last groups, so their footers are written here. Without rows
    // nothing is open and nothing is written.
    closeTo(0);
    // The total row has no group values and is the one row with Total_Ord 1. It is written even
    // when there are no rows, then without sums.
    if (!tree)
        writer.Write(nullptr, {}, roles(-1, 0), std::vector<int>(size_t(k), 0), 0, 1, 1, 1, 0, &totals);
    return writer.Data();
}
