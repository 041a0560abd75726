#include "Client/controls/TChromiumBrowser.h"

TChromiumBrowser::TChromiumBrowser(QWidget *parent) : QWidget(parent) {}
