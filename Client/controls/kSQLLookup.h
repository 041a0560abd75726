#pragma once

#include "Client/session/kSessionControls.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/ui/Colors.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QLineEdit;
class QToolButton;
class TClientDataSet;
class TDataSource;
class TField;
class TFieldDataLink;
class TImageList;
class TkMaskEdit;
class TkSQLLookup;

// Supplies the record of one key or alias. The control empties KeyValue, AliasValue, TextValue and
// ImageIndexValue before the call; the handler leaves KeyValue empty or "-1" when nothing was found,
// else fills the key, the alias, the description and the image number.
using TkOnGetLookupValue = std::function<void(
        QObject *Sender, TkSQLLookup *SenderComponent, int ksProgtreeId, int Original_ksProgtreeId,
        int ksProgramModuleId, int ksViewId, int ksSfkId, int ksViewSpecId, int ksScreenViewId,
        int ksScreenViewLayoutId, int ksLayoutId, const QString &PrefixKey, int SQLFilterType,
        const QString &SearchValue, bool SearchOnAlias, TDateTime HistoryDateValue, QString &KeyValue,
        QString &AliasValue, QString &TextValue, QString &ImageIndexValue)>;
using TkLookupNotify = std::function<void(QObject *Sender)>;

// The lookup control of a coded field: the key in a masked edit, the looked-up description in a
// read-only edit beside or below it, an optional image between the two, and flat buttons that open the
// referenced record (F4) and pick from a list (*, F2). Every value comes through its handlers, which the
// data module assigns (CustomizeSQLLookup); the control knows nothing of the server. A key "-1" marks a
// value that was typed or given but not found.
class TkSQLLookup : public QWidget, public IksLookupValues
{
public:
    explicit TkSQLLookup(QWidget *parent = nullptr);
    ~TkSQLLookup() override;
    TkSQLLookup(const TkSQLLookup &) = delete;
    TkSQLLookup &operator=(const TkSQLLookup &) = delete;

    // What the session's string formulas read of it.
    QString LookupAliasValue() const override { return AliasValue; }
    QString LookupTextValue() const override { return TextValue; }

    // ---- the value ----------------------------------------------------------------------------------------
    QString KeyValue;
    // Several keys at once, as a drop-down handler leaves them; the control only carries them.
    QString KeyValues;
    QString AliasValue;
    // The text edit's text (the description); the control keeps it, callers read it.
    QString TextValue;
    QString ImageIndexValue;
    TDateTime HistoryDateValue;
    QString HistoryDateField;
    bool KeyValueOk() const { return keyValueOk; }
    // The key edit's text as shown, mask literals included.
    QString Text() const;
    // The key edit's value as its mask gives it (literals kept or not).
    QString GetCurrentValue() const;
    // Sets the key edit's text; no look-up.
    void SetEditText(const QString &Value);

    // ---- the lookup definition (the handlers read these; the control reads the key, alias and image
    // fields and the caption list) ---------------------------------------------------------------------------
    int ksSfkId = -1;
    int ksViewId = -1;
    int ksProgramModuleId = -1;
    int ksDMxId = -1;
    int ksScreenId = -1;
    int KeyLength = 5;
    int TextLength = 20;
    QString LookupPrefixKey;
    QString LookupPrefixKeyField;
    QString LookupKeyField;
    QString LookupAliasField;
    QString LookupImageIndexField;
    QString LookupTableName;
    QString ParentField;
    QString LookupTreeIsLeafField;
    QString LookupTreeDDResult;
    // Description fields; an empty list hides the text edit.
    QStringList LookupCaptionFields;
    QString LookupSQLFilter;
    int LookupSQLFilterType = 0;
    QString LookupSQLFilter_FieldValues;
    bool HasChildren = false;
    // The chooser's tree look (the main window's tree views), 1 without a tree.
    int ShowTreeInDropDown = 1;
    int ImageIndex = -1;
    int SelectedIndex = -1;
    // ---- where the field stands ---------------------------------------------------------------------------
    bool IsOnFilter = false;
    bool DoExitAfterDropDown = false;
    bool ShowEditInViewMode = false;
    int ksViewSpecId = -1;
    int ksScreenViewId = -1;
    int ksScreenViewLayoutId = -1;
    int ksLayoutId = -1;
    int ksProgtreeId = -1;
    int Original_ksProgtreeId = -1;
    QString Caption;
    // Carried for the handlers; forgotten when the table goes.
    QPointer<TClientDataSet> LookupCDS;

    // ---- appearance ---------------------------------------------------------------------------------------
    // Pixel widths of one letter: the text edit's (of "0") and the key edit's (of "W").
    int AvgLetterWidth = 0;
    int MaxLetterWidth = 0;
    bool TwoRowStyle = false;
    bool CustomActionButtonVisible = false;
    bool EditButtonVisible() const;
    void SetEditButtonVisible(bool Value);
    bool DropDownButtonVisible() const;
    void SetDropDownButtonVisible(bool Value);
    // Images for ImageIndexValue, drawn in the room right of the key edit when LookupImageIndexField is
    // set; not owned.
    const TImageList *Images = nullptr;
    QString EditMask() const { return editMask; }
    // "*" hides the key (password characters) and disables the drop-down button; any other value is the
    // key edit's mask.
    void SetEditMask(const QString &Value);
    int MaxLength() const;
    void SetMaxLength(int Value);
    bool ReadOnly() const { return readOnly; }
    // The key edit read-only, out of the tab order and in its parent's colour; the drop-down button off.
    // The edit button stays, so the referenced record can still be opened.
    void SetReadOnly(bool Value);
    TColor lkpColor() const { return lookupColor; }
    // The key edit's colour; the text edit takes the parent's colour, or this one darkened when the key
    // edit is hidden or has no width.
    void SetlkpColor(TColor Value);

    // ---- behaviour -----------------------------------------------------------------------------------------
    bool AutoLookup = true;
    // Any typed key is taken as it is, without asking the handler.
    bool KeyValueNotAlwaysExists = false;
    // The next exit compares keys instead of typed texts (the drop-down handler sets it).
    bool UseKeyValueOnExit = false;
    // Where the edit button parks the focus to make the key edit's exit happen; the parent when none.
    QPointer<QWidget> TestExitControl;

    // ---- binding -------------------------------------------------------------------------------------------
    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *Value);
    QString DataField() const;
    void SetDataField(const QString &Value);
    TField *Field() const;

    // ---- handlers -------------------------------------------------------------------------------------------
    TkOnGetLookupValue OnGetLookupValue;
    TkLookupNotify OnDropDown, OnEdit, AfterDropDown, OnEnter, OnExit, OnClick;

    // ---- operations -----------------------------------------------------------------------------------------
    // Looks the bound field's value up again (the field as text with a data source, else KeyValue), by key.
    void DoRefresh();
    // Shows a value given from outside, without a look-up.
    void SetValues(const QString &setPrefixKey, const QString &setKeyValue, const QString &setAliasValue,
                   const QString &setTextValue, const QString &setImageIndexValue, bool KeyValueFound);
    // Both edits empty, KeyValue "-1".
    void ClearValues();
    // The key, " - " and the description; either alone when the other is empty (or its length is 0).
    QString GetDisplayText() const;
    // Sizes and places the parts; also runs on every paint.
    void RepositionComps();
    // Focuses the key edit when it can take the focus; whether it has it.
    void SetFocus();
    bool Focused() const;
    void EditEnter(QObject *Sender);
    // The key edit's exit; the drop-down handler calls it after a pick.
    void EditExit(QObject *Sender);
    // Moves the focus backwards among the control's own parts.
    void DoSelectPrevious();
    void EditButtonClick();
    void DropDownButtonClick();

    // ---- parts (owned) ----------------------------------------------------------------------------------------
    TkMaskEdit *KeyEdit = nullptr;
    QLineEdit *TextEdit = nullptr;
    QToolButton *EditButton = nullptr;
    QToolButton *DropDownButton = nullptr;
    QToolButton *CustomActionButton = nullptr;

    // The buttons' glyphs, drawn here: "ED" a record, "DD" a list arrow, "CA" an action star.
    static QPixmap Glyph(const QString &Name, int Size);
    // Each of red, green and blue less 32, not below 0 (system colours resolved first).
    static TColor DarkerColor(TColor Color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool Lookup(const QString &SearchText, bool SearchOnAlias);
    void ShowKey(const QString &Text);
    void ShowDescription(const QString &Text);
    void RememberOld();
    void UpdateDropDownEnabled();
    bool KeyDown(QKeyEvent *event);
    bool KeyUp(QKeyEvent *event);
    bool KeyEditExit();
    bool ClickIfUsable(QToolButton *Button);

    std::unique_ptr<TFieldDataLink> dataLink;
    QString editMask;
    bool readOnly = false;
    bool keyValueOk = false;
    bool entered = false;
    TColor lookupColor = clWindow;
    QString oldKey;
    QString oldText;
};
