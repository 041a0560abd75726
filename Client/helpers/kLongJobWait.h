#pragma once

#include "Platform/ui/LongJob.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <memory>

class TWaitMessage;

// The wait window of a long job of the window's thread (a report's pages). At the job's steps
// (LongJobStep) the windows are painted again and the window's Cancel can be pressed, while the user's
// input to every other window is ignored; the step after Cancel ends the job with EAbort. Given a window
// (the caller's, which stays the caller's), it gets the Cancel button at once; without one, a window with
// the text and Cancel shows at the first step after delayMs and goes with this object, so that a short job
// shows none.
class TLongJobWait
{
public:
    TLongJobWait(TWaitMessage *window, const QString &cancelCaption);
    TLongJobWait(const QString &text, const QString &cancelCaption, int delayMs = 500);
    ~TLongJobWait();
    TLongJobWait(const TLongJobWait &) = delete;
    TLongJobWait &operator=(const TLongJobWait &) = delete;

    bool Cancelled() const { return *cancelled; }
    // The wait window, once there is one.
    TWaitMessage *Window() const;

private:
    void Step(bool mayEnd);

    QPointer<TWaitMessage> window;
    bool own = false;
    QString text, cancelCaption;
    int delayMs = 0;
    // Held by the button as well, which may outlive the job until the window goes.
    std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
    QElapsedTimer sinceStart, sinceEvents;
    TLongJobStepScope scope;
};
