#pragma once

#include <QString>

#include <functional>

class TChromiumBrowser;

// The page messages every browser host answers alike, and the small settings the client keeps in the
// registry store. Messages that reach the session (a re-login, variables, the tracked collection) are
// answered only for pages of the session server's origin; any other page gets "Error".

// True when the message was handled; ReplyData is the answer.
bool HandleBrowserMessage(TChromiumBrowser *Browser, const QString &Id, const QString &Data, QString &ReplyId,
                          QString &ReplyData);

// The managed library's browser calls; tests set their own.
struct TBrowserMessageSeams
{
    std::function<void(int instance)> ChromiumSetFocus;
    std::function<void(int instance)> FreeChromium;
    std::function<void()> LoadDefaultChromiumBrowser;
};
TBrowserMessageSeams &BrowserMessageSeams();

// Scheme, host and port of a page and of the session's server agree.
bool IsSessionOrigin(const QString &pageUrl);

void SaveSystemVersion(const QString &Version);
int GetDefaultPdfPreviewZoom();
void SetDefaultPdfPreviewZoom(int Zoom);
// The browser emulation value of the program (kept for the settings it belongs to; the embedded
// browser here has no emulation modes).
void SetBrowserEmulation();
int BrowserEmulationFor(const QString &version, const QString &svcVersion);
// Every entry of the archive under Folder (created with its parents); entries that would leave it are
// not extracted. Raises the zip layer's errors.
void UnzipToFolder(const QString &ZipFileName, const QString &Folder);
