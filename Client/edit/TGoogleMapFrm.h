#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

class QLabel;
class QPushButton;
class QTimer;
class QWebEngineView;

// The route-map dialog: a map page in the embedded browser that shows the way from the start to the
// destination and back, and the page's route length in metres (the value of its hidden input "total").
// The page comes from the route page template, a setting: the request script goes where the template
// has "§request§". The map service's address is the page's base address.
class TGoogleMapFrm : public QDialog
{
    Q_OBJECT

public:
    explicit TGoogleMapFrm(QWidget *owner = nullptr);
    ~TGoogleMapFrm() override;

    // Builds the page for the two places and loads it.
    void LoadMap(const QString &startPos, const QString &endPos);
    // Reads the length from the page into dolzinaM and lblDolzina (when the page answers).
    void GetCalculation();

    // The route length in metres; 0 until read.
    int dolzinaM = 0;

    QWebEngineView *WebBrowser1 = nullptr;
    QWidget *Panel1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *lblDolzina = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
    QTimer *Timer1 = nullptr;

    // The script that declares `request` for a start S and an end E: from S to E as a stopover and back
    // to S; the default request when either is empty. The places enter as script strings, so that no
    // place name can end the string or the script.
    static QString RequestScript(const QString &startPos, const QString &endPos);
    // The length as the label shows it: kilometres to two decimals with the user's separator, " km".
    static QString LengthText(int metres);
    // The route page template and the map service's address: settings (RouteMap under the client's
    // key: "PageTemplate" the template's address, "MapAddress", "MapKey" put in place of "§key§").
    // Unset, the application server's route page is the template and its address the base.
    static QString PageTemplate();
    static QUrl MapAddress();
    // The application server's route page, in the server's folder.
    static QUrl ServerPageAddress(const QString &serverUrl);
    // Sets the template for the rest of the program's life (the settings are read only when none is set).
    static void SetPageTemplate(const QString &html, const QUrl &base);

signals:
    // A length was read from the page.
    void CalculationRead();

private:
    void ShowLength(const QString &value);
};
