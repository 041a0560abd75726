#include "Commands.h"

#include "Client/helpers/kOfficeDocuments.h"
#include "Platform/office/OoxmlCustomProperties.h"

#include <cstdio>

int RunDocProps(const QStringList &args)
{
    if (args.isEmpty())
        return UsageError;
    const QString &file = args[0];
    if (args.size() > 1)
        SetOfficeDocumentProperties(file, args.mid(1), false, !file.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive));
    for (const auto &[name, value] : ReadOoxmlCustomProperties(file))
        std::printf("%s=%s\n", name.toLocal8Bit().constData(), value.toLocal8Bit().constData());
    return 0;
}
