/*
 * Keeps each message both as a QString and as UTF-8 bytes, so that what() can return a pointer
 * into storage the exception owns.
 */
#include "Platform/rtl/Exception.h"

Exception::Exception(QString message)
    : message(std::move(message))
    , utf8(this->message.toStdString())
{
}

Exception::~Exception() = default;

void Exception::SetMessage(const QString &text)
{
    message = text;
    utf8 = text.toStdString();
}

const char *Exception::what() const noexcept { return utf8.c_str(); }

EAbort::EAbort()
    : Exception(QStringLiteral("Operation aborted"))
{
}

void Abort() { throw EAbort(); }
