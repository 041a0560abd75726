#pragma once

class THandlerRegistry;

// Registers the translation of a metadata value (139) and the server-side test of a condition (169).
void RegisterSessionServiceHandlers(THandlerRegistry &registry);
