// Shows one of the client's windows with sample content, for a screenshot of how it looks in a language:
//   dv_window_shot NAME LANGUAGE      (./run shot NAME takes one picture per language)
// The window stays up until the program is ended. A new window gets a line in Shots() below.
#include "Client/session/TksDM.h"
#include "Client/shell/PrijavForm.h"
#include "Client/shell/WizForm.h"
#include "Client/shell/kConnectionProfiles.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/os/Registry.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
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

// The login form over a registry of its own that holds the demo's profile in the language of the picture.
QTemporaryDir &ShotRegistry()
{
    static QTemporaryDir dir;
    return dir;
}

void WriteDemoProfile(const QString &language, const QString &type)
{
    qputenv("DV_REGISTRY_ROOT", QFile::encodeName(ShotRegistry().path()));
    TRegistry reg(HKEY_CURRENT_USER);
    reg.OpenKey(ProfileKey(QStringLiteral("Demo")), true);
    reg.WriteString(QStringLiteral("ConnectionType"), type);
    reg.WriteString(QStringLiteral("WEBServerUrl"), QStringLiteral("http://127.0.0.1:8080/scripts"));
    reg.WriteString(QStringLiteral("WEBServerSUrl"), QStringLiteral("https://webapp.example.com/dvnet"));
    reg.WriteString(QStringLiteral("ApplicationId"), QStringLiteral("SorvelDemoWeb"));
    reg.WriteString(QStringLiteral("SQLServerName"), QStringLiteral("localhost"));
    reg.WriteString(QStringLiteral("SQLDatabaseName"), QStringLiteral("SorvelDemo"));
    reg.WriteString(QStringLiteral("ProjectName"), QStringLiteral("PRODUKCIJA"));
    reg.WriteString(QStringLiteral("Language"), language);
    reg.WriteString(QStringLiteral("LastLogin"), QStringLiteral("ana"));
    reg.CloseKey();
    reg.OpenKey(QLatin1String(ProfilesKey), true);
    reg.WriteString(QStringLiteral("DefaultApplication"), QStringLiteral("Demo"));
    reg.WriteString(QStringLiteral("AdvancedAllowed"), QStringLiteral("1"));
}

std::unique_ptr<QWidget> LoginShot(const QString &language, bool advanced)
{
    WriteDemoProfile(language, advanced ? QStringLiteral("dvWeb") : QStringLiteral("HTTP"));
    auto form = std::make_unique<TPrijavaForm>();
    form->CommandLine.clear();
    form->InstalledCertificates = nullptr;
    if (advanced)
        QTimer::singleShot(0, form.get(), [f = form.get()] { f->ShowAdvancedBtnClick(); });
    return form;
}

// The repeated log-in of a running session.
std::unique_ptr<QWidget> RepeatedLoginShot(const QString &language)
{
    qputenv("DV_REGISTRY_ROOT", QFile::encodeName(ShotRegistry().path()));
    auto &dm = *new TksDM(qApp); // the application ends it
    dm.Language = language;
    dm.LoginUserName = QStringLiteral("ana");
    dm.ConnectionType = QStringLiteral("HTTP");
    dm.ProjectName = QStringLiteral("PRODUKCIJA");
    dm.SQLServerName = QStringLiteral("localhost");
    dm.SQLDatabaseName = QStringLiteral("SorvelDemo");
    dm.WebConnection->SetURL(QStringLiteral("http://127.0.0.1:8080/scripts/httpsrvr.dll"));
    auto form = std::make_unique<TPrijavaForm>();
    form->RepeatedLogin = true;
    form->InstalledCertificates = nullptr;
    return form;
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
        {"login", [](const QString &language) { return LoginShot(language, false); }},
        {"login-advanced", [](const QString &language) { return LoginShot(language, true); }},
        {"login-repeated", [](const QString &language) { return RepeatedLoginShot(language); }},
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
