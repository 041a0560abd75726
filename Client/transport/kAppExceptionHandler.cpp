/*
 * Takes exceptions that escape an event or end the program to one process-wide handler, or to
 * standard error when none is set or it throws. The entry points add a stack trace and meet in
 * Report. Threads share the handler, so handlerLock guards reading and replacing it, but the call
 * is made on a copy with the lock free.
 */
#include "Client/transport/kAppExceptionHandler.h"

#include "Platform/rtl/Exception.h"

#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <mutex>

namespace {

std::mutex handlerLock;
TAppExceptionHandler appHandler;

TAppExceptionHandler CurrentHandler()
{
    std::lock_guard guard(handlerLock);
    return appHandler;
}

void Report(QObject *sender, const std::exception &e, const QString &stackTrace)
{
    // EAbort unwinds silently.
    if (dynamic_cast<const EAbort *>(&e))
        return;
    const TAppExceptionHandler handler = CurrentHandler();
    try {
        if (handler) {
            handler(sender, e, stackTrace);
            return;
        }
    } catch (...) {
        // The handler itself failed; fall through to the plain report.
    }
    std::fprintf(stderr, "Unhandled exception: %s\n", e.what());
}

[[noreturn]] void OnTerminate()
{
    // A terminate raised while the report itself runs finds this set and goes straight to abort
    // instead of reporting again.
    static bool inside = false;
    if (!inside) {
        inside = true;
        // Null when terminate was called with no exception active; then nothing is reported.
        if (std::exception_ptr pending = std::current_exception()) {
            try {
                std::rethrow_exception(pending);
            } catch (const std::exception &e) {
                Report(nullptr, e, CurrentStackTrace());
            } catch (...) {
                const Exception unknown(QStringLiteral("Unknown exception"));
                Report(nullptr, unknown, CurrentStackTrace());
            }
        }
    }
    std::abort();
}

} // namespace

void SetAppExceptionHandler(TAppExceptionHandler handler)
{
    std::lock_guard guard(handlerLock);
    appHandler = std::move(handler);
}

bool HasAppExceptionHandler()
{
    std::lock_guard guard(handlerLock);
    return bool(appHandler);
}

// Skipping two frames, CurrentStackTrace and this function, makes the trace start at the caller.
void HandleAppException(QObject *sender, const std::exception &e) { Report(sender, e, CurrentStackTrace(2)); }

void HandleCurrentException(QObject *sender)
{
    try {
        // Rethrows to recover the exception's type; with no exception active a bare throw ends in
        // std::terminate.
        throw;
    } catch (const std::exception &e) {
        Report(sender, e, CurrentStackTrace(2));
    } catch (...) {
        const Exception unknown(QStringLiteral("Unknown exception"));
        Report(sender, unknown, CurrentStackTrace(2));
    }
}

bool DeliverGuarded(QObject *receiver, const std::function<bool()> &deliver)
{
    try {
        return deliver();
    } catch (...) {
        HandleCurrentException(receiver);
    }
    return true;
}

void InstallTerminateHandler() { std::set_terminate(OnTerminate); }

QString CurrentStackTrace(int skipFrames)
{
    void *frames[64];
    const int count = backtrace(frames, 64);
    char **symbols = backtrace_symbols(frames, count);
    QStringList lines;
    for (int i = skipFrames; i < count; ++i)
        lines << (symbols ? QString::fromLocal8Bit(symbols[i]) : QString::asprintf("%p", frames[i]));
    // backtrace_symbols allocates the array and its texts as one block, so a single free is
    // enough; free accepts null.
    std::free(symbols);
    return lines.join(QStringLiteral("\r\n"));
}
