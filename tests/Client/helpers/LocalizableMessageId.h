#pragma once

#include <QString>

// The localisation id of a localisable message segment, 0 when the text is none.
inline int MessageId(const QString &message)
{
    if (!message.startsWith(QLatin1String("/LCSD/")))
        return 0;
    return message.mid(6, message.indexOf(QLatin1String("/LCCD/")) - 6).toInt();
}
