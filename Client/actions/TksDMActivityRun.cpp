// What the activity runs ask of the data module: parameters evaluated on the row, a new screen window's
// root filter values, the activities the server queued for after an activity, and application pages.
#include "Client/session/TksDM.h"

#include "Client/grid/GridHost.h"
#include "Client/edit/TClientEdit.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kFieldReferences.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/transport/TNetClient.h"
#include "Client/transport/TNetDataSet.h"
#include "Client/transport/kNetFieldSerialisation.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"

#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

namespace {

// The row the parameters are read from, and the record above it.
void RowOf(QObject *Sender, TDataSet *&DataSet, TDataSet *&Master)
{
    // Both stay null for a sender that is neither a grid frame nor an edit form, so callers must
    // cope with having no row.
    DataSet = Master = nullptr;
    if (auto *frame = qobject_cast<TGridFrame *>(Sender)) {
        DataSet = frame->ClientDataSet.get();
        // A nested data set has its master in the data set that holds the nested field; only
        // otherwise does the parent frame's data set count as the record above.
        if (TDataSetField *nested = frame->ClientDataSet->DataSetField())
            Master = nested->DataSet();
        else if (frame->ParentFrame)
            Master = frame->ParentFrame->ClientDataSet.get();
    } else if (auto *form = qobject_cast<TClientEdit *>(Sender); form && form->ClientDataSet) {
        DataSet = form->ClientDataSet.get();
        // An edit form has no parent frame to fall back on: unless its data set is nested, Master
        // stays null.
        if (TDataSetField *nested = form->ClientDataSet->DataSetField())
            Master = nested->DataSet();
    }
}

QStringList Lines(const QString &text)
{
    // Most activities have no parameters or one line: no pattern for those.
    if (text.isEmpty())
        return {};
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return {text};
    // Any of the three line breaks splits, and empty lines drop out: "a=1\r\n\r\nb=2" gives "a=1"
    // and "b=2".
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return text.split(breaks, Qt::SkipEmptyParts);
}

// Replaces the references between two "$" marks with values from the row or its master. Text
// without a "$" comes back unchanged, whatever the data sets are.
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
    // The order of the two parts matters when a name occurs twice: LineValue stops at the first
    // match, so the activity's own line wins there, while the loops that fill a row with
    // SetRowValue let the caller's later line replace it.
    const TField *own = dm.ksObjectActivityCDS->Active() ? dm.ksObjectActivityCDS->FindField(QStringLiteral("Params")) : nullptr;
    QStringList lines = Lines(own ? own->AsString() : QString());
    lines << Lines(Params);
    return lines;
}

// Names match without regard to case or surrounding blanks, and the value is everything after the
// first "=": "param_pageName=view?id=5" gives "view?id=5". An empty result can mean a missing name
// or an empty value; found tells them apart.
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

// The "$" field references of a page address, their values percent-encoded so that a value cannot
// change where the address leads.
QString ExpandedAddress(const QString &address, TDataSet *dataSet, TDataSet *master)
{
    static const QRegularExpression reference(QStringLiteral("\\$([^$]+)\\$"));
    QString out;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = reference.globalMatch(address); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString name = m.captured(1);
        TDataSet *source = dataSet;
        // "$MASTER.Id$" reads field Id of the record above; the seven characters of the prefix are
        // cut off first.
        if (name.startsWith(QLatin1String("MASTER."), Qt::CaseInsensitive)) {
            name = name.mid(7);
            source = master;
        }
        const TField *f = source && source->Active() ? source->FindField(name) : nullptr;
        out += address.mid(from, m.capturedStart() - from);
        // A value "a b/c" goes in as "a%20b%2Fc". When the data set is null or closed, or has no
        // such field, the reference stays in the address as written.
        out += f ? QString::fromLatin1(QUrl::toPercentEncoding(f->AsString())) : m.captured(0);
        from = m.capturedEnd();
    }
    return out + address.mid(from);
}

// Scheme, host, port and path of the address lie under the session's server address.
bool UnderServer(const QString &address, const QString &server)
{
    const QUrl page(address), root(server);
    // port(-1) gives -1 for an address without a port, so an explicit ":443" does not match a
    // server address that leaves the port out.
    if (!page.isValid() || page.scheme().compare(root.scheme(), Qt::CaseInsensitive) != 0 ||
        page.host().compare(root.host(), Qt::CaseInsensitive) != 0 || page.port(-1) != root.port(-1))
        return false;
    QString base = root.path(QUrl::FullyEncoded);
    // With the closing slash the comparison ends at a segment border: base "/app/" does not accept
    // "/application/page".
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    // Segments as a browser reads them: an encoded "/" stays inside its segment, an encoded "." does not.
    QString path = page.path(QUrl::FullyEncoded);
    path.replace(QLatin1String("%2E"), QLatin1String("."), Qt::CaseInsensitive);
    // Parent steps are refused rather than resolved, because the prefix test below compares text:
    // "/app/../other" would begin with "/app/" and still lead out of it.
    if (path.contains(QLatin1String("/../")) || path.endsWith(QLatin1String("/..")))
        return false;
    // The slash added to the path lets the base folder itself pass: "/app" becomes "/app/" and
    // matches.
    return (path + QLatin1Char('/')).startsWith(base);
}

// A number is true unless it is zero, so "1", "-1" and "0.5" are true; of the words only "true"
// and "yes" count, in any case. Empty text is false, which makes a missing parameter false as
// well.
bool ReadsAsTrue(const QString &text)
{
    const QString t = text.trimmed().toLower();
    bool number = false;
    const double n = t.toDouble(&number);
    return number ? n != 0 : (t == QLatin1String("true") || t == QLatin1String("yes"));
}

// The session's managed library, which holds the pages' data sets.
TNetClient &PageNetClient(TksDM &dm)
{
    if (!dm.NetClient)
        throw Exception(QStringLiteral("Pages of the web application need a session with the web application server."));
    return *dm.NetClient;
}

// The managed data sets of one page, freed when it is done with them.
class TPageDataSets
{
public:
    explicit TPageDataSets(TNetClient &Net) : net(Net) {}
    ~TPageDataSets()
    {
        // Nothing may leave a destructor: what a step raises is shown and the rest goes on.
        RunClosingStep([&] {
            for (TNetDataSet *set : sets)
                net.FreeNetDataSet(set);
        });
    }
    // Two holders of the same list would free each data set twice, so copying is ruled out.
    TPageDataSets(const TPageDataSets &) = delete;
    TPageDataSets &operator=(const TPageDataSets &) = delete;
    // The data set stays in this object's care: callers use the pointer while the object lives and
    // do not free it.
    TNetDataSet *Make()
    {
        sets.push_back(net.CreateNetDataSet());
        return sets.back();
    }

private:
    // Held by reference, so the client must outlive this object, whose destructor still calls it.
    TNetClient &net;
    std::vector<TNetDataSet *> sets;
};

// A copy of the data set standing on the same row as the data set.
void CopyOnCurrentRow(TDataSet *dataSet, TNetDataSet *copy)
{
    // RecNo counts from 1 and the copy's positions from 0, so record 3 becomes position 2. The
    // number is taken before copying, so it does not depend on where the copying leaves the
    // cursor; 0 marks an empty data set, which has no row to stand on.
    const int row = dataSet->IsEmpty() ? 0 : dataSet->RecNo();
    CopyDataSetToNetDataSet(dataSet, copy);
    if (row > 0)
        copy->SetCurrentPosition(row - 1);
}

// The value in the copy's current row (a row appended into an empty copy, the field added when missing).
void SetRowValue(TNetDataSet *copy, const QString &name, const Variant &value, TFieldType type)
{
    if (copy->RecordCount() == 0)
        copy->Append();
    // The type argument matters only for a field that has to be added; a field copied from the
    // data set keeps its own type.
    TNetField *field = copy->FindField(name);
    if (!field)
        field = copy->Fields().Add(name, type);
    field->SetValue(value);
}

// The rows whose key is one of the selected keys, in the keys' order, with their values that are not null.
void CopySelectedRows(TClientDataSet *dataSet, const QString &keyFields, const QStringList &keys, TNetDataSet *rows)
{
    // The columns are made before the check for keys, so the page gets the field list even when no
    // row is selected. Nested data sets are left out.
    for (int i = 0; i < dataSet->FieldCount(); ++i)
        if (const TField *f = dataSet->Fields(i); f->DataType() != ftDataSet)
            rows->Fields().Add(f->FieldName(), f->DataType());
    if (keys.isEmpty() || keyFields.isEmpty())
        return;
    dataSet->DisableControls();
    const TBookmark mark = dataSet->GetBookmark();
    // Locating moves the data set's current record. The guard puts it back on every way out, an
    // exception included, and enables the controls only afterwards, so they do not show the rows
    // visited in between.
    const auto restore = ScopeGuard([&] {
        if (dataSet->BookmarkValid(mark))
            dataSet->GotoBookmark(mark);
        dataSet->EnableControls();
    });
    const int columns = rows->FieldCount();
    for (const QString &key : keys) {
        bool number = false;
        const int id = key.trimmed().toInt(&number);
        // A key that is no integer or finds no record is passed over: "7;x;9" yields the rows of 7
        // and 9. A repeated key appends its row again.
        if (!number || !kLocate(dataSet, keyFields, std::vector<Variant>{Variant(id)}))
            continue;
        rows->Append();
        for (int c = 0; c < columns; ++c) {
            TNetField *nf = rows->Fields().Field(c);
            if (const TField *f = dataSet->FindField(nf->fieldName()); f && !f->IsNull())
                nf->SetValue(f->Value());
        }
    }
}

// The page's changes of the copy's current row, posted into the data set's current record.
void WriteBack(TNetDataSet *copy, TDataSet *dataSet)
{
    CopyNetChangesToDataSet(copy, dataSet);
    // Post is valid only in an editing state; if taking over the changes did not open the record
    // for editing, there is nothing to post.
    if (dataSet->State() == dsEdit || dataSet->State() == dsInsert)
        dataSet->Post();
}

// The main window's page window.
int ShowAppPage(QObject *Owner, int ksFormId, const QString &Url, TNetDataSet *ParamDataSet, TNetDataSet *NetDataSet,
                TNetDataSet *ParentNetDataSet, bool StartHidden)
{
    IksGridMainHost *main = IksGridMainHost::Application();
    if (!main)
        throw Exception(QStringLiteral("Pages of the web application open only in the program's main window."));
    return main->ShowAppPage(Owner, ksFormId, Url, ParamDataSet, NetDataSet, ParentNetDataSet, StartHidden);
}

} // namespace

QString TksDM::OvrednotiParametreAkcije(QObject *Sender, const QString &Params, bool VrniSamoOvrednotene,
                                        QStringList *nnParams)
{
    // A line is evaluated when it refers to the record ("$"), a filter ("{") or a system variable.
    const auto refers = [](const QString &text) {
        return text.contains(QLatin1Char('$')) || text.contains(QLatin1Char('{')) || text.contains(QChar(0x00A7));
    };
    // Without any reference the text goes back exactly as given, blank lines and line breaks
    // included, or as empty text when only evaluated lines are wanted.
    if (!refers(Params)) {
        const QString result = VrniSamoOvrednotene ? QString() : Params;
        if (nnParams)
            *nnParams = Lines(result);
        return result;
    }
    TDataSet *dataSet = nullptr, *master = nullptr;
    RowOf(Sender, dataSet, master);
    const TFilterInfoList *filters = nullptr, *parentFilters = nullptr;
    if (auto *frame = qobject_cast<TGridFrame *>(Sender)) {
        filters = &frame->Filters;
        if (frame->ParentFrame)
            parentFilters = &frame->ParentFrame->Filters;
    } else if (auto *form = qobject_cast<TClientEdit *>(Sender)) {
        filters = &form->Filters;
    }
    QStringList out;
    for (const QString &line : Lines(Params)) {
        // In this mode the result holds just the lines that had something to evaluate, so its line
        // positions do not match those of Params.
        if (VrniSamoOvrednotene && !refers(line))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? QString() : line.left(eq);
        // Only the part after the first "=" is evaluated, or the whole line if there is none; the
        // name stays as written. Fields come first, then filters, then system variables, and each
        // later step tests the result of the one before, so a "{" or "§" that arrives in a field's
        // value is evaluated too.
        QString value = Expanded(eq < 0 ? line : line.mid(eq + 1), dataSet, master);
        // A sender without filters leaves the "{" references in the text.
        if (value.contains(QLatin1Char('{')) && filters) {
            QString withFilters;
            ExpandFilterValueReferences(value, filters, withFilters, parentFilters);
            value = withFilters;
        }
        if (value.contains(QChar(0x00A7)))
            value = PretvoriPrekoVsehSpremenljivk(Sender, name, nullptr, value, true);
        out << (eq < 0 ? value : name + QLatin1Char('=') + value);
    }
    if (nnParams)
        *nnParams = out;
    // Evaluated lines are joined with "\r\n" whatever break Params used, and nnParams receives the
    // same lines as a list.
    return out.join(QStringLiteral("\r\n"));
}

void TksDM::EveluateRootFilterValues(QObject *Sender, const QString &FilterValues, QStringList &nnFilterValues,
                                     TClientDataSet *ClientDataSet, const QList<PCustomFilterInfo *> *Filters)
{
    TDataSet *dataSet = ClientDataSet, *master = nullptr, *ignored = nullptr;
    // The data set passed in takes precedence; the sender's own row is used only when none is
    // given. The master RowOf finds is dropped, since here the record above comes from the
    // sender's parent frame alone.
    if (!dataSet)
        RowOf(Sender, dataSet, ignored);
    if (auto *frame = qobject_cast<TGridFrame *>(Sender); frame && frame->ParentFrame)
        master = frame->ParentFrame->ClientDataSet.get();
    // The system variables of the whole text first, then each value's record references.
    QString text = FilterValues;
    // With the variable data set absent or closed, the "§" names stay in the text and go on to the
    // steps below.
    if (text.contains(QChar(0x00A7)) && ksVariableCDS && ksVariableCDS->Active()) {
        TClientDataSetRecords variables(ksVariableCDS.get());
        text = ExpandVariables(text, &variables);
    }
    for (const QString &line : Lines(text)) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // Each line, as a string formula: the sender's filters and what the record still names.
        const QString expanded = line.left(eq).trimmed() + QLatin1Char('=') + Expanded(line.mid(eq + 1), dataSet, master);
        // Results are appended, so entries already in the caller's list stay in front. The formula
        // receives ClientDataSet as it was passed, null included, not the sender's row used for
        // the references above.
        nnFilterValues << CalcStringFormula(Sender, ClientDataSet, expanded, false, -1, QString(), QString(), Filters, nullptr);
    }
}

void TksDM::ClearAllExecuteAction() { ExecuteGridActionList.clear(); }

void TksDM::ClearExecuteAction(int Index)
{
    if (Index < 0 || Index >= int(ExecuteGridActionList.size()))
        return;
    // The entry is blanked, not erased, so the indexes of the others stay valid. The run skips it
    // because of the -1 and the null target.
    TExecuteGridAction &entry = ExecuteGridActionList[size_t(Index)];
    entry.ActionId = -1;
    entry.Params.clear();
    entry.Target = nullptr;
}

void TksDM::RunActionsAfterExecute(bool Async)
{
    // While the timer is running, a further call adds nothing, even one that is not Async: the
    // pending run takes the whole list.
    if (ExecuteGridActionList.empty() || (RunActionsAfterExecuteTimer && RunActionsAfterExecuteTimer->isActive()))
        return;
    // Without a timer an Async request runs at once, like any other.
    if (Async && RunActionsAfterExecuteTimer) {
        RunActionsAfterExecuteTimer->start();
        return;
    }
    RunActionsAfterExecuteTimerTimer();
}

void TksDM::RunActionsAfterExecuteTimerTimer()
{
    // Stopped first, so that an activity that queues more work can start the timer again through
    // RunActionsAfterExecute.
    if (RunActionsAfterExecuteTimer)
        RunActionsAfterExecuteTimer->stop();
    // Activities queued while these run wait for the next call.
    const std::vector<TExecuteGridAction> queued = std::move(ExecuteGridActionList);
    // The list must be empty before the first activity runs: what an activity queues then lands in
    // the fresh list, not in the one being walked.
    ExecuteGridActionList.clear();
    // Entries run in queue order; one whose target is gone, is no grid frame, or was blanked by
    // ClearExecuteAction is skipped.
    for (const TExecuteGridAction &a : queued)
        if (auto *frame = qobject_cast<TGridFrame *>(a.Target.data()); frame && a.ActionId != -1)
            frame->xObjectActivityClick(frame, a.ActionId, true, a.Params, false);
}

int TksDM::OpenAppPage(QObject *Owner, TClientDataSet *ClientDataSet, int PositionId, const QString &SelectedRows,
                       const QString &Params)
{
    const QStringList lines = PageLines(*this, Params);
    bool found = false;
    const QString page = LineValue(lines, QStringLiteral("param_pageName"), found);
    if (!found)
        throw Exception(QStringLiteral("Missing parameter \"param_pageName\"."));
    QString address = ServerURL;
    if (!address.endsWith(QLatin1Char('/')))
        address += QLatin1Char('/');
    TDataSet *master = nullptr;
    if (ClientDataSet && ClientDataSet->DataSetField())
        master = ClientDataSet->DataSetField()->DataSet();
    // Kept before the page name and any value are added, as the measure for UnderServer below.
    const QString server = address;
    address = PretvoriPrekoVsehSpremenljivk(Owner, QString(), nullptr,
                                            ExpandedAddress(ParsePathConsts(address + page), ClientDataSet, master), true);
    const std::pair<const char *, QString> userTokens[] = {
            {"§CUSR§", QString::number(kusUserId)},         {"§CEMPL§", keEmployeeId},
            {"§CMUSR§", QString::number(Master_kusUserId)}, {"§CLIENT_MODE§", QString::number(ClientMode)},
            {"§PROJECT_NAME§", ProjectName},
    };
    // The tokens contain "§", which takes two bytes in UTF-8, so they must be decoded as UTF-8 to
    // match the address. The values are percent-encoded like the field values, so a "/" or "?" in
    // a project name stays data.
    for (const auto &[token, value] : userTokens)
        address.replace(QString::fromUtf8(token), QString::fromLatin1(QUrl::toPercentEncoding(value)));
    if (!UnderServer(address, server))
        throw Exception(QStringLiteral("Stran \"%1\" ni na strežniku seje.").arg(address));
    const bool hidden = ReadsAsTrue(LineValue(lines, QStringLiteral("param_startHidden"), found));
    // Declared before the copies and alive to the end of the method, since the page's changes are
    // read from them after the window returns.
    TPageDataSets sets(PageNetClient(*this));
    TNetDataSet *copy = sets.Make();
    TNetDataSet *masterCopy = nullptr;
    if (ClientDataSet && ClientDataSet->Active())
        CopyOnCurrentRow(ClientDataSet, copy);
    if (master && master->Active()) {
        masterCopy = sets.Make();
        CopyOnCurrentRow(master, masterCopy);
    }
    // -1 stands for no position, and the page then gets no such field.
    if (PositionId != -1)
        SetRowValue(copy, QStringLiteral("param_PositionId"), Variant(PositionId), ftInteger);
    if (!SelectedRows.isEmpty())
        SetRowValue(copy, QStringLiteral("param_SelectedRows"), Variant(SelectedRows), ftWideString);
    // Each named line becomes a field of the current row, param_pageName included, with its value
    // as written: "$" references are not evaluated here, unlike in OpenAppPageForm. A line named
    // like a field of the data set replaces that field's value in the copy.
    for (const QString &line : lines) {
        const QString name = line.section(QLatin1Char('='), 0, 0).trimmed();
        if (!name.isEmpty())
            SetRowValue(copy, name, Variant(line.section(QLatin1Char('='), 1)), ftWideString);
    }
    const int result = ShowAppPage(Owner, -1, address, nullptr, copy, masterCopy, hidden);
    // Only result 1 brings the page's changes back, first to the row and then to its master. An
    // empty data set is left out, as it has no current record to take them.
    if (result == 1) {
        if (ClientDataSet && ClientDataSet->Active() && !ClientDataSet->IsEmpty())
            WriteBack(copy, ClientDataSet);
        if (masterCopy && !master->IsEmpty())
            WriteBack(masterCopy, master);
    }
    return result;
}

int TksDM::OpenAppPageForm(QObject *Owner, TClientDataSet *ClientDataSet, const QString &PrimaryIndexFields,
                           int PositionId, const QString &SelectedRows, const QString &Params)
{
    // The activity's and the caller's lines are evaluated together before any is read, so even the
    // form number may come from a field, a filter or a variable.
    const QString evaluated = OvrednotiParametreAkcije(Owner, PageLines(*this, Params).join(QStringLiteral("\r\n")),
                                                       false, nullptr);
    const QStringList lines = Lines(evaluated);
    const QStringList keys = SelectedRows.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    TPageDataSets sets(PageNetClient(*this));
    TNetDataSet *rows = sets.Make();
    TNetDataSet *params = sets.Make();
    TNetDataSet *parent = nullptr;
    if (ClientDataSet && ClientDataSet->Active())
        CopySelectedRows(ClientDataSet, PrimaryIndexFields, keys, rows);
    if (ClientDataSet && ClientDataSet->DataSetField()) {
        TDataSet *master = ClientDataSet->DataSetField()->DataSet();
        parent = sets.Make();
        CopyOnCurrentRow(master, parent);
    }
    // The set starts without rows, so this first call appends the one row that the later calls
    // fill.
    SetRowValue(params, QStringLiteral("PositionId"), Variant(QString::number(PositionId)), ftWideString);
    SetRowValue(params, QStringLiteral("SelectedRows"), Variant(SelectedRows), ftWideString);
    int formId = -1;
    for (const QString &line : lines) {
        const QString name = line.section(QLatin1Char('='), 0, 0).trimmed();
        if (name.isEmpty())
            continue;
        const QString value = line.section(QLatin1Char('='), 1);
        SetRowValue(params, name, Variant(value), ftWideString);
        if (name.compare(QLatin1String("param_ksFormId"), Qt::CaseInsensitive) == 0) {
            bool number = false;
            // toInt gives 0 for text that is no number, so -1 is put back to let the check after
            // the loop catch it. If the name occurs more than once, the last line decides.
            formId = value.trimmed().toInt(&number);
            if (!number)
                formId = -1;
        }
    }
    if (formId == -1)
        throw Exception(QStringLiteral("FormId not found in params."));
    // The window gets no owner and no address, just the form number, and starts hidden. The result
    // is passed on without writing anything back, so changes to these copies end with them.
    return ShowAppPage(nullptr, formId, QString(), params, rows, parent, true);
}

