#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QObject>
#include <QRectF>

#include <functional>
#include <vector>

class QPainter;
class TQRBand;
class TQuickRep;

enum TQRAlignment { taLeftJustifyQR, taRightJustifyQR, taCenterQR };

// The print event of text controls: the handler may change the text about to be printed.
using TQRPrintEvent = std::function<void(QObject *sender, QString &value)>;

// One control on a band. Positions are report pixels (96 per inch) relative to the band.
class TQRPrintable : public QObject
{
    Q_OBJECT
public:
    explicit TQRPrintable(TQRBand *parent);
    ~TQRPrintable() override;

    TQRBand *ParentBand() const { return band; }
    TQuickRep *ParentReport() const;

    double Left = 0, Top = 0, Width = 64, Height = 17;
    void SetBounds(double left, double top, double width, double height);
    bool Enabled = true;
    QFont Font;
    QColor Color = Qt::white;
    bool Transparent = true;
    TQRAlignment Alignment = taLeftJustifyQR;
    bool AutoSize = false;
    // Grows with its content; a band that holds a stretching control grows with it and may split.
    bool AutoStretch = false;
    bool WordWrap = true;
    int Tag = 0;
    TQRPrintEvent OnPrint;

    // The text this control prints (before OnPrint); empty for graphic controls.
    virtual QString PrintText() { return {}; }
    // Height the control needs at its width (its own Height when it does not stretch).
    virtual double NeededHeight(const QString &text) const;
    // Where a page may break inside the control: bottoms of its lines, relative to the control.
    virtual std::vector<double> BreakPoints(const QString &text) const;
    // Draws the control into rect (band coordinates already applied).
    virtual void Draw(QPainter &painter, const QRectF &rect, const QString &text) const;
    // Called once per print of its band, before the text is taken.
    virtual void BeforeBandPrint() {}
    // Called after its band has printed.
    virtual void AfterBandPrint() {}

protected:
    void FillBackground(QPainter &painter, const QRectF &rect) const;
    void DrawText(QPainter &painter, const QRectF &rect, const QString &text) const;
    double TextHeight(const QString &text) const;

private:
    // The texts wrapped at one width and font, and the metrics of the last font: a band's print measures,
    // breaks and draws the same text, and the pass that counts the pages wraps what output wraps again.
    struct TWrapped
    {
        double width = -1;
        bool wordWrap = false;
        QFont font;
        QHash<QString, QStringList> lines;
    };
    struct TMetrics
    {
        QFont font;
        QFont reportFont;
        double lineHeight = 0, ascent = 0;
        bool valid = false;
        // Advances of the characters below U+0300, measured as they are first asked for (negative: not yet).
        std::vector<float> advances;
    };
    // Whether text is one line at width for certain: plain characters whose advances add up to well under
    // it (kerning moves a line's width by far less).
    bool FitsOnOneLine(const QString &text, double width) const;
    const QStringList &Wrapped(const QString &text, double width, bool wordWrap) const;
    const TMetrics &Metrics() const;
    mutable TWrapped wrapped;
    mutable TMetrics metrics;
    TQRBand *band;
};

// The text wrap and measure of the report: always on a 96-dpi device so that the layout never follows
// the screen it happens to run on.
namespace QRText {
const QPaintDevice *MeasureDevice();
QFont ReportFont(const QFont &font);
double LineHeight(const QFont &font);
double TextWidth(const QFont &font, const QString &text);
// Lines of text wrapped (or not) in width; each entry is a line's text.
QStringList Wrap(const QFont &font, const QString &text, double width, bool wordWrap);
} // namespace QRText
