#pragma once

#include "Platform/richtext/RvObjects.h"

#include <QObject>
#include <QTextObjectInterface>

class TRVReportHelper;

// The printed look of inline objects: a page break takes no room and draws nothing; a check box is the
// report's control picture when it gives one, else its screen look.
class TRvPrintObjects : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    explicit TRvPrintObjects(TRVReportHelper &helper) : helper(helper), screen(nullptr) {}
    QSizeF intrinsicSize(QTextDocument *doc, int pos, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int pos, const QTextFormat &format) override;

private:
    TRVReportHelper &helper;
    TRvObjects screen;
};
