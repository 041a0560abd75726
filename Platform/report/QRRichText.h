#pragma once

#include "Platform/report/QRPrintable.h"

#include <QByteArray>

#include <memory>

class QTextDocument;
class TDataSet;

// Rich text given as RTF (or a plain text), or taken from a memo field; it stretches and may split
// between its paragraphs' lines.
class TQRRichText : public TQRPrintable
{
    Q_OBJECT
public:
    explicit TQRRichText(TQRBand *parent);
    ~TQRRichText() override;
    void SetRtf(const QByteArray &rtf);
    void SetPlainText(const QString &text);
    TDataSet *DataSet = nullptr;
    QString DataField;
    QString PrintText() override;
    double NeededHeight(const QString &text) const override;
    std::vector<double> BreakPoints(const QString &text) const override;
    void Draw(QPainter &painter, const QRectF &rect, const QString &text) const override;
    QTextDocument *Document() const { return document.get(); }

protected:
    // A field's text into the document: RTF, or plain text.
    virtual void ReadText(const QString &text, QTextDocument &document) const;
    void MarkLoaded() { loaded = QStringLiteral("\x01fixed"); }

private:
    void Load(const QString &text) const;
    std::unique_ptr<QTextDocument> document;
    mutable QString loaded;
};
