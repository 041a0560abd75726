#pragma once

#include <QString>

// Texts that may reach a log or a message carry no secret: the contents of the password, certificate and
// proxy-credential elements of a request document are replaced by "***".
QString MaskSecretElements(const QString &text);
