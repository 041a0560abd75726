#pragma once

#include <QString>
#include <QWidget>

// The panel that hosts one browser of the managed library.
class TChromiumBrowser : public QWidget
{
public:
    explicit TChromiumBrowser(QWidget *parent = nullptr);
    // The browser instance id the library gave (a window handle); 0 before one exists.
    int ChromiumHandle = 0;
    // The address of the page the browser shows.
    QString Url;
};
