/*
 * Holds one process-wide handler for exceptions caught at scope end, and logs a warning instead
 * when none is set or the handler itself throws.
 */
#include "Platform/rtl/ScopeGuard.h"

#include "Platform/rtl/Exception.h"

#include <QtDebug>

#include <mutex>

namespace {

std::mutex guardHandlerLock;
std::function<void(std::exception_ptr)> guardHandler;

} // namespace

void SetScopeGuardFailureHandler(std::function<void(std::exception_ptr)> handler)
{
    std::lock_guard lock(guardHandlerLock);
    guardHandler = std::move(handler);
}

void ReportScopeGuardFailure(std::exception_ptr error) noexcept
{
    try {
        std::function<void(std::exception_ptr)> handler;
        {
            // Copied under the lock but called after its release, so a handler may set a new one
            // without deadlocking.
            std::lock_guard lock(guardHandlerLock);
            handler = guardHandler;
        }
        if (handler) {
            handler(error);
            return;
        }
    } catch (...) {
        // the handler failed itself: the plain warning below still says what happened
    }
    try {
        // An exception_ptr hides its type, so rethrowing lets the catch clauses sort it.
        std::rethrow_exception(error);
    } catch (const EAbort &) {
        // silent by its nature
    } catch (const std::exception &e) {
        qWarning("a scope's closing step failed: %s", e.what());
    } catch (...) {
        qWarning("a scope's closing step failed with an unknown exception");
    }
}
