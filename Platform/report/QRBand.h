#pragma once

#include <QColor>
#include <QFont>
#include <QObject>

#include <functional>
#include <vector>

class TQRPrintable;
class TQuickRep;

enum TQRBandType {
    rbTitle, rbPageHeader, rbDetail, rbPageFooter, rbSummary, rbGroupHeader, rbGroupFooter, rbSubDetail,
    rbColumnHeader, rbChild
};

struct TQRFrame
{
    bool DrawTop = false, DrawBottom = false, DrawLeft = false, DrawRight = false;
    double Width = 1;
    QColor Color = Qt::black;
};

class TQRBand;
using TQRBandBeforePrintEvent = std::function<void(TQRBand *band, bool &printBand)>;
using TQRBandAfterPrintEvent = std::function<void(TQRBand *band, bool bandPrinted)>;

// A band of a report: a strip of the page that prints its controls once per occasion of its type.
class TQRBand : public QObject
{
    Q_OBJECT
public:
    TQRBand(TQuickRep *report, TQRBandType type);
    ~TQRBand() override;

    TQuickRep *ParentReport() const { return report; }
    TQRBandType BandType;
    double Height = 30; // report pixels
    bool Enabled = true;
    bool ForceNewPage = false;
    // Printed at the bottom of the page's space (above the page footer).
    bool AlignToBottom = false;
    TQRFrame Frame;
    QFont Font;
    QColor Color = Qt::white;
    int Tag = 0;
    // The band printed right after this one, whenever this one prints.
    TQRBand *ChildBand = nullptr;
    TQRBandBeforePrintEvent BeforePrint;
    TQRBandAfterPrintEvent AfterPrint;

    const std::vector<TQRPrintable *> &Controls() const { return controls; }
    int ControlCount() const { return int(controls.size()); }
    TQRPrintable *Control(int i) const { return controls[size_t(i)]; }
    // The band a child band belongs to, up to the first that is not a child; the band itself otherwise.
    virtual TQRBand *ParentBandOfChild() { return this; }

    void AddControl(TQRPrintable *control);
    void RemoveControl(TQRPrintable *control);
    // Draws the control first, behind the others.
    void SendToBack(TQRPrintable *control);

private:
    TQuickRep *report;
    std::vector<TQRPrintable *> controls;
};

// A band printed after its parent band each time the parent prints.
class TQRChildBand : public TQRBand
{
    Q_OBJECT
public:
    TQRChildBand(TQuickRep *report, TQRBand *parent);
    TQRBand *ParentBand;
    TQRBand *ParentBandOfChild() override;
};
