#pragma once

#include <QString>

#include <exception>
#include <string>

// Base of every failure the system raises: a message for the user. The application's handler shows it
// and logs it.
class Exception : public std::exception
{
public:
    explicit Exception(QString message = QString());
    ~Exception() override;

    const QString &Message() const { return message; }
    void SetMessage(const QString &text);
    const char *what() const noexcept override;

private:
    QString message;
    std::string utf8;
};

// A silent exception: it unwinds the current operation and shows nothing.
class EAbort : public Exception
{
public:
    EAbort();
};

// A text or value that cannot be converted.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// Raises EAbort.
[[noreturn]] void Abort();
