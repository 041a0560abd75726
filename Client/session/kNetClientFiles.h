#pragma once

#include <QList>
#include <QString>

// The managed library's files beside the executable, its class registration, the component package the
// server can supply and the runtime checks.

// One carried file: where the program carries it and the file it becomes beside the executable. A file
// "with" the one before it is written together with it; the others are version-checked alone.
struct TCarriedFile
{
    QString Resource;
    QString FileName;
    bool WithPrevious = false;
};

// The program's carried files, in the order handled: the library, its debug symbols and its
// configuration (these two when the build carries them), then the helper libraries' places, which this
// program leaves empty (the library uses Qt's JSON, its own log and the system keyring).
const QList<TCarriedFile> &ProgramCarriedFiles();

// Writes each carried file whose version differs from the file beside the executable (folder: the
// executable's when empty), the old one moved to "Old"; registers the classes after a new library.
// Versions are read from the carried bytes in place, so an unchanged start writes nothing. A folder that
// may not be written raises 1606 naming the file.
void SyncEmbeddedNetClientFiles(const QList<TCarriedFile> &files = ProgramCarriedFiles(), const QString &folder = QString());
void SaveResourceReplacingFile(const QString &resource, const QString &fileName);

// The class registration in the user's classes tree; nothing here creates classes by it (the library is
// loaded with dlopen), but other installations read it as the system keeps it.
void RegisterNetClientComClasses(const QString &version);
QString PrepareNetClientComRegistration(const QString &folder = QString());
void RestoreNetClientComRegistration(const QString &saved);
// "Quellith, Version=<version>, Culture=neutral, PublicKeyToken=<token>"
QString NetClientAssemblyText(const QString &version);
QString NetClientClassRoot();

// The component package: "QuellithComponentsVersion.txt" beside the executable and its update from the
// server's signed zip, checked whole before anything is extracted.
QString NetClientComponentsVersion(const QString &folder = QString());
void UpdateNetClientComponents(const QString &folder = QString());

// The runtime the library needs, from the machine tree's release table. Without that key (every machine
// here: the library needs no runtime) the runtime counts as present.
QString InstalledNetFrameworks();
QString Net4ReleaseVersion();
bool IsNet48Installed();
QString CheckAddinsNetFramework();
void UpgradeChromium();
