#pragma once

// The grid frame of the newer server's XML-based screens, split by topic:
//   tables, grid context, destruction .............. Client/grid/TGridFrameNew.cpp
//   context filters, editing, the server's offer .... Client/grid/TGridFrameNewFilters.cpp
//   column set-up from the load's schema ............ Client/grid/TGridFrameNewSetup.cpp
//   arrangement ..................................... Client/grid/TGridFrameNewArrange.cpp
//   the load ("getGrid?id=") ........................ Client/grid/TGridFrameNewLoad.cpp
//   navigator buttons, deletion ("deleteRecords") ... Client/grid/TGridFrameNewNavigator.cpp

#include "Client/grid/TGridFrame.h"

#include <QString>
#include <QStringList>

#include <memory>

class TXMLTag;
class TXMLTree;

// A grid of the newer server: it is named there by its grid id, its filters travel as an XML grid context,
// and every load brings the rows with a schema of the columns, the object activities and the reports.
class TGridFrameNew : public TGridFrame
{
    Q_OBJECT

public:
    explicit TGridFrameNew(QWidget *parent = nullptr);
    ~TGridFrameNew() override;

    // The last load's object activities, reports and schema (one row per column); their fields are the
    // data module's definitions. The schema's current index is "ksViewId;Order;ksViewSpecId", ignoring case.
    std::unique_ptr<TClientDataSet> ObjectActionsCDS, ReportsCDS, DSchemaCDS;
    // The grid's id on the newer server.
    QString GridId;
    // The context text (XML, UTF-8, the safe parse) becomes the grid context. A text that is empty or has
    // no root element clears it: the frame then sends no context and makes no context filters. Raises on
    // text that is no XML, the context left as it was.
    void SetGridContext(const QString &Context);
    const TXMLTree *GridContext() const { return FGridContext.get(); }

    // ---- context filters (TGridFrameNewFilters.cpp) ------------------------------------------------------
    // One filter with its four controls on Panel from the schema row of FieldName; null (nothing made)
    // when the schema has no row for it. AlreadyExistsFrom 1 (a kept filter) or 2 (the parent's) takes
    // values over from ExistingFilter.
    PFilterInfo *CreateContextFilter(const QString &FieldName, const QString &Caption, int AlreadyExistsFrom,
                                     PFilterInfo *ExistingFilter, bool IsMasterDetailFilter,
                                     const QString &EmptyAllowed, const QString &Enabled, const QString &Visible,
                                     const QString &Negation, const QString &DisplayText, const QString &Value,
                                     QWidget *Panel, const QString &Purpose);
    // The filters brought in line with the child elements of the context's root; nothing for none.
    void ApplyContextFilters(const TXMLTag *Context);
    // The schema row of the field (matched exactly) made current; false when there is none.
    bool LocateSchemaRow(const QString &FieldName) const;
    void DoFilterChanged(PFilterInfo *FilterInfo) override;
    // "Pokaži filtre ...": the filters the server offers for the grid ("addFilters?id="), the chosen ones
    // shown; nothing is loaded.
    void ShowFilterPupClick(QObject *Sender) override;

    // ---- set-up and arrangement (TGridFrameNewSetup.cpp, TGridFrameNewArrange.cpp) ----------------------
    // The table's fields and the grid's columns from the schema of the last load and the layout lists.
    void SetupDataSet(TClientDataSet *DataSet, bool CreateFilters, bool DoApplyOverrides, bool DoChangeIndex) override;
    // The frame's settings, buttons and navigator from the cached metadata of the request's view and
    // layout; the filters cleared, the sort rebuilt when the view or layout changed; then a load that makes
    // the filters anew.
    void DoArrange(TXMLDocument *NewRequest, bool CompleteReset, bool GetDataFromTreeNode, bool TrySavePosition,
                   PContextInfo *ContextInfo, int TryRefreshOnlyThisId, bool TreeViewChange,
                   bool ScreenViewLayoutChange) override;
    // ---- the load (TGridFrameNewLoad.cpp) ------------------------------------------------------------------
    // A full load asks "getGrid?id=" with the context and takes rows, schema, activities, reports and the
    // new context from the answer; a single row goes to the application server through the host's request.
    // False when it stopped early ("<Error>", a refused request); a failure shows in the error panel.
    bool xDoRefreshDataSet(bool CreateFilters, int ActAsTreeExpandId, bool TrySavePosition, int TryRefreshOnlyThisId,
                           bool TryRefreshOnlyCurrentRecord, bool ResetFilters, bool SortFieldsReseted,
                           int kuaRequestTypeId, bool RefreshedByUser, bool ResetFiltersWithSQL,
                           PContextInfo *ContextInfo, int TrySavePosition_UseThisId) override;
    // A grid answer into the table, the schema, the activities and reports; GridId and the context from it.
    void LoadGridAnswer(const QString &Answer);
    // The error panel with the collected messages, its refresh button beside the grid's top left corner.
    void ShowNewLoadError(const QString &Text);

    // ---- navigator (TGridFrameNewNavigator.cpp) -------------------------------------------------------------
    // Runs before the navigator's own step: insert, edit, delete and refresh are done here and end in the
    // silent abort, as do refusals; a button with an activity code runs that activity.
    void NavigatorBeforeAction(QObject *Sender, TNavigateBtn Button) override;
    // A deletion on a record edit form: "deleteRecords?&id=" names each deleted row; a refused exchange
    // brings them back; the form shows its record again either way.
    bool SendEditFormDeletion(const QStringList &DeletedKeys) override;
    // "<Data>" with one Row element per key, the key field as its attribute.
    static QString DeleteRecordsData(const QString &KeyField, const QStringList &Keys);

    // The inherited step, then the context and the three tables.
    void BeforeDestroy(QWidget *Host) override;

private:
    std::unique_ptr<TXMLTree> FGridContext;
};
