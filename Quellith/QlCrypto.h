#pragma once

// The certificate services of the client object and the page modules: finding a certificate by thumbprint
// in the user's or the machine's personal store, the user's choice of one, signing a hash, signing XML with
// a certificate of a store, and the AES texts under the library's key.

#include "Platform/pki/PkiCertificate.h"

#include <QString>

#include <vector>

struct TQlCertificateInfo;

// The store name of the machine's store of that name (a folder beside the user's stores).
QString QlMachineStoreName(const QString &storeName);
// The certificate of the thumbprint (trimmed, blanks removed, letter case ignored) in a store; null when
// the store does not hold it or the thumbprint is empty.
TPkiCertificatePtr QlFindCertificateIn(const QString &storeName, const QString &thumbprint);
// The user's personal store first, then the machine's.
TPkiCertificatePtr QlFindCertificate(const QString &thumbprint);

// The user picks one of the certificates in a dialog with the title and text; its thumbprint, or "".
QString QlChooseCertificate(const QString &title, const QString &text, const std::vector<TQlCertificateInfo> &list);
// `SelectCertificateInBase64`: the chosen valid client-authentication certificate as Base64 DER, or "".
QString QlSelectCertificateInBase64(const QString &title, const QString &messageText);

// `SignHash`: the Base64 hash signed unchanged with the certificate's RSA key (PKCS#1 v1.5), the digest
// named by the hash's length: 20 SHA-1, 32 SHA-256, 48 SHA-384, 64 SHA-512.
QString QlSignHash(const QString &thumbprint, const QString &hashBase64);

// The page module's XML signing with a certificate of the personal store of a location (1 the user's,
// 2 the machine's): the whole document, enveloped, the certificate with its issuer, serial and subject.
QString QlSignXmlWithStoreCertificate(const QString &xml, const QString &thumbprint, int storeLocation);

// AES-256-CBC texts under the key of the machine value "AESKey": the IV's Base64 (24 characters) followed
// by the cipher text's Base64. Both fail with a clear text when the key is not set.
QString QlAesEncrypt(const QString &text);
QString QlAesDecrypt(const QString &text);
