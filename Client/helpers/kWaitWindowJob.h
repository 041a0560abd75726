#pragma once

#include <QString>

#include <atomic>
#include <functional>

// Runs a long job (fetches over the network) on a thread of its own while the calling thread keeps the
// windows painted. After delayMs the wait window shows the text with a Cancel button (cancelCaption),
// application-modal so that nothing else starts meanwhile; before it shows, the user's input waits.
// Cancel sets the flag the job is given, and the job ends on its own. Off the main thread of a widget
// application the job runs in place. An exception of the job is raised again here.
void RunJobWithWaitWindow(const QString &text, const QString &cancelCaption,
                          const std::function<void(const std::atomic_bool &cancelled)> &job, int delayMs = 500);
