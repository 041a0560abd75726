/*
 * Holds the pointer to the application's main window, counts nested paint holds on a screen
 * window, and decides whether a filter already makes grouping by a field pointless. The grouping
 * test works on the shared view specification data set and moves its current record, so a caller
 * that relies on that position must restore it.
 */
#include "Client/grid/GridHost.h"

#include "Client/helpers/kFilterInfo.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"

// ---- the application's main window ---------------------------------------------------------------------------

namespace {
// The QPointer turns null when the window is destroyed, so Application() then returns null even if
// SetApplication was not called again.
QPointer<QWidget> &ApplicationMainWindow()
{
    static QPointer<QWidget> window;
    return window;
}
} // namespace

IksGridMainHost *IksGridMainHost::Application() { return dynamic_cast<IksGridMainHost *>(ApplicationMainWindow().data()); }

void IksGridMainHost::SetApplication(QWidget *Window) { ApplicationMainWindow() = Window; }

// ---- paint lock ----------------------------------------------------------------------------------------------

TGridScreenHost::TPaintLock::TPaintLock(TGridScreenHost *Window) : window(Window), alive(Window->GridHostWidget())
{
    // Only the step from 0 to 1 stops painting; nested scopes just raise the count.
    if (window->PaintLockDepth++ == 0)
        window->HoldPainting();
}

// With two nested scopes the inner one lowers the depth from 2 to 1 and returns, and the outer one
// reaches 0 and resumes. The window pointer may dangle, so alive must be tested before the depth
// is touched.
TGridScreenHost::TPaintLock::~TPaintLock()
{
    // Nothing may leave a destructor: what a step raises is shown and the rest goes on.
    RunClosingStep([&] {
        // A window that went during the chain has nothing to resume.
        if (!alive || --window->PaintLockDepth > 0)
            return;
        window->ResumePainting();
    });
}

// ---- grouping ------------------------------------------------------------------------------------------------

bool TGridScreenHost::DisabledGroupBy(int ksViewId, const QString &FieldName, const QList<PCustomFilterInfo *> &Filters,
                                      const TNameValueList *GroupBy, const TNameValueList *FSum)
{
    if (!ksDM || !ksDM->ksViewSpecCDS->Active() || !GroupBy)
        return false;
    TClientDataSet *specs = ksDM->ksViewSpecCDS.get();
    const auto locate = [specs, ksViewId](const QString &name) {
        return kLocate(specs, QStringLiteral("ksViewId;FieldName"), {Variant(ksViewId), Variant(name)});
    };
    if (!locate(FieldName))
        return false;
    const TField *sqlField = specs->FindField(QStringLiteral("SQLFieldName"));
    const QString sql = sqlField ? sqlField->AsString() : QString();
    QString base = sql;
    QString remainder = sql;
    // The base name is the text inside the first bracket pair, or the whole SQL name without
    // brackets. The remainder keeps everything after that first "[" for the loop below.
    if (const qsizetype open = sql.indexOf(QLatin1Char('[')); open >= 0) {
        const qsizetype close = sql.indexOf(QLatin1Char(']'), open + 1);
        base = sql.mid(open + 1, close < 0 ? -1 : close - open - 1);
        remainder = sql.mid(open + 1);
    }
    // Each further bracket names a table; its qualifier must belong to the base name.
    while (remainder.contains(QLatin1Char('['))) {
        qsizetype at = remainder.indexOf(QLatin1Char('['));
        const qsizetype closing = remainder.indexOf(QLatin1String("]:"));
        if (closing >= 0 && closing < at) {
            at = remainder.indexOf(QLatin1Char('['), at + 1);
            if (at < 0)
                break;
        }
        const QString after = remainder.mid(at + 1);
        QString qualifier;
        const qsizetype slash = after.indexOf(QLatin1Char('\\'));
        const qsizetype dot = after.indexOf(QLatin1Char('.'));
        if (slash >= 0)
            qualifier = after.mid(1, slash - 1);
        else if (dot >= 0 && dot < remainder.indexOf(QLatin1Char('[')))
            qualifier = after.mid(1, dot - 1);
        if (!qualifier.isEmpty() && !base.contains(qualifier))
            return false;
        // The remainder gets shorter on each pass, which ends the loop.
        remainder = after;
    }
    // A display field groups as its id field.
    if (base.toUpper().contains(QLatin1String("ID")))
        while (base.size() >= 2 && !base.toUpper().endsWith(QLatin1String("ID")))
            base.chop(1);
    // A base that still holds a brace or bracket is no plain field name. The successful locate
    // also moves to the base field's row, which the reads of ksViewSpecId and FieldName below
    // depend on.
    if (base.contains(QLatin1Char('{')) || base.contains(QLatin1Char('[')) || !locate(base))
        return false;
    const int viewSpecId = StrToIntDef(specs->FieldByName(QStringLiteral("ksViewSpecId"))->AsString(), -1);
    const PCustomFilterInfo *filter = nullptr;
    // There is no break, so the last matching filter wins.
    for (const PCustomFilterInfo *f : Filters)
        if (f && f->ksViewSpecId == viewSpecId)
            filter = f;
    if (!filter)
        return false;
    QString value = filter->Value();
    if (value == QStringLiteral("§USERPREFERENCE§") || value == QStringLiteral("§USERPREFERENCEFIXED§"))
        value = ksDM->GetUserPreference(specs->FieldByName(QStringLiteral("FieldName"))->AsString());
    const QString mode = GroupBy->Value(FieldName);
    // The filter must have been executed and must pin one value: a negated filter or a list such
    // as "A;B" still leaves several groups.
    bool result = !filter->ExecutedValue.isEmpty() && filter->Visible == QLatin1String("1") && !value.isEmpty() &&
                  !value.contains(QLatin1Char('@')) && filter->ExecutedNegation != QLatin1String("1") &&
                  (filter->FilterValueType == 0 || filter->FilterValueType == 2) &&
                  !filter->Value().contains(QLatin1Char(';')) &&
                  (mode == QLatin1String("1") || mode == QLatin1String("2"));
    if (result && FSum) {
        // A total that depends on this grouping level keeps it.
        const int n = GroupBy->IndexOfName(FieldName) + 1;
        const QString sums = FSum->Lines().join(QString());
        const qsizetype at = sums.indexOf(QStringLiteral(":%1").arg(n));
        if (at > 0)
            result = false;
    }
    return result;
}
