#pragma once

// Installer packages made on the spot for tests: a zip of package.json and files, signed by a test
// publisher. Header only; a test folder that uses it links PkgConfig::LIBZIP and OpenSSL::Crypto.

#include "Platform/os/Installer.h"
#include "tests/support/TestPublisher.h"

#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <list>
#include <utility>
#include <vector>

using TZipEntries = std::vector<std::pair<QByteArray, QByteArray>>;

// The bytes of a zip holding the entries (stored names as given, so a test may name "../x").
inline QByteArray ZipBytes(const TZipEntries &entries)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("p.zip")));
    int err = 0;
    zip_t *z = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    std::list<QByteArray> keep;
    for (const auto &[name, content] : entries) {
        keep.push_back(content);
        zip_source_t *src = zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        zip_file_add(z, name.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    }
    zip_close(z);
    QFile f(dir.filePath(QStringLiteral("p.zip")));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

inline TPackageManifest TestManifest(const QString &productCode, const QString &upgradeCode, const QString &version,
                                     const QString &name = QStringLiteral("Test Product"))
{
    TPackageManifest m;
    m.ProductCode = productCode;
    m.UpgradeCode = upgradeCode;
    m.ProductName = name;
    m.Version = version;
    return m;
}

// The signed zip with one byte of its content altered (a byte of the signer's certificate carried along
// would change nothing: the publisher is pinned by the certificate the check is given).
inline QByteArray WithAlteredZipByte(QByteArray signedZip)
{
    const qsizetype zip = signedZip.indexOf("PK\x03\x04");
    const qsizetype at = zip < 0 ? signedZip.size() / 2 : zip + 40;
    signedZip[at] = char(signedZip[at] ^ 0x20);
    return signedZip;
}

// The signed package of the manifest and the files.
inline QByteArray SignedPackage(const TTestPublisher &publisher, const TPackageManifest &manifest, TZipEntries files = {})
{
    files.insert(files.begin(), {QByteArray(PackageManifestName), PackageManifestJson(manifest)});
    return publisher.Sign(ZipBytes(files));
}
