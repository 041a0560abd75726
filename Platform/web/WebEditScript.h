#pragma once

// The editing layer's script (it needs qwebchannel.js before it).
extern const char *const kWebEditScript;
