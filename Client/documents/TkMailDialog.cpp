/*
 * Builds a modal mail compose window from a message held in a component, checks what the user
 * typed and writes the result back. CreateForm copies the component's fields into a new window,
 * the dialog service runs it, and TakeOver reads the widgets back only after the user has sent the
 * message. Between the two, the window itself holds the state: the menu check marks stand for
 * priority and text format, list items carry the attachment paths, and a property on an address
 * row remembers which display names it may show. The rich editor is created on first use and takes
 * its starting content from the plain one, so the plain editor has to be filled first.
 */
#include "Client/documents/TkMailDialog.h"

#include "Client/controls/kHtmlNav.h"
#include "Client/controls/kWebBrow.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/DialogService.h"
#include "Platform/web/WebEditPage.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstring>
#include <QSaveFile>
#include <QStackedWidget>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The dialog's texts in English, by their Slovenian form.
const std::pair<const char *, const char *> kEnglish[] = {
        {"Priprava sporočila", "Compose message"}, {"Pregled sporočila", "Message preview"},
        {" Od:", " From:"}, {" Za:", " To:"}, {" Kp:", " Cc:"}, {" Skp:", " Bcc:"}, {" Zadeva:", " Subject:"},
        {" Priloge:", " Attachments:"}, {"Pošlji", "Send"}, {"Direktno", "Directly"},
        {"Preko privzetega poštnega odjemalca", "Through the default mail client"},
        {"Vsem isto sporočilo", "Same message to all"}, {"Prekliči", "Cancel"}, {"Izreži", "Cut"},
        {"Kopiraj", "Copy"}, {"Prilepi", "Paste"}, {"Razveljavi", "Undo"}, {"Priloži", "Attach"},
        {"Prioriteta", "Priority"}, {"Visoka prioriteta", "High priority"}, {"Normalna prioriteta", "Normal priority"},
        {"Nizka prioriteta", "Low priority"}, {"Besedilo", "Text"}, {"Obogateno besedilo", "Rich text"},
        {"Golo besedilo", "Plain text"}, {"Uvozi iz datoteke", "Import from file"}, {"Shrani kot...", "Save as..."},
        {"<vstavi polje>", "<insert field>"}, {"&Priloži ...", "&Attach ..."}, {"&Izbriši", "&Delete"},
        {"Počisti", "Clear"}, {"Priloži ...", "Attach ..."}, {"Vse datoteke (*.*)|*.*", "All files (*.*)|*.*"},
        {"Obvestilo", "Information"}, {"Vnesli ste neveljaven naslov: ", "You entered an invalid address: "},
        {"Shrani kot", "Save as"}, {"Tekstovne datoteke (*.txt)|*.txt", "Text files (*.txt)|*.txt"},
};

// Compares with the ASCII ranges, so an accented letter such as "č" is refused, which
// QChar::isLetter would accept.
bool Letter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('.') ||
           c == QLatin1Char('_');
}

QStringList Entries(const QString &text)
{
    QStringList out;
    for (const QString &part : text.split(QLatin1Char(';')))
        if (!part.trimmed().isEmpty())
            out << part.trimmed();
    return out;
}

// The rows' lists read back: one item per entry, keeping the display name an entry had before.
TkMailAddressList ReadBack(const QString &text, const TkMailAddressList &old)
{
    // A new list is built and old is only read, because TakeOver passes the very list that it then
    // overwrites with the result.
    TkMailAddressList list;
    for (const QString &entry : Entries(text)) {
        TkMailAddress &a = list.Add();
        // The typed text counts as the address, with no name, until a match in the old list says
        // otherwise.
        a.Address = entry;
        for (int i = 0; i < old.Count(); ++i) {
            if (old.Items(i).Address == entry)
                a.Name = old.Items(i).Name;
            // A row shows a name where the address has one: the name then stands for that address.
            else if (!old.Items(i).Name.isEmpty() && old.Items(i).Name == entry) {
                a.Address = old.Items(i).Address;
                a.Name = old.Items(i).Name;
            }
        }
    }
    return list;
}

} // namespace

bool MailDialogAddressValid(const QString &address)
{
    // The split is at the first "@". A second one ends up in the domain, where the character check
    // below refuses it.
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    if (at < 0 || address.contains(QLatin1String("..")))
        return false;
    const QString local = address.left(at), domain = address.mid(at + 1);
    // The length test must stay first: it ends the condition for short domains, so at(size - 2) is
    // never reached with a negative index.
    if (domain.size() <= 3 || !domain.contains(QLatin1Char('.')) || domain.startsWith(QLatin1Char('.')) ||
        domain.endsWith(QLatin1Char('.')) || domain.at(domain.size() - 2) == QLatin1Char('.'))
        return false;
    // The two parts are joined without the "@", which Letter would refuse.
    for (const QChar c : local + domain)
        if (!Letter(c))
            return false;
    return true;
}

// Most pointer members have no initial value in the class, so they must be set here before
// anything reads them, AdjustHeights at the end included. The language is stored in the
// initializer list because the first Text call already needs it.
TkMailDialogForm::TkMailDialogForm(const QString &lang, QWidget *owner) : QDialog(owner), language(lang)
{
    setObjectName(QStringLiteral("TkMailDialogForm"));
    setWindowTitle(Text("Priprava sporočila"));
    resize(640, 520);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);

    ToolBar = new QWidget(this);
    auto *bar = new QHBoxLayout(ToolBar);
    bar->setContentsMargins(0, 0, 0, 0);
    const auto toolButton = [&](const char *caption) {
        auto *b = new QToolButton(ToolBar);
        b->setText(Text(caption));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setAutoRaise(true);
        bar->addWidget(b);
        return b;
    };
    // The action becomes the button's default action: a click on the button triggers it, and
    // enabling or renaming the action changes the button too.
    const auto actionButton = [&](const char *caption) {
        auto *a = new QAction(Text(caption), this);
        toolButton(caption)->setDefaultAction(a);
        return a;
    };
    SendBtn = toolButton("Pošlji");
    // In this mode a click on the button's face emits clicked and only the arrow opens the menu,
    // so the face has its own connection to SendDirect besides the one from DirectAction.
    SendBtn->setPopupMode(QToolButton::MenuButtonPopup);
    auto *sendMenu = new QMenu(SendBtn);
    DirectAction = sendMenu->addAction(Text("Direktno"));
    DefaultClientAction = sendMenu->addAction(Text("Preko privzetega poštnega odjemalca"));
    EqualSendAction = sendMenu->addAction(Text("Vsem isto sporočilo"));
    EqualSendAction->setCheckable(true);
    SendBtn->setMenu(sendMenu);
    connect(SendBtn, &QToolButton::clicked, this, &TkMailDialogForm::SendDirect);
    connect(DirectAction, &QAction::triggered, this, &TkMailDialogForm::SendDirect);
    connect(DefaultClientAction, &QAction::triggered, this, &TkMailDialogForm::SendByDefaultClient);
    CancelAction = actionButton("Prekliči");
    connect(CancelAction, &QAction::triggered, this, &QDialog::reject);
    CutAction = actionButton("Izreži");
    CopyAction = actionButton("Kopiraj");
    PasteAction = actionButton("Prilepi");
    UndoAction = actionButton("Razveljavi");
    connect(CutAction, &QAction::triggered, this, [this] { EditCommand(0); });
    connect(CopyAction, &QAction::triggered, this, [this] { EditCommand(1); });
    connect(PasteAction, &QAction::triggered, this, [this] { EditCommand(2); });
    connect(UndoAction, &QAction::triggered, this, [this] { EditCommand(3); });
    AttachAction = actionButton("Priloži");
    PriorityBtn = toolButton("Prioriteta");
    PriorityBtn->setPopupMode(QToolButton::InstantPopup);
    auto *priorityMenu = new QMenu(PriorityBtn);
    // An action group is exclusive by default, so ticking one priority clears the others. TakeOver
    // relies on this when it tests the high and low actions and takes anything else as normal.
    auto *priorities = new QActionGroup(this);
    HighAction = priorityMenu->addAction(Text("Visoka prioriteta"));
    NormalAction = priorityMenu->addAction(Text("Normalna prioriteta"));
    LowAction = priorityMenu->addAction(Text("Nizka prioriteta"));
    for (QAction *a : {HighAction, NormalAction, LowAction}) {
        a->setCheckable(true);
        priorities->addAction(a);
    }
    NormalAction->setChecked(true);
    PriorityBtn->setMenu(priorityMenu);
    FormatBtn = toolButton("Besedilo");
    FormatBtn->setPopupMode(QToolButton::InstantPopup);
    auto *formatMenu = new QMenu(FormatBtn);
    auto *formats = new QActionGroup(this);
    RichAction = formatMenu->addAction(Text("Obogateno besedilo"));
    PlainAction = formatMenu->addAction(Text("Golo besedilo"));
    for (QAction *a : {RichAction, PlainAction}) {
        a->setCheckable(true);
        formats->addAction(a);
    }
    // RichMode reads this check mark, so it has to agree with the page the editor stack shows
    // first, which is PlainPanel.
    PlainAction->setChecked(true);
    FormatBtn->setMenu(formatMenu);
    // The connection uses triggered, which setChecked does not emit, so SetRichMode can tick the
    // action itself without being called again.
    connect(RichAction, &QAction::triggered, this, [this] { SetRichMode(true); });
    connect(PlainAction, &QAction::triggered, this, [this] { SetRichMode(false); });
    bar->addStretch(1);
    outer->addWidget(ToolBar);

    auto *rows = new QGridLayout;
    rows->setColumnStretch(1, 1);
    const auto label = [&](const char *caption, int row) {
        auto *l = new QLabel(Text(caption), this);
        rows->addWidget(l, row, 0, Qt::AlignTop);
        return l;
    };
    const auto memo = [&](int row) {
        auto *m = new QPlainTextEdit(this);
        // Tab moves on to the next field instead of typing a tab character into an address.
        m->setTabChangesFocus(true);
        // The memo spans columns 1 and 2, because the subject row needs column 2 for its field
        // button.
        rows->addWidget(m, row, 1, 1, 2);
        return m;
    };
    FromLabel = label(" Od:", 0);
    FromEdit = new QLineEdit(this);
    rows->addWidget(FromEdit, 0, 1, 1, 2);
    ToLabel = label(" Za:", 1);
    ToMemo = memo(1);
    CcLabel = label(" Kp:", 2);
    CcMemo = memo(2);
    BccLabel = label(" Skp:", 3);
    BccMemo = memo(3);
    label(" Zadeva:", 4);
    SubjectEdit = new QLineEdit(this);
    rows->addWidget(SubjectEdit, 4, 1);
    FieldsBtn = new QToolButton(this);
    FieldsBtn->setText(QStringLiteral("…"));
    FieldsBtn->setPopupMode(QToolButton::InstantPopup);
    FieldsMenu = new QMenu(FieldsBtn);
    FieldsBtn->setMenu(FieldsMenu);
    rows->addWidget(FieldsBtn, 4, 2);
    label(" Priloge:", 5);
    AttachmentList = new QListWidget(this);
    AttachmentList->setViewMode(QListView::ListMode);
    AttachmentList->setFlow(QListView::LeftToRight);
    AttachmentList->setWrapping(true);
    // With this policy the list builds its context menu from the actions added to it below, so no
    // menu object is needed.
    AttachmentList->setContextMenuPolicy(Qt::ActionsContextMenu);
    AttachPopupAdd = new QAction(Text("&Priloži ..."), AttachmentList);
    AttachPopupDelete = new QAction(Text("&Izbriši"), AttachmentList);
    AttachPopupClear = new QAction(Text("Počisti"), AttachmentList);
    AttachmentList->addActions({AttachPopupAdd, AttachPopupDelete, AttachPopupClear});
    rows->addWidget(AttachmentList, 5, 1, 1, 2);
    outer->addLayout(rows);
    // PlainEditor does not exist yet at this point. The lambda reaches it through this when the
    // user runs the action, after construction. The focus returns to the current editor even when
    // the file dialog is cancelled.
    const auto attach = [this] {
        TFileDialogRequest request;
        request.Owner = this;
        request.Title = Text("Priloži ...");
        request.Filter = Text("Vse datoteke (*.*)|*.*");
        request.MultiSelect = true;
        QStringList files;
        if (Dialogs().OpenFile(request, files))
            for (const QString &f : files)
                AddAttachment(f);
        (RichMode() && HtmlEditor ? static_cast<QWidget *>(HtmlEditor) : PlainEditor)->setFocus();
    };
    connect(AttachAction, &QAction::triggered, this, attach);
    connect(AttachPopupAdd, &QAction::triggered, this, attach);
    connect(AttachPopupDelete, &QAction::triggered, this, [this] {
        // Deleting an item also takes it out of its list, and deleting a null pointer does
        // nothing, so no current item needs no special case.
        delete AttachmentList->currentItem();
        AdjustHeights();
    });
    connect(AttachPopupClear, &QAction::triggered, this, [this] {
        AttachmentList->clear();
        AdjustHeights();
    });
    connect(AttachmentList, &QListWidget::itemSelectionChanged, this, [this] {
        AttachPopupDelete->setEnabled(AttachmentList->currentItem() != nullptr);
        AttachPopupClear->setEnabled(AttachmentList->count() > 0);
    });

    Editors = new QStackedWidget(this);
    PlainPanel = new QWidget(Editors);
    auto *plain = new QVBoxLayout(PlainPanel);
    plain->setContentsMargins(0, 0, 0, 0);
    auto *plainBar = new QHBoxLayout;
    auto *import = new QPushButton(Text("Uvozi iz datoteke"), PlainPanel);
    auto *saveAs = new QPushButton(Text("Shrani kot..."), PlainPanel);
    FieldCombo = new QComboBox(PlainPanel);
    FieldCombo->addItem(Text("<vstavi polje>"));
    plainBar->addWidget(import);
    plainBar->addWidget(saveAs);
    plainBar->addWidget(FieldCombo);
    plainBar->addStretch(1);
    plain->addLayout(plainBar);
    PlainEditor = new QPlainTextEdit(PlainPanel);
    plain->addWidget(PlainEditor, 1);
    Editors->addWidget(PlainPanel);
    outer->addWidget(Editors, 1);
    connect(FieldCombo, &QComboBox::activated, this, [this](int index) {
        // Entry 0 is the prompt, so the combo is one ahead of InsertFields: choosing entry 3
        // inserts field 2. Everything after the first "=" is inserted, so "Total=a=b" yields
        // "a=b".
        if (index > 0 && index - 1 < InsertFields.size())
            PlainEditor->insertPlainText(InsertFields[index - 1].section(QLatin1Char('='), 1));
        // Shows the prompt again, so the same field can be picked twice in a row. The activated
        // signal comes only from the user, so this call does not run the lambda again.
        FieldCombo->setCurrentIndex(0);
    });
    connect(import, &QPushButton::clicked, this, [this] {
        TFileDialogRequest request;
        request.Owner = this;
        request.Title = Text("Uvozi iz datoteke");
        request.Filter = Text("Tekstovne datoteke (*.txt)|*.txt");
        QStringList files;
        if (!Dialogs().OpenFile(request, files) || files.isEmpty())
            return;
        QFile f(files.first());
        if (f.open(QIODevice::ReadOnly))
            PlainEditor->setPlainText(QString::fromUtf8(f.readAll()));
    });
    connect(saveAs, &QPushButton::clicked, this, [this] {
        TFileDialogRequest request;
        request.Owner = this;
        request.Title = Text("Shrani kot");
        request.Filter = Text("Tekstovne datoteke (*.txt)|*.txt");
        QString file;
        if (!Dialogs().SaveFile(request, file) || file.isEmpty())
            return;
        // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
        // write leaves an existing file as it was.
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(PlainEditor->toPlainText().toUtf8()) < 0 || !out.commit())
            ShowErrorBox(QStringLiteral("\"%1\": %2").arg(file, out.errorString()));
    });
    AdjustHeights();
}

// The Slovenian caption is the lookup key and is compared byte by byte, leading spaces and "&"
// included. A caption changed at its call must be changed in kEnglish as well.
QString TkMailDialogForm::Text(const char *slovenian) const
{
    if (language.isEmpty() || language.compare(QLatin1String("SVN"), Qt::CaseInsensitive) == 0)
        return QString::fromUtf8(slovenian);
    for (const auto &[sl, en] : kEnglish)
        if (std::strcmp(sl, slovenian) == 0)
            return QString::fromUtf8(en);
    // A caption without an entry in the table appears in Slovenian, not as an empty text.
    return QString::fromUtf8(slovenian);
}

// The heights are fixed, so code that fills a row or changes the attachments has to call this
// afterwards.
void TkMailDialogForm::AdjustHeights()
{
    // An address row is as high as its lines (one to four), each the font's height and 2 pixels.
    for (QPlainTextEdit *m : {ToMemo, CcMemo, BccMemo}) {
        // With a font height of 16, two lines give 2 * 18 + 11 = 47 pixels. From the fifth line
        // on, the height stays at that of four lines and the scroll bar appears.
        const int lines = qBound(1, m->document()->lineCount(), 4);
        m->setFixedHeight(lines * (m->fontMetrics().height() + 2) + 7 + 4);
        m->setVerticalScrollBarPolicy(m->document()->lineCount() >= 5 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    }
    const int row = qMax(16, AttachmentList->fontMetrics().height());
    // Reckons with three attachments to a row and shows at most three rows. Seven files give (7 +
    // 2) / 3 = 3 rows, which with a row of 16 makes 3 * 22 + 8 = 74 pixels.
    AttachmentList->setFixedHeight(AttachmentList->count() == 0 ? 23 : qMin(3, (AttachmentList->count() + 2) / 3) * (row + 6) + 8);
    AttachPopupDelete->setEnabled(AttachmentList->currentItem() != nullptr);
    AttachPopupClear->setEnabled(AttachmentList->count() > 0);
}

void TkMailDialogForm::AddAttachment(const QString &path)
{
    // Passing the list as parent already inserts the item. Backslashes are turned round for the
    // caption only, so "C:\docs\offer.pdf" shows as "offer.pdf" on a platform where a backslash is
    // no separator.
    auto *item = new QListWidgetItem(QFileIconProvider().icon(QFileInfo(path)),
                                     QFileInfo(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName(), AttachmentList);
    // Keeps the path exactly as given. AttachmentPaths reads it from here, since the visible text
    // has lost the folder.
    item->setData(Qt::UserRole, path);
    item->setToolTip(path);
    AdjustHeights();
}

QStringList TkMailDialogForm::AttachmentPaths() const
{
    QStringList out;
    for (int i = 0; i < AttachmentList->count(); ++i)
        out << AttachmentList->item(i)->data(Qt::UserRole).toString();
    return out;
}

// Returns true when the row may be sent. Hidden and read-only rows pass unchecked, because the
// user could not correct them, and an empty row passes because it has no entries.
bool TkMailDialogForm::CheckAddressRow(QPlainTextEdit *memo)
{
    if (memo->isReadOnly() || !memo->isVisibleTo(this))
        return true;
    // A row shows the display names of the addresses it was given: such a name stands for its address.
    const QStringList names = memo->property("KnownNames").toStringList();
    // Stops at the first bad entry, so the user gets one message at a time and lands in the row
    // concerned. The Cc row is given no KnownNames, so only real addresses pass there.
    for (const QString &entry : Entries(memo->toPlainText())) {
        if (MailDialogAddressValid(entry) || names.contains(entry))
            continue;
        TMessageBoxRequest box;
        box.Owner = this;
        box.Caption = Text("Obvestilo");
        box.Text = Text("Vnesli ste neveljaven naslov: ") + QLatin1Char('"') + entry + QStringLiteral("\"!");
        box.Flags = MB_OK | MB_ICONINFORMATION;
        Dialogs().MessageBox(box);
        memo->setFocus();
        return false;
    }
    return true;
}

void TkMailDialogForm::SendDirect()
{
    // To and Bcc follow the same rule as Cc, so that nothing typed there is lost or mis-sent.
    for (QPlainTextEdit *memo : {CcMemo, ToMemo, BccMemo})
        if (!CheckAddressRow(memo))
            return;
    // TakeOver copies this flag into MAPI, which is how the chosen way of sending leaves the
    // window.
    ChoseDefaultClient = false;
    accept();
}

// CheckAddressRow is not called here, so TakeOver may meet entries that are neither valid
// addresses nor known names. ReadBack then keeps them as typed.
void TkMailDialogForm::SendByDefaultClient()
{
    ChoseDefaultClient = true;
    accept();
}

bool TkMailDialogForm::RichMode() const { return RichAction->isChecked(); }

// HtmlEditor and HtmlNavigator are created together and only once, so a test of either one tells
// whether the rich page exists.
void TkMailDialogForm::EnsureHtmlEditor()
{
    if (HtmlEditor)
        return;
    auto *panel = new QWidget(Editors);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    HtmlNavigator = new TkHtmlNavigator(panel);
    HtmlEditor = new TkHtmlWebBrowser(panel);
    HtmlNavigator->SetWebBrowser(HtmlEditor);
    // The navigator gets the fields only here, so InsertFields must be set before the first switch
    // to rich text. CreateForm assigns it right after construction for that reason.
    HtmlNavigator->SetInsertFields(InsertFields);
    layout->addWidget(HtmlNavigator);
    layout->addWidget(HtmlEditor, 1);
    Editors->addWidget(panel);
}

void TkMailDialogForm::SetRichMode(bool rich)
{
    (rich ? RichAction : PlainAction)->setChecked(true);
    // Going back to plain text only changes the page; PlainEditor keeps the text it had.
    if (!rich) {
        Editors->setCurrentWidget(PlainPanel);
        return;
    }
    EnsureHtmlEditor();
    // The stack holds the panel around the editor, not the editor itself. The panel is in no
    // member, so it is found as the editor's parent.
    Editors->setCurrentWidget(HtmlEditor->parentWidget());
    // What the plain editor holds becomes the document's content.
    const QString text = PlainEditor->toPlainText();
    // An empty plain editor leaves the rich document untouched.
    if (!text.isEmpty()) {
        // Text containing "<" is taken as HTML already, which is how a stored document gets from
        // CreateForm into the rich editor. Other text is escaped before its newlines become line
        // breaks; in the opposite order the breaks would be escaped too and show up as text.
        const QString html = text.contains(QLatin1Char('<')) ? text : text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        HtmlEditor->EditPage()->WriteDocument(html);
    }
}

QString TkMailDialogForm::DocumentHtml()
{
    return HtmlEditor && RichMode() ? HtmlEditor->EditPage()->DocumentHtml() : QString();
}

// The number is 0 for cut, 1 for copy, 2 for paste and anything else for undo, matching the
// connections in the constructor.
void TkMailDialogForm::EditCommand(int which)
{
    // A tool button takes no focus from a mouse click, so this is still the field the user was
    // working in. It may be null, which the cast below turns into a null line.
    QWidget *focus = QApplication::focusWidget();
    if (auto *line = qobject_cast<QLineEdit *>(focus); line && line == SubjectEdit) {
        switch (which) {
        case 0: line->cut(); break;
        case 1: line->copy(); break;
        case 2: line->paste(); break;
        default: line->undo(); break;
        }
        return;
    }
    if (RichMode() && HtmlNavigator) {
        switch (which) {
        case 0: HtmlNavigator->DocumentCut(); break;
        case 1: HtmlNavigator->DocumentCopy(); break;
        case 2: HtmlNavigator->DocumentPaste(); break;
        default: HtmlNavigator->DocumentUndo(); break;
        }
        return;
    }
    switch (which) {
    case 0: PlainEditor->cut(); break;
    case 1: PlainEditor->copy(); break;
    case 2: PlainEditor->paste(); break;
    default: PlainEditor->undo(); break;
    }
}

TkMailDialog::TkMailDialog(QObject *owner) : QObject(owner) {}
TkMailDialog::~TkMailDialog() = default;

// The caller owns the returned window. Execute and Show hold it in a unique_ptr, and deleting it
// also detaches it from its parent widget.
TkMailDialogForm *TkMailDialog::CreateForm(bool readOnly, QWidget *owner)
{
    auto *form = new TkMailDialogForm(Language, owner ? owner : DialogOwnerForm());
    form->InsertFields = InsertFields;
    form->PlainEditor->setPlainText(Body.join(QLatin1Char('\n')));
    // Address rows the caller did not ask for stay hidden.
    form->FromLabel->setVisible(VisibleComps & kFrom);
    form->FromEdit->setVisible(VisibleComps & kFrom);
    form->ToLabel->setVisible(VisibleComps & kTo);
    form->ToMemo->setVisible(VisibleComps & kTo);
    form->CcLabel->setVisible(VisibleComps & kCc);
    form->CcMemo->setVisible(VisibleComps & kCc);
    form->BccLabel->setVisible(VisibleComps & kBcc);
    form->BccMemo->setVisible(VisibleComps & kBcc);
    form->FromEdit->setText(From.Name.isEmpty() ? From.Address : From.Name + QStringLiteral(" <") + From.Address + QLatin1Char('>'));
    // With names set, an item shows its name where it has one, else its address. Each item ends in
    // "; ", so the user can type the next one straight on.
    const auto namesOf = [](const TkMailAddressList &list, bool names) {
        QString text;
        for (int i = 0; i < list.Count(); ++i)
            text += (names && !list.Items(i).Name.isEmpty() ? list.Items(i).Name : list.Items(i).Address) + QStringLiteral("; ");
        return text;
    };
    const auto knownNames = [](const TkMailAddressList &list) {
        QStringList names;
        for (int i = 0; i < list.Count(); ++i)
            if (!list.Items(i).Name.isEmpty())
                names << list.Items(i).Name;
        return names;
    };
    // The To and Bcc rows show display names, which CheckAddressRow would refuse as addresses, so
    // the names are left on the memo for it to look up. Cc is filled with plain addresses below
    // and needs none.
    form->ToMemo->setProperty("KnownNames", knownNames(Recipients));
    form->BccMemo->setProperty("KnownNames", knownNames(Bcclist));
    form->ToMemo->setPlainText(namesOf(Recipients, true));
    form->CcMemo->setPlainText(namesOf(CcList, false));
    form->BccMemo->setPlainText(namesOf(Bcclist, true));
    for (const QString &line : InsertFields) {
        const QString name = line.section(QLatin1Char('='), 0, 0);
        // The combo must be filled in the order of InsertFields, because its handler finds the
        // field by position.
        form->FieldCombo->addItem(name);
        QAction *a = form->FieldsMenu->addAction(name);
        a->setCheckable(true);
        // The tooltip doubles as storage: the handler below inserts it into the subject. For
        // "Name=value" the menu shows "Name" and the tooltip holds "value".
        a->setToolTip(line.section(QLatin1Char('='), 1));
        connect(a, &QAction::triggered, form, [form, a] {
            form->SubjectEdit->insert(a->toolTip());
            // Choosing a checkable action ticks it, so the tick is cleared again.
            a->setChecked(false);
        });
    }
    for (const QString &path : Attachments)
        form->AddAttachment(path);
    (Priority == mpHighest || Priority == mpHigh  ? form->HighAction
     : Priority == mpLow || Priority == mpLowest ? form->LowAction
                                                  : form->NormalAction)
            ->setChecked(true);
    if (!Title.isEmpty())
        form->setWindowTitle(Title);
    form->SubjectEdit->setText(Subject);
    form->CcMemo->setReadOnly(CCReadOnly);
    form->CcMemo->setBackgroundRole(CCReadOnly ? QPalette::Button : QPalette::Base);
    form->CcMemo->setAutoFillBackground(true);
    // Comes after Title has been applied, so the preview caption wins over a title set by the
    // caller.
    if (readOnly) {
        form->setWindowTitle(form->Text("Pregled sporočila"));
        form->ToolBar->hide();
        form->ToMemo->setEnabled(false);
        form->AttachmentList->setEnabled(false);
        form->SubjectEdit->setEnabled(false);
        form->PlainEditor->setReadOnly(true);
        // The hidden toolbar takes the send buttons with it, so this button provides the accepted
        // result that Show reports.
        auto *ok = new QPushButton(QStringLiteral("OK"), form);
        connect(ok, &QPushButton::clicked, form, &QDialog::accept);
        form->layout()->addWidget(ok);
    }
    // Stored HTML takes the place of Body in the plain editor. This must happen before
    // SetRichMode, which carries that text over into the rich editor; without stored HTML, Body is
    // carried over instead.
    if (!PlainText && !IHTMLDocument.isEmpty())
        form->PlainEditor->setPlainText(IHTMLDocument);
    if (!PlainText)
        form->SetRichMode(true);
    // The constructor measured empty rows, so the heights are worked out again for the filled
    // ones.
    form->AdjustHeights();
    return form;
}

// Runs after the modal loop has ended and the window is hidden. The rows are therefore tested with
// isVisibleTo, which ignores the hidden window itself; isVisible would be false for all of them
// and no address would be read back.
void TkMailDialog::TakeOver(TkMailDialogForm &form)
{
    if (form.RichMode()) {
        IHTMLDocument = form.DocumentHtml();
        // In rich mode Body is one element holding the whole document, not one element per line.
        Body = QStringList{IHTMLDocument};
        PlainText = false;
    } else {
        // Undoes the join in CreateForm. An empty editor gives one empty line, not an empty list.
        Body = form.PlainEditor->toPlainText().split(QLatin1Char('\n'));
        PlainText = true;
    }
    // Every editable row is read back by one rule, so that nothing typed is lost.
    if (!form.ToMemo->isReadOnly() && form.ToMemo->isVisibleTo(&form))
        Recipients = ReadBack(form.ToMemo->toPlainText(), Recipients);
    // A hidden or read-only row leaves its list as it was. CCReadOnly is true by default, so Cc is
    // read back only if the caller has cleared it.
    if (!form.CcMemo->isReadOnly() && form.CcMemo->isVisibleTo(&form))
        CcList = ReadBack(form.CcMemo->toPlainText(), CcList);
    if (!form.BccMemo->isReadOnly() && form.BccMemo->isVisibleTo(&form))
        Bcclist = ReadBack(form.BccMemo->toPlainText(), Bcclist);
    Subject = form.SubjectEdit->text();
    Attachments = form.AttachmentPaths();
    // The menu offers three levels, so a message opened with mpHighest comes back as mpHigh and
    // one with mpLowest as mpLow.
    Priority = form.HighAction->isChecked() ? mpHigh : form.LowAction->isChecked() ? mpLow : mpNormal;
    EqualSend = form.EqualSendAction->isChecked();
    MAPI = form.ChoseDefaultClient;
}

// A cancelled window returns before TakeOver, so the component keeps all its earlier values and
// can be executed again.
bool TkMailDialog::Execute()
{
    std::unique_ptr<TkMailDialogForm> form(CreateForm(false));
    if (Dialogs().ExecModalForm(form.get()) != QDialog::Accepted)
        return false;
    TakeOver(*form);
    return true;
}

// TakeOver is not called here, so nothing done in the preview reaches the component.
bool TkMailDialog::Show()
{
    std::unique_ptr<TkMailDialogForm> form(CreateForm(true));
    return Dialogs().ExecModalForm(form.get()) == QDialog::Accepted;
}
