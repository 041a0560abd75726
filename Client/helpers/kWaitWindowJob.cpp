#include "Client/helpers/kWaitWindowJob.h"

#include "Client/helpers/TWaitMessage.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>

void RunJobWithWaitWindow(const QString &text, const QString &cancelCaption,
                          const std::function<void(const std::atomic_bool &cancelled)> &job, int delayMs)
{
    // The window may outlive this call until its deferred deletion: its button holds the flag, not us.
    const auto cancelled = std::make_shared<std::atomic_bool>(false);
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) {
        job(*cancelled);
        return;
    }
    QEventLoop loop;
    std::atomic_bool done{false};
    std::exception_ptr failure;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            job(*cancelled);
        } catch (...) {
            failure = std::current_exception(); // raised again on the calling thread
        }
        // The flag first: a quit that arrives before the loop runs finds the job already done.
        done.store(true);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    }));
    thread->start();
    QPointer<TWaitMessage> wait;
    QTimer delay;
    delay.setSingleShot(true);
    QObject::connect(&delay, &QTimer::timeout, &loop, [&] {
        if (done.load())
            return;
        wait = OpenWaitMessage(text, nullptr);
        if (!wait)
            return;
        wait->hide();
        wait->setWindowModality(Qt::ApplicationModal);
        wait->ShowCancelButton(cancelCaption, [cancelled] { cancelled->store(true); });
        wait->show();
    });
    delay.start(qMax(0, delayMs));
    while (!done.load() && !wait)
        loop.processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    if (!done.load())
        loop.exec();
    thread->wait();
    delay.stop();
    if (wait) {
        TWaitMessage *w = wait.data();
        CloseWaitMessage(w, nullptr);
    }
    if (failure)
        std::rethrow_exception(failure);
}
