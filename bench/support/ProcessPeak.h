#pragma once

#include <QByteArray>
#include <QFile>

#include <cstring>

#include <malloc.h>

// The process's resident set ("VmRSS:") or its peak since the last reset ("VmHWM:"), in bytes.
inline qint64 ProcessStatusBytes(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').front().toLongLong() * 1024;
    return -1;
}

// Starts a new peak at the current resident set (Linux "clear_refs" 5) and gives that set in bytes. The
// heap's free pages go back to the system first: what the set-up freed would otherwise be reused unseen.
inline qint64 ResetProcessPeak()
{
    malloc_trim(0);
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
    return ProcessStatusBytes("VmRSS:");
}
