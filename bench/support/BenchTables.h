#pragma once

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Variant.h"

#include <QString>

#include <utility>
#include <vector>

// A cached metadata table of a benchmark's data module, filled as a synchronisation would: these fields
// (texts 200 characters wide) and rows, loaded as one data packet.
inline void FillBenchTable(TClientDataSet *table, const std::vector<std::pair<QString, TFieldType>> &fields,
                           const std::vector<std::vector<Variant>> &rows)
{
    TClientDataSet cds;
    for (const auto &[name, type] : fields)
        cds.FieldDefs()->Add(name, type, type == ftWideString ? 200 : 0);
    cds.CreateDataSet();
    for (const auto &row : rows)
        cds.AppendRecord(row);
    cds.MergeChangeLog();
    table->SetData(cds.Data());
}

// The same from a field list written "Name:kind;..." (i integer, s text).
inline void FillBenchTable(TClientDataSet *table, const QString &fields, const std::vector<std::vector<Variant>> &rows)
{
    std::vector<std::pair<QString, TFieldType>> defs;
    for (const QString &f : fields.split(QLatin1Char(';')))
        defs.emplace_back(f.section(QLatin1Char(':'), 0, 0),
                          f.section(QLatin1Char(':'), 1) == QLatin1String("s") ? ftWideString : ftInteger);
    FillBenchTable(table, defs, rows);
}

// The record a formula or condition benchmark reads: "Naziv", "Status" and "Znesek", then text fields
// "Polje3".. up to Fields in all, one row.
inline void FillFormulaRecord(TClientDataSet &record, int Fields, int Status, double Amount)
{
    record.FieldDefs()->Add(QStringLiteral("Naziv"), ftWideString, 60);
    record.FieldDefs()->Add(QStringLiteral("Status"), ftInteger);
    record.FieldDefs()->Add(QStringLiteral("Znesek"), ftFloat);
    for (int i = 3; i < Fields; ++i)
        record.FieldDefs()->Add(QStringLiteral("Polje%1").arg(i), ftWideString, 40);
    record.CreateDataSet();
    std::vector<Variant> values = {QStringLiteral("Kovinarstvo Kranj d.o.o."), Status, Amount};
    for (int i = 3; i < Fields; ++i)
        values.emplace_back(QStringLiteral("vrednost %1").arg(i));
    record.AppendRecord(values);
}
