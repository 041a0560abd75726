#pragma once

#include <QString>

#include <exception>
#include <functional>

class QObject;

// The application's exception handler: every exception that leaves an event handler, and one that ends
// the program through std::terminate, is handed to it. The data module installs its AppException here;
// without one the failure goes to standard error.
using TAppExceptionHandler = std::function<void(QObject *sender, const std::exception &e, const QString &stackTrace)>;

void SetAppExceptionHandler(TAppExceptionHandler handler);
bool HasAppExceptionHandler();

// Hands an exception to the handler; never raises. The stack trace is the caller's (where it was caught).
void HandleAppException(QObject *sender, const std::exception &e);
// The same for the exception being handled now (inside a catch block).
void HandleCurrentException(QObject *sender);

// Runs one event delivery; an exception that leaves it goes to the handler and the delivery counts as
// handled. The application object's notify() wraps its delivery in this.
bool DeliverGuarded(QObject *receiver, const std::function<bool()> &deliver);

// Installs the terminate handler that reports the pending exception before the program ends.
void InstallTerminateHandler();

// The calling thread's stack, one frame a line.
QString CurrentStackTrace(int skipFrames = 1);
