#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class PCustomFilterInfo;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TMaskEdit;
class TkDBDuration;
class TkDateDD;
class TkDateTimeDE;
class TkMaskEdit;
class TkNumEditNew;
class TkSQLLookup;
class TUpDownSortList;

// The dialog "Vnos filtra" that edits one filter's value: one editor page by the field kind, in single,
// range or multi-value mode. It checks the entry and writes value text, display text and negation back
// into the filter in the filter value grammar (items joined by ";"); the opener tells a change by
// comparing negation and value before and after. The current row of the data module's view
// specifications must be the filter's field while DoCreateComps runs.
class TEditFilter : public QDialog
{
public:
    explicit TEditFilter(QWidget *Owner = nullptr);
    ~TEditFilter() override;

    // ---- set by the opener before DoCreateComps ---------------------------------------------------------
    // The grid frame or edit form; its request document gives the lookups their program-tree ids.
    QObject *Sender = nullptr;
    PCustomFilterInfo *FilterInfo = nullptr;
    int ksViewSpecId = -1;
    int ksScreenViewId = -1;
    int ksScreenViewLayoutId = -1;
    int ksLayoutId = -1;
    QString RangeValueAllowed;
    QString MultiValueAllowed;
    // The screen rectangle of the button that opened the dialog.
    int FilterX = 0, FilterY = 0, FilterW = 0, FilterH = 0;
    // Enter adds the current entry to the multi-value list.
    bool MultiValue_DefaultAddButton = false;

    // ---- working fields -----------------------------------------------------------------------------------
    int Kind = 0;
    bool AllowRangeValue = false;
    bool AllowMultiValue = false;
    bool CheckBoxes = false;
    // One value item a line, parallel to the rows of MSList.
    QStringList Values;
    QStringList PickList;
    QStringList PickValues;
    QString ExValuesText;
    QString MasterValue;
    int Length = 20;
    int MaxLength = 0;
    QString EditMask;
    int LetterWdth = 0;

    // ---- components ---------------------------------------------------------------------------------------
    QToolButton *Negacija = nullptr;
    QStackedWidget *Book = nullptr;
    QWidget *Datum = nullptr, *DatumInUra = nullptr, *Stevila = nullptr, *Trajanje = nullptr, *DropDown = nullptr,
            *ListBox = nullptr, *Text = nullptr;
    QLabel *DatumLOd = nullptr, *DatumLDo = nullptr, *DatumInUraLOd = nullptr, *DatumInUraLDo = nullptr,
           *StevLOd = nullptr, *StevLDo = nullptr, *TrajLOd = nullptr, *TrajLDo = nullptr, *DropLOd = nullptr,
           *DropLDo = nullptr, *TextLOd = nullptr, *TextLDo = nullptr;
    TMaskEdit *DatumEOd = nullptr, *DatumEDo = nullptr;
    TkDateDD *DatumGOd = nullptr, *DatumGDo = nullptr;
    TkDateTimeDE *DatumInUraEOd = nullptr, *DatumInUraEDo = nullptr;
    TkNumEditNew *StevEOd = nullptr, *StevEDo = nullptr;
    TkDBDuration *TrajEOd = nullptr, *TrajEDo = nullptr;
    TkSQLLookup *DropEOd = nullptr, *DropEDo = nullptr;
    QListWidget *ListE = nullptr;
    QToolButton *MSIzberiVse = nullptr, *MSSprazni = nullptr;
    TkMaskEdit *TextEOd = nullptr, *TextEDo = nullptr;
    QPushButton *ButtonVRedu = nullptr, *ButtonIzbrisi = nullptr, *ButtonPreklici = nullptr;
    QFrame *Line = nullptr;
    QListWidget *MSList = nullptr;
    // Moves a row of the list up or down, its stored value with it.
    TUpDownSortList *MSSort = nullptr;
    QPushButton *MSDodaj = nullptr, *MSBrisi = nullptr;

    // Builds the dialog for the filter (once, after the fields above are set).
    void DoCreateComps(QObject *Sender);
    // Accepting: checks the entry and writes the filter; the dialog stays open on a refusal.
    void ButtonVReduClick();
    // Clearing: empty value, no negation, empty display text.
    void ButtonIzbrisiClick();
    void NegacijaClick();
    void MSDodajClick();
    void MSBrisiClick();
    void MSIzberiVseClick();
    void MSSprazniClick();
    void DatumEOdExit();
    void DatumEDoExit();
    void DatumInUraEOdExit();
    void DatumInUraEDoExit();
    // The page the field kind chose.
    QWidget *CurrentPage() const;
    // Whether the dialog only shows the value ("Zapri").
    bool ReadOnlyMode() const { return readOnlyMode; }
    // The rows of the multi-value list.
    QStringList ListRows() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TEntry
    {
        QString Value, Display;
    };
    void FormCreate();
    void PreparePage();
    void PrepareLookups();
    void FillPage();
    void ArrangeDialog(int Width, int Height);
    void PlaceDialog();
    bool CheckNotEmpty();
    void CheckListItems();
    void CollectListValues();
    bool GetCurrentEntryValue(TEntry &Entry) const;
    bool AddCurrentEntry();
    QString SingleValueOrEmpty(const QString &Text) const;
    TEntry ReadEditor(int Index) const;
    bool RangeReversed(bool &DateRange) const;
    QWidget *FromEditor() const;
    void SetItems(const QStringList &items, const QStringList &displays);
    void AppendRow(const QString &text);
    void ClearRows();
    QString NegationWord() const;
    QString ListValueOf(int row) const;
    bool readOnlyMode = false;
    bool negationAllowed = false;
    QString displayFormat;
    QString editFormat;
    QString alphaSort;
};
