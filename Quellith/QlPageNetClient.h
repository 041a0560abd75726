#pragma once

// The page requests of "netClient" that the library answers itself: requests to the session server,
// PDF signing with the session's certificate, and the StepOver pad.

#include <QString>
#include <QVariant>
#include <QVariantList>

// What a page remembers between its calls: the certificate it chose.
struct TQlPageSigning
{
    QString ChosenThumbprint;
};

// The member's result; raises EQlFailure. False in handled for a member that is not the library's.
QVariant QlPageNetClientCall(const QString &member, const QVariantList &args, TQlPageSigning &signing, bool &handled);

// "200: " and the first line of the reply; an HTTP error as "ERROR: " + message + " CONTENT:" + body.
QString QlPageSendRequest(const QString &url, const QString &method, const QString &body64, const QString &accept,
                          const QString &contentType);
