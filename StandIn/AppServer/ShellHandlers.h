#pragma once

class THandlerRegistry;

// The main window's requests: the about box (122: "version|date" of the server in ClientData) and the
// import of a user certificate (172: the certificate of the SELECT_CERT_FILE message, kept per user in
// dv_user_certificate, answered with a type-2 message).
void RegisterShellHandlers(THandlerRegistry &registry);
