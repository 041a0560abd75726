#pragma once

#include "Platform/rtl/Exception.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The registry store: the client's settings trees (HKCU, HKLM), kept here in files (the format
// is described in docs/registry-files.md). Key paths keep their backslashes and compare ignoring case.
//
// HKEY_CURRENT_USER lives in the user's configuration folder, HKEY_LOCAL_MACHINE in a machine folder that
// ordinary users may not write. HKEY_CLASSES_ROOT is a view: "Software\Classes" of the user's tree over the
// same key of the machine tree; it writes into the user's part.
//
// Every call goes to the file (re-read when it changed on disk) under a lock, so that two threads or two
// processes may use the store at once; each change is written to a temporary file and renamed over the old.

enum class TRegRoot { ClassesRoot, CurrentUser, LocalMachine };

inline constexpr TRegRoot HKEY_CLASSES_ROOT = TRegRoot::ClassesRoot;
inline constexpr TRegRoot HKEY_CURRENT_USER = TRegRoot::CurrentUser;
inline constexpr TRegRoot HKEY_LOCAL_MACHINE = TRegRoot::LocalMachine;

enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class ERegistryException : public Exception
{
public:
    using Exception::Exception;
};

// A key of the store opened for reading or writing.
class TRegistry
{
public:
    explicit TRegistry(TRegRoot root = HKEY_CURRENT_USER);
    ~TRegistry();
    TRegistry(const TRegistry &) = delete;
    TRegistry &operator=(const TRegistry &) = delete;

    TRegRoot RootKey() const { return root; }
    void SetRootKey(TRegRoot value); // closes the open key
    // The open key's path without a leading backslash; empty when none (or the root) is open.
    QString CurrentPath() const { return currentPath; }
    bool HasCurrentKey() const { return open; }

    // A key starting with "\" is taken from the root, any other from the open key. OpenKey asks for write
    // access: on a tree the user may not write it gives false, so callers fall back to reading.
    bool OpenKey(const QString &key, bool canCreate);
    bool OpenKeyReadOnly(const QString &key);
    void CloseKey();

    bool KeyExists(const QString &key);
    bool ValueExists(const QString &name);
    bool HasSubKeys();
    TRegDataType GetDataType(const QString &name);
    // Bytes of the value's data (strings as UTF-16 with their closing zero, integers 4); -1 when missing.
    int GetDataSize(const QString &name);

    // A missing value reads as ""; a value of another type raises.
    QString ReadString(const QString &name);
    // Missing values and values of another type raise.
    int ReadInteger(const QString &name);
    bool ReadBool(const QString &name);
    QByteArray ReadBinaryData(const QString &name);

    // Writes raise ERegistryException when no key is open for writing or the file cannot be written.
    void WriteString(const QString &name, const QString &value);
    void WriteExpandString(const QString &name, const QString &value);
    void WriteInteger(const QString &name, int value);
    void WriteBool(const QString &name, bool value);
    void WriteBinaryData(const QString &name, const QByteArray &value);

    // Subkey names sorted ignoring case; value names in the order they were first written.
    QStringList GetKeyNames();
    QStringList GetValueNames();

    // False when the value is missing or the key is read-only.
    bool DeleteValue(const QString &name);
    // Deletes the key with all its subkeys; false when it is missing or may not be changed.
    bool DeleteKey(const QString &key);

private:
    QString Resolve(const QString &key) const;

    TRegRoot root;
    QString currentPath;
    bool open = false;
    bool writable = false;
};

namespace RegistryDetail {
class TreeFile;
}

// The writes to a root's tree from its start to Commit (or its end) go to the file at once, under one
// lock: a profile of twenty values is one write, not twenty. Meanwhile the tree is this thread's alone.
// Commit raises ERegistryException when the file cannot be written; the end without Commit writes what
// changed and stays silent.
class TRegistryBatch
{
public:
    explicit TRegistryBatch(TRegRoot root);
    ~TRegistryBatch();
    TRegistryBatch(const TRegistryBatch &) = delete;
    TRegistryBatch &operator=(const TRegistryBatch &) = delete;
    void Commit();

private:
    RegistryDetail::TreeFile *file = nullptr;
    QString path;
};

// Where the trees are kept. DV_REGISTRY_ROOT moves both (to its "user" and "machine" subfolders);
// DV_REGISTRY_MACHINE_DIR moves the machine folder alone.
QString RegistryUserFolder();
QString RegistryMachineFolder();
// The file holding a tree; HKEY_CLASSES_ROOT has none of its own and gives the user's file.
QString RegistryFilePath(TRegRoot root);
// Whether this process may change the machine tree: its folder must be writable, and
// DV_REGISTRY_MACHINE_READONLY=1 takes the right away (so that tests run by an administrator see the
// refusal an ordinary user gets).
bool RegistryMachineWritable();
QString RegRootName(TRegRoot root);
