#pragma once

// A call of a page's script function by name with its arguments, as the page modules make it from any
// thread; the browser carries it to the page's window thread.

#include <QString>
#include <QVariantList>

#include <functional>

using TQlPageCall = std::function<void(const QString &function, const QVariantList &arguments)>;

// A page call's arguments by position; a missing or unreadable one gives the fallback.
inline QString PageArg(const QVariantList &args, int i) { return args.value(i).toString(); }
inline int PageIntArg(const QVariantList &args, int i, int fallback)
{
    bool ok = false;
    const int v = args.value(i).toInt(&ok);
    return ok ? v : fallback;
}
inline bool PageBoolArg(const QVariantList &args, int i, bool fallback)
{
    return i < args.size() && !args.at(i).isNull() ? args.at(i).toBool() : fallback;
}
