#include "Client/ClientVersion.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(ClientVersion::ProgramName());
    QApplication::setApplicationVersion(ClientVersion::Version());

    // Until the log-in form exists, the first window only says what the program is.
    QWidget window;
    window.setWindowTitle(ClientVersion::ProgramName());
    auto *layout = new QVBoxLayout(&window);
    auto *title = new QLabel(QStringLiteral("<h2>%1 %2</h2>").arg(ClientVersion::ProgramName(), ClientVersion::Version()));
    auto *text = new QLabel(QStringLiteral("Odjemalec poslovnega informacijskega sistema.\n"
                                           "Prijava na aplikacijski strežnik še ni na voljo."));
    layout->addWidget(title);
    layout->addWidget(text);
    window.resize(480, 200);
    window.show();
    return app.exec();
}
