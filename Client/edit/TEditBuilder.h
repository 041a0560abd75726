#pragma once

// The state of one construction pass of the record edit form and its steps, shared by the pass
// (TClientEditBuild.cpp) and the layout engine (TClientEditLayout.cpp).

#include "Client/edit/TClientEdit.h"
#include "Client/session/TNameValueList.h"

#include <QString>

#include <initializer_list>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class TkDBComboBox;
class TClientDataSet;
class TkCheckListBox;
class TkDBEdit;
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
    // The value formats of the control step: the edit mask and the length a plain-length mask gave.
    QString EditMask;
    int MaxLength = 0;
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
    // The newer server's edit schema and tabs in place of the cached view specifications and edit tabs:
    // their attribute names, the general path of more kinds, and fewer features.
    bool Schema = false;
    TClientDataSet *Tabs = nullptr;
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

    // ---- the controls by kind (TClientEditControls.cpp) ----
    void ValueFormats(TEditField &f);
    void MultiValueEdit(TEditField &f);
    void EditKind(TEditField &f);
    void PendingKind(TEditField &f);
    void BlobPanel(TEditField &f);
    void CipheredText(TEditField &f);
    void DateWithCalendar(TEditField &f);
    void DateTimeKind(TEditField &f);
    void ScheduleKind(TEditField &f);
    void TimeOrDuration(TEditField &f);
    void TabOnDemandMemo(TEditField &f);
    void FieldOrderList(TEditField &f);
    void FillFieldOrderList(TEditField &f, TkCheckListBox *list);
    void MemoKind(TEditField &f);
    void MemoSize(TEditField &f, QWidget *control);
    void ColourOrImage(TEditField &f);
    void Picture(TEditField &f);
    TkDBEdit *NewDBEdit(TEditField &f, bool withClick);
    void Finish(TEditField &f, QWidget *control, int width);
    // Places a button right of the control and lists it for anchoring as a companion.
    void CompanionButton(TEditField &f, QWidget *button, int controlWidth, bool square);
    void Wire(QWidget *w, int events);
    int MultiLineHeight(const TEditField &f) const;
    int FieldWidth(const TEditField &f) const;
    // The tab's bottom anchoring, and with rightAnchored the right one, for the component at index.
    void AddAnchorLists(const TTabInfo &t, int index, bool rightAnchored);

    // ---- lists, combos, check boxes, lookups (TClientEditListFields.cpp) ----
    // True when the kind is one of the list kinds or the default chain took the field.
    bool ListKind(TEditField &f);
    void DefaultKind(TEditField &f);
    // The schema's chain: the values file beside the local metadata tables, the pick lists, an SQL lookup.
    void SchemaDefaultKind(TEditField &f);
    void ComboSetUp(TEditField &f, TkDBComboBox *combo);
    void FinishListCombo(TEditField &f, TkDBComboBox *combo, const QString &sortList, QWidget *button);
    void ValueCombo(TEditField &f);
    void RadioGroup(TEditField &f);
    void CheckBox(TEditField &f);
    void ReferenceEdit(TEditField &f);
    void LocalListCombo(TEditField &f, const QString &fileName);
    void PickListCombo(TEditField &f, bool ownList);
    void SQLCombo(TEditField &f);
    void SQLLookup(TEditField &f);
    QPushButton *EditRecordButton(TEditField &f, QWidget *combo, bool wanted);
    // The list field's end: the edit-record button (or none) right of the control, then Finish.
    void FinishWithEditButton(TEditField &f, QWidget *control, QWidget *button);
    // ---- rich text, documents, PDF, XML and web fields (TClientEditDocumentFields.cpp) ----
    // True when the kind is one of them.
    bool DocumentKind(TEditField &f);
    void RichEditKind(TEditField &f);
    void DocumentEditorKind(TEditField &f);
    void PDFViewerKind(TEditField &f);
    void XmlViewerKind(TEditField &f);
    void HtmlFieldKind(TEditField &f);
    void WebFormKind(TEditField &f);
    // A compact rich-text field shows an "Uredi" button instead of a toolbar.
    bool IsCompactRichText(const TEditField &f) const;
    QPushButton *EditTextButton(TEditField &f, void (TClientEdit::*click)(QObject *));
    // The toolbar over the editor: the tab's next control goes below it.
    void ToolbarAboveEditor(TEditField &f, QWidget *toolbar);
    void AnchorToolbar(TEditField &f, QWidget *toolbar, bool rightAnchored);
    // The compact editor's "Uredi" button right of it, opened by Down.
    void PlaceCompactButton(TEditField &f, QWidget *editor, QWidget *button);
    // The web form's context: the field's filter of type 11 with its paths, macros and variables.
    QString WebFormFilterText();

    // ---- enabling, hints, server checks (TClientEditEnabling.cpp) ----
    void CaptionHint(TEditField &f);
    void ServerCheckButton(TEditField &f);
    void EnabledState(TEditField &f);
    void ObligatoryColour(TEditField &f);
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

// Small steps the control files share (TClientEditControls.cpp).
bool IsOneOf(int kind, std::initializer_list<int> kinds);
// Placing a component makes its anchors left and top again; the tab's showing anchors it anew.
void ResetAnchors(QWidget *w);
// 0 is no limit to the metadata, 0 characters to a line edit.
void SetMaxLength(QLineEdit *edit, int length);
void SetFlat(QWidget *w, bool flat);
void SetPopupMenu(TClientEdit &form, QWidget *w, QMenu *menu);
// A companion button of the form: no tab stop, the image, the hint and the field's id in its Tag.
QPushButton *NewButton(TClientEdit &form, QWidget *parent, int imageIndex, const QString &hint, int tag);

// The text of a metadata column of the current row; "" when the table lacks it.
QString SpecText(const TClientDataSet *table, const char *column);
bool IsKeyword(const QString &alignTo);
