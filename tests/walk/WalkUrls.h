#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <mutex>

// What the program hands to the desktop (a file to open in its program, a page, a mail address): the walk
// takes the place of the desktop's programs and keeps the addresses, so that a case reads what was opened.
class TWalkDesktop : public QObject
{
    Q_OBJECT
public:
    QStringList Opened() const
    {
        std::lock_guard<std::mutex> g(lock);
        return opened;
    }

public slots:
    void Open(const QUrl &url)
    {
        std::lock_guard<std::mutex> g(lock);
        opened << (url.isLocalFile() ? url.toLocalFile() : url.toString());
    }

private:
    mutable std::mutex lock;
    QStringList opened;
};
