// The data module's embedded browsers: the default instance prepared in advance and the end of them all.
#include "Client/session/TksDM.h"

#include "Client/controls/TChromiumBrowser.h"
#include "Client/transport/TNetClient.h"

#include <mutex>

// A handler of 0 stands for no default instance, and FreeChromiumBrowsers tests for it.
void TksDM::LoadDefaultChromiumBrowser()
{
    if (!UseChromiumBrowser || !NetClient) {
        DefaultChromiumBrowserHandler = 0;
        return;
    }
    const QString address = NetClient->GetDefaultFormAppPage();
    NetClient->InitChromium();
    DefaultChromiumBrowserHandler = quintptr(NetClient->GetChromium(address));
}

void TksDM::FreeChromiumBrowsers()
{
    if (DefaultChromiumBrowserHandler != 0)
        NetClient->FreeChromium(int(DefaultChromiumBrowserHandler));
    DefaultChromiumBrowserHandler = 0;
    for (;;) {
        TChromiumBrowser *panel = nullptr;
        {
            std::lock_guard<std::mutex> lock(ChromiumBrowserListMutex());
            if (ChromiumBrowserList.isEmpty())
                break;
            // Taken off under the lock but freed outside it, because the panel's
            // FreeChromiumBrowser locks the same mutex.
            panel = ChromiumBrowserList.takeLast();
        }
        panel->FreeChromiumBrowser();
    }
    // Comes last, after the default instance and those of the listed panels are given back.
    NetClient->ShutdownChromium();
}
