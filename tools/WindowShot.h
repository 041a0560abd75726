#pragma once

// The windows of tools/dv_window_shot, one table per subsystem; the program's main joins them.
#include <QString>
#include <QTemporaryDir>
#include <QProcess>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class TMain;
class TXMLDocument;

// A text of a sample window in the picture's language.
struct TText
{
    const char16_t *Svn;
    const char16_t *Usa;
    QString In(const QString &language) const
    {
        return QString::fromUtf16(language == QLatin1String("SVN") ? Svn : Usa);
    }
};

struct TShot
{
    const char *Name;
    std::function<std::unique_ptr<QWidget>(const QString &language)> Make;
    // A window the program shows modally: it runs it (the picture is taken meanwhile).
    std::function<int(const QString &language)> Run = nullptr;
};

// A session logged in against a fresh stand-in server: the server program from beside this one on a free
// port with a new database, the user's folders and registry in a private folder; all of it goes when the
// program ends. LogIn leaves the data module in ksDM with its metadata loaded.
class TStandInLogOn
{
public:
    TStandInLogOn();
    ~TStandInLogOn();
    TStandInLogOn(const TStandInLogOn &) = delete;
    TStandInLogOn &operator=(const TStandInLogOn &) = delete;

    void LogIn(const QString &user);
    // The main window after the log-in, in tree mode 2, 3 or 5.
    std::unique_ptr<QWidget> MainWindow(const QString &user, int treeMode);
    // The folder the server hands out files from (--files); none when empty.
    QString FilesFolder;
    // Set before the log-in: the session is on the newer server's stand-in, reached through the library.
    bool NewerServer = false;
    // The stand-in server's database file.
    QString DatabaseFile() const { return dir.filePath(QStringLiteral("appserver.db")); }

private:
    QTemporaryDir dir;
    QProcess server;
    std::unique_ptr<TXMLDocument> doc;
};

// A personal certificate store under Root for the library (DV_CERT_STORE_ROOT is set to it): one
// self-signed client certificate and its key per common name, valid for its days, of the organisation.
void MakePersonalCertStore(const QString &Root, const std::vector<std::pair<QString, int>> &NamesAndDays,
                           const QString &Organisation);

// The user of a picture: demo in Slovenian, john in English.
QString ShotUser(const QString &language);

std::vector<TShot> ShellShots();
std::vector<TShot> ActionShots();
std::vector<TShot> ControlShots();
std::vector<TShot> ScreenShots();
std::vector<TShot> TabShots();
std::vector<TShot> SessionShots();
std::vector<TShot> DocumentShots();
std::vector<TShot> BrowserShots();
std::vector<TShot> CommandShots();
std::vector<TShot> HtmlFieldShots();
std::vector<TShot> LayoutShots();
std::vector<TShot> FilterDialogShots();
std::vector<TShot> GridMenuShots();
std::vector<TShot> NewerGridShots();
std::vector<TShot> EditShots();
std::vector<TShot> ContentShots();
std::vector<TShot> ReportMenuShots();
std::vector<TShot> GridViewShots();
std::vector<TShot> PrintShots();
std::vector<TShot> PdfViewerShots();
std::vector<TShot> EditPrintShots();
// The main window with the partners' screen opened; Then runs on its master grid once it has loaded.
class TGridFrame;
class TGlavni;
std::unique_ptr<QWidget> PartnersScreen(const QString &language, std::function<void(TGridFrame *)> then);
// Runs Then once on the main window's shown screen of that number as soon as its master grid (and its
// detail grid, when the screen has one) holds rows: a loaded machine logs in and loads later than a fixed
// delay, and the start tab's screen is shown before it.
void WhenScreenLoaded(TMain *main, int ksScreenId, std::function<void(TGlavni *)> then);
