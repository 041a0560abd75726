// The engine's switches for the test run, set before the application object exists: no sandbox (test
// machines and containers give it no namespaces), no GPU on the offscreen platform.
#include "Platform/web/WebEngine.h"

#include <QByteArray>
#include <QtGlobal>

namespace {

struct TWebTestSetup
{
    TWebTestSetup()
    {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-dev-shm-usage --no-first-run");
        PrepareWebEngine();
    }
} webTestSetup;

} // namespace

// The engine's own code frees some objects through a base of another size (inside the library, not
// ours); the sanitizer's check of that is off for this executable only.
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
