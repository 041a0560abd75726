// The grid frame's object activities as the screen window and the links start them.
#include "Client/grid/TGridFrame.h"

#include <QVariant>

void TGridFrame::ObjectActivityClick(QObject *Sender)
{
    if (!Sender)
        return;
    bool ok = false;
    const int id = Sender->property("Tag").toInt(&ok);
    if (!ok || id == -1)
        return;
    ObjectActivityCalls.push_back(id);
}

void TGridFrame::xObjectActivityClick(QObject *Sender, int ksObjectActivityId, bool CheckConstraints,
                                      const QString &InitialParams, bool External)
{
    Q_UNUSED(Sender);
    Q_UNUSED(CheckConstraints);
    Q_UNUSED(InitialParams);
    Q_UNUSED(External);
    if (ksObjectActivityId != -1)
        ObjectActivityCalls.push_back(ksObjectActivityId);
}
