/*
 * Builds the editing toolbar of a rich text editor and keeps it placed directly above that editor.
 * One object creates the named actions and menus in Slovenian or English; the toolbar widget takes
 * them by name for its buttons and menu bar, then SetRichViewEdit ties the whole to an editor.
 * Beside the bound actions it has commands of its own: hyperlinks, a syntax check, highlighting,
 * erasing and XML copy and paste. Highlighting changes the editor's style table, so the previous
 * colours are kept in a list until it is switched off. The functions at the end turn language
 * names into dictionary codes.
 */
#include "Client/controls/kRVENav.h"

#include "Client/controls/anlRuler.h"
#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kLocalization.h"
#include "Platform/richtext/RichViewEdit.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/DialogService.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The language names the toolbar has texts for: its own two and those of the spelling maps.
const QStringList kLanguages{QStringLiteral("Slovenian"), QStringLiteral("English (US)"), QStringLiteral("Czech"),
                             QStringLiteral("German"), QStringLiteral("Dutch (NL)"), QStringLiteral("Francais"),
                             QStringLiteral("Italian"), QStringLiteral("Polish"),
                             QStringLiteral("Portuguese (Brazilian)"), QStringLiteral("Russian"),
                             QStringLiteral("Spanish"), QStringLiteral("Svenska")};

// An odd number of § marks means that one of them has no partner. "§a§" has two and passes, "a§b"
// has one and is faulty, and text without the mark counts zero, which is even, so it passes too.
bool Faulty(const QString &text) { return text.count(u'§') % 2 != 0; }

// A picture for a command, drawn anew: its letter in a rounded box.
QIcon Glyph(const QString &letter)
{
    // A fresh pixmap has undefined contents, so it is filled with transparency before anything is
    // drawn; otherwise the corners outside the rounded box would show leftovers.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(QColor(235, 235, 235));
    // The half-pixel offset puts the one-pixel outline on pixel centres: it runs from 0.5 to 15.5
    // and so stays sharp and inside the 16 by 16 picture.
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QFont f = p.font();
    // Two characters have to share the same box, so they get the smaller size: "B" is drawn 11
    // pixels high, "x₂" 7. The length counts UTF-16 units, so a symbol outside the basic plane
    // would count as two.
    f.setPixelSize(letter.size() > 1 ? 7 : 11);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, letter);
    return QIcon(pm);
}

} // namespace

// Creates all actions first and the menus' contents afterwards, because the menus are filled by
// looking the actions up by name. The menus themselves exist from the start, empty, so that
// submenus can be hung into them later. The actions belong to this object as children; the menus
// have no parent and are deleted through the destroyed signal.
TkrvActionsResource::TkrvActionsResource(QObject *owner, const QString &Language) : QObject(owner)
{
    // An unknown language stops here with an exception, before any menu or action is made.
    // Norwegian is recognised by the beginning of its name, so the rest of that name does not
    // matter.
    if (!kLanguages.contains(Language) && !Language.startsWith(u"Norsk (B"))
        throw Exception(QStringLiteral("Invalid language: ") + Language);
    // The texts exist in two languages. Every accepted language other than Slovenian, such as
    // "German", gets the English ones.
    Slovenian = Language == u"Slovenian";
    auto menu = [this](const QString &sl, const QString &en) {
        auto *m = new QMenu(Slovenian ? sl : en);
        // A QMenu can have only a widget as its parent and this object is none, so the menu is
        // deleted when the object goes. The menu is also the context of the connection: if it is
        // deleted earlier, the connection goes with it and nothing is deleted twice.
        connect(this, &QObject::destroyed, m, [m] { delete m; });
        return m;
    };
    mitFile = menu(QStringLiteral("&Datoteka"), QStringLiteral("&File"));
    mitEdit = menu(QStringLiteral("&Urejanje"), QStringLiteral("&Edit"));
    mitFont = menu(QStringLiteral("&Pisava"), QStringLiteral("F&ont"));
    mitFontStyle = menu(QStringLiteral("&Slog pisave"), QStringLiteral("Font &Style"));
    mitFontSize = menu(QStringLiteral("&Velikost pisave"), QStringLiteral("Font Si&ze"));
    mitPara = menu(QStringLiteral("&Odstavek"), QStringLiteral("&Paragraph"));
    mitFormat = menu(QStringLiteral("&Oblika"), QStringLiteral("F&ormat"));
    mitInsert = menu(QStringLiteral("&Vstavi"), QStringLiteral("&Insert"));
    mitTable = menu(QStringLiteral("&Tabela"), QStringLiteral("&Table"));
    mitTableSelect = menu(QStringLiteral("&Izberi"), QStringLiteral("&Select"));
    mitTableAlignCellContents = menu(QStringLiteral("&Poravnava celic"), QStringLiteral("&Align Cell Contents"));
    mitTableCellBorders = menu(QStringLiteral("&Robovi celic"), QStringLiteral("Cell &Borders"));
    RVAPopupMenu1 = menu(QString(), QString());

    Add(QStringLiteral("rvActionNew"), QStringLiteral("&Nov"), QStringLiteral("&New"), QStringLiteral("N"));
    Add(QStringLiteral("rvActionOpen"), QStringLiteral("&Odpri..."), QStringLiteral("&Open..."), QStringLiteral("O"));
    Add(QStringLiteral("rvActionSave"), QStringLiteral("&Shrani"), QStringLiteral("&Save"), QStringLiteral("S"));
    Add(QStringLiteral("rvActionExport"), QStringLiteral("&Izvozi..."), QStringLiteral("&Export..."), QStringLiteral("E"));
    Add(QStringLiteral("rvActionInsertFile"), QStringLiteral("&Datoteka..."), QStringLiteral("&File..."),
        QStringLiteral("F"));
    Add(QStringLiteral("rvActionUndo"), QStringLiteral("&Razveljavi"), QStringLiteral("&Undo"), QStringLiteral("↶"));
    Add(QStringLiteral("rvActionRedo"), QStringLiteral("&Ponovi"), QStringLiteral("&Redo"), QStringLiteral("↷"));
    Add(QStringLiteral("rvActionCut"), QStringLiteral("I&zreži"), QStringLiteral("Cu&t"), QStringLiteral("✂"));
    Add(QStringLiteral("rvActionCopy"), QStringLiteral("&Kopiraj"), QStringLiteral("&Copy"), QStringLiteral("C"));
    Add(QStringLiteral("rvActionPaste"), QStringLiteral("&Prilepi"), QStringLiteral("&Paste"), QStringLiteral("P"));
    Add(QStringLiteral("rvActionPasteSpecial"), QStringLiteral("Prilepi &posebno..."),
        QStringLiteral("Paste &Special..."));
    Add(QStringLiteral("rvActionSelectAll"), QStringLiteral("Izberi &vse"), QStringLiteral("Select &All"));
    Add(QStringLiteral("rvActionFind"), QStringLiteral("&Najdi..."), QStringLiteral("&Find..."));
    Add(QStringLiteral("rvActionFindNext"), QStringLiteral("Najdi &naslednje"), QStringLiteral("Find &Next"));
    Add(QStringLiteral("rvActionReplace"), QStringLiteral("&Zamenjaj..."), QStringLiteral("&Replace..."));
    Add(QStringLiteral("rvActionCharCase"), QStringLiteral("Velike/male &črke"), QStringLiteral("Change &Case"));
    Add(QStringLiteral("rvActionInsertPageBreak"), QStringLiteral("Vstavi prelom &strani"),
        QStringLiteral("Insert Page &Break"));
    Add(QStringLiteral("rvActionRemovePageBreak"), QStringLiteral("Odstrani prelom strani"),
        QStringLiteral("Remove Page Break"));
    Add(QStringLiteral("rvActionFonts"), QStringLiteral("&Pisava..."), QStringLiteral("&Font..."), QStringLiteral("A"));
    Add(QStringLiteral("rvActionFontBold"), QStringLiteral("&Krepko"), QStringLiteral("&Bold"), QStringLiteral("B"))
        ->setCheckable(true);
    Add(QStringLiteral("rvActionFontItalic"), QStringLiteral("&Ležeče"), QStringLiteral("&Italic"), QStringLiteral("I"))
        ->setCheckable(true);
    Add(QStringLiteral("rvActionFontUnderline"), QStringLiteral("&Podčrtano"), QStringLiteral("&Underline"),
        QStringLiteral("U"))
        ->setCheckable(true);
    Add(QStringLiteral("rvActionFontStrikeout"), QStringLiteral("Pre&črtano"), QStringLiteral("&Strikeout"))
        ->setCheckable(true);
    Add(QStringLiteral("rvActionFontAllCaps"), QStringLiteral("&Vse velike"), QStringLiteral("&All Capitals"));
    Add(QStringLiteral("rvActionFontOverline"), QStringLiteral("&Nadčrtano"), QStringLiteral("&Overline"));
    Add(QStringLiteral("rvActionFontShrink"), QStringLiteral("&Zmanjšaj pisavo"), QStringLiteral("&Shrink Font"));
    Add(QStringLiteral("rvActionFontGrow"), QStringLiteral("&Povečaj pisavo"), QStringLiteral("&Grow Font"));
    Add(QStringLiteral("rvActionFontShrinkOnePoint"), QStringLiteral("Zmanjšaj za &točko"),
        QStringLiteral("Shrink Font by &One Point"));
    Add(QStringLiteral("rvActionFontGrowOnePoint"), QStringLiteral("Povečaj za t&očko"),
        QStringLiteral("Grow Font by O&ne Point"));
    Add(QStringLiteral("rvActionFontColor"), QStringLiteral("&Barva besedila..."), QStringLiteral("Text &Color..."));
    Add(QStringLiteral("rvActionFontBackColor"), QStringLiteral("Barva &ozadja besedila..."),
        QStringLiteral("Text Bac&kground Color..."));
    Add(QStringLiteral("rvActionSubscript"), QStringLiteral("&Podpisano"), QStringLiteral("Su&bscript"),
        QStringLiteral("x₂"))
        ->setCheckable(true);
    Add(QStringLiteral("rvActionSuperscript"), QStringLiteral("&Nadpisano"), QStringLiteral("Su&perscript"),
        QStringLiteral("x²"))
        ->setCheckable(true);
    Add(QStringLiteral("rvActionParagraph"), QStringLiteral("&Odstavek..."), QStringLiteral("&Paragraph..."));
    Add(QStringLiteral("rvActionParaBorder"), QStringLiteral("&Robovi odstavka..."),
        QStringLiteral("Paragraph &Borders..."));
    Add(QStringLiteral("rvActionAlignLeft"), QStringLiteral("Poravnaj &levo"), QStringLiteral("Align &Left"),
        QStringLiteral("L"));
    Add(QStringLiteral("rvActionAlignCenter"), QStringLiteral("Poravnaj na &sredino"), QStringLiteral("Align &Center"),
        QStringLiteral("S"));
    Add(QStringLiteral("rvActionAlignRight"), QStringLiteral("Poravnaj &desno"), QStringLiteral("Align &Right"),
        QStringLiteral("R"));
    Add(QStringLiteral("rvActionJustify"), QStringLiteral("Poravnaj &obojestransko"), QStringLiteral("&Justify"),
        QStringLiteral("J"));
    Add(QStringLiteral("rvActionParaList"), QStringLiteral("&Oznake in oštevilčenje..."),
        QStringLiteral("Bullets and &Numbering..."), QStringLiteral("•"));
    Add(QStringLiteral("rvActionParaBullets"), QStringLiteral("&Oznake"), QStringLiteral("&Bullets"));
    Add(QStringLiteral("rvActionParaNumbering"), QStringLiteral("Oš&tevilčenje"), QStringLiteral("&Numbering"));
    Add(QStringLiteral("rvActionWordWrap"), QStringLiteral("&Prelom vrstic"), QStringLiteral("&Word Wrap"));
    Add(QStringLiteral("rvActionIndentDec"), QStringLiteral("Z&manjšaj zamik"), QStringLiteral("&Decrease Indent"));
    Add(QStringLiteral("rvActionIndentInc"), QStringLiteral("&Povečaj zamik"), QStringLiteral("&Increase Indent"));
    Add(QStringLiteral("rvActionLineSpacing100"), QStringLiteral("&Enojni razmik"), QStringLiteral("&Single Line Spacing"));
    Add(QStringLiteral("rvActionLineSpacing150"), QStringLiteral("Razmik &1,5"), QStringLiteral("1.5 Line &Spacing"));
    Add(QStringLiteral("rvActionLineSpacing200"), QStringLiteral("&Dvojni razmik"), QStringLiteral("&Double Line Spacing"));
    Add(QStringLiteral("rvActionParaColor"), QStringLiteral("Barva &ozadja odstavka..."),
        QStringLiteral("Paragraph Bac&kground Color..."));
    Add(QStringLiteral("rvActionBackground"), QStringLiteral("&Ozadje..."), QStringLiteral("&Background..."));
    Add(QStringLiteral("rvActionColor"), QStringLiteral("&Barva ozadja..."), QStringLiteral("Background &Color..."));
    Add(QStringLiteral("rvActionFillColor"), QStringLiteral("Barva &polnila..."), QStringLiteral("&Fill Color..."));
    Add(QStringLiteral("rvActionItemProperties"), QStringLiteral("&Lastnosti predmeta..."),
        QStringLiteral("Object &Properties..."));
    Add(QStringLiteral("rvActionInsertPicture"), QStringLiteral("&Slika..."), QStringLiteral("&Picture..."));
    Add(QStringLiteral("rvActionInsertHLine"), QStringLiteral("&Vodoravna črta"), QStringLiteral("&Horizontal Line"));
    Add(QStringLiteral("rvActionInsertHyperlink"), QStringLiteral("&Hiperpovezava..."), QStringLiteral("Hyper&link..."),
        QStringLiteral("⚓"));
    Add(QStringLiteral("rvActionInsertSymbol"), QStringLiteral("Si&mbol..."), QStringLiteral("&Symbol..."));
    Add(QStringLiteral("rvActionInsertTable"), QStringLiteral("Vstavi &tabelo..."), QStringLiteral("&Insert Table..."),
        QStringLiteral("▦"));
    // The three lists that follow run in parallel: the entry at one index gives the name, the
    // Slovenian and the English text of one action. All three have eleven entries. The loop counts
    // by the names, so a name added here needs a text at the same place in both other lists.
    const QStringList tableNames{
        QStringLiteral("rvActionTableInsertColLeft"), QStringLiteral("rvActionTableInsertColRight"),
        QStringLiteral("rvActionTableInsertRowsAbove"), QStringLiteral("rvActionTableInsertRowsBelow"),
        QStringLiteral("rvActionTableDeleteRows"), QStringLiteral("rvActionTableDeleteCols"),
        QStringLiteral("rvActionTableDeleteTable"), QStringLiteral("rvActionTableSplitCells"),
        QStringLiteral("rvActionTableMergeCells"), QStringLiteral("rvActionTableGrid"),
        QStringLiteral("rvActionTableProperties")};
    const QStringList tableSl{QStringLiteral("Vstavi stolpec &levo"), QStringLiteral("Vstavi stolpec &desno"),
                              QStringLiteral("Vstavi vrstico &zgoraj"), QStringLiteral("Vstavi vrstico &spodaj"),
                              QStringLiteral("Izbriši &vrstice"), QStringLiteral("Izbriši &stolpce"),
                              QStringLiteral("Izbriši &tabelo"), QStringLiteral("&Razdeli celice..."),
                              QStringLiteral("&Združi celice"), QStringLiteral("Prikaži &mrežo"),
                              QStringLiteral("&Lastnosti tabele...")};
    const QStringList tableEn{QStringLiteral("Insert Column &Left"), QStringLiteral("Insert Column &Right"),
                              QStringLiteral("Insert Row &Above"), QStringLiteral("Insert Row &Below"),
                              QStringLiteral("Delete R&ows"), QStringLiteral("Delete &Columns"),
                              QStringLiteral("&Delete Table"), QStringLiteral("S&plit Cells..."),
                              QStringLiteral("&Merge Cells"), QStringLiteral("Show &Grid Lines"),
                              QStringLiteral("Table &Properties...")};
    for (qsizetype i = 0; i < tableNames.size(); ++i)
        Add(tableNames[i], tableSl[i], tableEn[i]);
    Action1 = Add(QStringLiteral("Action1"), QStringLiteral("Action1"), QStringLiteral("Action1"));
    Action2 = Add(QStringLiteral("Action2"), QStringLiteral("Kopiraj kot XML"), QStringLiteral("Copy as XML"));
    Action3 = Add(QStringLiteral("Action3"), QStringLiteral("Prilepi kot XML"), QStringLiteral("Paste As XML"));

    // Appends to what the menu already holds, so a menu can be filled in several steps. "-" stands
    // for a separator. A name that Act does not know is left out without a message, so a misspelt
    // name shows itself just as a missing entry.
    auto fill = [this](QMenu *m, const QStringList &names) {
        for (const QString &n : names) {
            if (n == u"-")
                m->addSeparator();
            else if (QAction *a = Act(n))
                m->addAction(a);
        }
    };
    fill(mitFile, {QStringLiteral("rvActionNew"), QStringLiteral("rvActionOpen"), QStringLiteral("rvActionSave"),
                   QStringLiteral("rvActionExport")});
    fill(mitEdit, {QStringLiteral("rvActionUndo"), QStringLiteral("rvActionRedo"), QStringLiteral("-"),
                   QStringLiteral("rvActionCut"), QStringLiteral("rvActionCopy"), QStringLiteral("Action2"),
                   QStringLiteral("rvActionPaste"), QStringLiteral("Action3"), QStringLiteral("rvActionPasteSpecial"),
                   QStringLiteral("-"), QStringLiteral("rvActionFind"), QStringLiteral("rvActionFindNext"),
                   QStringLiteral("rvActionReplace"), QStringLiteral("-"), QStringLiteral("rvActionCharCase"),
                   QStringLiteral("rvActionInsertPageBreak"), QStringLiteral("rvActionRemovePageBreak"),
                   QStringLiteral("-"), QStringLiteral("rvActionSelectAll")});
    fill(mitFontStyle, {QStringLiteral("rvActionFontBold"), QStringLiteral("rvActionFontItalic"),
                        QStringLiteral("rvActionFontUnderline"), QStringLiteral("rvActionFontStrikeout"),
                        QStringLiteral("rvActionFontAllCaps"), QStringLiteral("rvActionFontOverline")});
    fill(mitFontSize, {QStringLiteral("rvActionFontShrink"), QStringLiteral("rvActionFontGrow"),
                       QStringLiteral("rvActionFontShrinkOnePoint"), QStringLiteral("rvActionFontGrowOnePoint")});
    // This menu is put together in pieces because the two submenus stand between the font dialog
    // and the colours. The action is used here without the check that fill makes, so it has to be
    // registered above. Adding a submenu does not pass its ownership on, which is why every menu
    // has its own deletion.
    mitFont->addAction(Act(QStringLiteral("rvActionFonts")));
    mitFont->addMenu(mitFontStyle);
    mitFont->addMenu(mitFontSize);
    fill(mitFont, {QStringLiteral("rvActionFontColor"), QStringLiteral("rvActionFontBackColor")});
    fill(mitPara, {QStringLiteral("rvActionParagraph"), QStringLiteral("rvActionParaBorder"), QStringLiteral("-"),
                   QStringLiteral("rvActionAlignLeft"), QStringLiteral("rvActionAlignCenter"),
                   QStringLiteral("rvActionAlignRight"), QStringLiteral("rvActionJustify"), QStringLiteral("-"),
                   QStringLiteral("rvActionParaList"), QStringLiteral("rvActionParaBullets"),
                   QStringLiteral("rvActionParaNumbering"), QStringLiteral("rvActionWordWrap"), QStringLiteral("-"),
                   QStringLiteral("rvActionIndentDec"), QStringLiteral("rvActionIndentInc"), QStringLiteral("-"),
                   QStringLiteral("rvActionLineSpacing100"), QStringLiteral("rvActionLineSpacing150"),
                   QStringLiteral("rvActionLineSpacing200"), QStringLiteral("rvActionParaColor")});
    fill(mitFormat, {QStringLiteral("rvActionBackground"), QStringLiteral("rvActionColor"),
                     QStringLiteral("rvActionFillColor"), QStringLiteral("rvActionItemProperties")});
    fill(mitInsert, {QStringLiteral("rvActionInsertFile"), QStringLiteral("rvActionInsertPicture"),
                     QStringLiteral("rvActionInsertHLine"), QStringLiteral("rvActionInsertHyperlink"),
                     QStringLiteral("rvActionInsertSymbol")});
    fill(mitTable, {QStringLiteral("rvActionInsertTable"), QStringLiteral("-"),
                    QStringLiteral("rvActionTableInsertColLeft"), QStringLiteral("rvActionTableInsertColRight"),
                    QStringLiteral("rvActionTableInsertRowsAbove"), QStringLiteral("rvActionTableInsertRowsBelow"),
                    QStringLiteral("-"), QStringLiteral("rvActionTableDeleteRows"),
                    QStringLiteral("rvActionTableDeleteCols"), QStringLiteral("rvActionTableDeleteTable")});
    // These entries are made by the menu itself from their text. They get no object name and do
    // not enter the Actions map, so Act cannot find them; the same holds for the two groups below.
    for (const QString &s : Slovenian ? QStringList{QStringLiteral("Tabela"), QStringLiteral("Stolpce"),
                                                    QStringLiteral("Vrstice"), QStringLiteral("Celico")}
                                      : QStringList{QStringLiteral("Table"), QStringLiteral("Columns"),
                                                    QStringLiteral("Rows"), QStringLiteral("Cell")})
        mitTableSelect->addAction(s);
    for (const QString &s : Slovenian ? QStringList{QStringLiteral("Zgoraj"), QStringLiteral("Na sredini"),
                                                    QStringLiteral("Spodaj"), QStringLiteral("Privzeto")}
                                      : QStringList{QStringLiteral("Top"), QStringLiteral("Middle"),
                                                    QStringLiteral("Bottom"), QStringLiteral("Default")})
        mitTableAlignCellContents->addAction(s);
    for (const QString &s : Slovenian ? QStringList{QStringLiteral("Levo"), QStringLiteral("Zgoraj"),
                                                    QStringLiteral("Desno"), QStringLiteral("Spodaj"),
                                                    QStringLiteral("Vse"), QStringLiteral("Brez")}
                                      : QStringList{QStringLiteral("Left"), QStringLiteral("Top"),
                                                    QStringLiteral("Right"), QStringLiteral("Bottom"),
                                                    QStringLiteral("All"), QStringLiteral("None")})
        mitTableCellBorders->addAction(s);
    // The submenus come between two filled parts of the table menu, so the separators before and
    // after them are set separately: this one, and the leading "-" of the following list.
    mitTable->addSeparator();
    mitTable->addMenu(mitTableSelect);
    mitTable->addMenu(mitTableAlignCellContents);
    mitTable->addMenu(mitTableCellBorders);
    fill(mitTable, {QStringLiteral("-"), QStringLiteral("rvActionTableSplitCells"),
                    QStringLiteral("rvActionTableMergeCells"), QStringLiteral("-"), QStringLiteral("rvActionTableGrid"),
                    QStringLiteral("rvActionTableProperties")});
    fill(RVAPopupMenu1, {QStringLiteral("rvActionCut"), QStringLiteral("rvActionCopy"), QStringLiteral("rvActionPaste"),
                         QStringLiteral("-"), QStringLiteral("rvActionFonts"), QStringLiteral("rvActionParagraph"),
                         QStringLiteral("rvActionParaList"), QStringLiteral("rvActionInsertHyperlink")});
}

// The name is both the object name and the key in the Actions map; a second action under the same
// name would replace the first one in the map. The tooltip is the menu text without the "&" of the
// shortcut letter: "Cu&t" gives "Cut". Without an icon text the action stays without a picture.
QAction *TkrvActionsResource::Add(const QString &name, const QString &sl, const QString &en, const QString &icon)
{
    auto *a = new QAction(Slovenian ? sl : en, this);
    a->setObjectName(name);
    a->setToolTip(QString(Slovenian ? sl : en).remove(u'&'));
    if (!icon.isEmpty())
        a->setIcon(Glyph(icon));
    Actions[name] = a;
    return a;
}

// Gives null for an unknown name. Callers in this code that use the result directly rely on the
// constructor having registered that name.
QAction *TkrvActionsResource::Act(const QString &name) const
{
    const auto it = Actions.find(name);
    return it == Actions.end() ? nullptr : it->second;
}

// ---- the toolbar

TkRVENavigator::TkRVENavigator(QWidget *parent, const QString &Language) : QWidget(parent), Lang(Language)
{
    setObjectName(QStringLiteral("RVENavigator"));
    setProperty("SpellLanguage", Language);
    // Has to come before AddButtons, which takes its actions and menus from here. An invalid
    // language throws in this call, and so also out of the toolbar's constructor.
    Resource = new TkrvActionsResource(this, Language);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TBMenu = new QToolBar(this);
    TBMenu->setObjectName(QStringLiteral("TBMenu"));
    TBMenu->setToolButtonStyle(Qt::ToolButtonTextOnly);
    TB = new QToolBar(this);
    TB->setObjectName(QStringLiteral("TB"));
    TB->setIconSize(QSize(16, 16));
    Ruler = new TanlRuler(this);
    Ruler->setObjectName(QStringLiteral("Ruler"));
    Ruler->SetMarginLeft(0);
    Ruler->SetMarginRight(3);
    // Fixes the ruler at the height it has now, so that the layout does not stretch it and
    // FullHeight can count on it.
    Ruler->setFixedHeight(Ruler->height());
    layout->addWidget(TBMenu);
    layout->addWidget(TB);
    layout->addWidget(Ruler);
    Timer = new QTimer(this);
    Timer->setInterval(500);
    // While highlighting is on, the styles are gone through every half second, so that a hyperlink
    // style added in the meantime is coloured too. HighlightOn skips the styles it already has in
    // its list, so a run without new styles changes nothing.
    connect(Timer, &QTimer::timeout, this, [this] {
        if (Highlighted)
            HighlightOn();
    });
    Timer->start();
    // The toolbar's own dialog is the preset way of asking for a target. A form can assign another
    // function; it gets the target by reference and returns true when there is one to insert.
    OnAskHyperlink = [this](QString &target) { return AskHyperlinkTarget(target); };
    connect(Resource->Action2, &QAction::triggered, this, [this] { CopyAsXml(); });
    connect(Resource->Action3, &QAction::triggered, this, [this] { PasteAsXml(); });
    AddButtons();
    // At the start everything is shown except the list of fields, which a form has to ask for
    // through SetVisibleComps. ApplyVisible comes after AddButtons because it works on the buttons
    // made there.
    FVisibleComps = AllRVENavComps & ~RVENavComp(krvcInsertFieldCombo);
    ApplyVisible();
    // As high as its two bars and the ruler, so that a form placing it below leaves that room.
    resize(465, FullHeight());
    setAutoFillBackground(true);
}

TkRVENavigator::~TkRVENavigator() = default;

// The editor as the richer class, or null when none is set or when it is a plain QTextEdit.
// Commands that need the style table or the items go through this and have to expect null.
TRichViewEdit *TkRVENavigator::Rich() const { return qobject_cast<TRichViewEdit *>(FRichViewEdit.data()); }

// The button takes its text, picture, tooltip, enabled and checked state from the action and
// follows later changes, so the state is kept in one place, at the action. Auto raise is set again
// because it is a property of the button and not of the action.
void TkRVENavigator::Bind(QToolButton *button, QAction *action)
{
    button->setDefaultAction(action);
    button->setAutoRaise(true);
}

// A button with a function of its own instead of an action. Its state therefore does not follow
// any action, and its function has to check for itself whether the editor can be changed.
QToolButton *TkRVENavigator::Own(const QString &name, const QString &sl, const QString &en, std::function<void()> run)
{
    auto *b = new QToolButton(TB);
    b->setObjectName(name);
    const QString text = Resource->Slovenian ? sl : en;
    b->setText(text);
    b->setToolTip(text);
    b->setAutoRaise(true);
    connect(b, &QToolButton::clicked, this, std::move(run));
    return b;
}

// Asks for the target in a modal dialog. What the caller passes in is replaced by the link at the
// caret when there is an editor, even if the dialog is then cancelled, so the value counts only
// when the result is true. Spaces around the entry are cut off, and an entry that is empty after
// that is treated like a cancel.
bool TkRVENavigator::AskHyperlinkTarget(QString &target)
{
    const bool slovenian = Lang == u"Slovenian";
    // The target of the hyperlink at the caret is the starting text.
    if (FRichViewEdit)
        target = FRichViewEdit->textCursor().charFormat().anchorHref();
    QDialog form(this);
    form.setObjectName(QStringLiteral("HyperlinkForm"));
    form.setWindowTitle(slovenian ? QStringLiteral("Hiperpovezava") : QStringLiteral("Hyperlink"));
    auto *layout = new QFormLayout(&form);
    auto *edit = new QLineEdit(target, &form);
    edit->setObjectName(QStringLiteral("Target"));
    edit->setMinimumWidth(320);
    layout->addRow(slovenian ? QStringLiteral("Cilj:") : QStringLiteral("Target:"), edit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &form);
    if (slovenian)
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Prekliči"));
    connect(buttons, &QDialogButtonBox::accepted, &form, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &form, &QDialog::reject);
    layout->addRow(buttons);
    if (Dialogs().ExecModalForm(&form) != QDialog::Accepted)
        return false;
    target = edit->text().trimmed();
    return !target.isEmpty();
}

// Runs once; the constructor calls it and SetRichViewEdit calls it again, where the flag makes it
// return at once. It makes the buttons, puts them on the bar in the sequence of the list, and
// gives every bar action a name by which ApplyVisible finds it again.
void TkRVENavigator::AddButtons()
{
    if (FButtonsAdded)
        return;
    FButtonsAdded = true;
    // Creates the button, stores it in the member passed by reference and binds it to the named
    // action. Act gives null for an unknown name, so the action names below must match those
    // registered in TkrvActionsResource.
    auto bound = [this](QToolButton *&field, const char *name, const char *action) {
        field = new QToolButton(TB);
        field->setObjectName(QString::fromLatin1(name));
        Bind(field, Resource->Act(QString::fromLatin1(action)));
        return field;
    };
    InsertDvHyperlinkTBtn = Own(QStringLiteral("InsertDvHyperlink"),
                                Resource->Act(QStringLiteral("rvActionInsertHyperlink"))->toolTip(),
                                Resource->Act(QStringLiteral("rvActionInsertHyperlink"))->toolTip(), [this] {
                                    QString target;
                                    // Whether the text can be changed is tested before the
                                    // question, so that nobody fills in a dialog for a read-only
                                    // document. InsertDvHyperlink tests it once more, since it can
                                    // also be called directly.
                                    if (CanEdit() && OnAskHyperlink && OnAskHyperlink(target))
                                        InsertDvHyperlink(target);
                                });
    InsertDvHyperlinkTBtn->setIcon(Glyph(QStringLiteral("⚓")));
    RemoveHyperlinkTBtn = Own(QStringLiteral("RemoveHyperlink"), QStringLiteral("Odstrani hiperpovezavo"),
                              QStringLiteral("Remove hyperlink"), [this] { RemoveHyperlink(); });
    RemoveHyperlinkTBtn->setIcon(Glyph(QStringLiteral("⌀")));
    CheckSyntaxTBtn = Own(QStringLiteral("CheckSyntaxTBtn"), QStringLiteral("Preglej sintakso"),
                          QStringLiteral("Check dv syntax"), [this] { CheckSyntax(); });
    CheckSyntaxTBtn->setIcon(Glyph(QStringLiteral("§")));
    HighlightHyperlinksTBtn = Own(QStringLiteral("HighlightHyperlinksTBtn"), QStringLiteral("Označi hiperpovezave"),
                                  QStringLiteral("Highlight hyperlinks"), [this] { DoHighLight(!Highlighted); });
    HighlightHyperlinksTBtn->setIcon(Glyph(QStringLiteral("H")));
    HighlightHyperlinksTBtn->setCheckable(true);
    EraseDocTBtn = Own(QStringLiteral("EraseDocTBtn"), QStringLiteral("Počisti"), QStringLiteral("Počisti"),
                       [this] { EraseDocument(); });
    EraseDocTBtn->setIcon(Glyph(QStringLiteral("⌫")));
    QList<QWidget *> order{InsertDvHyperlinkTBtn, RemoveHyperlinkTBtn, CheckSyntaxTBtn, HighlightHyperlinksTBtn,
                           EraseDocTBtn};
    // The sequence here is the sequence on the bar. The button names do not always match the
    // actions: OpenTBtn runs the insertion of a file and SaveTBtn the export, not rvActionOpen and
    // rvActionSave.
    order << bound(OpenTBtn, "OpenTBtn", "rvActionInsertFile") << bound(SaveTBtn, "SaveTBtn", "rvActionExport")
          << bound(UndoTBtn, "UndoTBtn", "rvActionUndo") << bound(RedoTBtn, "RedoTBtn", "rvActionRedo")
          << bound(CutTBtn, "CutTBtn", "rvActionCut") << bound(CopyTBtn, "CopyTBtn", "rvActionCopy")
          << bound(PasteTBtn, "PasteTBtn", "rvActionPaste") << bound(FontTBtn, "FontTBtn", "rvActionFonts")
          << bound(BoldTBtn, "BoldTBtn", "rvActionFontBold") << bound(ItalicTBtn, "ItalicTBtn", "rvActionFontItalic")
          << bound(UnderlineTBtn, "UnderlineTBtn", "rvActionFontUnderline")
          << bound(SuperscriptTBtn, "SuperscriptTBtn", "rvActionSuperscript")
          << bound(SubscriptTBtn, "SubscriptTBtn", "rvActionSubscript")
          << bound(JustifyAlignTBtn, "JustifyAlignTBtn", "rvActionJustify")
          << bound(LeftAlignTBtn, "LeftAlignTBtn", "rvActionAlignLeft")
          << bound(CenterAlignTBtn, "CenterAlignTBtn", "rvActionAlignCenter")
          << bound(RightAlignTBtn, "RightAlignTBtn", "rvActionAlignRight")
          << bound(BulletsTBtn, "BulletsTBtn", "rvActionParaList")
          << bound(InsertTableTBtn, "InsertTableTBtn", "rvActionInsertTable");
    InsertFieldCombo = new QComboBox(TB);
    InsertFieldCombo->setObjectName(QStringLiteral("InsertFieldCombo"));
    InsertFieldCombo->setToolTip(QStringLiteral("Vstavi polje"));
    // The list takes the focus by a click and not by the Tab key or the wheel, so the keyboard
    // focus does not land on it in passing.
    InsertFieldCombo->setFocusPolicy(Qt::ClickFocus);
    InsertFieldCombo->setMinimumWidth(7 * 23);
    order << InsertFieldCombo;
    // A tool bar wraps a widget in an action, and a widget on the bar can be hidden reliably just
    // through that action. It is named after the widget, "UndoTBtn" giving "UndoTBtnAction", and
    // ApplyVisible depends on exactly this form.
    for (QWidget *w : order)
        TB->addWidget(w)->setObjectName(w->objectName() + QStringLiteral("Action"));
    connect(InsertFieldCombo, &QComboBox::activated, this, [this](int index) {
        if (index > 0 && CanEdit() && FRichViewEdit) {
            const QString line = FInsertFields.value(index - 1);
            FRichViewEdit->textCursor().insertText(line.mid(line.indexOf(u'=') + 1));
        }
        // Back to the heading after every choice, so that the same field can be chosen again. The
        // activated signal comes from the user's choice alone, so this call does not run the
        // handler a second time.
        InsertFieldCombo->setCurrentIndex(0);
    });
    auto menuButton = [this](QToolButton *&field, const char *name, QMenu *menu) {
        field = new QToolButton(TBMenu);
        field->setObjectName(QString::fromLatin1(name));
        field->setText(menu->title().remove(u'&'));
        field->setMenu(menu);
        // The button has no action of its own, so a press opens the menu at once.
        field->setPopupMode(QToolButton::InstantPopup);
        field->setAutoRaise(true);
        TBMenu->addWidget(field);
    };
    menuButton(EditMTBtn, "EditMTBtn", Resource->mitEdit);
    menuButton(FontMTBtn, "FontMTBtn", Resource->mitFont);
    menuButton(ParaMTBtn, "ParaMTBtn", Resource->mitPara);
    menuButton(FormatMTBtn, "FormatMTBtn", Resource->mitFormat);
    menuButton(InsertMTBtn, "InsertMTBtn", Resource->mitInsert);
    menuButton(TableMTBtn, "TableMTBtn", Resource->mitTable);
}

// Hiding or showing the menu bar changes the height, so after the new set is applied the toolbar
// is resized and then moved, which keeps its lower edge on the editor's upper edge. Without
// alignment to an editor just the height changes and the position stays.
void TkRVENavigator::SetVisibleComps(TkRVENavCompsSet value)
{
    FVisibleComps = value;
    ApplyVisible();
    resize(width(), FullHeight());
    Align();
    update();
}

// Shows or hides the parts by the set in FVisibleComps. The hyperlink, syntax and highlighting
// buttons are not in the table and so are not affected by the set.
void TkRVENavigator::ApplyVisible()
{
    const std::pair<TkRVENavComps, QToolButton *> buttons[] = {
        {krvcOpenBtn, OpenTBtn},          {krvcSaveBtn, SaveTBtn},
        {krvcUndoBtn, UndoTBtn},          {krvcRedoBtn, RedoTBtn},
        {krvcCutBtn, CutTBtn},            {krvcCopyBtn, CopyTBtn},
        {krvcPasteBtn, PasteTBtn},        {krvcFontBtn, FontTBtn},
        {krvcBoldBtn, BoldTBtn},          {krvcItalicBtn, ItalicTBtn},
        {krvcUnderlineBtn, UnderlineTBtn}, {krvcLeftAlignBtn, LeftAlignTBtn},
        {krvcCenterAlignBtn, CenterAlignTBtn}, {krvcRightAlignBtn, RightAlignTBtn},
        {krvcJustifyAlignBtn, JustifyAlignTBtn}, {krvcBulletsBtn, BulletsTBtn},
        {krvcInsertTableBtn, InsertTableTBtn}, {krcEraseDocBtn, EraseDocTBtn},
        {krcSubScriptBtn, SubscriptTBtn}, {krcSuperScriptBtn, SuperscriptTBtn},
    };
    // The null test covers buttons that have not been made yet. The action found by name is used
    // without a test, so a button entered in this table must also stand in the list that
    // AddButtons puts on the bar.
    for (const auto &[comp, button] : buttons)
        if (button)
            TB->findChild<QAction *>(button->objectName() + QStringLiteral("Action"))
                ->setVisible(FVisibleComps & RVENavComp(comp));
    // The field list is taken off the bar whole when hidden.
    if (InsertFieldCombo)
        TB->findChild<QAction *>(QStringLiteral("InsertFieldComboAction"))
            ->setVisible(FVisibleComps & RVENavComp(krvcInsertFieldCombo));
    const bool menu = FVisibleComps & RVENavComp(krvcMenu);
    TBMenu->setVisible(menu);
    // A hidden menu bar is pressed to height 0 so that it takes no room. When shown, this call
    // sets the least and the greatest height to the hint, and the branch below lifts the greatest
    // again, so the hint remains as the least height.
    TBMenu->setFixedHeight(menu ? TBMenu->sizeHint().height() : 0);
    if (!menu)
        TBMenu->setMaximumHeight(0);
    else
        TBMenu->setMaximumHeight(QWIDGETSIZE_MAX);
}

int TkRVENavigator::FieldsComboWidth() const { return InsertFieldCombo ? InsertFieldCombo->width() : 0; }
void TkRVENavigator::SetFieldsComboWidth(int value)
{
    if (InsertFieldCombo)
        InsertFieldCombo->setFixedWidth(value);
}

// Ties the toolbar to an editor: ruler, list of fields, context menu, actions and placement. Null
// and the editor already set are ignored, so passing null does not detach the toolbar, and setting
// the same editor again does not reread the fields.
void TkRVENavigator::SetRichViewEdit(QTextEdit *Value)
{
    if (!Value || Value == FRichViewEdit)
        return;
    // The previous editor is no longer watched; otherwise its moves would still trigger the
    // alignment.
    if (watchedEdit)
        watchedEdit->removeEventFilter(this);
    AddButtons();
    FRichViewEdit = Value;
    Ruler->SetRichedit(Value);
    // The list is rebuilt from the heading and the lines of FInsertFields as they are now. The
    // sequence must stay that of FInsertFields, because the choice is turned back into a line by
    // its index less one. A line without "=" is shown whole.
    InsertFieldCombo->clear();
    InsertFieldCombo->addItem(LocalizeText(kFieldsItemTextId, QStringLiteral("<Polja>")));
    for (const QString &line : FInsertFields)
        InsertFieldCombo->addItem(line.left(line.indexOf(u'=')));
    InsertFieldCombo->setCurrentIndex(0);
    // With this policy the editor sends a signal in place of opening its own context menu, and the
    // toolbar's popup menu is shown instead.
    Value->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Value, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        if (FRichViewEdit)
            Resource->RVAPopupMenu1->popup(FRichViewEdit->mapToGlobal(at));
    });
    BindEditorActions(Value);
    watchedEdit = Value;
    Value->installEventFilter(this);
    Align();
}

// Worked out from the size hints and the chosen set, not from the present geometry, so it is right
// before the layout has run. With hints of 30 for the buttons and 22 for the menu and a ruler of
// 25, it gives 77 with the menu and 55 without.
int TkRVENavigator::FullHeight() const
{
    const bool menu = FVisibleComps & RVENavComp(krvcMenu);
    return TB->sizeHint().height() + Ruler->height() + (menu ? TBMenu->sizeHint().height() : 0);
}

// True when an editor is set and it is not read-only. The commands that change the document ask
// this first.
bool TkRVENavigator::CanEdit() const { return FRichViewEdit && !FRichViewEdit->isReadOnly(); }

// Lays the toolbar over the editor's full width, directly above it: for an editor at y 100 and a
// height of 77 it goes to y 23. Both must have the same parent, since x and y are counted from the
// parent; with different parents nothing is moved. The form has to leave the room above the editor
// free.
void TkRVENavigator::Align()
{
    if (!AlignToRichViewEdit || !FRichViewEdit || FRichViewEdit->parentWidget() != parentWidget())
        return;
    const int h = FullHeight();
    setGeometry(FRichViewEdit->x(), FRichViewEdit->y() - h, FRichViewEdit->width(), h);
}

// Watches the editor without taking anything from it: after the alignment the event goes on as
// usual. Align changes the toolbar's geometry and not the editor's, so it does not cause further
// events of this kind.
bool TkRVENavigator::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == watchedEdit.data() && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        Align();
    return QWidget::eventFilter(watched, event);
}

void TkRVENavigator::resizeEvent(QResizeEvent *event) { QWidget::resizeEvent(event); }

namespace {

// The rules of the syntax check. Each test returns true at the first error and leaves the message
// in result, so the caller must stop then, or a later error would overwrite the text. An empty
// result means that nothing was found.
struct TSyntaxCheck
{
    bool slovenian;
    QString result;
    bool Text(const TRvItem &item)
    {
        if ((item.Kind == TRvItemKind::Text || item.Kind == TRvItemKind::UText) && Faulty(item.Text)) {
            result = (slovenian ? QStringLiteral("Napačna sintaksa: \"") : QStringLiteral("Syntax error: \"")) + item.Text +
                     QStringLiteral("\".");
            return true;
        }
        return false;
    }
    // Two neighbouring items with the same target are one hyperlink broken in two. Tags "a", "a"
    // are reported at the first of them; "a", "", "a" is not, since something stands between. The
    // last item has no neighbour to compare with, and items without a target are passed over.
    bool Doubled(const std::vector<TRvItem> &items, size_t i)
    {
        if (i + 1 < items.size() && !items[i].Tag.isEmpty() && items[i].Tag == items[i + 1].Tag) {
            result = (slovenian ? QStringLiteral("Podvojene hiperpovezave: \"") : QStringLiteral("Doubled hyperlinks: \"")) +
                     items[i].Tag + QStringLiteral("\".");
            return true;
        }
        return false;
    }
    // Goes through the cells row by row and calls itself for a table inside a cell. Hyperlinks are
    // compared within one cell, so the same target at the end of one cell and the start of the
    // next is no error.
    bool Table(const TRvItem &table)
    {
        for (const auto &row : table.Rows)
            for (const auto &cell : row)
                for (size_t i = 0; i < cell.size(); ++i) {
                    if (cell[i].Kind == TRvItemKind::Table) {
                        if (Table(cell[i]))
                            return true;
                    } else if (Text(cell[i]) || Doubled(cell, i)) {
                        return true;
                    }
                }
        return false;
    }
};

} // namespace

// Searches for the first error, selects it in the editor and shows the result in a message, whose
// text is also returned. The document's contents are not changed.
QString TkRVENavigator::CheckSyntax()
{
    const bool sl = Lang == u"Slovenian";
    TSyntaxCheck check{sl, QString()};
    TRichViewEdit *e = Rich();
    try {
        if (e) {
            const std::vector<TRvItem> items = e->Items();
            int found = -1;
            // The first pass looks at the texts outside tables in the whole document, the second
            // at tables and doubled hyperlinks. So a faulty text in item 9 is reported before a
            // doubled hyperlink in item 2. Both loops stop as soon as found is set, which keeps
            // the message of that first error.
            for (size_t i = 0; i < items.size() && found < 0; ++i)
                if (check.Text(items[i]))
                    found = int(i);
            for (size_t i = 0; i < items.size() && found < 0; ++i) {
                // For an error inside a table the index is that of the outermost table, so the
                // table as a whole is selected and the message tells which text is meant.
                if (items[i].Kind == TRvItemKind::Table ? check.Table(items[i]) : check.Doubled(items, i))
                    found = int(i);
            }
            if (found >= 0)
                e->SelectItem(found);
        }
    } catch (const std::exception &) {
        // A check that cannot finish reports what it found so far; it changes nothing.
    }
    TMessageBoxRequest box;
    box.Owner = this;
    if (check.result.isEmpty()) {
        box.Text = sl ? QStringLiteral("Ni napak.") : QStringLiteral("No errors.");
        box.Caption = sl ? QStringLiteral("Obvestilo") : QStringLiteral("Message");
        box.Flags = MB_OK | MB_ICONINFORMATION;
    } else {
        box.Text = check.result;
        box.Caption = sl ? QStringLiteral("Pozor") : QStringLiteral("Attention");
        box.Flags = MB_OK | MB_ICONWARNING;
    }
    Dialogs().MessageBox(box);
    return box.Text;
}

// Switches the highlighting and does nothing when it is already in the wanted state; this way the
// saved colours are not restored or collected twice. Without an editor that can be changed it
// leaves everything as it is.
void TkRVENavigator::DoHighLight(bool DoHighLight)
{
    if (!CanEdit())
        return;
    if (DoHighLight && !Highlighted) {
        Highlighted = true;
        HighlightOn();
    } else if (!DoHighLight && Highlighted) {
        Highlighted = false;
        HighlightOff();
    }
    // The button follows the state also when the call comes from code and not from a click.
    // Setting the check does not send the clicked signal, so the button's function is not run
    // again.
    HighlightHyperlinksTBtn->setChecked(Highlighted);
}

// Gives the text written in one style the background that the style has now. The style table must
// have been read anew before, and the editor must be a TRichViewEdit; both callers see to that.
void TkRVENavigator::Repaint(int styleNo)
{
    TRichViewEdit *e = Rich();
    QTextDocument *doc = e->document();
    // Changing formats marks the document as modified. Highlighting is a matter of display, so the
    // flag is put back at the end and an unchanged document does not look changed.
    const bool modified = doc->isModified();
    const QTextCharFormat look = e->Style.CharFormat(styleNo);
    // The places are collected first and changed afterwards, because changing a format can split
    // or join fragments while they are being walked through. The positions stay valid, since
    // formatting does not move any text.
    std::vector<std::pair<int, int>> runs;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().hasProperty(RvProp::TextStyleNo) &&
                f.charFormat().intProperty(RvProp::TextStyleNo) == styleNo)
                runs.push_back({f.position(), f.length()});
        }
    QTextCursor c(doc);
    for (const auto &[pos, len] : runs) {
        c.setPosition(pos);
        c.setPosition(pos + len, QTextCursor::KeepAnchor);
        QTextCharFormat cf = c.charFormat();
        if (look.hasProperty(QTextFormat::BackgroundBrush))
            cf.setBackground(look.background());
        else
            cf.clearBackground();
        // Only the background is merged, so font, colour and hyperlink of the text stay. A merge
        // can set a property but not take it away; therefore a style without a background is given
        // an empty brush, which covers the earlier colour.
        QTextCharFormat merge;
        merge.setBackground(look.hasProperty(QTextFormat::BackgroundBrush) ? look.background() : QBrush());
        c.mergeCharFormat(merge);
    }
    doc->setModified(modified);
}

// Colours the hyperlink styles silver and notes their former background in the list. It changes
// the styles themselves and then the text written in them, so the timer can call it repeatedly and
// each style is still handled once.
void TkRVENavigator::HighlightOn()
{
    TRichViewEdit *e = Rich();
    if (!e || e->isReadOnly())
        return;
    for (int i = 0; i < e->Style.Count(TRVStyle::skText); ++i) {
        if (!e->Style.IsJump(i))
            continue;
        // An entry is the style number, "=" and the colour: "7=clYellow", or "7=clNone" when the
        // style had no background. The "=" belongs to the search key, so that style 1 is not taken
        // for style 12.
        const QString key = QString::number(i) + u'=';
        bool known = false;
        for (const QString &l : list)
            known |= l.startsWith(key);
        // A noted style is already silver. Noting it again would save silver as its former colour,
        // and the real one would be lost.
        if (known)
            continue;
        TXMLParams &p = e->Style.Style(TRVStyle::skText, i)->Params();
        list << key + (p.Has(QStringLiteral("backcolor")) ? p.GetValueByName(QStringLiteral("backcolor"))
                                                          : QStringLiteral("clNone"));
        p.SetValueByName(QStringLiteral("backcolor"), QStringLiteral("clSilver"));
        e->Style.Assign(&e->Style.Tag()); // the looks are read anew
        Repaint(i);
    }
}

// Puts the noted colours back in three steps: first the parameters of the styles, then one
// rereading of the looks, and then the text, which takes its background from those looks.
// Repainting before the rereading would bring the silver back.
void TkRVENavigator::HighlightOff()
{
    TRichViewEdit *e = Rich();
    if (e) {
        for (const QString &l : list) {
            const int no = l.left(l.indexOf(u'=')).toInt();
            const QString color = l.mid(l.indexOf(u'=') + 1);
            // From "7=clYellow" come number 7 and colour clYellow; a style that no longer exists
            // is skipped. "clNone" means that the parameter was missing, so it is removed again
            // and not written as a value, provided the background is still the silver set here.
            if (TXMLTag *font = e->Style.Style(TRVStyle::skText, no)) {
                if (color == u"clNone" && font->Params().GetValueByName(QStringLiteral("backcolor")) == u"clSilver")
                    font->Params().Remove(QStringLiteral("backcolor"));
                else
                    font->Params().SetValueByName(QStringLiteral("backcolor"), color);
            }
        }
        e->Style.Assign(&e->Style.Tag());
        for (const QString &l : list)
            Repaint(l.left(l.indexOf(u'=')).toInt());
    }
    // Emptied also when there is no suitable editor, so that the next switching on notes the
    // colours afresh and does not skip styles because of old entries.
    list.clear();
}

// Empties the document without asking. The modified flag is set after Clear, so that the emptied
// document counts as changed whatever Clear does with the flag. A plain editor has its own clear
// for this.
void TkRVENavigator::EraseDocument()
{
    if (!CanEdit())
        return;
    if (TRichViewEdit *e = Rich()) {
        e->Clear();
        e->document()->setModified(true);
    } else {
        FRichViewEdit->clear();
    }
}

// Merges just the two hyperlink properties, so font and colour of the text stay. The target is set
// to an empty text because a merge overwrites properties and does not delete them.
void TkRVENavigator::RemoveHyperlink()
{
    if (!CanEdit())
        return;
    QTextCursor c = FRichViewEdit->textCursor();
    QTextCharFormat f;
    f.setAnchor(false);
    f.setAnchorHref(QString());
    c.mergeCharFormat(f);
}

// Turns the selected text into a hyperlink to the target. The text itself is kept; it gets a style
// that has the parameters of its present one and also `jump`.
void TkRVENavigator::InsertDvHyperlink(const QString &target)
{
    TRichViewEdit *e = Rich();
    if (!CanEdit() || !e)
        return;
    QTextCursor c = e->textCursor();
    // Text without a style number gives 0 here, so style 0 is then the pattern. The parameters are
    // copied into a new tag, which leaves the pattern itself, and other text written in it,
    // without the hyperlink.
    const int base = c.charFormat().intProperty(RvProp::TextStyleNo);
    // A hyperlink style like the text's: the same look with `jump`.
    TXMLTag font(QStringLiteral("font"));
    if (const TXMLTag *from = e->Style.Style(TRVStyle::skText, base))
        for (int i = 0; i < from->Params().Count(); ++i)
            font.Params().Add(from->Params().Name(i), from->Params().Value(i));
    font.Params().SetValueByName(QStringLiteral("jump"), QStringLiteral("1"));
    const int no = e->Style.FindOrAdd(TRVStyle::skText, font);
    QTextCharFormat f = e->Style.CharFormat(no);
    // Repaint finds the text of a style by this number, so without it the highlighting would pass
    // the new hyperlink by. If highlighting is on and the style is new, the next run of the timer
    // colours it.
    f.setProperty(RvProp::TextStyleNo, no);
    f.setAnchor(true);
    f.setAnchorHref(target);
    c.mergeCharFormat(f);
}

// Without a selection the clipboard is left alone, so that what is there is not replaced by
// nothing.
void TkRVENavigator::CopyAsXml()
{
    TRichViewEdit *e = Rich();
    if (!e || !e->textCursor().hasSelection())
        return;
    // UTF-8 text, so that no letter is lost to a code page.
    QApplication::clipboard()->setText(QString::fromUtf8(e->SelectionToRvxml()));
}

// Reads the clipboard as text and hands it on as UTF-8, the counterpart of CopyAsXml. With an
// empty clipboard nothing is called and the document stays as it is.
void TkRVENavigator::PasteAsXml()
{
    TRichViewEdit *e = Rich();
    if (!CanEdit() || !e)
        return;
    const QString text = QApplication::clipboard()->text();
    if (!text.isEmpty())
        e->InsertRvxml(text.toUtf8());
}

// ---- language maps

TSpellLanguageType SpellUILanguageByName(const QString &name)
{
    static const std::map<QString, TSpellLanguageType> map{
        {QStringLiteral("Czech"), ltCzech},       {QStringLiteral("German"), ltGerman},
        {QStringLiteral("Dutch (NL)"), ltDutch},  {QStringLiteral("Francais"), ltFrench},
        {QStringLiteral("Italian"), ltItalian},   {QStringLiteral("Polish"), ltPolish},
        {QStringLiteral("Portuguese (Brazilian)"), ltBrPort}, {QStringLiteral("Russian"), ltRussian},
        {QStringLiteral("Spanish"), ltSpanish},   {QStringLiteral("Svenska"), ltSwedish},
        {QStringLiteral("Slovenian"), ltSlovenian}};
    // The same eight first characters that the toolbar's constructor accepts, so every Norwegian
    // name that passes there is also recognised here, whatever its ending.
    if (name.left(8) == u"Norsk (B")
        return ltNorwegianBok;
    const auto it = map.find(name);
    return it == map.end() ? ltEnglish : it->second;
}

// Differs from the spelling map for two languages: Dutch and Slovenian get the English thesaurus.
// "Slovenian" thus leads to sl_SI for spelling and to en_US for the thesaurus.
TThesaurusLanguageType ThesaurusUILanguageByName(const QString &name)
{
    static const std::map<QString, TThesaurusLanguageType> map{
        {QStringLiteral("Czech"), tlCzech},       {QStringLiteral("German"), tlGerman},
        {QStringLiteral("Dutch (NL)"), tlEnglish}, {QStringLiteral("Francais"), tlFrench},
        {QStringLiteral("Italian"), tlItalian},   {QStringLiteral("Polish"), tlPolish},
        {QStringLiteral("Portuguese (Brazilian)"), tlBrPort}, {QStringLiteral("Russian"), tlRussian},
        {QStringLiteral("Spanish"), tlSpanish},   {QStringLiteral("Svenska"), tlSwedish},
        {QStringLiteral("Slovenian"), tlEnglish}};
    if (name.left(8) == u"Norsk (B")
        return tlNorwegianBok;
    const auto it = map.find(name);
    return it == map.end() ? tlEnglish : it->second;
}

// The code of language and country that names the dictionary. English and any value not listed
// give en_US. A new language needs a case here as well as an entry in the name map, otherwise it
// is checked as English.
QString SpellDictionary(TSpellLanguageType language)
{
    switch (language) {
    case ltSwedish: return QStringLiteral("sv_SE");
    case ltBrPort: return QStringLiteral("pt_BR");
    case ltGerman: return QStringLiteral("de_DE");
    case ltSpanish: return QStringLiteral("es_ES");
    case ltRussian: return QStringLiteral("ru_RU");
    case ltCzech: return QStringLiteral("cs_CZ");
    case ltDutch: return QStringLiteral("nl_NL");
    case ltPolish: return QStringLiteral("pl_PL");
    case ltNorwegianBok: return QStringLiteral("nb_NO");
    case ltFrench: return QStringLiteral("fr_FR");
    case ltItalian: return QStringLiteral("it_IT");
    case ltSlovenian: return QStringLiteral("sl_SI");
    default: return QStringLiteral("en_US");
    }
}

// Takes the codes from SpellDictionary, so that a language has one code for both uses and a change
// there holds here too. English and any value not listed give en_US.
QString ThesaurusDictionary(TThesaurusLanguageType language)
{
    switch (language) {
    case tlSwedish: return SpellDictionary(ltSwedish);
    case tlGerman: return SpellDictionary(ltGerman);
    case tlRussian: return SpellDictionary(ltRussian);
    case tlCzech: return SpellDictionary(ltCzech);
    case tlNorwegianBok: return SpellDictionary(ltNorwegianBok);
    case tlPolish: return SpellDictionary(ltPolish);
    case tlItalian: return SpellDictionary(ltItalian);
    case tlFrench: return SpellDictionary(ltFrench);
    case tlSpanish: return SpellDictionary(ltSpanish);
    case tlBrPort: return SpellDictionary(ltBrPort);
    default: return QStringLiteral("en_US");
    }
}

// An empty code or "SVN" means Slovenian, any other code English; the comparison is
// case-sensitive, so "svn" gives English. Both results are names that the toolbar's constructor
// accepts.
QString DocumentSpellLanguage(const QString &LanguageCode)
{
    return LanguageCode.isEmpty() || LanguageCode == QLatin1String("SVN") ? QStringLiteral("Slovenian")
                                                                          : QStringLiteral("English (US)");
}
