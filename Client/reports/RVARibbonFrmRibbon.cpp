// The editor form's ribbon and its own commands: language, default font, highlighting, placeholders,
// row types, check-in and check-out, typing, saving and the close question, the modal run.

#include "Client/reports/RVARibbonFrm.h"

#include "Client/controls/kRVENav.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/helpers/kWizardLaunchers.h"
#include "Client/reports/RVSpelling.h"
#include "Client/session/TksDM.h"
#include "Platform/richtext/RichViewEdit.h"
#include "Platform/ui/DialogService.h"
#include "Platform/xml/XMLTree.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QEventLoop>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

namespace {

// The system's own commands: name, Slovenian caption, English caption.
struct TRVCommandText
{
    const char *Name, *Sl, *En;
};
const TRVCommandText kRVCommandTexts[] = {
        {"actRefresh", "Osveži", "Refresh"},
        {"actInsertTemplateTable", "Vstavi template tabelo", "Insert template table"},
        {"actEditField", "Uredi polje", "Edit field"},
        {"actBarcode", "Barkoda", "Barcode"},
        {"actQRCode", "QR koda", "QR Code"},
        {"actChart", "Grafikon", "Chart"},
        {"actSignature", "Podpisno polje", "Signature"},
        {"actPreview", "Predogled", "Preview"},
        {"actPrint", "Izpis", "Print"},
        {"actHighlight", "Označi hiperpovezave", "Highlight hyperlinks"},
        {"actShowHyperlinkContent", "Prikaži vsebino hiperpovezav", "Show hyperlinks content"},
        {"actCopyXML", "Kopiraj kot XML", "Copy as XML"},
        {"actPasteXML", "Prilepi kot XML", "Paste as XML"},
        {"actCheckbox", "Potrditveno polje", "Checkbox"},
        {"actDvFields", "dv Polja", "dv fields"},
        {"actInsertText", "Vstavi besedilo", "Insert text"},
        {"actRowDefinition", "Definicija vrstice", "Row definitions"},
        {"actCheckOut", "Prevzemi (zakleni)", "Check Out"},
        {"actCheckIn", "Vloži (odkleni)", "Check In"},
        {"actSpelling", "Črkovanje", "Spelling & Grammar"},
        {"actThesaurus", "Tezaver", "Thesaurus"},
        {"actSlovenian", "Slovenščina", "Slovenian"},
        {"actEnglish", "Angleščina", "English"},
        {"actSpellSettings", "Lastnosti", "Settings"},
        {"actSimple", "Enostavna", "Simple"},
        {"actComplete", "Kompletna", "Complete"},
        {"actEmailSimple", "Enostavna", "Simple"},
        {"actEmailComplete", "Kompletna", "Complete"},
        {"actCheckSyntax", "Preveri sintakso", "Check Syntax"},
        {"actShowAll", "Show all", "Show all"},
        {"actCopy", "Kopiraj", "Copy"},
        {"actHelp", "Pomoč", "Help"},
};

// The row-type hyperlinks: the command, the visible text and the target's row marker.
const char *const kRVRowTypes[8][3] = {
        {"Header row", "HEADER_ROW", "{header_row}"},
        {"N row", "N_ROW", "{n_row}"},
        {"Footer row", "FOOTER_ROW", "{footer_row}"},
        {"Group by header", "GROUPBY_HEADER_ROW", "{groupBy_header_FieldName_row}"},
        {"Group by footer", "GROUPBY_FOOTER_ROW", "{groupBy_footer_FieldName_row}"},
        {"First row", "FIRST_ROW", "{first_row}"},
        {"Odd row", "ODD_ROW", "{odd_row}"},
        {"Even row", "EVEN_ROW", "{even_row}"},
};

const QString kRVFragmentStyle = QStringLiteral(
        "<style units=\"twips\"><font underlinecolor=\"clNone\" name=\"Normal\" unicode=\"1\" />"
        "<font name=\"Hyperlink\" jump=\"1\" color=\"clBlue\" underline=\"1\" unicode=\"1\" />"
        "<para borderintwidth=\"15\" borderwidth=\"15\" name=\"Left\" /></style>");

QString RVEnvelope(const QString &items)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rvxml>") + kRVFragmentStyle +
           QStringLiteral("<document>") + items + QStringLiteral("</document></rvxml>");
}

// A picture of the given size in the PNG form, as hexadecimal text.
QString RVPngHex(int width, int height, const QString &label)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(235, 235, 235));
    QPainter p(&image);
    p.setPen(QColor(120, 120, 120));
    p.drawRect(0, 0, width - 1, height - 1);
    p.drawText(image.rect(), Qt::AlignCenter, label);
    p.end();
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// A small Windows metafile (its header and end record): the placeholder's bytes.
QString RVMetafileHex()
{
    static const unsigned char wmf[] = {0x01, 0x00, 0x09, 0x00, 0x00, 0x03, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00,
                                        0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(wmf), sizeof wmf).toHex().toUpper());
}

// The installed font whose name matches, in its own spelling; the report fonts count as installed.
QString RVInstalledFont(const QString &name)
{
    QStringList families = QFontDatabase::families();
    families << QStringLiteral("Arial") << QStringLiteral("Times New Roman") << QStringLiteral("Courier New");
    for (const QString &f : families)
        if (f.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return f;
    return QString();
}

// A colour number (red in the lowest byte) as the style sheet writes it; names stay.
QString RVColourText(const QString &value)
{
    bool ok = false;
    const uint n = value.trimmed().toUInt(&ok);
    if (ok)
        return u'$' + QStringLiteral("%1").arg(n, 8, 16, QLatin1Char('0')).toUpper();
    return value.trimmed();
}

bool RVEnglish(const QString &language) { return !language.isEmpty() && language != u"Slovenian"; }

// A grid of cells for choosing a table's size.
class TTableSizePicker : public QWidget
{
public:
    std::function<void(int rows, int cols)> OnPick;
    explicit TTableSizePicker(QWidget *parent) : QWidget(parent)
    {
        setMouseTracking(true);
        setFixedSize(kCells * kCell + 2, kCells * kCell + 22);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        for (int r = 0; r < kCells; ++r)
            for (int c = 0; c < kCells; ++c) {
                const QRect cell(1 + c * kCell, 1 + r * kCell, kCell - 2, kCell - 2);
                p.fillRect(cell, r < rows && c < cols ? QColor(160, 190, 230) : QColor(Qt::white));
                p.setPen(Qt::gray);
                p.drawRect(cell);
            }
        p.setPen(Qt::black);
        p.drawText(QRect(0, kCells * kCell, width(), 20), Qt::AlignCenter,
                   rows && cols ? QStringLiteral("%1 x %2").arg(cols).arg(rows) : QString());
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        cols = qBound(0, int(e->position().x()) / kCell + 1, kCells);
        rows = qBound(0, int(e->position().y()) / kCell + 1, kCells);
        update();
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        if (rows && cols && OnPick)
            OnPick(rows, cols);
    }

private:
    static constexpr int kCells = 8, kCell = 18;
    int rows = 0, cols = 0;
};

} // namespace

QAction *TRVEditor::Command(const QString &name) const
{
    const auto it = commands.find(name);
    return it == commands.end() ? nullptr : it->second;
}

QAction *TRVEditor::AddCommand(QToolBar *bar, const QString &name, const QString &caption, std::function<void()> run)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    if (run)
        connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    if (bar)
        bar->addAction(a);
    commands[name] = a;
    return a;
}

void TRVEditor::BuildRibbon()
{
    Ribbon = new QTabWidget(this);
    Ribbon->setObjectName(QStringLiteral("Ribbon"));
    Ribbon->setDocumentMode(true);
    auto page = [this](const QString &name, const QString &caption) {
        auto *bar = new QToolBar(Ribbon);
        bar->setObjectName(name);
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        Ribbon->addTab(bar, caption);
        return bar;
    };
    QToolBar *home = page(QStringLiteral("pgHome"), QStringLiteral("Domov"));
    QToolBar *insert = page(QStringLiteral("pgInsert"), QStringLiteral("Vstavljanje"));
    QToolBar *table = page(QStringLiteral("pgTable"), QStringLiteral("Tabela"));
    QToolBar *tools = page(QStringLiteral("pgTools"), QStringLiteral("Orodja"));
    TRichViewEdit *e = RichViewEdit1;
    auto editing = [this] { return !IsReadOnly && !RichViewEdit1->isReadOnly(); };

    // Quick access: Save, Undo, Redo, Exit, Preview, Print; the group "dv" with check-out and check-in.
    QAction *save = AddCommand(home, QStringLiteral("actSave"), QStringLiteral("&Shrani"), [this] { Save(); });
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    save->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(save);
    AddCommand(home, QStringLiteral("actUndo"), QStringLiteral("Razveljavi"), [e] { e->undo(); });
    AddCommand(home, QStringLiteral("actRedo"), QStringLiteral("Ponovi"), [e] { e->redo(); });
    AddCommand(home, QStringLiteral("actExit"), QStringLiteral("&Izhod"), [this] {
        ModalResult = 1;
        close();
    });
    AddCommand(home, QStringLiteral("actPreview"), QStringLiteral("Predogled"), [this] { CustomPrintOrPreview(1, 1); });
    AddCommand(home, QStringLiteral("actPrint"), QStringLiteral("Izpis"), [this] { CustomPrintOrPreview(2, 2); });
    home->addSeparator();
    AddCommand(home, QStringLiteral("actCheckOut"), QStringLiteral("Prevzemi (zakleni)"), [this] { CheckOut(); });
    AddCommand(home, QStringLiteral("actCheckIn"), QStringLiteral("Vloži (odkleni)"), [this] { CheckIn(); });
    home->addSeparator();
    // Clipboard.
    AddCommand(home, QStringLiteral("actCut"), QStringLiteral("Izreži"), [e] { e->cut(); });
    QAction *copy = AddCommand(home, QStringLiteral("actCopy"), QStringLiteral("Kopiraj"), [this] { CopyPlain(); });
    QAction *paste = AddCommand(home, QStringLiteral("actPaste"), QStringLiteral("Prilepi"), [e] { e->paste(); });
    {
        auto *copyMenu = new QMenu(this);
        copyMenu->addAction(AddCommand(nullptr, QStringLiteral("actCopyXML"), QStringLiteral("Kopiraj kot XML"),
                                       [this] { CopyAsXML(); }));
        copy->setMenu(copyMenu);
        auto *pasteMenu = new QMenu(this);
        pasteMenu->addAction(AddCommand(nullptr, QStringLiteral("actPasteXML"), QStringLiteral("Prilepi kot XML"),
                                        [this] { PasteAsXML(); }));
        paste->setMenu(pasteMenu);
    }
    home->addSeparator();
    // Font.
    FontBox = new QFontComboBox(home);
    FontBox->setObjectName(QStringLiteral("FontBox"));
    FontBox->setEditable(true);
    FontBox->setCompleter(nullptr);
    home->addWidget(FontBox);
    SizeBox = new QComboBox(home);
    SizeBox->setObjectName(QStringLiteral("SizeBox"));
    SizeBox->setEditable(true);
    SizeBox->setCompleter(nullptr);
    for (int s : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        SizeBox->addItem(QString::number(s));
    home->addWidget(SizeBox);
    connect(FontBox, &QComboBox::activated, this, [this, editing] {
        if (updatingCombos)
            return;
        const QString family = RVInstalledFont(FontBox->currentText());
        if (family.isEmpty()) {
            QApplication::beep();
        } else if (editing()) {
            QTextCharFormat f;
            f.setFontFamilies({family});
            RichViewEdit1->mergeCurrentCharFormat(f);
        }
        RichViewEdit1->setFocus();
    });
    connect(SizeBox, &QComboBox::activated, this, [this, editing] {
        if (updatingCombos)
            return;
        bool ok = false;
        const int size = SizeBox->currentText().trimmed().toInt(&ok);
        if (!ok || size <= 0) {
            QApplication::beep();
        } else if (editing()) {
            QTextCharFormat f;
            f.setFontPointSize(size);
            RichViewEdit1->mergeCurrentCharFormat(f);
        }
        RichViewEdit1->setFocus();
    });
    AddCommand(home, QStringLiteral("actBold"), QStringLiteral("K"), [this, editing] {
        if (!editing())
            return;
        QTextCharFormat f;
        f.setFontWeight(RichViewEdit1->fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold);
        RichViewEdit1->mergeCurrentCharFormat(f);
    });
    AddCommand(home, QStringLiteral("actItalic"), QStringLiteral("L"), [this, editing] {
        if (editing())
            RichViewEdit1->setFontItalic(!RichViewEdit1->fontItalic());
    });
    AddCommand(home, QStringLiteral("actUnderline"), QStringLiteral("P"), [this, editing] {
        if (editing())
            RichViewEdit1->setFontUnderline(!RichViewEdit1->fontUnderline());
    });
    AddCommand(home, QStringLiteral("actShowAll"), QStringLiteral("Show all"), [this] { ShowAll(); });
    home->addSeparator();
    // Editing: the field editor, dv fields, template texts.
    AddCommand(home, QStringLiteral("actEditField"), QStringLiteral("Uredi polje"), [this] { EditField(); });
    QAction *dvFields = AddCommand(home, QStringLiteral("actDvFields"), QStringLiteral("dv Polja"), nullptr);
    {
        auto *m = new QMenu(this);
        QAction *hl = AddCommand(nullptr, QStringLiteral("actHighlight"), QStringLiteral("Označi hiperpovezave"),
                                 [this] { SetHighlighted(!highlighted); });
        hl->setCheckable(true);
        m->addAction(hl);
        QAction *content = AddCommand(nullptr, QStringLiteral("actShowHyperlinkContent"),
                                      QStringLiteral("Prikaži vsebino hiperpovezav"),
                                      [this] { SetShowHyperlinkContent(!showingContent); });
        content->setCheckable(true);
        m->addAction(content);
        m->addAction(AddCommand(nullptr, QStringLiteral("actRemoveHyperlinks"), QStringLiteral("Odstrani hiperpovezave"),
                                [this, editing] {
                                    if (!editing())
                                        return;
                                    QTextCursor c = RichViewEdit1->textCursor();
                                    QTextCharFormat f;
                                    f.setAnchor(false);
                                    f.setAnchorHref(QString());
                                    c.mergeCharFormat(f);
                                }));
        m->addAction(AddCommand(nullptr, QStringLiteral("actInsertHyperlink"), QStringLiteral("Hiperpovezava..."),
                                [this, editing] {
                                    if (!editing())
                                        return;
                                    if (!OnAskHyperlink) {
                                        EditField();
                                        return;
                                    }
                                    QString target;
                                    if (OnAskHyperlink(target) && !target.isEmpty())
                                        InsertDvHyperlink(target, target);
                                }));
        dvFields->setMenu(m);
    }
    QAction *insertText = AddCommand(home, QStringLiteral("actInsertText"), QStringLiteral("Vstavi besedilo"), nullptr);
    InsertTextMenu = new QMenu(this);
    insertText->setMenu(InsertTextMenu);
    insertText->setToolTip(QStringLiteral("Vstavi besedilo iz predloge"));

    // Insert: placeholders, check box, page break, table with its size picker.
    AddCommand(insert, QStringLiteral("actBarcode"), QStringLiteral("Barkoda"), [this] { InsertPlaceholder(0); });
    AddCommand(insert, QStringLiteral("actQRCode"), QStringLiteral("QR koda"), [this] { InsertPlaceholder(1); });
    AddCommand(insert, QStringLiteral("actChart"), QStringLiteral("Grafikon"), [this] { InsertPlaceholder(2); });
    AddCommand(insert, QStringLiteral("actSignature"), QStringLiteral("Podpisno polje"), [this] { InsertPlaceholder(3); });
    AddCommand(insert, QStringLiteral("actCheckbox"), QStringLiteral("Potrditveno polje"), [this] { InsertCheckBox(); });
    AddCommand(insert, QStringLiteral("actPageBreak"), QStringLiteral("Prelom strani"), [this, editing] {
        if (editing())
            RichViewEdit1->InsertRvxml(RVEnvelope(QStringLiteral("<pagebreak/>")).toUtf8(), true);
    });
    QAction *insertTable = AddCommand(insert, QStringLiteral("actInsertTable"), QStringLiteral("Tabela"), nullptr);
    {
        auto *m = new QMenu(this);
        auto *picker = new TTableSizePicker(m);
        picker->setObjectName(QStringLiteral("TableSizePicker"));
        picker->OnPick = [this, m, editing](int rows, int cols) {
            m->close();
            if (editing())
                RichViewEdit1->InsertTable(rows, cols);
        };
        auto *wa = new QWidgetAction(m);
        wa->setDefaultWidget(picker);
        m->addAction(wa);
        insertTable->setMenu(m);
    }
    // Table: the row definitions.
    QAction *rows = AddCommand(table, QStringLiteral("actRowDefinition"), QStringLiteral("Definicija vrstice"), nullptr);
    {
        auto *m = new QMenu(this);
        for (int i = 0; i < 8; ++i)
            m->addAction(AddCommand(nullptr, QStringLiteral("actRow%1").arg(i), QLatin1String(kRVRowTypes[i][0]),
                                    [this, i] { InsertRowType(i); }));
        rows->setMenu(m);
    }
    // Tools: proofing, then the options group with the tables box.
    AddCommand(tools, QStringLiteral("actSpelling"), QStringLiteral("Črkovanje"), [this] {
        // The first misspelled word of the document is selected.
        if (!spelling || !spelling->Ready())
            return;
        static const QRegularExpression word(QStringLiteral("[\\p{L}][\\p{L}\\p{M}'’]*"));
        QTextDocument *doc = RichViewEdit1->document();
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            for (auto it = word.globalMatch(b.text()); it.hasNext();) {
                const auto m = it.next();
                if (!spelling->Check(m.captured())) {
                    QTextCursor c(doc);
                    c.setPosition(b.position() + int(m.capturedStart()));
                    c.setPosition(b.position() + int(m.capturedEnd()), QTextCursor::KeepAnchor);
                    RichViewEdit1->setTextCursor(c);
                    return;
                }
            }
    });
    AddCommand(tools, QStringLiteral("actThesaurus"), QStringLiteral("Tezaver"), nullptr);
    QAction *language = AddCommand(tools, QStringLiteral("actLanguage"), QStringLiteral("Jezik: Slovenščina"), nullptr);
    {
        auto *m = new QMenu(this);
        for (const auto &[name, lang] : {std::pair{"actSlovenian", "Slovenian"}, std::pair{"actEnglish", "English"}}) {
            QAction *a = AddCommand(nullptr, QLatin1String(name), QString(), [this, l = QString::fromLatin1(lang)] {
                SelectedLanguage = l;
                SetUpSpelling();
            });
            a->setCheckable(true);
            m->addAction(a);
        }
        language->setMenu(m);
    }
    AddCommand(tools, QStringLiteral("actSpellSettings"), QStringLiteral("Lastnosti"), [this] {
        TMessageBoxRequest r;
        r.Owner = this;
        r.Caption = Command(QStringLiteral("actSpellSettings"))->text();
        r.Text = spelling && spelling->Ready() ? spelling->DictionaryFile() + u'\n' + spelling->CustomFile
                                               : QStringLiteral("-");
        Dialogs().MessageBox(r);
    });
    QAction *enabled = AddCommand(tools, QStringLiteral("actSpellEnabled"), QStringLiteral("Omogočeno"), nullptr);
    enabled->setCheckable(true);
    connect(enabled, &QAction::triggered, this, [this] { SetUpSpelling(); });
    AddCommand(tools, QStringLiteral("actHelp"), QStringLiteral("Pomoč"), nullptr);
    tools->addSeparator();
    auto *tablesLabel = new QLabel(QStringLiteral("&Tabele:"), tools);
    tablesLabel->setObjectName(QStringLiteral("TablesLabel"));
    tools->addWidget(tablesLabel)->setObjectName(QStringLiteral("TablesLabelAction"));
    TablesBox = new QComboBox(tools);
    TablesBox->setObjectName(QStringLiteral("TablesBox"));
    TablesBox->setMinimumWidth(120);
    tablesLabel->setBuddy(TablesBox);
    tools->addWidget(TablesBox)->setObjectName(QStringLiteral("TablesBoxAction"));
    TablesBox->installEventFilter(this);
    QAction *tpl = AddCommand(tools, QStringLiteral("actInsertTemplateTable"), QStringLiteral("Vstavi template tabelo"),
                              nullptr);
    {
        auto *m = new QMenu(this);
        m->addAction(AddCommand(nullptr, QStringLiteral("actSimple"), QStringLiteral("Enostavna"),
                                [this] { GenerateTemplateTable(true, false); }));
        m->addAction(AddCommand(nullptr, QStringLiteral("actComplete"), QStringLiteral("Kompletna"),
                                [this] { GenerateTemplateTable(false, false); }));
        QMenu *mail = m->addMenu(QStringLiteral("&Za email"));
        mail->addAction(AddCommand(nullptr, QStringLiteral("actEmailSimple"), QStringLiteral("Enostavna"),
                                   [this] { GenerateTemplateTable(true, true); }));
        mail->addAction(AddCommand(nullptr, QStringLiteral("actEmailComplete"), QStringLiteral("Kompletna"),
                                   [this] { GenerateTemplateTable(false, true); }));
        tpl->setMenu(m);
    }
    tpl->setEnabled(false);
    AddCommand(tools, QStringLiteral("actRefresh"), QStringLiteral("Osveži"), [this] { FillTablesBox(); });
    AddCommand(tools, QStringLiteral("actCheckSyntax"), QStringLiteral("Preveri sintakso"), [this] { CheckDvSyntax(true); });

    for (QToolBar *bar : {home, insert, table, tools})
        for (QAction *a : bar->actions())
            if (a->menu())
                if (auto *b = qobject_cast<QToolButton *>(bar->widgetForAction(a)))
                    b->setPopupMode(a == copy || a == paste ? QToolButton::MenuButtonPopup : QToolButton::InstantPopup);

    connect(RichViewEdit1, &QTextEdit::currentCharFormatChanged, this, [this] { UpdateFontBoxes(); });
    RichViewEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RichViewEdit1, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) { ShowContextMenu(p); });
    RichViewEdit1->installEventFilter(this);
    // Hyperlinks made meanwhile are marked too.
    timer = new QTimer(this);
    timer->setInterval(500);
    connect(timer, &QTimer::timeout, this, [this] {
        if (highlighted)
            RepaintHighlight();
    });
    timer->start();
    Relabel();
}

void TRVEditor::UpdateFontBoxes()
{
    updatingCombos = true;
    const QTextCharFormat f = RichViewEdit1->currentCharFormat();
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty())
        FontBox->setEditText(families.first());
    if (f.fontPointSize() > 0)
        SizeBox->setEditText(QString::number(qRound(f.fontPointSize())));
    updatingCombos = false;
}

void TRVEditor::SetLanguage(const QString &language)
{
    // The command texts know the language or refuse it ("Invalid language: ").
    TkrvActionsResource check(nullptr, language);
    Language = language;
    Relabel();
}

void TRVEditor::Relabel()
{
    const bool english = RVEnglish(Language);
    for (const TRVCommandText &t : kRVCommandTexts)
        if (QAction *a = Command(QLatin1String(t.Name)))
            a->setText(QString::fromUtf8(english ? t.En : t.Sl));
    Command(QStringLiteral("actRefresh"))
            ->setToolTip(english ? QStringLiteral("Get table definitions") : QStringLiteral("Pridobi definicije tabel"));
    Command(QStringLiteral("actInsertText"))
            ->setToolTip(english ? QStringLiteral("Insert text from template") : QStringLiteral("Vstavi besedilo iz predloge"));
    // Save and Exit: the pack's texts for saving and exiting, five blanks after them, also as hints.
    const QString save = english ? QStringLiteral("&Save") : QStringLiteral("&Shrani");
    const QString exit = english ? QStringLiteral("E&xit") : QStringLiteral("&Izhod");
    for (const auto &[name, text] : {std::pair{"actSave", save}, std::pair{"actExit", exit}}) {
        QAction *a = Command(QLatin1String(name));
        a->setText(text + QStringLiteral("     "));
        a->setToolTip(text + QStringLiteral("     "));
    }
    const QString word = SelectedLanguage == u"Slovenian" ? QStringLiteral("Slovenščina") : QStringLiteral("Angleščina");
    Command(QStringLiteral("actLanguage"))
            ->setText((Language == u"Slovenian" ? QStringLiteral("Jezik: ") : QStringLiteral("Language: ")) + word);
    QAction *enabled = Command(QStringLiteral("actSpellEnabled"));
    const bool on = enabled->isChecked();
    enabled->setText(english ? (on ? QStringLiteral("Enabled") : QStringLiteral("Disabled"))
                             : (on ? QStringLiteral("Omogočeno") : QStringLiteral("Onemogočeno")));
    static const char *const pages[4][2] = {{"Domov", "Home"}, {"Vstavljanje", "Insert"}, {"Tabela", "Table"},
                                            {"Orodja", "Tools"}};
    for (int i = 0; i < Ribbon->count() && i < 4; ++i)
        Ribbon->setTabText(i, QString::fromUtf8(pages[i][english ? 1 : 0]));
    if (auto *label = findChild<QLabel *>(QStringLiteral("TablesLabel")))
        label->setText(english ? QStringLiteral("&Tables:") : QStringLiteral("&Tabele:"));
}

void TRVEditor::SetUpSpelling()
{
    delete findChild<QSyntaxHighlighter *>(QStringLiteral("SpellMarks"));
    spelling = std::make_unique<TRVSpelling>(AddictDictionaryFolder(), SelectedLanguage,
                                             ksDM ? ksDM->UserName : QString());
    Command(QStringLiteral("actSlovenian"))->setChecked(SelectedLanguage == u"Slovenian");
    Command(QStringLiteral("actEnglish"))->setChecked(SelectedLanguage != u"Slovenian");
    Relabel();
    if (SpellEnabled && Command(QStringLiteral("actSpellEnabled"))->isChecked() && spelling->Ready()) {
        QTextDocument *doc = RichViewEdit1->document();
        const bool modified = doc->isModified();
        auto *marks = new TRVSpellHighlighter(doc, spelling.get());
        marks->setObjectName(QStringLiteral("SpellMarks"));
        marks->setParent(this);
        doc->setModified(modified);
    }
}

void TRVEditor::FirstShow()
{
    // 1. Spelling is offered when the Slovenian dictionary is there.
    SpellEnabled = TRVSpelling::SlovenianDictionaryExists(AddictDictionaryFolder());
    SelectedLanguage = RVEnglish(Language) ? QStringLiteral("English") : QStringLiteral("Slovenian");
    // 2. The content, and which commands stand for it.
    const bool stream = ValueInStream != nullptr;
    if (stream) {
        for (const char *n : {"actPreview", "actPrint", "actCheckOut", "actCheckIn"})
            Command(QLatin1String(n))->setVisible(false);
    } else if (EditorType == 2) {
        Command(QStringLiteral("actCheckOut"))->setEnabled(!CheckedOut);
        Command(QStringLiteral("actCheckIn"))->setEnabled(CheckedOut);
        for (const char *n : {"actRefresh", "actInsertTemplateTable", "actCheckSyntax"})
            Command(QLatin1String(n))->setVisible(false);
        for (const char *n : {"TablesLabelAction", "TablesBoxAction"})
            if (auto *a = findChild<QAction *>(QLatin1String(n)))
                a->setVisible(false);
    }
    LoadOnFirstShow();
    // 3.
    Command(QStringLiteral("actInsertTemplateTable"))->setEnabled(TablesBox->count() > 0);
    setWindowTitle(Title);
    // 4. Read-only: the embedded check boxes too (they are items of the document).
    RichViewEdit1->setReadOnly(IsReadOnly);
    // 5.
    if (modalLoop && RichViewEdit1->isEnabled())
        RichViewEdit1->setFocus();
    // 6. Field values start with their hyperlinks marked.
    if ((EditorType == 0 || EditorType == 1) && !IsReadOnly)
        SetHighlighted(true);
    Command(QStringLiteral("actSave"))->setEnabled(!IsReadOnly);
    // 7.
    if (AllowInsertingTemplates)
        LoadTemplateTexts();
    else
        Command(QStringLiteral("actInsertText"))->setVisible(false);
    // 8.
    ApplyDefaultFont();
    RichViewEdit1->document()->setModified(false);
    // 9.
    QAction *enabled = Command(QStringLiteral("actSpellEnabled"));
    enabled->setChecked(SpellEnabled);
    enabled->setEnabled(SpellEnabled);
    SetUpSpelling();
    RichViewEdit1->document()->setModified(false);
}

void TRVEditor::ApplyDefaultFont()
{
    try {
        const QStringList entries = DefaultSettings.contains(u';') ? DefaultSettings.split(u';')
                                                                  : DefaultSettings.split(u'\n');
        TRVStyle &sheet = RichViewEdit1->Style;
        TXMLTag *zero = sheet.Style(TRVStyle::skText, 0);
        if (!zero)
            return;
        std::unique_ptr<TXMLTag> made;
        auto style = [&]() -> TXMLTag & {
            if (!made)
                made = zero->Clone();
            return *made;
        };
        for (const QString &entry : entries) {
            const qsizetype eq = entry.indexOf(u'=');
            if (eq < 0)
                continue;
            const QString name = entry.left(eq).trimmed().toUpper(), value = entry.mid(eq + 1).trimmed();
            if (name == u"FONTNAME") {
                const QString family = RVInstalledFont(value);
                style().Params().SetValueByName(QStringLiteral("fontname"), family.isEmpty() ? value : family);
            } else if (name == u"FONTCOLOR") {
                style().Params().SetValueByName(QStringLiteral("color"), RVColourText(value));
            } else if (name == u"FONTSIZE") {
                bool ok = false;
                const int size = value.toInt(&ok);
                style().Params().SetValueByName(QStringLiteral("size"), QString::number(ok ? size : 10));
                SizeBox->setEditText(QString::number(ok ? size : 10));
            } else if (name == u"FONTSTYLE") {
                const QString v = value.toUpper();
                const QString attr = v == u"BOLD" ? QStringLiteral("bold")
                                     : v == u"ITALIC" ? QStringLiteral("italic")
                                     : v == u"UNDERLINE" ? QStringLiteral("underline") : QString();
                if (attr.isEmpty())
                    style();
                else
                    style().Params().SetValueByName(attr, QStringLiteral("1"));
            }
        }
        if (!made)
            return;
        made->Params().SetValueByName(QStringLiteral("unicode"), QStringLiteral("1"));
        if (RvTagsEqual(*zero, *made))
            return;
        QTextDocument *doc = RichViewEdit1->document();
        const bool empty = doc->isEmpty();
        if (!empty) {
            // The text already there keeps its look under a copy of the old style 0.
            auto copy = zero->Clone();
            copy->Params().Remove(QStringLiteral("next"));
            const int old = sheet.Add(TRVStyle::skText, *copy);
            std::vector<std::pair<int, int>> runs;
            for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
                for (auto it = b.begin(); !it.atEnd(); ++it) {
                    const QTextFragment f = it.fragment();
                    const QTextCharFormat cf = f.charFormat();
                    if (cf.isImageFormat() || cf.objectType() != QTextFormat::NoObject)
                        continue;
                    if (cf.intProperty(RvProp::TextStyleNo) == 0)
                        runs.emplace_back(f.position(), f.length());
                }
            QTextCursor c(doc);
            for (const auto &[pos, len] : runs) {
                c.setPosition(pos);
                c.setPosition(pos + len, QTextCursor::KeepAnchor);
                QTextCharFormat f;
                f.setProperty(RvProp::TextStyleNo, old);
                c.mergeCharFormat(f);
            }
            zero = sheet.Style(TRVStyle::skText, 0);
        }
        TXMLParams &p = zero->Params();
        p.Clear();
        for (int i = 0; i < made->Params().Count(); ++i)
            p.Add(made->Params().Name(i), made->Params().Value(i));
        sheet.Assign(&sheet.Tag());
        // New text is typed in the default font.
        QTextCharFormat look = sheet.CharFormat(0);
        look.setProperty(RvProp::TextStyleNo, 0);
        if (empty) {
            QTextCursor all(doc);
            all.select(QTextCursor::Document);
            all.setBlockCharFormat(look);
            all.mergeCharFormat(look);
        }
        RichViewEdit1->setCurrentCharFormat(look);
    } catch (...) {
        // A default that cannot be applied leaves the document as it was.
    }
}

// ---- hyperlinks ------------------------------------------------------------------------------------------

void TRVEditor::RepaintHighlight()
{
    QList<QTextEdit::ExtraSelection> marks;
    if (highlighted) {
        QTextDocument *doc = RichViewEdit1->document();
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                const QTextCharFormat cf = f.charFormat();
                if (!cf.isAnchor() && !RichViewEdit1->Style.IsJump(cf.intProperty(RvProp::TextStyleNo)))
                    continue;
                QTextEdit::ExtraSelection s;
                s.cursor = QTextCursor(doc);
                s.cursor.setPosition(f.position());
                s.cursor.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
                s.format.setBackground(QColor(192, 192, 192)); // clSilver
                marks << s;
            }
    }
    RichViewEdit1->setExtraSelections(marks);
}

void TRVEditor::SetHighlighted(bool on)
{
    if (on && IsReadOnly)
        return;
    highlighted = on;
    Command(QStringLiteral("actHighlight"))->setChecked(on);
    RepaintHighlight();
}

void TRVEditor::SetShowHyperlinkContent(bool on)
{
    if (on == showingContent)
        return;
    showingContent = on;
    Command(QStringLiteral("actShowHyperlinkContent"))->setChecked(on);
    SwapHyperlinkTexts();
}

bool TRVEditor::SwapHyperlinkTexts()
{
    // Every hyperlink's visible text and target change places, in tables too.
    QTextDocument *doc = RichViewEdit1->document();
    struct Run
    {
        int Pos, Len;
        QString Text;
        QTextCharFormat Format;
    };
    std::vector<Run> runs;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            if (!cf.anchorHref().isEmpty() && !cf.isImageFormat() && cf.objectType() == QTextFormat::NoObject)
                runs.push_back({f.position(), f.length(), f.text(), cf});
        }
    const bool modified = doc->isModified();
    QTextCursor c(doc);
    c.beginEditBlock();
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        c.setPosition(it->Pos);
        c.setPosition(it->Pos + it->Len, QTextCursor::KeepAnchor);
        QTextCharFormat f = it->Format;
        const QString target = f.anchorHref();
        f.setAnchorHref(it->Text);
        c.insertText(target, f);
    }
    c.endEditBlock();
    doc->setModified(modified);
    return !runs.empty();
}

void TRVEditor::InsertDvHyperlink(const QString &text, const QString &target)
{
    QTextCursor c = RichViewEdit1->textCursor();
    const QString shown = c.hasSelection() ? c.selectedText() : text;
    if (c.hasSelection()) {
        c.removeSelectedText();
        RichViewEdit1->setTextCursor(c);
    }
    RichViewEdit1->InsertRvxml(RVEnvelope(QStringLiteral("<text textstyleno=\"1\" tag=\"%1\">%2</text>")
                                                  .arg(target.toHtmlEscaped(), shown.toHtmlEscaped()))
                                       .toUtf8());
}

void TRVEditor::InsertRowType(int kind)
{
    if (IsReadOnly || kind < 0 || kind > 7)
        return;
    InsertDvHyperlink(QLatin1String(kRVRowTypes[kind][1]),
                      QLatin1String(kRVRowTypes[kind][2]) + QStringLiteral("{text:cl:}"));
}

void TRVEditor::InsertPlaceholder(int kind)
{
    if (IsReadOnly)
        return;
    QString item;
    switch (kind) {
    case 0:
        item = QStringLiteral("<hotimage class=\"TMetafile\" img=\"%1\"/>").arg(RVMetafileHex());
        break;
    case 1:
        item = QStringLiteral("<hotimage class=\"TMetafile\" width=\"150\" height=\"150\" img=\"%1\"/>").arg(RVMetafileHex());
        break;
    case 2:
        item = QStringLiteral("<hotimage class=\"TPngImage\" width=\"400\" height=\"300\" spacing=\"1\" img=\"%1\"/>")
                       .arg(RVPngHex(400, 300, QStringLiteral("Grafikon")));
        break;
    default:
        item = QStringLiteral("<hotimage class=\"TPngImage\" spacing=\"1\" img=\"%1\"/>")
                       .arg(RVPngHex(150, 87, QStringLiteral("Podpis")));
        break;
    }
    RichViewEdit1->InsertRvxml(RVEnvelope(item).toUtf8(), true);
}

void TRVEditor::InsertCheckBox()
{
    if (IsReadOnly)
        return;
    RichViewEdit1->InsertRvxml(RVEnvelope(QStringLiteral("<checkbox width=\"14\" height=\"14\" vshift=\"50\" "
                                                         "resizable=\"1\" spacing=\"2\"/>"))
                                       .toUtf8(),
                               true);
}

void TRVEditor::ShowAll()
{
    TRVStyle &sheet = RichViewEdit1->Style;
    bool changed = false;
    for (int i = 0; i < sheet.Count(TRVStyle::skText); ++i) {
        TXMLParams &p = sheet.Style(TRVStyle::skText, i)->Params();
        if (p.Has(QStringLiteral("hidden"))) {
            p.Remove(QStringLiteral("hidden"));
            changed = true;
        }
    }
    if (changed)
        sheet.Assign(&sheet.Tag());
    RichViewEdit1->viewport()->update();
}

void TRVEditor::CopyAsXML()
{
    if (!RichViewEdit1->textCursor().hasSelection())
        return;
    // In UTF-8: the text keeps every letter whatever the system's code page.
    QApplication::clipboard()->setText(QString::fromUtf8(RichViewEdit1->SelectionToRvxml()));
}

void TRVEditor::PasteAsXML()
{
    if (IsReadOnly)
        return;
    const QString text = QApplication::clipboard()->text();
    if (text.trimmed().isEmpty())
        return;
    try {
        RichViewEdit1->InsertRvxml(text.toUtf8());
    } catch (const Exception &e) {
        TMessageBoxRequest r;
        r.Owner = this;
        r.Caption = LocalizeText(441, QStringLiteral("Napaka"));
        r.Text = e.Message();
        r.Flags = MB_OK | MB_ICONERROR;
        Dialogs().MessageBox(r);
    }
}

void TRVEditor::CopyPlain()
{
    // The highlight is a mark of the view: the copy takes the document's own look.
    RichViewEdit1->copy();
}

// ---- check-in, check-out, saving and closing ---------------------------------------------------------------

void TRVEditor::CheckOut()
{
    if (!Command(QStringLiteral("actCheckOut"))->isEnabled())
        return;
    CheckInOutAction = 1021;
    SkipFormCloseQuery = true;
    close();
}

void TRVEditor::CheckIn()
{
    if (!Command(QStringLiteral("actCheckIn"))->isEnabled())
        return;
    CheckInOutAction = CheckedOut ? 1022 : 3911;
    Save();
    SkipFormCloseQuery = true;
    close();
}

namespace {

int AskRVEditorQuestion(QWidget *owner, const QString &text, unsigned buttons)
{
    TMessageBoxRequest r;
    r.Owner = owner;
    r.Caption = LocalizeText(444, QStringLiteral("Potrditev"));
    r.Text = text;
    r.Flags = buttons | MB_ICONQUESTION;
    return Dialogs().MessageBox(r);
}

QString SyntaxQuestion(bool english)
{
    return english ? QStringLiteral("Syntax errors were found in this document. Do you want to save it anyway?")
                   : QStringLiteral("V dokumentu so napake v sintaksi. Ali želite vseeno shraniti dokument?");
}

} // namespace

void TRVEditor::Save()
{
    if (IsReadOnly)
        return;
    SetHighlighted(false);
    SetShowHyperlinkContent(false);
    if (ksReportId != -1 && !CheckDvSyntax(false) &&
        AskRVEditorQuestion(this, SyntaxQuestion(RVEnglish(Language)), MB_YESNO) != IDYES)
        return;
    SaveValue(true);
    if (EditorType == 0 || EditorType == 1) {
        ModalResult = 1;
        SkipFormCloseQuery = true;
        close();
    }
}

bool TRVEditor::CloseQuery()
{
    if (SkipFormCloseQuery)
        return true;
    SetHighlighted(false);
    SetShowHyperlinkContent(false);
    if (!RichViewEdit1->document()->isModified() || IsReadOnly) {
        ModalResult = 1;
        return true;
    }
    const bool english = RVEnglish(Language);
    QString q = english ? QStringLiteral("Do you want to save the changes?") : QStringLiteral("Ali želite shraniti spremembe?");
    if (ksReportId != -1 && !CheckDvSyntax(false))
        q = SyntaxQuestion(english);
    switch (AskRVEditorQuestion(this, q, MB_YESNOCANCEL)) {
    case IDYES:
        SaveValue(false);
        ModalResult = 1;
        return true;
    case IDNO:
        ModalResult = 2;
        return true;
    default:
        return false;
    }
}

int TRVEditor::ShowModal()
{
    setWindowFlag(Qt::Window, true);
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    modalLoop = &loop;
    ModalResult = 0;
    show();
    if (isVisible())
        loop.exec();
    modalLoop = nullptr;
    return ModalResult;
}

// ---- typing and the context menu --------------------------------------------------------------------------

void TRVEditor::TypeText(const QString &text)
{
    QTextCursor c = RichViewEdit1->textCursor();
    QString put = text;
    const bool live = spelling && SpellEnabled && Command(QStringLiteral("actSpellEnabled"))->isChecked();
    if (text == u"\"" && live) {
        const QString before = c.block().text().left(c.positionInBlock());
        if (SelectedLanguage == u"Slovenian")
            put = before.lastIndexOf(QChar(0xBB)) > before.lastIndexOf(QChar(0xAB)) ? QString(QChar(0xAB))
                                                                                     : QString(QChar(0xBB));
        else
            put = before.lastIndexOf(QChar(0x201C)) > before.lastIndexOf(QChar(0x201D)) ? QString(QChar(0x201D))
                                                                                        : QString(QChar(0x201C));
    } else if (live && text != u"\"") {
        // The word before the caret through the auto-correct list.
        QTextCursor w = c;
        w.movePosition(QTextCursor::StartOfWord, QTextCursor::KeepAnchor);
        const QString fixed = spelling->AutoCorrect(w.selectedText());
        if (!fixed.isEmpty())
            w.insertText(fixed);
    }
    if (text == u" " || text == u"\t" || text == u"," || text == u";" || text == u"\n") {
        // A URL typed before the caret becomes a hyperlink.
        QTextCursor w = RichViewEdit1->textCursor();
        const QString before = w.block().text().left(w.positionInBlock());
        static const QRegularExpression url(QStringLiteral("((https?|ftp)://|www\\.)\\S+$"));
        const auto m = url.match(before);
        if (m.hasMatch() && w.charFormat().anchorHref().isEmpty()) {
            const QString link = m.captured();
            w.setPosition(w.block().position() + int(m.capturedStart()), QTextCursor::KeepAnchor);
            RichViewEdit1->setTextCursor(w);
            InsertDvHyperlink(link, link.startsWith(QLatin1String("www.")) ? QStringLiteral("http://") + link : link);
        }
    }
    QTextCursor now = RichViewEdit1->textCursor();
    if (text == u"\n")
        now.insertBlock();
    else
        now.insertText(put);
    RichViewEdit1->setTextCursor(now);
}

bool TRVEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == RichViewEdit1 && event->type() == QEvent::KeyPress && !RichViewEdit1->isReadOnly()) {
        auto *k = static_cast<QKeyEvent *>(event);
        const QString t = k->text();
        if (!(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
            (t == u"\"" || t == u" " || t == u"," || t == u";" || t == u"'" || t == u"\t" ||
             k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            TypeText(k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter ? QStringLiteral("\n") : t);
            return true;
        }
    }
    if (watched == TablesBox && event->type() == QEvent::MouseButtonPress && TablesBox->count()) {
        // The drop-down list is as wide as its widest entry.
        int widest = 0;
        for (int i = 0; i < TablesBox->count(); ++i)
            widest = qMax(widest, TablesBox->fontMetrics().horizontalAdvance(TablesBox->itemText(i)) + 8);
        if (TablesBox->count() > TablesBox->maxVisibleItems())
            widest += TablesBox->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        if (widest > TablesBox->width())
            TablesBox->view()->setMinimumWidth(widest);
    }
    return QWidget::eventFilter(watched, event);
}

void TRVEditor::ShowContextMenu(const QPoint &pos)
{
    std::unique_ptr<QMenu> menu(RichViewEdit1->createStandardContextMenu(pos));
    QAction *first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
    if (spelling && spelling->Ready() && Command(QStringLiteral("actSpellEnabled"))->isChecked()) {
        QTextCursor w = RichViewEdit1->cursorForPosition(pos);
        w.select(QTextCursor::WordUnderCursor);
        const QString word = w.selectedText();
        if (!word.isEmpty() && !spelling->Check(word)) {
            for (const QString &s : spelling->Suggest(word).mid(0, 8)) {
                auto *a = new QAction(s, menu.get());
                connect(a, &QAction::triggered, this, [this, w, s]() mutable {
                    if (!IsReadOnly)
                        w.insertText(s);
                });
                menu->insertAction(first, a);
            }
            auto *learn = new QAction(RVEnglish(Language) ? QStringLiteral("Add to dictionary")
                                                          : QStringLiteral("Dodaj v slovar"),
                                      menu.get());
            connect(learn, &QAction::triggered, this, [this, word] {
                spelling->Learn(word);
                if (auto *marks = findChild<QSyntaxHighlighter *>(QStringLiteral("SpellMarks")))
                    marks->rehighlight();
            });
            menu->insertAction(first, learn);
            menu->insertSeparator(first);
        }
    }
    menu->addSeparator();
    menu->addAction(Command(QStringLiteral("actEditField"))->text(), this, [this] { EditField(); });
    menu->exec(RichViewEdit1->viewport()->mapToGlobal(pos));
}

// ---- the input wizard's window ---------------------------------------------------------------------------

namespace {

class TRVEditorWindow : public IRVEditor
{
public:
    explicit TRVEditorWindow(QWidget *owner) : owner(owner) {}
    int ShowModal() override
    {
        TRVEditor e(owner);
        e.SetData(EditorType, LeftMargin, RightMargin, PaperSize, IsLandscape);
        e.SetLanguage(Language.isEmpty() ? QStringLiteral("Slovenian") : Language);
        e.Title = Title;
        e.SubTitle = SubTitle;
        e.ksViewIdPath = ksViewIdPath;
        e.DefaultSettings = DefaultSettings;
        e.MasterConnection = MasterConnection;
        e.IsReadOnly = IsReadOnly;
        e.AllowInsertingTemplates = AllowInsertingTemplates;
        e.ksViewSpecId = ksViewSpecId;
        e.ksViewId = ksViewId;
        e.ksReportId = ksReportId;
        e.CDS = TemplateDataSet;
        QBuffer buffer;
        if (ValueInStream)
            buffer.setData(*ValueInStream);
        buffer.open(QIODevice::ReadWrite);
        e.ValueInStream = &buffer;
        e.resize(900, 700);
        const int result = e.ShowModal();
        if (result == 1 && ValueInStream) {
            *ValueInStream = buffer.data();
            RawText = e.RawText;
        }
        return result == 1 ? 1 : 2;
    }

private:
    QWidget *owner;
};

} // namespace

void InstallRVEditor()
{
    WizardWindows().RVEditor = [](QWidget *owner) -> std::unique_ptr<IRVEditor> {
        return std::make_unique<TRVEditorWindow>(owner);
    };
}
