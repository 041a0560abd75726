#pragma once

#include "Platform/report/QRRichText.h"
#include "Platform/richtext/RVStyle.h"

// A stored rich-text document (rvxml, native or RTF) given whole or taken from a field; it stretches and
// splits between its lines as rich text does.
class TQRRichView : public TQRRichText
{
    Q_OBJECT
public:
    explicit TQRRichView(TQRBand *parent);
    // Raises ERvxmlError for what cannot be read; the control then keeps what it showed.
    void SetDocument(const QByteArray &bytes);
    const TRVStyle &Style() const { return style; }

protected:
    void ReadText(const QString &text, QTextDocument &document) const override;

private:
    mutable TRVStyle style;
};
