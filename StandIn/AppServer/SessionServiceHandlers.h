#pragma once

#include <QString>

class THandlerRegistry;
class TRequestContext;

// The language of the request's user ("SVN", "USA", ...).
QString SessionLanguage(TRequestContext &ctx);

// Registers the translation of a metadata value (139) and the server-side test of a condition (169).
void RegisterSessionServiceHandlers(THandlerRegistry &registry);
// The fault switch of the tests: request types listed in dv_meta's "failing_request_types" answer with a
// level-1 error.
void CheckFaultSwitch(TRequestContext &ctx);
