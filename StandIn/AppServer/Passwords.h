#pragma once

#include <QString>

// The user passwords as the server keeps and reads them: the client's enciphered text read with the
// server's own code (from the same key setting as the client's cipher), and salted PBKDF2 hashes.

// False for a text that is not whole AES blocks with a valid length block under the key.
bool DecipherPassword(const QString &cipherText, QString &plain);
// The client's cipher the other way: false when no key is set. The demo's enciphered field values.
bool EncipherText(const QString &plain, QString &cipherText);
bool PasswordMatches(const QString &password, const QString &saltHex, const QString &hashHex);
// A new salt and the hash of the password under it, both as hex; raises when no random numbers come.
void HashPassword(const QString &password, QString &saltHex, QString &hashHex);
