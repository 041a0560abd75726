#pragma once

// The client of the central bank's B2B service (SOAP 1.1, document/literal over HTTPS with the user's
// certificate): a subject area's rules, sending a package (signed, zipped, encrypted as the area asks),
// fetching one (decrypted, unpacked, its signature checked before anything is written) and confirming it.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// The contract's namespace; each operation's SOAP action is it, "/" and the operation's name.
extern const char *const kQlB2BNamespace;

// The service address text: the URL, optionally "|proxy:" and a proxy specification.
struct TQlB2BAddress
{
    enum class TProxy { System, BypassLocal, Custom, DefaultWithCredentials };
    QString Url;
    TProxy Proxy = TProxy::System;
    QString ProxyAddress; // "http://..." for Custom and DefaultWithCredentials
    QString User;
    QString Password;
};
TQlB2BAddress QlParseB2BAddress(const QString &wsUrl);
// Back to no default proxy (tests).
void QlResetB2BDefaultProxy();

// One member of a request: its name and text, or its members; empty ones are left out.
struct TQlSoapMember
{
    QString Name;
    QString Text;
    QList<TQlSoapMember> Members;
};
// The SOAP 1.1 envelope of an operation's request element with its members in order.
QByteArray QlB2BEnvelope(const QString &operation, const QList<TQlSoapMember> &members);

// Where a send with signing puts the signed document: beside the file, "name.signed.ext".
QString QlB2BSignedCopyName(const QString &fileName);

// The members of the client object.
QString QlRendalB2BSendPkg(const QString &wsUrl, const QString &fileName, const QString &subjectArea,
                           const QString &uniqueId, const QString &userCertThumbprint, const QString &appCertThumbprint,
                           bool sign, bool zip, bool encrypt, bool checkSubjArea);
QString QlRendalB2BGetPkg(const QString &wsUrl, const QString &subjectArea, const QString &userCertThumbprint,
                          const QString &appCertThumbprint, bool sign, bool zip, bool encrypt, bool checkSubjArea,
                          QString &fileName, QString &uniqueId, int &restPackages);
QString QlRendalB2BConfirmPkg(const QString &wsUrl, const QString &uniqueId, const QString &userCertThumbprint);
