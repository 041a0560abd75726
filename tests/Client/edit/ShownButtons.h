#pragma once

// The names of the buttons an edit form's toolbar shows, in toolbar order, joined by ",".
#include "Client/edit/TClientEdit.h"

#include <QPushButton>
#include <QStringList>

inline QString ShownButtons(const TClientEdit &f)
{
    QStringList out;
    for (const auto &[name, image] : TClientEdit::ToolbarButtons()) {
        Q_UNUSED(image);
        const QPushButton *b = f.ToolbarButton(QString::fromLatin1(name));
        if (b && !b->isHidden())
            out << QString::fromLatin1(name);
    }
    return out.join(QLatin1Char(','));
}
