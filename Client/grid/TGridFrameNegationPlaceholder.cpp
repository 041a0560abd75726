#include "Client/grid/TGridFrame.h"

// The negation button's click does nothing until filter editing is built; the file that defines
// NegationBtnClick with it takes this file's place.
void TGridFrame::NegationBtnClick(QObject *Sender) { Q_UNUSED(Sender); }
