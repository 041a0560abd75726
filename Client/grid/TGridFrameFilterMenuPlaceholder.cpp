#include "Client/grid/TGridFrame.h"

// A press on a filter's caption button opens nothing until the filter menu is built; the file that defines
// FilterButtonMouseDown with it takes this file's place.
void TGridFrame::FilterButtonMouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                                       int Y)
{
    Q_UNUSED(Sender);
    Q_UNUSED(Button);
    Q_UNUSED(Shift);
    Q_UNUSED(X);
    Q_UNUSED(Y);
}
