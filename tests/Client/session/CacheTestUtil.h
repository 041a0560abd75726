#pragma once

#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Variant.h"
#include "tests/support/ZlibCompress.h"

#include <QFile>
#include <QStringList>

#include <vector>

// A packet of the named fields ("ksViewId:i;Caption:s"; i integer, s text of textSize characters, m memo,
// d date-time) and rows, built in the test.
inline QByteArray TestPacket(const QString &fields, const std::vector<std::vector<Variant>> &rows, int textSize = 100)
{
    TClientDataSet cds;
    for (const QString &f : fields.split(QLatin1Char(';'))) {
        const QString name = f.section(QLatin1Char(':'), 0, 0);
        const QString kind = f.section(QLatin1Char(':'), 1);
        const TFieldType type = kind == QLatin1String("s")   ? ftWideString
                                : kind == QLatin1String("m") ? ftWideMemo
                                : kind == QLatin1String("d") ? ftDateTime
                                                             : ftInteger;
        cds.FieldDefs()->Add(name, type, type == ftWideString ? textSize : 0);
    }
    cds.CreateDataSet();
    for (const auto &row : rows)
        cds.AppendRecord(row);
    cds.MergeChangeLog();
    return cds.Data();
}

// One data part of a synchronisation reply: Base64 of the zlib stream of the packet.
inline QString TestPortion(const QByteArray &packet)
{
    return QString::fromLatin1(ZlibCompress(packet).toBase64());
}

// The rows of an open table as "value|value" lines of the named fields, in the table's current order.
inline QStringList TableRows(TClientDataSet *cds, const QString &fields)
{
    QStringList rows;
    if (!cds->Active())
        return {QStringLiteral("<closed>")};
    const TBookmark here = cds->GetBookmark();
    for (cds->First(); !cds->Eof(); cds->Next()) {
        QStringList values;
        for (const QString &f : fields.split(QLatin1Char(';')))
            values << cds->FieldByName(f)->AsString();
        rows << values.join(QLatin1Char('|'));
    }
    if (cds->BookmarkValid(here))
        cds->GotoBookmark(here);
    return rows;
}

// The same rows read back from the table's file, sorted by the first field's order in the file.
inline QStringList FileRows(const QString &fileName, const QString &fields)
{
    TClientDataSet cds;
    cds.LoadFromFile(fileName);
    return TableRows(&cds, fields);
}

inline QByteArray FileBytes(const QString &fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
