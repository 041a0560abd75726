/*
 * Prints rich text by keeping it in a QTextDocument that is laid out at the control's width on the
 * report's 96-dpi measuring device. The text is set directly or read from a data set's field, and
 * is parsed again only when it differs from what was loaded last. Measuring loads and lays out the
 * document, and both break points and drawing run that step first, so they work on the same
 * layout.
 */
#include "Platform/report/QRRichText.h"

#include "Platform/data/DataSet.h"
#include "Platform/data/Field.h"
#include "Platform/richtext/Rtf.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

TQRRichText::TQRRichText(TQRBand *parent) : TQRPrintable(parent), document(std::make_unique<QTextDocument>())
{
    AutoStretch = true;
    document->setDocumentMargin(0);
}

TQRRichText::~TQRRichText() = default;

void TQRRichText::SetRtf(const QByteArray &rtf)
{
    ReadRtf(rtf, *document);
    // The mark stands for content set by hand. It differs from ordinary field text, so with a data
    // set the next record's text is read in rather than taken as already loaded.
    loaded = QStringLiteral("\x01fixed");
}

void TQRRichText::SetPlainText(const QString &text)
{
    document->setPlainText(text);
    loaded = QStringLiteral("\x01fixed");
}

QString TQRRichText::PrintText()
{
    if (DataSet && DataSet->Active() && !DataField.isEmpty())
        if (TField *f = DataSet->FindField(DataField))
            return f->AsString();
    return {};
}

void TQRRichText::Load(const QString &text) const
{
    // Without a data set the document stays as it was set, whatever text is passed in.
    if (!DataSet || text == loaded)
        return;
    ReadText(text, *document);
    loaded = text;
}

void TQRRichText::ReadText(const QString &text, QTextDocument &doc) const
{
    if (IsRtf(text.toLatin1()))
        ReadRtf(text.toLatin1(), doc);
    else
        doc.setPlainText(text);
}

double TQRRichText::NeededHeight(const QString &text) const
{
    Load(text);
    // The layout depends on the device, font and width together, so all three are set before the
    // size is read.
    document->documentLayout()->setPaintDevice(const_cast<QPaintDevice *>(QRText::MeasureDevice()));
    document->setDefaultFont(QRText::ReportFont(Font));
    document->setTextWidth(Width);
    return AutoStretch ? std::max(Height, document->size().height()) : Height;
}

std::vector<double> TQRRichText::BreakPoints(const QString &text) const
{
    // Called for its effect: it loads and lays out the document, and the height is not needed
    // here.
    NeededHeight(text);
    std::vector<double> points;
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
        const QRectF box = document->documentLayout()->blockBoundingRect(b);
        const QTextLayout *layout = b.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            // A line's position is relative to its block: a block at 40 with a line at 16, 16
            // high, gives a break at 72.
            points.push_back(box.top() + line.y() + line.height());
        }
    }
    return points;
}

void TQRRichText::Draw(QPainter &painter, const QRectF &rect, const QString &text) const
{
    FillBackground(painter, rect);
    NeededHeight(text);
    painter.save();
    // The clip is read before the translation, while it is still in the same coordinates as rect,
    // then moved into the document's own. With rect at 100 and a clip starting at 250, the
    // document draws from 150 on.
    const QRectF visible = painter.hasClipping() ? painter.clipBoundingRect().intersected(rect) : rect;
    painter.translate(rect.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = visible.translated(-rect.topLeft());
    context.palette.setColor(QPalette::Text, Qt::black);
    document->documentLayout()->draw(&painter, context);
    painter.restore();
}
