// Shows the client's warning box through the real dialog service, for a screenshot of how it looks.
// It stays up until it is answered or the program is ended.
#include "Client/helpers/kMessageBoxes.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString text = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QStringLiteral("Zaloga artikla \"Vijak M8\" je pod najmanjšo količino.\r\n"
                                                   "Naročite ga pri dobavitelju.");
    ShowWarningBox(text);
    return 0;
}
