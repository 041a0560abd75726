#pragma once

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Variant.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>

inline std::ostream &operator<<(std::ostream &os, const QString &s) { return os << s.toStdString(); }

// Small tables for the data set tests, and a way to print their rows as short texts.
namespace DataTest {

// Id (integer), Name (string 20), Amount (float); rows given as "id:name:amount".
inline std::unique_ptr<TClientDataSet> MakeTable(const QStringList &rows)
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs()->Add(QStringLiteral("Id"), ftInteger);
    ds->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
    ds->FieldDefs()->Add(QStringLiteral("Amount"), ftFloat);
    ds->CreateDataSet();
    for (const QString &r : rows) {
        const QStringList p = r.split(QLatin1Char(':'));
        ds->Append();
        ds->FieldByName(QStringLiteral("Id"))->SetAsInteger(p.value(0).toInt());
        if (p.size() > 1 && p[1] != QLatin1String("<null>"))
            ds->FieldByName(QStringLiteral("Name"))->SetAsString(p[1]);
        if (p.size() > 2 && !p[2].isEmpty())
            ds->FieldByName(QStringLiteral("Amount"))->SetAsFloat(p[2].toDouble());
        ds->Post();
    }
    ds->MergeChangeLog();
    ds->First();
    return ds;
}

// The values of one field over the view, joined by ",". Leaves the cursor on the first row.
inline QString Column(TClientDataSet &ds, const QString &field)
{
    QStringList out;
    ds.First();
    while (!ds.Eof()) {
        TField *f = ds.FieldByName(field);
        out << (f->IsNull() ? QStringLiteral("<null>") : f->AsString());
        ds.Next();
    }
    ds.First();
    return out.join(QLatin1Char(','));
}

} // namespace DataTest
