#pragma once

// The classes objects are created from by class id: class objects the running program registers
// (looked at first), then the in-process servers registered for the current user in the registry
// store, HKEY_CURRENT_USER\Software\Classes\CLSID\{id}\InprocServer32, whose default value names the
// library (the machine's entries are read below the user's).

#include "Client/transport/kManagedBridge.h"

#include <functional>

// Registers a library as the in-process server of a class, with its ProgID.
void RegisterInprocServer(const QlGuid &classId, const QString &progId, const QString &libraryFile);
bool UnregisterInprocServer(const QlGuid &classId, const QString &progId);
// The library registered for the class; empty when none.
QString InprocServerOf(const QlGuid &classId);

// The library the managed runtime host ("mscoree.dll" as a class's in-process server) loads for an
// assembly text ("Quellith, Version=..."): lib<name>.so in folder; empty for a name that is no plain file
// name.
QString ManagedHostLibrary(const QString &assembly, const QString &folder);

// A class object of the running program: answers CreateInstance for one class.
using TQlClassObjectFactory = std::function<QlStatus(const QlGuid &iid, void **object)>;
int RegisterClassObject(const QlGuid &classId, TQlClassObjectFactory factory);
void RevokeClassObject(int cookie);

// An object of a registered class, queried for iid. EOleSysError "Class not registered" when no one
// serves the class; the library's own failures as EOleSysError with their status.
TQlPtr<IQlUnknown> CreateComObject(const QlGuid &classId, const QlGuid &iid);

template <class I>
TQlPtr<I> CreateComObjectAs(const QlGuid &classId, const QlGuid &iid)
{
    TQlPtr<IQlUnknown> p = CreateComObject(classId, iid);
    // CreateComObject hands out the pointer QueryInterface gave for iid, which is an I.
    I *intf = reinterpret_cast<I *>(p.get());
    return TQlPtr<I>(intf, p.Module(), true);
}
