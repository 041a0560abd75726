/*
 * Gives the abstract connection base its one out-of-line member, the destructor.
 */
#include "Client/transport/TCustomRemoteServer.h"

TCustomRemoteServer::~TCustomRemoteServer() = default;
