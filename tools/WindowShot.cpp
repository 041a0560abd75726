// Shows one of the client's windows with sample content, for a screenshot of how it looks in a language:
//   dv_window_shot NAME LANGUAGE      (./run shot NAME takes one picture per language)
// The window stays up until the program is ended. A new window gets a line in Shots() below.
#include "Client/controls/kScheduler.h"
#include "Client/controls/kSchedulerForm.h"
#include "Client/shell/WizForm.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

struct TText
{
    const char16_t *Svn;
    const char16_t *Usa;
    QString In(const QString &language) const
    {
        return QString::fromUtf16(language == QLatin1String("SVN") ? Svn : Usa);
    }
};

// A wizard step as a descendant builds one: its own texts in its language, a field on the content area.
class TSampleWizard : public TWizardForm
{
public:
    explicit TSampleWizard(const QString &language)
    {
        CurLanguage = language;
        LocalizeCaptions();
        Title->setText(TText{u"Izvoz prometa za obdobje", u"Export of the period's transactions"}.In(language));
        SubtitleM->setPlainText(
                TText{u"Izberite mapo, v katero naj se zapišejo datoteke izvoza.\n"
                      u"Obstoječe datoteke z istim imenom bodo prepisane.\n"
                      u"Izvoz lahko prekinete s tipko Prekliči.",
                      u"Choose the folder the export files are written to.\n"
                      u"Existing files of the same name are overwritten.\n"
                      u"You can stop the export with Cancel."}
                        .In(language));
        auto *layout = new QVBoxLayout(ContentArea());
        layout->setContentsMargins(86, 16, 16, 16);
        layout->addWidget(new QLabel(TText{u"Mapa izvoza:", u"Export folder:"}.In(language)));
        auto *folder = new QLineEdit(QStringLiteral("/home/ana/Izvoz/2026-11"));
        layout->addWidget(folder);
        layout->addStretch();
        ActControl = folder;
    }

protected:
    // Before a session the form speaks its own language.
    void LocalizeCaptions() override
    {
        PriorBtn->setText(DoLocalize(177, QStringLiteral("< Nazaj")));
        NextBtn->setText(DoLocalize(176, QStringLiteral("Naprej >")));
        CancelBtn->setText(DoLocalize(126, QStringLiteral("Prekliči")));
    }
};

// The schedule dialog as a click opens it: a weekly schedule in Slovenian, a monthly one with its
// repetition in English.
std::unique_ptr<QWidget> ScheduleDialog(const QString &language)
{
    TkScheduler button;
    const bool slovenian = language == QLatin1String("SVN");
    button.SetLanguage(slovenian ? QStringLiteral("SVN") : QStringLiteral("ENG"));
    button.SetSchedulerString(slovenian ? QStringLiteral("-W 1 -S 07:30:00 -SD 20260105 -WWD 135")
                                        : QStringLiteral("-M 1 -S 08:00:00 -SD 20260101 -E 1 1 -R 30 N -U 16:00:00 "
                                                         "-ET 20261231 18:00:00"));
    return button.MakeDialog();
}

struct TShot
{
    const char *Name;
    std::function<std::unique_ptr<QWidget>(const QString &language)> Make;
};

const std::vector<TShot> &Shots()
{
    static const std::vector<TShot> shots = {
        {"wizard", [](const QString &language) { return std::make_unique<TSampleWizard>(language); }},
        {"dialog-schedule", ScheduleDialog},
    };
    return shots;
}

void Usage()
{
    std::fputs("usage: dv_window_shot NAME LANGUAGE   (LANGUAGE: SVN, USA, ...)\n  names:", stderr);
    for (const TShot &s : Shots())
        std::fprintf(stderr, " %s", s.Name);
    std::fputs("\n", stderr);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        Usage();
        return 2;
    }
    const QString name = QString::fromLocal8Bit(argv[1]);
    const QString language = QString::fromLocal8Bit(argv[2]).toUpper();
    for (const TShot &s : Shots()) {
        if (name == QLatin1String(s.Name)) {
            std::unique_ptr<QWidget> window = s.Make(language);
            window->show();
            return app.exec();
        }
    }
    Usage();
    return 2;
}
