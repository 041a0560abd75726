#pragma once

#include <QString>

struct TSmtpProfile;

// Mail the program sends through the desktop's mail program goes, when the connection profile names an
// SMTP server, through the program's own compose window and that server instead. The profile's values:
// "SMTPHost", "SMTPPort", "SMTPSSL" ("1"), "SMTPUser", "SMTPCAFile", "SMTPFrom"; the password lives in the
// system keyring (service "Dalvenor SMTP password", keyed by the profile's name), never in the registry.
void InstallMailComposeWindow();
// The profile's SMTP server; false when it names none. Raises when the keyring cannot be read.
bool ReadSmtpProfile(const QString &profileName, TSmtpProfile &profile);
