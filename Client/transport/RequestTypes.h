#pragma once

#include <QList>
#include <QString>

// Request types: the number in Body.kuaRequestTypeId that tells the server what a request asks.

inline constexpr int REQUEST_TYPE_LOGIN = 101;
// A log-in reply of this type (or 51) means the server requires an application certificate.
inline constexpr int kuaRequestType_INSTALLAPPCERT = 50;

// The caption under which the session layer logs a request type; "Request type (n)" for a number
// without one.
QString RequestTypeCaption(int requestType);

// Which part of the client sends which request types (a type sent by several senders stands with each).
struct TRequestTypeSender
{
    QString Sender;
    QList<int> Types;
};
const QList<TRequestTypeSender> &RequestTypeSenders();
// Types with a caption that no part of the client sends as a fixed number.
const QList<int> &RequestTypesNotSentByClient();
