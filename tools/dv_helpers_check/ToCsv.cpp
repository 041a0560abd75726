#include "Commands.h"

#include "Client/helpers/kOfficeChecks.h"

int RunToCsv(const QStringList &args)
{
    if (args.size() != 2)
        return UsageError;
    ConvertExcelFileToCsv(args[0], args[1]);
    return 0;
}
