/*
 * Prints the value of an expression, which is parsed at first use and again once its text has
 * changed. Printing, accumulating and resetting all check that first, and fields are looked up in
 * the parent report.
 */
#include "Platform/report/QRExpr.h"

#include "Platform/report/QuickRep.h"
#include "Platform/rtl/NumberFormat.h"

TQRExpr::TQRExpr(TQRBand *parent) : TQRPrintable(parent) {}

void TQRExpr::EnsurePrepared()
{
    if (isPrepared && prepared == Expression)
        return;
    evaluator.Prepare(Expression);
    // Noted only after a successful parse, so an expression that cannot be read raises its error
    // at each use, not just the first.
    prepared = Expression;
    isPrepared = true;
}

QVariant TQRExpr::Value()
{
    EnsurePrepared();
    TQuickRep *r = ParentReport();
    return evaluator.Value([r](const QString &name, QVariant &v) { return r && r->FieldValue(name, v); });
}

QString TQRExpr::PrintText()
{
    const QVariant v = Value();
    const auto id = v.metaType().id();
    // Bool is kept out of this branch, so a comparison prints as True or False and never goes
    // through the mask.
    if (id == QMetaType::Double || id == QMetaType::Int || id == QMetaType::LongLong) {
        if (!Mask.isEmpty())
            return FormatFloat(Mask, v.toDouble());
        return QString::number(v.toDouble(), 'g', 15);
    }
    if (id == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return v.toString();
}

void TQRExpr::Reset()
{
    EnsurePrepared();
    evaluator.Reset();
}

void TQRExpr::Accumulate()
{
    EnsurePrepared();
    TQuickRep *r = ParentReport();
    evaluator.Accumulate([r](const QString &name, QVariant &v) { return r && r->FieldValue(name, v); });
}

bool TQRExpr::IsAggregate()
{
    EnsurePrepared();
    return evaluator.IsAggregate();
}

void TQRExpr::AfterBandPrint()
{
    if (ResetAfterPrint)
        Reset();
}
