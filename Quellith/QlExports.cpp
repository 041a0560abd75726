// The library's exported functions and its version block. Built once per variant of the library (the
// tests build one without GetNetClient to exercise the host's class fallback).

#include "Quellith/QlChromium.h"
#include "Quellith/QlControls.h"
#include "Quellith/QlNetClient.h"
#include "Quellith/QlNetDataSet.h"

#ifndef QL_FILE_VERSION
// Must be a string literal, since the version block below joins it with its neighbours at compile
// time.
#define QL_FILE_VERSION "0.0.0.0"
#endif

// The version the host compares before it writes its copy of the library beside itself.
extern "C" __attribute__((used, visibility("hidden"))) const char kQuellithVersionBlock[] =
        "\0DV-VERSION-INFO\0FileVersion=" QL_FILE_VERSION "\0ProductVersion=" QL_FILE_VERSION "\0";

namespace {

// Runs make for an exported function and turns exceptions into a status, as none may cross the
// library's border. The caller receives the reference the object was created with, so no AddRef
// follows, and finds null in out after a failure.
template <class Interface, class Make>
QlStatus Construct(Interface **out, Make make) noexcept
{
    if (!out)
        return QL_E_POINTER;
    *out = nullptr;
    try {
        *out = make();
        return QL_S_OK;
    } catch (const std::bad_alloc &) {
        return QL_E_OUTOFMEMORY;
    } catch (...) {
        return QL_E_FAIL;
    }
}

// The class object of one class: makes new objects and hands out the interface asked for.
class TQlClassFactory final : public IQlClassFactory, public TQlComObject
{
public:
    explicit TQlClassFactory(const QlGuid &classId) : classId(classId) {}
    QL_UNKNOWN_MEMBERS

    QlStatus CreateInstance(const QlGuid &iid, void **object) noexcept override
    {
        if (!object)
            return QL_E_POINTER;
        *object = nullptr;
        IQlUnknown *made = nullptr;
        try {
            // The controls have several bases, so each object is first cast to its main interface,
            // which leads to one definite IQlUnknown.
            if (QlSameGuid(classId, CLSID_NetClient))
                made = static_cast<INetClient *>(new TQlNetClient);
            else if (QlSameGuid(classId, CLSID_NetDataSet))
                made = static_cast<INetDataSet *>(new TQlNetDataSet);
            else if (QlSameGuid(classId, CLSID_NetField))
                made = static_cast<INetField *>(new TQlNetField);
            else if (QlSameGuid(classId, CLSID_Chart))
                made = static_cast<AxChart *>(new TQlChart);
            else if (QlSameGuid(classId, CLSID_Scheduler))
                made = static_cast<AxScheduler *>(new TQlScheduler);
            else
                return QL_CLASS_E_CLASSNOTAVAILABLE;
        } catch (...) {
            // Whatever a constructor throws is reported as lack of memory here, while Construct
            // tells the two cases apart.
            return QL_E_OUTOFMEMORY;
        }
        // A successful QueryInterface adds the host's reference, and Release then gives up the one
        // from creation. If the interface is not supported, that Release is the last one and the
        // object goes away.
        const QlStatus s = made->QueryInterface(iid, object);
        made->Release();
        return s;
    }

private:
    void *QueryInterfaceImpl(const QlGuid &iid)
    {
        // Both identifiers get the same pointer, as COM expects one fixed IQlUnknown address per
        // object.
        if (QlSameGuid(iid, IID_IQlUnknown) || QlSameGuid(iid, IID_IQlClassFactory))
            return static_cast<IQlClassFactory *>(this);
        return nullptr;
    }
    QlGuid classId;
};

// This list and the chain in CreateInstance must name the same classes. One missing here is
// refused before a factory is made; one missing there gets a factory that cannot create it.
bool Served(const QlGuid &classId)
{
    for (const QlGuid &g : {CLSID_NetClient, CLSID_NetDataSet, CLSID_NetField, CLSID_Chart, CLSID_Scheduler})
        if (QlSameGuid(g, classId))
            return true;
    return false;
}

} // namespace

#ifndef QL_WITHOUT_GETNETCLIENT
// With QL_WITHOUT_GETNETCLIENT defined the function is not exported, and the client object is then
// reached through QlGetClassObject with CLSID_NetClient.
QL_EXPORT QlStatus GetNetClient(INetClient **client) noexcept
{
    return Construct(client, [] { return static_cast<INetClient *>(new TQlNetClient); });
}
#endif

QL_EXPORT QlStatus GetNetChart(AxChart **chart) noexcept
{
    return Construct(chart, [] { return static_cast<AxChart *>(new TQlChart); });
}

QL_EXPORT QlStatus GetNetScheduler(AxScheduler **scheduler) noexcept
{
    return Construct(scheduler, [] { return static_cast<AxScheduler *>(new TQlScheduler); });
}

QL_EXPORT QlStatus QlGetClassObject(const QlGuid *classId, const QlGuid *iid, void **object) noexcept
{
    if (!classId || !iid || !object)
        return QL_E_POINTER;
    *object = nullptr;
    if (!Served(*classId))
        return QL_CLASS_E_CLASSNOTAVAILABLE;
    TQlClassFactory *factory = nullptr;
    try {
        factory = new TQlClassFactory(*classId);
    } catch (...) {
        return QL_E_OUTOFMEMORY;
    }
    // The same exchange of references as in CreateInstance: the host keeps the one from
    // QueryInterface, and a refused interface leaves no factory behind.
    const QlStatus s = factory->QueryInterface(*iid, object);
    factory->Release();
    return s;
}

QL_EXPORT QlStatus QlGetChromiumEventUrl(QlText *url) noexcept
{
    if (!url)
        return QL_E_POINTER;
    return QlChromiumEventUrl(*url) ? QL_S_OK : QL_E_FAIL;
}

QL_EXPORT QlStatus QlGetChromiumWindow(int32_t instance, QWidget **window) noexcept
{
    if (!window)
        return QL_E_POINTER;
    *window = QlChromiumWindow(instance);
    // The status does not tell whether that instance has a window, so the host has to look at the
    // pointer.
    return QL_S_OK;
}
