#pragma once

// The embedded browser of the library: browser instances by id, each a window the host places in its own
// widget, driven by address, with scripts run without and with a wait, and page events that pages raise
// through the objects the library puts into every page (QWebChannel). Events reach the host's callback on
// the library's browser thread; the answer goes back to the page on the window's thread.

#include <QString>
#include <QStringList>

#include <cstdint>

class QByteArray;
class QNetworkCookie;
class QUrl;
class QWidget;
template <typename T> class QList;
class IQlUnknown;
struct QlText;

// The engine's switches of "parameters.xml" (elements Parameter with Name and Value) that the library
// allows, as "--name" or "--name=value"; none for a file that is missing or unreadable.
QStringList QlChromiumSwitches(const QString &file);
void QlInitChromium();
// Frees every instance and stops the browser thread.
void QlShutdownChromium();
int QlGetChromium(const QString &url);
// A new instance on the form's application page, with the header "OverridenIsApplicationId" when the
// form's page has an application id.
int QlGetChromiumForForm(int ksFormId);
void QlChromiumNavigateForForm(int instance, int ksFormId, const QString &url);
// Sent with every request of the instance's page to the session server's origin.
void QlChromiumSetPersistentHeader(int instance, const QByteArray &name, const QByteArray &value);
// Calls a script function of the page by name with the arguments as JSON values (queued until the
// page has loaded).
void QlChromiumCallFunction(int instance, const QString &function, const QList<class QVariant> &args);
// The engine's Chromium version.
QString QlGetChromiumVersion();
void QlFreeChromium(int instance);
void QlChromiumNavigate(int instance, const QString &url);
void QlChromiumExecuteJs(int instance, const QString &js);
// Waits at most 10 s: the value as text ("null" for none), empty when the script did not finish.
QString QlChromiumExecuteJsSync(int instance, const QString &js);
void QlChromiumRegisterEvent(int instance, qint64 callback);
void QlChromiumSetFocus(int instance);
// Null leaves the data set the page had.
void QlSetChromiumLocalDataSet(int instance, IQlUnknown *dataSet, IQlUnknown *parentDataSet);
void QlSetChromiumParamDataSet(int instance, IQlUnknown *dataSet);
QWidget *QlChromiumWindow(int instance);
// The page address of the event whose host callback runs on the calling thread; false outside one.
bool QlChromiumEventUrl(QlText &url);

// The session's cookies for every browser instance (they share the one profile), on the window thread.
void QlChromiumSetSessionCookies(const QList<QNetworkCookie> &cookies, const QUrl &origin);

// The application pages of forms come from the web application server's form metadata
// (QlServerCalls.cpp); a session without it has no default page.
QString QlGetDefaultFormAppPage();
QString QlGetFormAppPage(int ksFormId);
