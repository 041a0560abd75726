#pragma once

class QWebEngineProfile;

// Runs before the application object exists: the engine shares the application's GL contexts and the
// window.external scheme is known to it. A process running as root cannot keep the engine's sandbox,
// so there the sandbox is switched off.
void PrepareWebEngine();

// The one profile of the embedded browsers: in memory only, so pages leave no disk cache and no
// persistent cookies behind. It carries the window.external scheme's handler.
QWebEngineProfile *WebProfile();
