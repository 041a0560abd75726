/*
 * Gives the text layout the size and the look of inline objects that Qt does not know itself. The
 * layout finds the handler by object type, so a document has to be registered before such objects
 * can take up room or be drawn; sizes are then asked for during layout and drawing follows in the
 * resulting rectangle.
 */
#include "Platform/richtext/RvObjects.h"

#include "Platform/richtext/Rvxml.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>

QSizeF TRvObjects::intrinsicSize(QTextDocument *doc, int, const QTextFormat &format)
{
    switch (format.objectType()) {
    case RvCheckBoxObject:
        return QSizeF(14, 14);
    case RvPageBreakObject: {
        // Leaves the margins and 4 pixels free, so the object fits on its line: text width 600
        // with margin 4 gives 588. A document with no width set counts as 400, and the result
        // never falls below 20.
        const qreal width = doc->textWidth() > 0 ? doc->textWidth() - 2 * doc->documentMargin() : 400;
        return QSizeF(qMax<qreal>(width - 4, 20), 8);
    }
    default:
        return QSizeF(0, 0);
    }
}

void TRvObjects::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format)
{
    painter->save();
    if (format.objectType() == RvCheckBoxObject) {
        const QRectF box = rect.adjusted(1, 1, -1, -1);
        painter->setPen(QPen(Qt::black, 1));
        painter->setBrush(Qt::white);
        painter->drawRect(box);
        if (format.boolProperty(RvProp::Checked)) {
            painter->setPen(QPen(Qt::black, 2));
            // The tick is two strokes meeting near the bottom: in a 14 by 14 rectangle at the
            // origin it runs from (3,7) to (6,11) to (11,3).
            painter->drawLine(QPointF(box.left() + 2, box.center().y()), QPointF(box.center().x() - 1, box.bottom() - 2));
            painter->drawLine(QPointF(box.center().x() - 1, box.bottom() - 2), QPointF(box.right() - 2, box.top() + 2));
        }
    } else if (format.objectType() == RvPageBreakObject) {
        painter->setPen(QPen(Qt::gray, 1, Qt::DashLine));
        painter->drawLine(QPointF(rect.left(), rect.center().y()), QPointF(rect.right(), rect.center().y()));
    }
    painter->restore();
}

void TRvObjects::Register(QTextDocument &document)
{
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    // The check box stands for all three types, as they are registered together. A check box
    // handler that is already there, of whatever class, is kept.
    if (layout->handlerForObject(RvCheckBoxObject))
        return;
    // The layout does not own its handlers; the document as parent deletes this one.
    auto *objects = new TRvObjects(&document);
    layout->registerHandler(RvCheckBoxObject, objects);
    layout->registerHandler(RvPageBreakObject, objects);
    layout->registerHandler(RvOpaqueObject, objects);
}
