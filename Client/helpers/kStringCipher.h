#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Short secrets (the log-in password, encrypted field values) as the application server reads them:
// AES-256 in ECB mode over the 8-bit text in whole 16-byte blocks plus a final block holding the 0 to 15
// remaining bytes, zero-filled, with their count in its last byte; the blocks as Base64.
//
// The key is derived from the shared key text, a setting that client and server hold alike (never in the
// program, never logged). It is read through the key-text source: by default the environment variable
// DV_STRING_CIPHER_KEY; the session installs its own source that reads the machine setting.

// Where the key text comes from; an empty result means no key is configured.
void SetStringCipherKeySource(std::function<QByteArray()> source);

// Fills the 32-byte key from the key text. Raises Exception when no key text is configured.
void BuildStringCipherKey(QByteArray &key);

void EncryptText(const QString &plainText, QString &cipherText);
// Raises Exception("Invalid file format") for a text that is not whole blocks, or whose final block is
// not a valid length block (a damaged text or another key).
void DecryptText(const QString &cipherText, QString &plainText);
