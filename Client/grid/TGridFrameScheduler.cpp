// The rows as appointments of the library's scheduler (DisplayType 6) or as a chart (7), both configured by
// the layout's scheduler settings, and the controls' callbacks that move the frame's current row. An
// appointment is known by its row's key value wherever the frame and the scheduler talk about it.
#include "Client/grid/TGridFrame.h"

#include "Client/controls/TChromiumBrowser.h"
#include "Client/controls/kCSFooterControl.h"
#include "Client/controls/kWebBrowser.h"

#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kFieldReferences.h"
#include "Client/helpers/kFilterValueTexts.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/session/kNetClientFiles.h"
#include "Client/helpers/kSmallHelpers.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Client/transport/TChart.h"
#include "Client/transport/TScheduler.h"
#include "Client/transport/kNewServerDocuments.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QVBoxLayout>

#include <initializer_list>

namespace {

// Shows the frame's rows in a scheduler or a chart and keeps the frame's current record in step
// with what the user picks there. Each control is created on first show, with its callbacks wired
// once, and takes the grid's place. Loading needs the control to exist already and runs between
// its BeginUpdate and EndUpdate. Scheduler callbacks bring back an item id, which is located as a
// key value before a menu is built or an activity runs, while the chart brings back a row index.
// SchedulerItemSelected is the state the scheduler callbacks share.
bool SchedulerHasField(TDataSet *ds, const QString &name)
{
    return ds && !name.isEmpty() && ds->FindField(name);
}

// Empty text, "8.5" or a field name all give the fallback, so callers choose one that they can
// tell from a real setting.
int SettingNumber(const QString &text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// Shows the view's control where the grid stands.
void PlaceView(TGridFrame &frame, QWidget *view)
{
    // Inserting at the grid's own index puts the view just before the hidden grid, with stretch 1
    // so that it takes the free height.
    if (auto *box = qobject_cast<QVBoxLayout *>(frame.layout()))
        box->insertWidget(box->indexOf(frame.Grid), view, 1);
    view->setContentsMargins(0, 1, 0, 0);
}

// A control of the managed library's registered classes, owned by the frame.
template <class TView>
TView *CreateNetClientView(TGridFrame &frame, const char *name)
{
    // The registration has to be prepared before the control is constructed, and the text returned
    // here is what puts the earlier state back right afterwards.
    const QString registration = PrepareNetClientComRegistration();
    auto *view = new TView(&frame);
    RestoreNetClientComRegistration(registration);
    view->setObjectName(QString::fromLatin1(name));
    return view;
}

// The view shown in place of the grid, the others hidden; the grid stays disabled while it is hidden.
void ShowOnlyView(TGridFrame &frame, QWidget *view, std::initializer_list<QWidget *> others)
{
    // Controls are created on demand, so entries of the list can be null.
    for (QWidget *other : others)
        if (other)
            other->hide();
    frame.Grid->setEnabled(false);
    view->show();
}

// END_DATE when it is not before the start, else the end of the year after the start; without END_DATE
// the end of next year.
TDateTime SchedulerEndDate(TDateTime start, TDateTime endSetting)
{
    if (endSetting.Value() == 0)
        return EndOfNextYear(Date());
    // With a start of 1 March 2024 and an end setting of 31 December 2023, the result is the end
    // of 2025. A zero end setting means that none was given.
    return endSetting.Value() >= start.Value() ? endSetting : EndOfNextYear(start);
}

} // namespace

// ---- the settings' dates -------------------------------------------------------------------------------

QString TGridFrame::SchedulerDateSetting(const QString &Value) const
{
    // Date placeholders are expanded first; only a brace that is still left is read as the name of
    // a filter field.
    QString text = ExpandDatePlaceholders(Value, false);
    const int open = text.indexOf(QLatin1Char('{'));
    if (open < 0)
        return text;
    const int close = text.indexOf(QLatin1Char('}'), open + 1);
    // Text before the brace is dropped, and text behind the closing one is joined to the name, so
    // an index suffix may follow the braces. Without a closing brace the rest of the text is the
    // name.
    QString name = close > open ? text.mid(open + 1, close - open - 1) + text.mid(close + 1).trimmed()
                                : text.mid(open + 1);
    // Taken before the name is trimmed and compared. Indexes 0 and 1 pick an end of a range; any
    // other result returns the filter value whole.
    const int index = TakeIndexSuffix(name);
    name = name.trimmed().toUpper();
    const IXMLRequest request = GetRequest();
    if (request.IsNull())
        return QString();
    const IXMLFilterValuesList list = request.Body().FilterValues();
    for (int i = 0; i < list.Count(); ++i) {
        if (list[i].FieldName().toUpper() != name)
            continue;
        const QString value = list[i].Value();
        // A range "from;to": index 0 the lower end, 1 the upper; a single value is only an upper end.
        if (index == 0)
            return value.contains(QLatin1Char(';')) ? value.section(QLatin1Char(';'), 0, 0) : QString();
        // From "1.1.2024;31.1.2024" index 0 gives 1.1.2024 and index 1 gives 31.1.2024; from
        // "31.1.2024" alone index 0 gives nothing and index 1 the date.
        if (index == 1)
            return value.contains(QLatin1Char(';')) ? value.section(QLatin1Char(';'), 1) : value;
        return value;
    }
    // An empty result makes the loader treat START_DATE and END_DATE as not set.
    return QString();
}

// ---- the controls ---------------------------------------------------------------------------------------

void TGridFrame::ShowSchedulerView()
{
    if (!Scheduler) {
        Scheduler = CreateNetClientView<TScheduler>(*this, "Scheduler");
        // The id is passed on, but the editor opens the frame's current record, which the item
        // selection callback has to have moved.
        Scheduler->OnItemOpen = [this](QObject *sender, int id) { OpenRowObjectEditor(sender, id); };
        Scheduler->OnItemSelected = [this](QObject *sender, int id) { DoSchedulerItemSelected(sender, id); };
        Scheduler->OnControlFocused = [this](QObject *sender) { DoSchedulerControlFocused(sender); };
        // The menu goes back through the text reference, so it must be complete when the callback
        // returns.
        Scheduler->OnContextMenu = [this](QObject *sender, int id, QString &text) { DoSchedulerContextMenu(sender, id, text); };
        Scheduler->OnExecuteAction = [this](QObject *sender, int id, int activity) {
            DoSchedulerExecuteAction(sender, id, activity);
        };
        PlaceView(*this, Scheduler);
    }
    ShowOnlyView(*this, Scheduler, {WebBrowser, ChromiumBrowser, Chart, Grid, CSFooterControl});
}

void TGridFrame::ShowChartView()
{
    if (!Chart) {
        Chart = CreateNetClientView<TChart>(*this, "Chart");
        Chart->OnRowSelected = [this](QObject *sender, int row) { DoChartRowSelected(sender, row); };
        PlaceView(*this, Chart);
    }
    // The chart hides GridBottomPanel as well, which the scheduler view leaves as it is.
    ShowOnlyView(*this, Chart, {WebBrowser, Scheduler, Grid, GridBottomPanel, CSFooterControl});
}

// ---- loading ----------------------------------------------------------------------------------------------

void TGridFrame::LoadSchedulerData(TClientDataSet *DataSet)
{
    if (!Scheduler || !DataSet)
        return;
    TClientDataSet *ds = ClientDataSet.get();
    // 1
    QString groupField;
    // Only the first grouping field counts. It is checked against the passed dataset, while the
    // rows below are read from the frame's own.
    if (Current_Diff_FGroupBy && Current_Diff_FGroupBy->Count() > 0 && SchedulerHasField(DataSet, Current_Diff_FGroupBy->Name(0)))
        groupField = Current_Diff_FGroupBy->Name(0);
    // 2
    Scheduler->BeginUpdate();
    Scheduler->ClearItems();
    // 3
    const TNameValueList empty;
    const TNameValueList &settings = Current_SchedulerSettings ? *Current_SchedulerSettings : empty;
    const auto setting = [&settings](const char *name) { return settings.Value(QString::fromLatin1(name)); };
    // A setting that names a field the dataset lacks counts as not set, so the FindField calls on
    // these names below find their fields.
    const auto column = [&](const char *name) {
        const QString field = setting(name).trimmed();
        return SchedulerHasField(ds, field) ? field : QString();
    };
    const QString fromColumn = column("FROM_COLUMN"), toColumn = column("TO_COLUMN");
    // An appointment can't be placed without both ends, so the load stops here before any row is
    // read.
    if (fromColumn.isEmpty() || toColumn.isEmpty())
        throw Exception(QStringLiteral("Invalid data!"));
    QString summaryColumn = column("SUMMARY_COLUMN"), descriptionColumn = column("DESCRIPTION_COLUMN");
    // Summary and description stand in for each other when just one of them is configured.
    if (summaryColumn.isEmpty())
        summaryColumn = descriptionColumn;
    if (descriptionColumn.isEmpty())
        descriptionColumn = summaryColumn;
    // Zero marks a missing date; the defaults that replace it are chosen further down.
    const auto dateSetting = [&](const char *name) {
        const QString text = SchedulerDateSetting(setting(name)).trimmed();
        return text.isEmpty() ? TDateTime(0) : ParseStoredDateTime(text);
    };
    TDateTime startDate = dateSetting("START_DATE");
    const TDateTime endSetting = dateSetting("END_DATE");
    const QString currentDate = SchedulerDateSetting(setting("CURRENT_DATE").trimmed()).trimmed();
    const QString colorColumn = column("COLOR_COLUMN"), defaultColor = setting("DEFAULT_COLOR");
    const bool allDay = setting("ALL_DAY_EVENTS").trimmed() == QLatin1String("1");
    const bool customDrawing = setting("CUSTOM_DRAWING").trimmed() == QLatin1String("1");
    const QString statusColumn = column("STATUS_TYPE_ID");
    const QString startUnfinished = column("START_UNFINISHED_COLUMN"), endUnfinished = column("END_UNFINISHED_COLUMN");
    const QString minHoursText = setting("MIN_HOURS").trimmed(), maxHoursText = setting("MAX_HOURS").trimmed();
    int minHours = SettingNumber(minHoursText, -1), maxHours = SettingNumber(maxHoursText, -1);
    // Hours may be a number or a field name. The second reading with -2 tells them apart: "8"
    // gives 8 and no field, while "HOUR_FROM" gives -2 and is then looked up as a field.
    const bool minHoursField = SettingNumber(minHoursText, -2) == -2 && SchedulerHasField(ds, minHoursText);
    const bool maxHoursField = SettingNumber(maxHoursText, -2) == -2 && SchedulerHasField(ds, maxHoursText);

    // 4
    TField *from = ds->FindField(fromColumn), *to = ds->FindField(toColumn);
    TField *key = SchedulerHasField(ds, PrimaryIndexFields) ? ds->FindField(PrimaryIndexFields) : nullptr;
    TField *group = groupField.isEmpty() ? nullptr : ds->FindField(groupField);
    TField *summary = summaryColumn.isEmpty() ? nullptr : ds->FindField(summaryColumn);
    TField *description = descriptionColumn.isEmpty() ? nullptr : ds->FindField(descriptionColumn);
    TField *color = colorColumn.isEmpty() ? nullptr : ds->FindField(colorColumn);
    TField *status = statusColumn.isEmpty() ? nullptr : ds->FindField(statusColumn);
    TField *startMark = startUnfinished.isEmpty() ? nullptr : ds->FindField(startUnfinished);
    TField *endMark = endUnfinished.isEmpty() ? nullptr : ds->FindField(endUnfinished);
    TField *minField = minHoursField ? ds->FindField(minHoursText) : nullptr;
    TField *maxField = maxHoursField ? ds->FindField(maxHoursText) : nullptr;
    // Keeps bound controls from following the cursor through every row; the record number is kept
    // so that the user's row can be restored.
    ds->DisableControls();
    const int kept = ds->RecNo();
    int groupId = -1;
    QString groupName;
    bool firstRow = true;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        if (group) {
            const QString value = group->AsString();
            // A group starts whenever the value differs from the row before, so rows must be
            // ordered by the grouping field: A, A, B, A calls AddGroup three times. The firstRow
            // test opens a group even when the first value is empty, as groupName starts empty
            // too.
            if (firstRow || value != groupName) {
                groupName = value;
                groupId = Scheduler->AddGroup(value);
            }
        }
        firstRow = false;
        // Hours belong to the whole scheduler, not to an item: each row overwrites them and the
        // last row's value reaches EndUpdate.
        if (minField)
            minHours = SettingNumber(minField->AsString(), -1);
        if (maxField)
            maxHours = SettingNumber(maxField->AsString(), -1);
        // The key value is what LocateSchedulerItem later searches for. Without a key field the
        // record number only labels the item, and the callbacks then refuse to move the row.
        const int id = key ? SettingNumber(key->AsString(), ds->RecNo()) : ds->RecNo();
        // DEFAULT_COLOR applies only when there is no colour column; an empty cell in that column
        // is passed on empty. A groupId of -1 means that the rows are not grouped.
        Scheduler->AddItem(id, from->AsDateTime(), to->AsDateTime(), summary ? summary->AsString() : QString(),
                           description ? description->AsString() : QString(), groupId,
                           color ? color->AsString() : defaultColor, allDay,
                           status ? SettingNumber(status->AsString(), -1) : -1,
                           startMark ? startMark->AsString() : QStringLiteral("0"),
                           endMark ? endMark->AsString() : QStringLiteral("0"));
    }
    // Record numbers start at 1, so 0 means there was no current row to return to.
    if (kept > 0 && kept <= ds->RecordCount())
        ds->SetRecNo(kept);
    ds->EnableControls();
    // 5
    const QString groupTitle = group ? group->DisplayLabel() : QString();
    const int groupWidth = group ? group->DisplayWidth() : -1;

    // 6
    try {
        // Special days are an extra: the appointments are already added, and a failure in this
        // block still leads to the EndUpdate after the handlers.
        Scheduler->ClearSpecialDays();
        // The start is fixed before the end is worked out, because a missing or too early END_DATE
        // may be derived from it.
        if (startDate.Value() == 0)
            startDate = StartOfPreviousYear(Date());
        const TDateTime endDate = SchedulerEndDate(startDate, endSetting);
        if (ksDM) {
            TksDM &dm = *ksDM;
            dm.SetToWorkRequest(157, -1, -1);
            TXMLBody body = dm.WorkRequest.Body();
            // The request has no fields of its own for these values: the calendar code and the two
            // ends of the period travel in body elements named for other uses.
            body.SetChildValue("MasterViewNextCode", setting("CALENDAR_CODE").trimmed());
            body.SetChildValue("Detail_SortFields", DateToYmdText(startDate));
            body.SetChildValue("Detail_RequiredFields", DateToYmdText(endDate));
            if (dm.DoServerRequest(dm.WorkRequest)) {
                TXMLBody reply = dm.WorkRequest.Body();
                const QString data = reply.ClientData();
                if (!data.isEmpty()) {
                    TClientDataSet days;
                    // The reply holds a whole dataset as Base64 text, unpacked into a local one
                    // that lives only for this loop.
                    days.SetData(VarArrayToBytes(Base64ToByteArray(data)));
                    TField *day = days.FindField(QStringLiteral("Day")), *caption = days.FindField(QStringLiteral("Caption")),
                           *dayColor = days.FindField(QStringLiteral("Color"));
                    if (day && caption && dayColor)
                        for (days.First(); !days.Eof(); days.Next())
                            Scheduler->AddSpecialDay(day->AsDateTime(), caption->AsString(), dayColor->AsString());
                }
                // WorkRequest belongs to the data module and outlives this call, so the reply's
                // data is emptied once it has been read.
                reply.Set_ClientData(QString());
            }
        }
        // 7
        Scheduler->EndUpdate(startDate, endDate, setting("DEFAULT_VIEW"), setting("AVAILABLE_VIEWS"), groupTitle,
                             groupWidth, SettingNumber(setting("MIN_GROUP_HEIGHT"), -1),
                             SettingNumber(setting("MIN_COLUMN_WIDTH"), -1), currentDate, customDrawing, minHours, maxHours);
        // Returning here keeps the second EndUpdate for the failed case only.
        return;
    } catch (const EAbort &) {
        // A refused special-days request leaves the scheduler without special days.
    } catch (const std::exception &e) {
        if (ksDM)
            ksDM->_ClientLog(QStringLiteral("Scheduler special days not loaded: ") + QString::fromUtf8(e.what()));
    }
    // Worked out again because the first endDate is local to the try block; startDate keeps the
    // default it was given there.
    const TDateTime endDate = SchedulerEndDate(startDate, endSetting);
    Scheduler->EndUpdate(startDate, endDate, setting("DEFAULT_VIEW"), setting("AVAILABLE_VIEWS"), groupTitle, groupWidth,
                         SettingNumber(setting("MIN_GROUP_HEIGHT"), -1), SettingNumber(setting("MIN_COLUMN_WIDTH"), -1),
                         currentDate, customDrawing, minHours, maxHours);
}

void TGridFrame::LoadChartData()
{
    if (!Chart)
        return;
    TClientDataSet *ds = ClientDataSet.get();
    const IXMLRequest request = GetRequest();
    QString transposed;
    if (!request.IsNull()) {
        const TXMLTransposeFieldsList list = request.Body().TransposeFields();
        transposed = TransposeFieldNames(&list);
    }
    // The chart gets one XML text, with the field schema first and the rows after it. A closed
    // dataset sends the schema alone.
    QString data = QStringLiteral("<Root>") + BuildSchemaXml(ds, transposed, QString());
    if (ds->Active()) {
        // The record number is kept so that the user's current row can be set again once the rows
        // have been written out.
        const int kept = ds->RecNo();
        data += BuildDataChangeXml(ds, QString(), QString(), true);
        if (kept > 0 && kept <= ds->RecordCount())
            ds->SetRecNo(kept);
    }
    data += QStringLiteral("</Root>");
    const QString settings = Current_SchedulerSettings ? Current_SchedulerSettings->Text() : QString();
    if (ksDM && ksDM->DebugMode) {
        const QString log = QDir(ksDM->GetClientDataLocalAppDataPath()).filePath(QStringLiteral("Log"));
        QDir().mkpath(log);
        AppendLineToFile(QDir(log).filePath(QStringLiteral("chartData.xml")), data, true);
        AppendLineToFile(QDir(log).filePath(QStringLiteral("chartSettings.txt")), settings, true);
    }
    // Settings go in before the data, and both sit inside one update.
    Chart->BeginUpdate();
    Chart->SetupChart(settings);
    Chart->SetData(data);
    Chart->EndUpdate();
}

// ---- callbacks ----------------------------------------------------------------------------------------------

bool TGridFrame::LocateSchedulerItem(int Id)
{
    // An id of -1 means no item. Otherwise a successful search also makes the found row the
    // frame's current record, which the callbacks rely on.
    if (Id == -1 || !SchedulerHasField(ClientDataSet.get(), PrimaryIndexFields))
        return false;
    return kLocate(ClientDataSet.get(), PrimaryIndexFields, {Variant(Id)});
}

void TGridFrame::DoSchedulerItemSelected(QObject *Sender, int Id)
{
    Q_UNUSED(Sender);
    // Set before the search, so that anything reacting to the record change already finds it; a
    // miss puts it back to 0, while a hit leaves it at 2.
    SchedulerItemSelected = 2;
    if (!LocateSchedulerItem(Id))
        SchedulerItemSelected = 0;
}

void TGridFrame::DoSchedulerControlFocused(QObject *Sender)
{
    auto *control = qobject_cast<QWidget *>(Sender);
    // Focus is requested only when the control does not have it yet, so a repeated notice does
    // nothing.
    if (control && control->window() && QApplication::focusWidget() != control)
        control->setFocus();
}

void TGridFrame::DoSchedulerContextMenu(QObject *Sender, int Id, QString &MenuText)
{
    Q_UNUSED(Sender);
    // Cleared first, so each early return below hands back an empty menu.
    MenuText.clear();
    if (Id == -1 || !SchedulerHasField(ClientDataSet.get(), PrimaryIndexFields))
        return;
    SchedulerItemSelected = 2;
    if (!LocateSchedulerItem(Id)) {
        SchedulerItemSelected = 0;
        return;
    }
    SchedulerPopup = true;
    // The flag holds while the menu is prepared and collected, and the guard resets it even when
    // an exception leaves the method.
    auto restore = ScopeGuard([this] { SchedulerPopup = false; });
    PopupMenuPopup();
    QStringList items;
    // Only what the menu shows: a hidden sub-menu's items (the column menu's aggregates) are no activities,
    // and their tags would run the activity of that number.
    const std::function<void(QMenu *)> collect = [&](QMenu *menu) {
        // An entry with a sub-menu adds no item itself; its visible children are added in its
        // place.
        for (QAction *a : menu->actions()) {
            if (!a->isVisible() || a->isSeparator())
                continue;
            if (a->menu()) {
                collect(a->menu());
                continue;
            }
            const int tag = a->property("Tag").toInt();
            // Items 15 "&Open" and 22 "Print" give "15;Open§22;Print". An action without a Tag
            // property reads as 0 and is left out.
            if (tag != 0)
                items << QString::number(tag) + QLatin1Char(';') + a->text().remove(QLatin1Char('&'));
        }
    };
    if (PopupMenu)
        collect(PopupMenu);
    MenuText = items.join(QStringLiteral("§"));
}

void TGridFrame::DoSchedulerExecuteAction(QObject *Sender, int Id, int ObjectActivityId)
{
    if (Id == -1 || !SchedulerHasField(ClientDataSet.get(), PrimaryIndexFields))
        return;
    SchedulerItemSelected = 2;
    // The activity works on the current record, so it must not run when the item's row can't be
    // found.
    if (!LocateSchedulerItem(Id)) {
        SchedulerItemSelected = 0;
        return;
    }
    // The control may be the sender passed on below, so it carries the activity number in its Tag,
    // as the menu's actions do.
    if (Scheduler)
        Scheduler->setProperty("Tag", ObjectActivityId);
    xObjectActivityClick(Sender ? Sender : this, ObjectActivityId, false, QString(), false);
}

void TGridFrame::DoChartRowSelected(QObject *Sender, int RowIndex)
{
    Q_UNUSED(Sender);
    // Chart rows count from 0 and records from 1, so row 0 becomes record 1; an index past the
    // last record is ignored.
    if (RowIndex != -1 && RowIndex < ClientDataSet->RecordCount())
        ClientDataSet->SetRecNo(RowIndex + 1);
}
