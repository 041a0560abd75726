#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <set>

class QAction;
class QColor;
class QComboBox;
class QMenu;
class QTextEdit;
class QTimer;
class QToolBar;
class QToolButton;
class TRichViewEdit;
class TanlRuler;

// The commands of the document editor's toolbar, by the names of the menus that hold them, with the texts
// of the toolbar's language.
class TkrvActionsResource : public QObject
{
public:
    // Raises "Invalid language: " and the name for a language it has no texts for.
    TkrvActionsResource(QObject *owner, const QString &Language);

    QAction *Act(const QString &name) const; // "rvActionUndo", "Action2" ...; null for none
    std::map<QString, QAction *> Actions;
    QAction *Action1, *Action2, *Action3;
    QMenu *mitFile, *mitEdit, *mitFont, *mitFontStyle, *mitFontSize, *mitPara, *mitFormat, *mitInsert, *mitTable,
        *mitTableSelect, *mitTableAlignCellContents, *mitTableCellBorders;
    QMenu *RVAPopupMenu1;
    bool Slovenian = false;

private:
    QAction *Add(const QString &name, const QString &sl, const QString &en, const QString &icon = QString());
};

enum TkRVENavComps {
    krvcOpenBtn, krvcSaveBtn, krvcUndoBtn, krvcRedoBtn, krvcCutBtn, krvcCopyBtn, krvcPasteBtn, krvcFontBtn,
    krvcBoldBtn, krvcItalicBtn, krvcUnderlineBtn, krvcLeftAlignBtn, krvcCenterAlignBtn, krvcRightAlignBtn,
    krvcJustifyAlignBtn, krvcBulletsBtn, krvcInsertTableBtn, krvcInsertFieldCombo, krvcMenu, krcEraseDocBtn,
    krcSubScriptBtn, krcSuperScriptBtn
};
using TkRVENavCompsSet = unsigned;
constexpr TkRVENavCompsSet RVENavComp(TkRVENavComps c) { return 1u << unsigned(c); }
inline constexpr TkRVENavCompsSet AllRVENavComps = (1u << (unsigned(krcSuperScriptBtn) + 1)) - 1;

// The toolbar above a document editor: a bar of buttons bound to the editor's commands, a bar of six
// menus, the ruler, and the tools for templates: clearing, hyperlink highlight, the marker syntax check,
// removing and inserting hyperlinks, copying and pasting as XML, the insert-field list. Its texts are
// Slovenian for "Slovenian", English otherwise. A read-only editor ignores every command that changes it.
class TkRVENavigator : public QWidget
{
public:
    TkRVENavigator(QWidget *parent, const QString &Language);
    ~TkRVENavigator() override;

    QString SpellLanguage() const { return Lang; }
    QString Lang;

    QToolButton *OpenTBtn = nullptr, *SaveTBtn = nullptr, *UndoTBtn = nullptr, *RedoTBtn = nullptr,
                *CutTBtn = nullptr, *CopyTBtn = nullptr, *PasteTBtn = nullptr, *FontTBtn = nullptr,
                *BoldTBtn = nullptr, *ItalicTBtn = nullptr, *UnderlineTBtn = nullptr, *LeftAlignTBtn = nullptr,
                *CenterAlignTBtn = nullptr, *RightAlignTBtn = nullptr, *JustifyAlignTBtn = nullptr,
                *BulletsTBtn = nullptr, *EraseDocTBtn = nullptr, *InsertTableTBtn = nullptr;
    QToolButton *EditMTBtn = nullptr, *FontMTBtn = nullptr, *ParaMTBtn = nullptr, *FormatMTBtn = nullptr,
                *InsertMTBtn = nullptr, *TableMTBtn = nullptr;
    QToolButton *SubscriptTBtn = nullptr, *SuperscriptTBtn = nullptr, *HighlightHyperlinksTBtn = nullptr,
                *CheckSyntaxTBtn = nullptr, *InsertDvHyperlinkTBtn = nullptr, *RemoveHyperlinkTBtn = nullptr;
    QComboBox *InsertFieldCombo = nullptr;
    QTimer *Timer;
    TanlRuler *Ruler;
    QToolBar *TB, *TBMenu;
    TkrvActionsResource *Resource;
    // Remembered backgrounds of the highlighted hyperlink styles: number=colour.
    QStringList list;
    bool Highlighted = false;

    QTextEdit *RichViewEdit() const { return FRichViewEdit; }
    void SetRichViewEdit(QTextEdit *Value);
    TkRVENavCompsSet VisibleComps() const { return FVisibleComps; }
    void SetVisibleComps(TkRVENavCompsSet value);
    const QStringList &InsertFields() const { return FInsertFields; }
    void SetInsertFields(const QStringList &fields) { FInsertFields = fields; }
    int FieldsComboWidth() const;
    void SetFieldsComboWidth(int value);
    bool AlignToRichViewEdit = true;

    void AddButtons();
    // The marker syntax check; returns what it reported ("Ni napak." when clean).
    QString CheckSyntax();
    void DoHighLight(bool DoHighLight);
    void HighlightOn();
    void HighlightOff();
    void EraseDocument();
    void RemoveHyperlink();
    // The selection becomes a hyperlink to target in a hyperlink style.
    void InsertDvHyperlink(const QString &target);
    // Asks for a hyperlink's target; the toolbar's own prompt unless the owner sets another; none set:
    // the insert command does nothing.
    std::function<bool(QString &target)> OnAskHyperlink;
    // The toolbar's prompt: the caret's target to start with; false when cancelled or left empty.
    bool AskHyperlinkTarget(QString &target);
    void CopyAsXml();
    void PasteAsXml();
    bool CanEdit() const;
    // Whether the editor's toolbar carries out the action of that name; the others are not shown.
    bool ActionHandled(const QString &name) const;
    // The text of the last search and its replacement.
    QString LastFind() const { return lastFind; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TRichViewEdit *Rich() const;
    void Bind(QToolButton *button, QAction *action);
    QToolButton *Own(const QString &name, const QString &sl, const QString &en, std::function<void()> run);
    void ApplyVisible();
    void Align();
    int FullHeight() const;
    void Repaint(int styleNo);
    void BindEditorActions(QTextEdit *e);
    bool AskColour(QColor &colour);
    QString DocumentFilter() const;
    void SaveDocumentAs();
    bool ChooseDocumentFile(QByteArray &bytes, QString &file, const QString &filter);
    void OpenDocument(bool insert);
    bool AskFindText(bool withReplace);
    bool FindNext();
    void ReplaceAll();
    void AskFont();
    void AskParagraph();
    void AskInsertTable();
    void InsertPicture();
    std::set<QString> handled;
    QString lastFind, lastReplace;
    int insertedPictures = 0;
    QPointer<QTextEdit> FRichViewEdit;
    QPointer<QObject> watchedEdit; // compared as an object: events come while the editor is being destroyed
    TkRVENavCompsSet FVisibleComps = 0;
    QStringList FInsertFields;
    bool FButtonsAdded = false;
};

// The spelling checker's and the thesaurus' languages for a language name of the toolbar, and the
// hunspell dictionary each stands for.
enum TSpellLanguageType {
    ltEnglish = 0, ltSwedish = 1, ltBrPort = 2, ltGerman = 4, ltSpanish = 5, ltRussian = 6, ltCzech = 7,
    ltDutch = 8, ltPolish = 10, ltNorwegianBok = 11, ltFrench = 14, ltItalian = 15, ltSlovenian = 20
};
enum TThesaurusLanguageType {
    tlEnglish = 0, tlSwedish = 1, tlGerman = 2, tlRussian = 3, tlCzech = 4, tlNorwegianBok = 6, tlPolish = 7,
    tlItalian = 10, tlFrench = 13, tlSpanish = 14, tlBrPort = 15
};
TSpellLanguageType SpellUILanguageByName(const QString &name);
TThesaurusLanguageType ThesaurusUILanguageByName(const QString &name);
QString SpellDictionary(TSpellLanguageType language);         // "sl_SI", "en_US" ...
QString ThesaurusDictionary(TThesaurusLanguageType language); // the same names

// The spelling language of a document field for the user's language code: "Slovenian" for "SVN" or
// none, else "English (US)".
QString DocumentSpellLanguage(const QString &LanguageCode);
