#pragma once

#include "Platform/report/QRPrintable.h"
#include "Platform/report/QREvaluator.h"

// The value of an expression (see TQREvaluator); aggregates add up each time Master prints (the
// report's detail band when null) and start again after this control prints with ResetAfterPrint.
class TQRExpr : public TQRPrintable
{
    Q_OBJECT
public:
    explicit TQRExpr(TQRBand *parent);
    QString Expression;
    QString Mask;
    bool ResetAfterPrint = false;
    TQRBand *Master = nullptr;

    QString PrintText() override;
    QVariant Value();
    void Reset();
    // Called by the report when Master has printed a record.
    void Accumulate();
    bool IsAggregate();
    void AfterBandPrint() override;

private:
    void EnsurePrepared();
    TQREvaluator evaluator;
    QString prepared;
    bool isPrepared = false;
};
