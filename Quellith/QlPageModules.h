#pragma once

// The page modules of the embedded browser ("pathModule", "fileModule", "serialPortModule" and the
// others): one object per page answers every module member by name. Only a page of the session server's
// origin is served; any other page's calls fail. Files and folders are confined to what the user chose
// in the page's dialogs and to the library's own temporary folder (links followed before the check): a
// read, write, listing or copy outside is refused, a delete or move outside asks the user first.

#include "Quellith/QlPageCall.h"

#include <QObject>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

class TQlSerialPortModule;
class TQlPosTerminalModule;
class TQlSignotecManager;

// The origin (scheme, host, port) of an address; empty for one without a host.
QString QlOriginOf(const QString &url);
// Whether the page's address has the session server's origin.
bool QlIsSessionOrigin(const QString &pageUrl);

class TQlPageModules final : public QObject
{
    Q_OBJECT

public:
    // served: whether the page now shown may use the library; call: runs a script function of the page.
    TQlPageModules(std::function<bool()> served, TQlPageCall call);
    ~TQlPageModules() override;

    // {"ok": result} or {"error": message}.
    Q_INVOKABLE QVariantMap Call(const QString &module, const QString &member, const QVariantList &args);
    // Whether this page is served (the bridge shows the modules and netClient only then).
    Q_INVOKABLE bool Served() const;

    // The member's result; raises EQlFailure.
    QVariant Run(const QString &module, const QString &member, const QVariantList &args);

    // The page requests of "netClient" that the library answers (set by the browser instance).
    std::function<QVariant(const QString &member, const QVariantList &args)> NetClient;

private:
    QVariant Path(const QString &member, const QVariantList &args);
    QVariant Cryptography(const QString &member, const QVariantList &args);
    QVariant Directory(const QString &member, const QVariantList &args);
    QVariant File(const QString &member, const QVariantList &args);
    QVariant Serial(const QString &member, const QVariantList &args);
    QVariant Registry(const QString &member, const QVariantList &args);
    QVariant Utils(const QString &member, const QVariantList &args);
    QVariant Signotec(const QString &member, const QVariantList &args);
    QVariant Pos(const QString &member, const QVariantList &args);

    // The path made canonical when the page may read or write it, else EQlFailure.
    QString Confined(const QString &path) const;
    // Whether the page may change the path without a question.
    bool Reaches(const QString &path) const;
    // A delete or move outside what the page reaches goes on only after the user's yes.
    void ConfirmOutside(const QString &what, const QStringList &paths) const;

    std::function<bool()> served;
    TQlPageCall call;
    // What the user chose in this page's dialogs (canonical): folders with all they hold, and single files.
    // With the library's own temporary folder they are all the page may read and write.
    QStringList chosenFolders;
    QStringList chosenFiles;
    std::unique_ptr<TQlSerialPortModule> serial;
    std::unique_ptr<TQlPosTerminalModule> pos;
    std::unique_ptr<TQlSignotecManager> signotec;
};
