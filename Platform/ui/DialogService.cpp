/*
 * Shows message boxes and the file, folder, print and colour dialogs through a service that can be
 * replaced. Callers get the service from Dialogs, which gives the one set by SetDialogService or
 * else the Qt one, built on first use. The helpers at the top hold no state: they decode the flag
 * word of a message box, give results and captions for dialog buttons and translate file filters.
 * The dialogs are modal, so a method returns after the user has closed its dialog. Where a method
 * returns false, the request and the output arguments are as they were before the call.
 */
#include "Platform/ui/DialogService.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStyle>
#include <QVBoxLayout>

#include <map>

TDialogService::~TDialogService() = default;

TMessageIcon TMessageBoxRequest::Icon() const
{
    // The flag word is split by digit: bits 4 to 7 hold the icon, bits 0 to 3 the button set and
    // bits 8 to 11 the default button.
    switch (Flags & 0xF0) {
    case MB_ICONERROR: return TMessageIcon::Error;
    case MB_ICONQUESTION: return TMessageIcon::Question;
    case MB_ICONWARNING: return TMessageIcon::Warning;
    case MB_ICONINFORMATION: return TMessageIcon::Information;
    default: return TMessageIcon::None;
    }
}

// The order counts, as DefaultButton picks by position. The list is never empty, because an
// unknown button set gives the OK button alone; DefaultButton relies on that when it calls
// front().
std::vector<int> TMessageBoxRequest::Buttons() const
{
    switch (Flags & 0xF) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

int TMessageBoxRequest::DefaultButton() const
{
    const std::vector<int> buttons = Buttons();
    // The position counts from zero: flags with 0x100 give index 1, which is IDNO in a yes/no box.
    const size_t index = (Flags & 0xF00) >> 8;
    // A default beyond the last button falls back to the first, as the system does.
    return index < buttons.size() ? buttons[index] : buttons.front();
}

// The result for a box closed without a choice: the cancel button where there is one, or the
// single button of an OK box. Yes/no and abort/retry/ignore have no such answer and give 0.
int TMessageBoxRequest::EscapeButton() const
{
    const std::vector<int> buttons = Buttons();
    for (int b : buttons)
        if (b == IDCANCEL)
            return IDCANCEL;
    return buttons.size() == 1 ? buttons.front() : 0;
}

int ModalResultOf(TMsgDlgBtn button)
{
    switch (button) {
    case TMsgDlgBtn::mbYes: return mrYes;
    case TMsgDlgBtn::mbNo: return mrNo;
    case TMsgDlgBtn::mbOK: return mrOk;
    case TMsgDlgBtn::mbCancel: return mrCancel;
    case TMsgDlgBtn::mbAbort: return mrAbort;
    case TMsgDlgBtn::mbRetry: return mrRetry;
    case TMsgDlgBtn::mbIgnore: return mrIgnore;
    case TMsgDlgBtn::mbAll: return mrAll;
    case TMsgDlgBtn::mbNoToAll: return mrNoToAll;
    case TMsgDlgBtn::mbYesToAll: return mrYesToAll;
    case TMsgDlgBtn::mbHelp: return mrNone;
    case TMsgDlgBtn::mbClose: return mrClose;
    }
    return mrNone;
}

// The "&" marks the letter that works as the button's shortcut. "N&o to All" takes the o, so that
// it does not clash with "&No" in the same dialog.
QString DefaultButtonCaption(TMsgDlgBtn button)
{
    switch (button) {
    case TMsgDlgBtn::mbYes: return QStringLiteral("&Yes");
    case TMsgDlgBtn::mbNo: return QStringLiteral("&No");
    case TMsgDlgBtn::mbOK: return QStringLiteral("OK");
    case TMsgDlgBtn::mbCancel: return QStringLiteral("Cancel");
    case TMsgDlgBtn::mbAbort: return QStringLiteral("&Abort");
    case TMsgDlgBtn::mbRetry: return QStringLiteral("&Retry");
    case TMsgDlgBtn::mbIgnore: return QStringLiteral("&Ignore");
    case TMsgDlgBtn::mbAll: return QStringLiteral("&All");
    case TMsgDlgBtn::mbNoToAll: return QStringLiteral("N&o to All");
    case TMsgDlgBtn::mbYesToAll: return QStringLiteral("Yes to &All");
    case TMsgDlgBtn::mbHelp: return QStringLiteral("&Help");
    case TMsgDlgBtn::mbClose: return QStringLiteral("&Close");
    }
    return QString();
}

QString DefaultDialogCaption(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning: return QStringLiteral("Warning");
    case TMsgDlgType::mtError: return QStringLiteral("Error");
    case TMsgDlgType::mtInformation: return QStringLiteral("Information");
    case TMsgDlgType::mtConfirmation: return QStringLiteral("Confirm");
    case TMsgDlgType::mtCustom: break;
    }
    // A custom dialog has no caption of its own kind and shows the application's name.
    return QCoreApplication::applicationName();
}

QStringList QtFileFilters(const QString &filter)
{
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // A "," between masks separates them too ("*.jpeg,*.png" is two masks).
        QStringList masks = parts[i + 1].split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts);
        for (QString &m : masks)
            m = m.trimmed();
        // Both values go into one arg call, so a "%2" inside the description is not taken for a
        // placeholder.
        out << QStringLiteral("%1 (%2)").arg(parts[i], masks.join(QLatin1Char(' ')));
    }
    return out;
}

namespace {

TQtDialogService &QtService()
{
    static TQtDialogService service;
    return service;
}

// Not owned here: whoever sets a service must keep it alive until another one, or null, is set.
// Null stands for the Qt service.
TDialogService *current = nullptr;

QMessageBox::Icon QtIcon(TMessageIcon icon)
{
    switch (icon) {
    case TMessageIcon::Error: return QMessageBox::Critical;
    case TMessageIcon::Question: return QMessageBox::Question;
    case TMessageIcon::Warning: return QMessageBox::Warning;
    case TMessageIcon::Information: return QMessageBox::Information;
    case TMessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton QtButton(int id)
{
    switch (id) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    default: return QMessageBox::NoButton;
    }
}

QStyle::StandardPixmap DialogPixmap(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning: return QStyle::SP_MessageBoxWarning;
    case TMsgDlgType::mtError: return QStyle::SP_MessageBoxCritical;
    case TMsgDlgType::mtConfirmation: return QStyle::SP_MessageBoxQuestion;
    // Custom dialogs would end up here as well, but MessageDialog shows no icon for them.
    default: return QStyle::SP_MessageBoxInformation;
    }
}

} // namespace

TDialogService &Dialogs() { return current ? *current : QtService(); }

// The previous service is returned so that the caller can put it back later. It is null when the
// Qt service was in use, and passing that null back restores it.
TDialogService *SetDialogService(TDialogService *service)
{
    TDialogService *previous = current;
    current = service;
    return previous;
}

int TQtDialogService::MessageBox(const TMessageBoxRequest &request)
{
    // The box starts without buttons; they are added one by one below so that their pointers can
    // be kept.
    QMessageBox box(QtIcon(request.Icon()), request.Caption, request.Text, QMessageBox::NoButton, request.Owner);
    // Maps the button objects to the ids of the request, since the value of exec is Qt's own
    // button number and not one of these ids.
    std::map<QAbstractButton *, int> results;
    for (int id : request.Buttons()) {
        QPushButton *b = box.addButton(QtButton(id));
        results[b] = id;
        if (id == request.DefaultButton())
            box.setDefaultButton(b);
        // When EscapeButton gives 0 no button matches, and what Escape does is left to
        // QMessageBox.
        if (id == request.EscapeButton())
            box.setEscapeButton(b);
    }
    box.exec();
    auto it = results.find(box.clickedButton());
    // If no known button was clicked, the answer is the escape button's id, or 0 where the box has
    // none.
    return it == results.end() ? request.EscapeButton() : it->second;
}

int TQtDialogService::MessageDialog(const TMessageDialogRequest &request)
{
    // The dialog lives on the stack, and the widgets made below have no parent at first. They
    // become its children when their layouts are added to the dialog's own layout, and are deleted
    // with it.
    QDialog dialog(request.Owner);
    dialog.setWindowTitle(request.Caption.isEmpty() ? DefaultDialogCaption(request.Type) : request.Caption);
    dialog.setAutoFillBackground(true);
    dialog.setBackgroundRole(QPalette::Base); // the window colour
    auto *top = new QHBoxLayout;
    if (request.Type != TMsgDlgType::mtCustom) {
        auto *icon = new QLabel;
        const int size = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
        icon->setPixmap(dialog.style()->standardIcon(DialogPixmap(request.Type)).pixmap(size, size));
        icon->setAlignment(Qt::AlignTop);
        top->addWidget(icon);
    }
    auto *text = new QLabel(request.Text);
    text->setWordWrap(true);
    top->addWidget(text, 1);
    auto *bottom = new QHBoxLayout;
    if (!request.LinkText.isEmpty()) {
        // The label shows this as rich text, so the link text is escaped: a "<" or "&" in it must
        // appear as typed and not be read as markup.
        auto *link = new QLabel(QStringLiteral("<a href=\"#\" style=\"color:navy\">%1</a>").arg(request.LinkText.toHtmlEscaped()));
        link->setCursor(Qt::PointingHandCursor);
        // Capturing the request by reference works because exec returns before this method does. A
        // click on the link runs the callback and leaves the dialog open.
        QObject::connect(link, &QLabel::linkActivated, &dialog, [&request] {
            if (request.OnLinkClick)
                request.OnLinkClick();
        });
        bottom->addWidget(link);
    }
    // The stretch keeps the link at one end of the row and pushes the buttons to the other.
    bottom->addStretch(1);
    for (size_t i = 0; i < request.Buttons.size(); ++i) {
        const TMsgDlgBtn b = request.Buttons[i];
        // Captions belong to buttons by position. A list that is too short, or an empty entry,
        // gives the default caption for that button.
        const QString own = int(i) < request.ButtonCaptions.size() ? request.ButtonCaptions[int(i)] : QString();
        auto *button = new QPushButton(own.isEmpty() ? DefaultButtonCaption(b) : own);
        const int result = ModalResultOf(b);
        // The result is captured by value, as it belongs to one round of the loop; done ends exec
        // with that value.
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, result] { dialog.done(result); });
        if (b == request.DefaultButton)
            button->setDefault(true);
        bottom->addWidget(button);
    }
    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(top);
    layout->addLayout(bottom);
    const int result = dialog.exec();
    // Escape or the title bar's close gives the cancel button's result.
    return result == QDialog::Rejected ? ModalResultOf(request.CancelButton) : result;
}

bool TQtDialogService::PrintDialog(TPrintDialogRequest &request)
{
    QPrinter printer;
    // An index outside the list, such as -1, leaves the printer that QPrinter chose by itself.
    if (request.PrinterIndex >= 0 && request.PrinterIndex < request.Printers.size())
        printer.setPrinterName(request.Printers[request.PrinterIndex]);
    printer.setCopyCount(qMax(1, request.Copies));
    QPrintDialog dialog(&printer, request.Owner);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The user may pick a printer that the request did not list; the index is then -1, though the
    // call still returns true.
    const qsizetype index = request.Printers.indexOf(printer.printerName());
    request.PrinterIndex = index >= 0 ? int(index) : -1;
    request.Copies = printer.copyCount();
    return true;
}

namespace {

// A file dialog without a folder of its own opens in the user's documents folder, not in the folder the
// program was started from.
QString FileDialogFolder(const TFileDialogRequest &request)
{
    // An absolute file name already carries its folder, so none is suggested here. An initial
    // folder in the request takes precedence over it.
    if (request.InitialDir.isEmpty() && QFileInfo(request.FileName).isAbsolute())
        return QString();
    // Just the documents folder is created when missing, also when the request names it itself;
    // cleaning both paths lets a trailing slash or a "." part still match. Another missing folder
    // is left alone.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString folder = request.InitialDir.isEmpty() ? documents : request.InitialDir;
    // A new user has no documents folder yet, and a dialog given a missing folder opens in the program's.
    if (!documents.isEmpty() && QDir::cleanPath(folder) == QDir::cleanPath(documents) && !QFileInfo::exists(folder))
        QDir().mkpath(folder);
    return folder;
}

} // namespace

bool TQtDialogService::OpenFile(const TFileDialogRequest &request, QStringList &files)
{
    QFileDialog dialog(request.Owner, request.Title, FileDialogFolder(request));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    const QStringList filters = QtFileFilters(request.Filter);
    dialog.setNameFilters(filters);
    // FilterIndex counts from 1, so 2 selects filters[1]. Zero or a number past the end leaves the
    // dialog's own first choice.
    if (request.FilterIndex >= 1 && request.FilterIndex <= filters.size())
        dialog.selectNameFilter(filters[request.FilterIndex - 1]);
    // A list of files takes precedence over the single file name. Each name is stripped of its
    // folder and quoted, giving for example "a.txt" "b c.txt", so that a space within a name does
    // not split it.
    if (!request.Files.isEmpty()) {
        QStringList names;
        for (const QString &f : request.Files)
            names << QLatin1Char('"') + QFileInfo(f).fileName() + QLatin1Char('"');
        dialog.selectFile(names.join(QLatin1Char(' ')));
    } else if (!request.FileName.isEmpty()) {
        dialog.selectFile(request.FileName);
    }
    // An accepted dialog without a file counts as cancelled, so on success the list holds at least
    // one entry.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    files = dialog.selectedFiles();
    return true;
}

bool TQtDialogService::SaveFile(const TFileDialogRequest &request, QString &file)
{
    QFileDialog dialog(request.Owner, request.Title, FileDialogFolder(request));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = QtFileFilters(request.Filter);
    dialog.setNameFilters(filters);
    if (request.FilterIndex >= 1 && request.FilterIndex <= filters.size())
        dialog.selectNameFilter(filters[request.FilterIndex - 1]);
    // The suffix is added to a typed name that has none. Both ".txt" and "txt" are accepted in the
    // request and give "txt".
    if (!request.DefaultExt.isEmpty())
        dialog.setDefaultSuffix(request.DefaultExt.startsWith(QLatin1Char('.')) ? request.DefaultExt.mid(1) : request.DefaultExt);
    // Qt asks before overwriting unless told otherwise, so the option is set just for requests
    // that do not want the question.
    if (!request.OverwritePrompt)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!request.FileName.isEmpty())
        dialog.selectFile(request.FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    file = dialog.selectedFiles().front();
    // The pointer is optional. The index handed back counts from 1 like FilterIndex, so the first
    // filter gives 1.
    if (request.ChosenFilterIndex) {
        // A filter the list does not hold (the dialog may rewrite it) keeps the one the request chose.
        const qsizetype at = filters.indexOf(dialog.selectedNameFilter());
        *request.ChosenFilterIndex = at >= 0 ? int(at) + 1 : request.FilterIndex;
    }
    return true;
}

bool TQtDialogService::BrowseFolder(const TFolderDialogRequest &request, QString &folder)
{
    QFileDialog dialog(request.Owner, request.Title, request.InitialFolder);
    // Directory mode makes the selected entry a folder, and ShowDirsOnly keeps files out of the
    // list.
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!request.InitialFolder.isEmpty())
        dialog.setDirectory(request.InitialFolder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    folder = dialog.selectedFiles().front();
    return true;
}

// A null form is not an error: it gives mrNone, as if nothing had been chosen.
int TQtDialogService::ExecModalForm(QDialog *form) { return form ? form->exec() : mrNone; }

bool TQtDialogService::ChooseColor(TColorDialogRequest &request)
{
    // Red is in the lowest byte: 0x0080FF opens the dialog at red 255, green 128, blue 0.
    const int c = request.Color;
    QColorDialog dialog(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF), request.Owner);
    // Qt's dialog always shows its custom-colour part; FullOpen asks for nothing more here.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QColor chosen = dialog.selectedColor();
    // Packed in the same byte order as it was read, with the top byte zero, so the result is a
    // plain colour value.
    request.Color = chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16);
    return true;
}
