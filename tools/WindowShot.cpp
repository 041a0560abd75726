// Shows one of the client's windows with sample content, for a screenshot of how it looks in a language:
//   dv_window_shot NAME LANGUAGE      (./run shot NAME takes one picture per language)
// The window stays up until the program is ended. A new window gets a line in Shots() below.
#include "Client/actions/TActionWizards.h"
#include "Client/session/TksDM.h"
#include "Client/shell/ChPwdWiz.h"
#include "Client/shell/SEdit.h"
#include "Client/shell/WizForm.h"

#include <QApplication>
#include <QTimer>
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

struct TShot
{
    const char *Name;
    std::function<std::unique_ptr<QWidget>(const QString &language)> Make;
    // A window the program shows modally: it runs it (the picture is taken meanwhile).
    std::function<int(const QString &language)> Run = nullptr;
};

int ShowInputWizard(const QString &language)
{
    TInputWizard w(nullptr);
    w.Wizard.Title = TText{u"Datum dobave", u"Delivery date"}.In(language);
    w.Wizard.SubTitle = TText{u"Vpišite datum, ko bo blago dobavljeno.\nDatum mora biti v tekočem letu.",
                              u"Enter the date the goods are delivered.\nThe date must be in the current year."}
                                .In(language);
    w.Wizard.PriorBtnEnabled = true;
    w.FieldCaption = TText{u"Datum dobave:", u"Delivery date:"}.In(language);
    w.Value = QStringLiteral("20261218 00:00");
    w.TextAfter = TText{u"(llllmmdd uu:mm)", u"(yyyymmdd hh:nn)"}.In(language);
    w.Description = TText{u"Račun 2026-0142 za Trgovino Čebelica d.d.", u"Invoice 2026-0142 for Trgovina Čebelica d.d."}
                            .In(language);
    return w.ShowModal();
}

int ShowMemoWizard(const QString &language)
{
    TMemoWizard w(nullptr);
    w.Wizard.Title = TText{u"Povzetek knjiženja", u"Posting summary"}.In(language);
    w.Wizard.SubTitle = TText{u"Preverite povzetek in potrdite knjiženje.", u"Check the summary and confirm the posting."}
                                .In(language);
    w.Wizard.PriorBtnEnabled = true;
    w.Wizard.PriorCaption = ::DoLocalize(177, QStringLiteral("< Nazaj"));
    w.Wizard.NextCaption = ::DoLocalize(176, QStringLiteral("Naprej >"));
    w.MemoTakesSampleFont = true;
    w.Text = TText{u"Račun        Partner                      Znesek\r\n"
                   u"2026-0142    Trgovina Čebelica d.d.      1.250,00\r\n"
                   u"2026-0143    Mlin Kranj d.o.o.             384,20\r\n"
                   u"----------------------------------------------\r\n"
                   u"Skupaj                                   1.634,20",
                   u"Invoice      Partner                      Amount\r\n"
                   u"2026-0142    Trgovina Čebelica d.d.      1,250.00\r\n"
                   u"2026-0143    Mlin Kranj d.o.o.             384.20\r\n"
                   u"----------------------------------------------\r\n"
                   u"Total                                    1,634.20"}
                     .In(language);
    w.SaveVisible = w.PrintVisible = true;
    w.SaveCaption = ::DoLocalize(786, QStringLiteral("Shrani"));
    w.PrintCaption = ::DoLocalize(78, QStringLiteral("Natisni"));
    return w.ShowModal();
}

// Its texts are the server's and stay as they are in every language.
int ShowWebAppParameters(const QString &)
{
    TSmallEdit dialog;
    dialog.show();
    dialog.txtApplication->setText(QStringLiteral("SorvelWeb"));
    dialog.txtPrimaryURL->setText(QStringLiteral("https://web.sorvel.si/app"));
    dialog.txtSecondaryURL->setText(QStringLiteral("https://web2.sorvel.si/app"));
    dialog.txtInternalURL->setText(QStringLiteral("http://10.0.0.12/app"));
    return dialog.exec();
}

const std::vector<TShot> &Shots()
{
    static const std::vector<TShot> shots = {
        {"wizard", [](const QString &language) { return std::make_unique<TSampleWizard>(language); }},
        {"chpwd",
         [](const QString &) {
             auto w = std::make_unique<TChangePasswordWizard>();
             w->UserName = QStringLiteral("ana");
             w->UserDisplayText = QStringLiteral("Ana Novak");
             return w;
         }},
        {"input-wizard", nullptr, ShowInputWizard},
        {"memo-wizard", nullptr, ShowMemoWizard},
        {"webapp-params", nullptr, ShowWebAppParameters},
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
    // The program's own texts before a session come in this language.
    FallbackLanguage = language;
    for (const TShot &s : Shots()) {
        if (name == QLatin1String(s.Name)) {
            if (s.Run)
                return s.Run(language);
            std::unique_ptr<QWidget> window = s.Make(language);
            window->show();
            return app.exec();
        }
    }
    Usage();
    return 2;
}
