// What the activity runs ask of the data module: parameters evaluated on the row, a new screen window's
// root filter values, the activities the server queued for after an activity, and application pages.
#include "Client/session/TksDM.h"

#include "Client/edit/TClientEdit.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kFieldReferences.h"
#include "Client/helpers/kWizardLaunchers.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"

#include <QRegularExpression>
#include <QTimer>

namespace {

// The row the parameters are read from, and the record above it.
void RowOf(QObject *Sender, TDataSet *&DataSet, TDataSet *&Master)
{
    DataSet = Master = nullptr;
    if (auto *frame = qobject_cast<TGridFrame *>(Sender)) {
        DataSet = frame->ClientDataSet.get();
        if (TDataSetField *nested = frame->ClientDataSet->DataSetField())
            Master = nested->DataSet();
        else if (frame->ParentFrame)
            Master = frame->ParentFrame->ClientDataSet.get();
    } else if (auto *form = qobject_cast<TClientEdit *>(Sender)) {
        DataSet = form->ClientDataSet.get();
    }
}

QStringList Lines(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return text.split(breaks, Qt::SkipEmptyParts);
}

QString Expanded(const QString &value, TDataSet *dataSet, TDataSet *master)
{
    if (!value.contains(QLatin1Char('$')))
        return value;
    QString out;
    ExpandFieldReferences(value, dataSet, false, out, master, 0, nullptr, QStringLiteral("$"), QStringLiteral("$"), 1,
                          TReferenceQuoting::AsWritten);
    return out;
}

// The parameter lines of a page: the current activity's, then the caller's.
QStringList PageLines(TksDM &dm, const QString &Params)
{
    const TField *own = dm.ksObjectActivityCDS->Active() ? dm.ksObjectActivityCDS->FindField(QStringLiteral("Params")) : nullptr;
    QStringList lines = Lines(own ? own->AsString() : QString());
    lines << Lines(Params);
    return lines;
}

QString LineValue(const QStringList &lines, const QString &name, bool &found)
{
    found = false;
    for (const QString &line : lines)
        if (line.section(QLatin1Char('='), 0, 0).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            found = true;
            return line.section(QLatin1Char('='), 1);
        }
    return QString();
}

bool ReadsAsTrue(const QString &text)
{
    const QString t = text.trimmed().toLower();
    bool number = false;
    const double n = t.toDouble(&number);
    return number ? n != 0 : (t == QLatin1String("true") || t == QLatin1String("yes"));
}

} // namespace

QString TksDM::OvrednotiParametreAkcije(QObject *Sender, const QString &Params, bool VrniSamoOvrednotene,
                                        QStringList *nnParams)
{
    TDataSet *dataSet = nullptr, *master = nullptr;
    RowOf(Sender, dataSet, master);
    QStringList out;
    for (const QString &line : Lines(Params)) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            if (!VrniSamoOvrednotene)
                out << line;
            continue;
        }
        const QString name = line.left(eq);
        QString value = Expanded(line.mid(eq + 1), dataSet, master);
        if (value.contains(QChar(0x00A7)))
            value = PretvoriPrekoVsehSpremenljivk(Sender, name, nullptr, value, true);
        out << name + QLatin1Char('=') + value;
    }
    if (nnParams)
        *nnParams = out;
    return out.join(QStringLiteral("\r\n"));
}

void TksDM::EveluateRootFilterValues(QObject *Sender, const QString &FilterValues, QStringList &nnFilterValues,
                                     TClientDataSet *ClientDataSet, const QList<PCustomFilterInfo *> *Filters)
{
    Q_UNUSED(Filters);
    TDataSet *dataSet = ClientDataSet, *master = nullptr, *ignored = nullptr;
    if (!dataSet)
        RowOf(Sender, dataSet, ignored);
    if (auto *frame = qobject_cast<TGridFrame *>(Sender); frame && frame->ParentFrame)
        master = frame->ParentFrame->ClientDataSet.get();
    for (const QString &line : Lines(FilterValues)) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        nnFilterValues << line.left(eq).trimmed() + QLatin1Char('=') + Expanded(line.mid(eq + 1), dataSet, master);
    }
}

void TksDM::RunActionsAfterExecute(bool Async)
{
    if (ExecuteGridActionList.empty() || (RunActionsAfterExecuteTimer && RunActionsAfterExecuteTimer->isActive()))
        return;
    if (Async && RunActionsAfterExecuteTimer) {
        RunActionsAfterExecuteTimer->start();
        return;
    }
    RunActionsAfterExecuteTimerTimer();
}

void TksDM::RunActionsAfterExecuteTimerTimer()
{
    if (RunActionsAfterExecuteTimer)
        RunActionsAfterExecuteTimer->stop();
    // Activities queued while these run wait for the next call.
    const std::vector<TExecuteGridAction> queued = std::move(ExecuteGridActionList);
    ExecuteGridActionList.clear();
    for (const TExecuteGridAction &a : queued)
        if (auto *frame = qobject_cast<TGridFrame *>(a.Target.data()); frame && a.ActionId != -1)
            frame->xObjectActivityClick(frame, a.ActionId, true, a.Params, false);
}

int TksDM::OpenAppPage(QObject *Owner, TClientDataSet *ClientDataSet, int PositionId, const QString &SelectedRows,
                       const QString &Params)
{
    QStringList lines = PageLines(*this, Params);
    bool found = false;
    const QString page = LineValue(lines, QStringLiteral("param_pageName"), found);
    if (!found)
        throw Exception(QStringLiteral("Missing parameter \"param_pageName\"."));
    QString address = ServerURL;
    if (!address.endsWith(QLatin1Char('/')))
        address += QLatin1Char('/');
    TDataSet *dataSet = ClientDataSet, *master = nullptr;
    if (ClientDataSet && ClientDataSet->DataSetField())
        master = ClientDataSet->DataSetField()->DataSet();
    address = PretvoriPrekoVsehSpremenljivk(Owner, QString(), nullptr, Expanded(ParsePathConsts(address + page), dataSet, master), true);
    const bool hidden = ReadsAsTrue(LineValue(lines, QStringLiteral("param_startHidden"), found));
    QStringList row;
    if (PositionId != -1)
        row << QStringLiteral("param_PositionId=%1").arg(PositionId);
    if (!SelectedRows.isEmpty())
        row << QStringLiteral("param_SelectedRows=") + SelectedRows;
    lines = row + lines;
    if (!AppPageStep)
        return NotYetAvailable(QStringLiteral("TAppPage"));
    return AppPageStep(Owner, false, address, lines, ClientDataSet, hidden);
}

int TksDM::OpenAppPageForm(QObject *Owner, TClientDataSet *ClientDataSet, const QString &PrimaryIndexFields,
                           int PositionId, const QString &SelectedRows, const QString &Params)
{
    Q_UNUSED(PrimaryIndexFields);
    QStringList lines = PageLines(*this, Params);
    bool found = false;
    const QString form = LineValue(lines, QStringLiteral("param_ksFormId"), found);
    if (!found)
        throw Exception(QStringLiteral("Missing parameter \"param_ksFormId\"."));
    lines.prepend(QStringLiteral("SelectedRows=") + SelectedRows);
    lines.prepend(QStringLiteral("PositionId=%1").arg(PositionId));
    if (!AppPageStep)
        return NotYetAvailable(QStringLiteral("TAppPage"));
    return AppPageStep(Owner, true, form.trimmed(), lines, ClientDataSet, false);
}
