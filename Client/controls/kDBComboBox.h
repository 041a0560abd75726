#pragma once

// The small list controls: combos that show one text per entry and store another, a check list whose
// checked entries yield stored values, and an up-down pair that moves a list's selected entry.

#include "Client/controls/kComboBoxStyle.h"
#include "Platform/ui/ExitVeto.h"

#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QToolButton;
class TDataSource;
class TField;
class TFieldDataLink;
class TkSQLDBComboBox;

// A combo bound to one field through the field's display text. Entry i of Values is the stored value of
// entry i of the shown texts; with Values empty the shown text itself is stored.
class TkDBComboBox : public QComboBox, public TExitCheck
{
public:
    explicit TkDBComboBox(QWidget *parent = nullptr);
    ~TkDBComboBox() override;
    TkDBComboBox(const TkDBComboBox &) = delete;
    TkDBComboBox &operator=(const TkDBComboBox &) = delete;

    // The stored values beside the shown texts; the filler keeps both lists the same length.
    QStringList Values;
    // The shown texts; setting them shows the field again.
    QStringList Items() const;
    void SetItems(const QStringList &Texts);

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *Source);
    QString DataField() const;
    void SetDataField(const QString &Name);
    TField *Field() const;
    bool ReadOnly() const;
    // On: the style becomes csSimple; off: the last other style comes back.
    void SetReadOnly(bool Value);
    TComboBoxStyle Style() const { return style; }
    void SetStyle(TComboBoxStyle Value);
    // The edit part's text, or the selected entry's shown text.
    QString Text() const;

    // Sorts the entries by shown text (case-insensitive, by the locale), values with their texts, and
    // keeps the selected value selected.
    void DoSort();
    // The hint becomes the selected entry's shown text (empty without a selection).
    void UpdateHint();

    // Rule 1: the field's display text selects its entry (by Values when there are any) or, in the
    // styles with an edit part, goes into the edit part.
    void ShowText(const QString &Value);
    // Rule 2: what the field gets when the record is written.
    QString TextToStore() const;
    // Leaving the control writes the record; an error selects the text, keeps the focus and is passed on.
    bool CanExit() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showPopup() override;
    void hidePopup() override;
    // Runs before a key press goes on: the SQL combo fetches its entries there.
    virtual void BeforeKey(QKeyEvent *) {}
    // Replaces the entries and selects the entry of the value (none when it is gone or empty), without
    // treating that as the user's change.
    void ReplaceEntries(const QStringList &Texts, const QStringList &NewValues, bool Select, const QString &Value);
    // The stored value of the selected entry; false without a selection.
    bool SelectedValue(QString &Value) const;
    // Selects the entry without treating it as the user's change.
    void SelectQuietly(int Index);
    std::unique_ptr<TFieldDataLink> dataLink;

private:
    void DataChange();
    void UserChose(int Index);
    void ApplyStyle();
    TComboBoxStyle style = csDropDownList;
    TComboBoxStyle lastStyle = csDropDownList;
    bool showing = false;
    bool popupShown = false;
    int shownIndex = -1;
};

// Asks for the whole list of a lookup kind: keys and shown texts, each joined by ";" in the same order.
using TkOnGetComboValues = std::function<void(
        TkSQLDBComboBox *Sender, int ksProgtreeId, int Original_ksProgtreeId, int ksProgramModuleId, int ksViewId,
        int ksSfkId, int ksViewSpecId, int ksScreenViewId, int ksScreenViewLayoutId, int ksLayoutId,
        const QString &PrefixKey, int SQLFilterType, QString &KeyValue, QString &AliasValue, QString &TextValue,
        QString &ImageIndexValue)>;

// A field combo filled from the metadata through OnGetComboValues, again each time the list drops down.
class TkSQLDBComboBox : public TkDBComboBox
{
public:
    explicit TkSQLDBComboBox(QWidget *parent = nullptr);

    int ksProgtreeId = -1, Original_ksProgtreeId = -1, ksProgramModuleId = -1, ksViewId = -1, ksSfkId = -1,
        ksViewSpecId = -1, ksScreenViewId = -1, ksScreenViewLayoutId = -1, ksLayoutId = -1,
        LookupSQLFilterType = 0, KeyLength = 0, TextLength = 0;
    QString ParentField, LookupKeyField, LookupPrefixKey, LookupPrefixKeyField, LookupAliasField,
            LookupImageIndexField, LookupTableName, LookupTreeIsLeafField, LookupTreeDDResult;
    QStringList LookupCaptionFields;
    QString LookupSQLFilter, LookupSQLFilter_FieldValues;
    bool AlphaSort = false;
    bool AddEmptyRow = false;
    bool IsOnFilter = false;

    TkOnGetComboValues OnGetComboValues;

    // Refills the entries through the event, keeping the selected value.
    void GetComboValues(QObject *Sender);
    // Shows one given value: a found key is added when missing ("alias - text") and selected.
    void SetValue(const QString &setPrefixKey, const QString &setKeyValue, const QString &setAliasValue,
                  const QString &setTextValue, const QString &setImageIndexValue, bool KeyValueFound);

protected:
    void showPopup() override;
    void BeforeKey(QKeyEvent *event) override;
};

// Splits a ";"-joined list: an empty text gives no entries, empty entries are kept, and the rest after
// the last ";" is the last entry even when it is empty.
QStringList SplitComboList(const QString &Text);

// An unbound combo with stored values beside its texts; a bevelled one repaints on exit.
class TkComboBox : public QComboBox
{
public:
    explicit TkComboBox(QWidget *parent = nullptr);
    QStringList Values;
    // Whether the combo carries a bevel (it repaints itself on exit then).
    bool HasBevel = false;

protected:
    void focusOutEvent(QFocusEvent *event) override;
};

// The same combo under its second name (the grid's quick-find and quick-filter column choices).
class TkStdComboBox : public TkComboBox
{
public:
    explicit TkStdComboBox(QWidget *parent = nullptr) : TkComboBox(parent) {}
};

// A list whose entries carry check boxes; entry i of Values is the stored value of entry i.
class TkCheckListBox : public QListWidget
{
public:
    explicit TkCheckListBox(QWidget *parent = nullptr);
    QStringList Values;
    // Adds a checkable entry and its value.
    void AddItem(const QString &Text, const QString &Value, bool Checked = false);
    bool Checked(int Index) const;
    void SetChecked(int Index, bool Value);
    // The values of the checked entries, joined by CR LF.
    QString GetCheckedValues() const;
    QString GetCheckedValues(const QString &Delimiter) const;
};

// The buttons of the up-down control: the upper moves the entry up, the lower down.
enum TUDBtnType { btNext, btPrev };

// Two buttons at the right edge of a list box (its Associate) that move its selected entry up or down.
// A check list keeps the entry's check state and, for TkCheckListBox, its value moves with it.
class TUpDownSortList : public QWidget
{
public:
    explicit TUpDownSortList(QWidget *parent = nullptr);
    QListWidget *Associate() const { return associate; }
    // Follows the list: placed at its right edge, with its top and height.
    void SetAssociate(QListWidget *List);
    // Moves the selected entry; any error of the move is dropped (the list stays as it was). OnClick
    // follows in every case.
    void Click(TUDBtnType Button);
    std::function<void(TUpDownSortList *Sender, TUDBtnType Button)> OnClick;
    int Min = -10000, Max = 10000, Position = 0;
    QToolButton *UpButton() const { return upButton; }
    QToolButton *DownButton() const { return downButton; }
    // Puts the control at the associate's right edge.
    void PlaceBesideAssociate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QListWidget *associate = nullptr;
    QToolButton *upButton = nullptr;
    QToolButton *downButton = nullptr;
};
