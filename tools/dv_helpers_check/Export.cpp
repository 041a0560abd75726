#include "Commands.h"

#include "Client/helpers/kDataSetExport.h"
#include "Platform/data/ClientDataSet.h"

#include <QFileInfo>

#include <cstdio>

int RunExport(const QStringList &args)
{
    if (args.size() != 3)
        return UsageError;
    bool ok = false;
    const int kind = args[1].toInt(&ok);
    if (!ok || kind < 1 || kind > 9)
        return UsageError;
    TClientDataSet dataSet;
    dataSet.LoadFromFile(args[0]);
    ExportDataSetAs(&dataSet, nullptr, kind, args[2]);
    const QString written = kind == 4 ? WorkbookFileName(args[2]) : args[2];
    if (!QFileInfo::exists(written))
        return 1; // the error box has said why
    std::printf("%d rows written to %s\n", dataSet.RecordCount(), written.toLocal8Bit().constData());
    return 0;
}
