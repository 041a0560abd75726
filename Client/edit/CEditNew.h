#pragma once

// The record edit form of the newer server. Each edit is an edit container there: "getEdit" brings the
// record with its schema, tabs, activities and reports; every accepted field change is one "updateEdit";
// "saveEdit", "undoEdit", "getGrid" and "closeContainer" follow. By topic:
//   data sets, the show, the record's load, data requests, saving,
//     cancelling, closing ................................................ Client/edit/CEditNew.cpp
//   the field exit, the change packet, placeholder tags ................. Client/edit/CEditNewExit.cpp
//   detail tabs ("getGrid") .............................................. Client/edit/CEditNewTabs.cpp
//   activities, report menus, printing ................................... Client/edit/CEditNewPrint.cpp

#include "Client/edit/TClientEdit.h"

#include <QString>

#include <memory>
#include <optional>

class TField;
class TGridFrameNew;
class TXMLTree;
class QTextDocument;

// The change packet's field and value ("<Schema>" and "<Data>"), written by an XML writer: the value
// escaped, a name that is no XML name in the server's "_XMLPREFIX_" form. A blob travels as Base64.
QString FieldChangeXml(const TField *Field);
// The key context of "getEdit": one Filter naming the primary index fields and the record's id.
QString EditKeyContextXml(const QString &PrimaryIndexFields, int Position);
// The tags holding "§" of a rich-text document's hyperlinks (their targets) and objects (their names),
// in document order, tables cell by cell.
QString CollectPlaceholderTags(const QTextDocument &Document);

class TClientEditNew : public TClientEdit
{
    Q_OBJECT

public:
    explicit TClientEditNew(QWidget *parent = nullptr);
    ~TClientEditNew() override;

    // The edit container's id (the answer root's first attribute); every later action names it.
    QString EditId;
    // The server grid the edit was opened from (a detail grid of another XML-based form).
    QString GridId;
    // The field whose exit handling runs; empty otherwise.
    QString CurrentCompExitViewSpecId;

    TClientDataSet *EditSchemaRows() override;
    TClientDataSet *EditTabRows() override;
    TClientDataSet *Reports() const { return ReportsCDS.get(); }
    TClientDataSet *ObjectActions() const { return ObjectActionsCDS.get(); }
    TClientDataSet *Schema() const { return DSchemaCDS.get(); }
    TClientDataSet *EditTabs() const { return EditTabsCDS.get(); }
    const TXMLTree *EditContext() const { return FEditContext.get(); }
    // The detail tab's grid context: the frame's once the frame exists (one tree, held by the frame).
    const TXMLTree *DetailGridContext() const;
    TGridFrameNew *DetailFrameNew() const { return detailFrameNew; }

    // ---- the show and the load (CEditNew.cpp) ----------------------------------------------------------
    bool DoOnFormShow(QObject *Sender, bool DoExecConstraintFields) override;
    // The record by "getEdit"; "§ABORT" when the server refused.
    void EditRefetch_ServerRequest(TClientDataSet *DataSet) override;
    // The base data request with this form's exchange and the changed field.
    bool DoDataRequest(int RequestTypeId, bool DoFormShow, const QString &OptionalServerData, bool DoNotExpectNewData,
                       bool AsyncFormShow, bool &NewData, int DetailFrame_TryRefreshOnlyThisId, TField *ChangedField);
    // 15 sends nothing; 9 and 10 "updateEdit" with the change, 35 "saveEdit?&id="; any other kind raises.
    bool EditDataRequest_ServerRequest(TClientDataSet *DataSet, bool DoNotExpectNewData, TField *ChangedField,
                                       bool &NewData);
    // The save of an XML-based edit: the schema's required fields, then "saveEdit" (SaveData opens it).
    bool SaveOpenedRecord(TClientDataSet *ds, int viewId, bool isInsert, int confirmations, int statusChecks,
                          bool RefetchDataAfterApply, bool RefreshActivities, int SpecialSave, bool HandleErrorsSilenty,
                          bool IzvediFormShow) override;
    QString SaveLogName() const override;
    bool EditApply_ServerRequest(TClientDataSet *DataSet, bool RefetchDataAfterApply, bool HandleErrorsSilenty) override;
    bool CancelData() override;
    void RefreshUnderlayingGrid() override;
    // The base close, then "closeContainer".
    void FormClose() override;

    // ---- the field exit (CEditNewExit.cpp) ---------------------------------------------------------------
    void CompExitChanged(QWidget *Control, bool DoCheck, const QString &fieldName, TField *field, QString &value) override;
    void ExitCompanions(QWidget *Control, const QString &fieldName) override;

    // ---- detail tabs (CEditNewTabs.cpp) -----------------------------------------------------------------
    void DoOnePageControlChange(QObject *Sender, bool DoRefetchIfIndependent, bool TrySavePosition, bool DoSetFocus,
                                int DetailFrame_TryRefreshOnlyThisId) override;
    // The newer server's detail grid (TGridFrameNew) for an XML-based edit.
    TGridFrame *NewDetailFrame(QWidget *parent) override;

    // ---- activities and printing (CEditNewPrint.cpp) ----------------------------------------------------
    void BuildActivityMenu() override;
    bool DoObjectActivityClick(QObject *Sender, int ksObjectActivityId, bool DoFormShow, bool ExecuteTestExit);
    // The report menus of this edit's reports (purpose 1 preview, 2 print); nothing is saved first.
    void ShowPreviewMenu(const QPoint &PopupPoint, int ViewPosition, int ksViewId, bool UseFormRecord);
    void ShowPrintMenu(const QPoint &PopupPoint, int ViewPosition, int ksViewId, bool UseFormRecord);
    // One report of one record: saved first, then request 34 (153 when the server prints) and the runner.
    bool DoPrintReport(int PrintMode, int Purpose, const QString &Language, int Position, int ksViewId, int ksReportId);
    void PrintBtnClick(QObject *Sender) override;
    void PreviewBtnClick(QObject *Sender) override;
    // The report menu's items as the last menu filled them (caption and report id).
    QList<std::pair<QString, int>> PrintMenuItems;

private:
    void ShowReportMenu(int Purpose, const QPoint &PopupPoint, int ViewPosition, int ksViewId, bool UseFormRecord);
    void TakeEditAnswer(TClientDataSet *DataSet, const QString &Answer, bool Full, bool MergeChangeLog);
    std::unique_ptr<TClientDataSet> ReportsCDS, ObjectActionsCDS, DSchemaCDS, EditTabsCDS;
    std::unique_ptr<TXMLTree> FEditContext, FDetailGridContext;
    TGridFrameNew *detailFrameNew = nullptr;
    bool pageChangeRunning = false;
    // The container the form's close ended: the program's exit closes a form that closed already.
    std::optional<QString> closedEditId;
};
