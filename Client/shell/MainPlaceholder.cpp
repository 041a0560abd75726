/*
 * Shows a small window with the program's name and the user, database and language of the current
 * session. OpenMainWindow is a replaceable function that starts out as OpenMainPlaceholder, so its
 * callers open whichever main window is installed there. An opening replaces the earlier window,
 * and the guarded pointer behind MainPlaceholderWindow turns null once the window is closed and
 * deleted.
 */
#include "Client/shell/kMainWindowOpener.h"

#include "Client/ClientVersion.h"
#include "Client/session/TksDM.h"

#include <QFont>
#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QPointer<QWidget> placeholder;

} // namespace

std::function<void()> OpenMainWindow = OpenMainPlaceholder;

void OpenMainPlaceholder()
{
    if (!ksDM)
        return;
    const TksDM &dm = *ksDM;
    // Deleting a null pointer does nothing, so the first opening needs no test; a later one
    // removes the old window before its successor is built.
    delete placeholder;
    auto *window = new QWidget;
    window->setObjectName(QStringLiteral("MainPlaceholder"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(dm.ApplicationTitle.isEmpty() ? ClientVersion::ProgramName() : dm.ApplicationTitle);
    auto *column = new QVBoxLayout(window);
    // Plain text in a larger bold font: a rich-text heading would lay out a whole text document.
    auto *heading = new QLabel(ClientVersion::ProgramName(), window);
    heading->setTextFormat(Qt::PlainText);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.5);
    font.setBold(true);
    heading->setFont(font);
    column->addWidget(heading);
    auto *form = new QFormLayout;
    // Plain labels: a selectable one keeps a text document of its own, laid out again for the window's size.
    auto value = [window](const QString &text, const QString &name) {
        auto *label = new QLabel(text, window);
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(name);
        return label;
    };
    // A long name L with the user name u gives "L (u)"; without a long name the user name stands
    // alone.
    const QString user = dm.UserLongName.isEmpty() ? dm.UserName : dm.UserLongName + QStringLiteral(" (") + dm.UserName + QLatin1Char(')');
    form->addRow(QStringLiteral("Uporabnik / User:"), value(user, QStringLiteral("UserValue")));
    form->addRow(QStringLiteral("Baza / Database:"),
                 value(dm.SQLServerName + QLatin1Char('/') + dm.SQLDatabaseName, QStringLiteral("DatabaseValue")));
    form->addRow(QStringLiteral("Jezik / Language:"), value(dm.Language, QStringLiteral("LanguageValue")));
    column->addLayout(form);
    column->addStretch(1);
    window->resize(520, 240);
    window->show();
    placeholder = window;
}

QWidget *MainPlaceholderWindow() { return placeholder; }
