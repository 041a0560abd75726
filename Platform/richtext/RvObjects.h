#pragma once

#include <QObject>
#include <QTextObjectInterface>

class QTextDocument;

// Draws the inline items that are neither text nor pictures: the check box (14 by 14 pixels, ticked when
// checked), the page break (a dashed line across the page) and items kept only to be written back (no
// room at all).
class TRvObjects : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    explicit TRvObjects(QObject *parent) : QObject(parent) {}
    QSizeF intrinsicSize(QTextDocument *doc, int posInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int posInDocument,
                    const QTextFormat &format) override;

    // Registers the drawing of those items with the document's layout, once.
    static void Register(QTextDocument &document);
};
