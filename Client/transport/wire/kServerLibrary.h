#pragma once

#include <memory>

class IDispatch;

// The entry point of a server library for the "DLL" connection: the library is loaded into the client's
// process and hands out its server object for a class id. Both sides are built from this tree with one
// compiler, so the object crosses as a C++ interface.
class IServerClassFactory
{
public:
    virtual ~IServerClassFactory() = default;
    // Null when the library does not serve that class.
    virtual std::shared_ptr<IDispatch> CreateInstance() = 0;
};

// Status codes of the export.
constexpr int kServerLibraryOk = 0;
constexpr int kServerLibraryClassNotAvailable = 1;

// extern "C" int DllGetClassObject(const char16_t *classId, IServerClassFactory **factory);
// The factory belongs to the library and lives until it is unloaded.
using TDllGetClassObject = int (*)(const char16_t *classId, IServerClassFactory **factory);
constexpr const char *kDllGetClassObjectName = "DllGetClassObject";
