#pragma once

#include <functional>

// A long job of the window's thread (a report laid out and written page by page) says at each of its steps
// that it is still going, and whether it may end there (a printer's job, once begun, goes whole). What a step
// does is the program's: while a TLongJobStepScope is open its step runs (keeping the windows painted,
// showing a wait sign, raising EAbort at a step that may end once the user cancelled); without one a step
// does nothing. Steps of other threads do nothing either.
void LongJobStep(bool mayEnd = true);

class TLongJobStepScope
{
public:
    explicit TLongJobStepScope(std::function<void(bool mayEnd)> step);
    ~TLongJobStepScope();
    TLongJobStepScope(const TLongJobStepScope &) = delete;
    TLongJobStepScope &operator=(const TLongJobStepScope &) = delete;

private:
    std::function<void(bool)> previous;
};
