#pragma once

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

// Where an exception goes that a scope guard's step raised. A guard runs in a destructor, often while
// another exception unwinds, so it may pass nothing on: the step's failure is handed to this handler
// (the application shows and logs it) and the scope ends as it would have. Without a handler it is
// logged as a warning; EAbort stays silent.
void SetScopeGuardFailureHandler(std::function<void(std::exception_ptr)> handler);
void ReportScopeGuardFailure(std::exception_ptr error) noexcept;

// Runs its step when the scope ends, however it ends, unless dismissed. Unlike QScopeGuard a step that
// raises does not end the program: the failure goes to ReportScopeGuardFailure.
template <typename F>
class [[nodiscard]] TScopeGuard
{
public:
    explicit TScopeGuard(F &&step) noexcept(std::is_nothrow_move_constructible_v<F>) : step(std::move(step)) {}
    explicit TScopeGuard(const F &step) noexcept(std::is_nothrow_copy_constructible_v<F>) : step(step) {}
    TScopeGuard(TScopeGuard &&other) noexcept(std::is_nothrow_move_constructible_v<F>)
        : step(std::move(other.step)), active(std::exchange(other.active, false))
    {
    }
    TScopeGuard(const TScopeGuard &) = delete;
    TScopeGuard &operator=(const TScopeGuard &) = delete;
    TScopeGuard &operator=(TScopeGuard &&) = delete;

    ~TScopeGuard()
    {
        if (!active)
            return;
        try {
            step();
        } catch (...) {
            ReportScopeGuardFailure(std::current_exception());
        }
    }

    void dismiss() noexcept { active = false; }

private:
    F step;
    bool active = true;
};

template <typename F>
[[nodiscard]] TScopeGuard<std::decay_t<F>> ScopeGuard(F &&step)
{
    return TScopeGuard<std::decay_t<F>>(std::forward<F>(step));
}

// Runs one closing step of a destructor: what it raises goes to ReportScopeGuardFailure, so the
// destructor's remaining steps still run.
template <typename F>
void RunClosingStep(F &&step) noexcept
{
    try {
        step();
    } catch (...) {
        ReportScopeGuardFailure(std::current_exception());
    }
}
