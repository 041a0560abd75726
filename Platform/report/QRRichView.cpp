#include "Platform/report/QRRichView.h"

#include "Platform/richtext/RvNative.h"
#include "Platform/rtl/Exception.h"

#include <QTextDocument>

TQRRichView::TQRRichView(TQRBand *parent) : TQRRichText(parent) {}

void TQRRichView::SetDocument(const QByteArray &bytes)
{
    LoadRvDocument(bytes, *Document(), style);
    MarkLoaded();
}

void TQRRichView::ReadText(const QString &text, QTextDocument &document) const
{
    // A field holds its document as text: rvxml in UTF-8, native as "{\rvf\" and Base64 or as 8-bit
    // bytes, RTF as 8-bit bytes.
    QByteArray bytes;
    if (text.startsWith(QLatin1Char('<')))
        bytes = text.toUtf8();
    else if (text.startsWith(QStringLiteral("{\\rvf\\")))
        bytes = QByteArray::fromBase64(text.mid(6).toLatin1());
    else
        bytes = text.toLatin1();
    try {
        LoadRvDocument(bytes, document, style);
    } catch (const Exception &) {
        // What is no document of these forms prints as the text it is.
        document.setPlainText(text);
    }
}
