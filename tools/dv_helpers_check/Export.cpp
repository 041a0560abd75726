#include "Commands.h"

#include "Client/helpers/kDataSetExport.h"
#include "Platform/data/ClientDataSet.h"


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
    if (!ExportDataSetAs(&dataSet, nullptr, kind, args[2]))
        return 1; // the error box has said why
    const QString written = kind == 4 ? WorkbookFileName(args[2]) : args[2];
    std::printf("%d rows written to %s\n", dataSet.RecordCount(), written.toLocal8Bit().constData());
    return 0;
}
