#pragma once

#include "Client/controls/anlRuler.h"
#include "Platform/richtext/RichEdit.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QComboBox;
class QToolButton;

enum TkRichNavComps {
    krcOpenBtn, krcSaveBtn, krcUndoBtn, krcCutBtn, krcCopyBtn, krcPasteBtn, krcFontBtn, krcBoldBtn, krcItalicBtn,
    krcUnderlineBtn, krcLeftAlignBtn, krcCenterAlignBtn, krcRightAlignBtn, krcBulletsBtn, krcInsertFieldCombo,
    krcInsertFieldBtn
};
// A set of parts: bit n for member n.
using TkRichNavCompsSet = unsigned;
constexpr TkRichNavCompsSet RichNavComp(TkRichNavComps c) { return 1u << unsigned(c); }
inline constexpr TkRichNavCompsSet AllRichNavComps = (1u << (unsigned(krcInsertFieldBtn) + 1)) - 1;

using TkOpenSaveOp = std::function<void(const QString &fileName)>;

// The toolbar over a rich edit (plain or data-aware): file open and save, undo, the clipboard, font,
// bold, italic, underline, alignment, bullets, the insert-field list and button, and a ruler showing and
// setting the caret paragraph's indents. The ruler counts pixels, the paragraph points (pixels = points
// × 4/3, truncated). Editing a data-aware rich edit needs an open data set that is not read-only; the
// toolbar puts it into edit state first.
class TkRichNavigator : public QWidget
{
public:
    explicit TkRichNavigator(QWidget *parent = nullptr);
    ~TkRichNavigator() override;

    QToolButton *OpenBtn, *SaveBtn, *UndoBtn, *CutBtn, *CopyBtn, *PasteBtn, *FontBtn, *BoldBtn, *ItalicBtn,
        *UnderlineBtn, *LeftAlignBtn, *CenterAlignBtn, *RightAlignBtn, *BulletsBtn;
    QComboBox *InsertFieldCombo;
    QToolButton *InsertFieldBtn;
    TanlRuler *Ruler;

    TRichEdit *RichEdit() const { return FRichEdit; }
    void SetRichEdit(TRichEdit *Value);
    // Lines of a name, "=" and the text inserted; kept sorted by name.
    const QStringList &InsertFields() const { return FInsertFields; }
    void SetInsertFields(const QStringList &fields);
    int FieldsComboWidth() const;
    void SetFieldsComboWidth(int value);
    TkRichNavCompsSet VisibleComps() const { return FVisibleComps; }
    void SetVisibleComps(TkRichNavCompsSet value);
    TkOpenSaveOp BeforeOpenFromFile;
    TkOpenSaveOp AfterSaveToFile;
    bool AlignToRichEdit() const { return FAlignToRichEdit; }
    void SetAlignToRichEdit(bool value);

    // Read by the data module's insert-field dialog.
    int ksViewId = 0;
    std::function<void(TkRichNavigator *sender)> InsertFieldBtnOnClick;
    // What the insert-field button does when InsertFieldBtnOnClick is unset (the data module's field picker).
    static std::function<void(TkRichNavigator *sender)> &DefaultInsertFieldBtnOnClick();

    void DoInsertField(const QString &Field);
    bool CanEdit();
    void SyncFromRichEdit();
    void ApplyRulerIndents();
    // The control of a part.
    QWidget *Comp(TkRichNavComps c) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Arrange();
    void SyncRuler();
    void AlignToEdit();
    void Bind();
    void Unbind();
    void Edit(const std::function<void(TRichEdit *edit)> &action);
    void OpenFile();
    void SaveFile();
    void ChooseFont();
    void ComboChosen(int index);
    void FillCombo();

    QPointer<TRichEdit> FRichEdit;
    QStringList FInsertFields;
    TkRichNavCompsSet FVisibleComps = 0;
    bool FAlignToRichEdit = true;
    std::vector<QMetaObject::Connection> bindings;
};

// "Obogateno besedilo (RTF)|*.RTF|Navadno besedilo (TXT)|*.TXT"
extern const QString RichNavFileFilter;
