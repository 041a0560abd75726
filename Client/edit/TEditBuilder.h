#pragma once

// The state of one construction pass of the record edit form and its steps, shared by the pass
// (TClientEditBuild.cpp) and the layout engine (TClientEditLayout.cpp).

#include "Client/edit/TClientEdit.h"
#include "Client/session/TNameValueList.h"

#include <QString>

class QLabel;
class TClientDataSet;
class TField;
class TksDM;

// One field of a sweep: its row's values and what the steps decided for it.
struct TEditField
{
    int ksViewSpecId = -1;
    QString FieldName;
    QString TabId;
    int Kind = -1;
    bool MultiValue = false;
    QString EditVisible, EditVerticalAlignTo, EditGap, EditColumn, ExtraEditSettings, MemoLines, TextAfter;
    int DisplayWidth = 20;
    QWidget *Control = nullptr; // the existing control (re-arrange pass) or the one made now
    bool Existed = false;
    TField *DataField = nullptr;
    TTabInfo *Tab = nullptr;
    bool Hidden = false, HiddenForGood = false, WizardOnly = false, SkipEnabling = false;
    // The insert line: its value, whether it is active, and the value without directives.
    QString Line, LineBare;
    bool LineActive = false;
    // The column was aligned to another field's control by NEWCOLUMN!.
    bool ColumnAligned = false;
    QString Caption, TextBefore;
    // The row value of the building sweep and the field whose carried line it took.
    QString R;
    int RViewSpecId = 0;
    QLabel *CaptionLabel = nullptr, *TextBeforeLabel = nullptr, *TextAboveLabel = nullptr;
};

struct TEditBuilder
{
    TClientEdit &Form;
    TksDM &dm;
    QObject *Sender;
    int ViewId = -1;
    bool IsInsert = false;
    bool Building = false; // the building sweep (else the measuring one)
    TClientDataSet *Specs = nullptr;
    TNameValueList FieldTops;
    int BuildIndex = -1;
    bool PreviousHidden = false;
    QString FieldNotAvail;
    QString TreeIsLeafField;
    bool HasSetValueConstraintFields = false, HasTextAbove = false, HasTextBefore = false,
         HasWizardinputConstrFields = false, HasVisConstraintFields = false, HasUpdConstraintFields = false;

    TEditBuilder(TClientEdit &form, TksDM &module, QObject *sender) : Form(form), dm(module), Sender(sender) {}

    // ---- the pass (TClientEditBuild.cpp) ----
    void TabLoop();
    void Sweep(bool building);
    void Field(TEditField &f);
    void DropForKindChange(TEditField &f);
    void MoveToTab(TEditField &f);
    void Visibility(TEditField &f);
    void WizardInput(TEditField &f);
    void ControlStep(TEditField &f);
    void Register(TEditField &f);
    // The companions of a control: components from its index - 3 to + 2 that carry its Tag.
    QList<QObject *> Companions(QWidget *control, bool includeHeadings) const;

    // ---- the layout (TClientEditLayout.cpp) ----
    void InsertLine(TEditField &f);
    void Directives(TEditField &f);
    void CaptionTexts(TEditField &f);
    void WidestLabels(const TEditField &f);
    void CarryInsertLine(const TEditField &f);
    void RowStep(TEditField &f);
    void Heading(TEditField &f);
    void TextAbove(TEditField &f);
    void TextBeforeLabel(TEditField &f);
    void CaptionLabel(TEditField &f);
    void PlaceControl(TEditField &f);
    void AfterControl(TEditField &f);
    // The first listed field whose control is in CompList and visible; null for none.
    QWidget *AlignTarget(const QString &list) const;
    QLabel *FindCompanion(QWidget *control, int marker, std::initializer_list<int> offsets, int tag) const;
    QLabel *NewLabel(TEditField &f);
    static void AddToList(QString &list, int index);
    int IndexOf(const QObject *o) const { return Form.ComponentIndex(o); }
    QString PickLine(const QString &text, bool *found = nullptr) const;
};

// The text of a metadata column of the current row; "" when the table lacks it.
QString SpecText(const TClientDataSet *table, const char *column);
bool IsKeyword(const QString &alignTo);
