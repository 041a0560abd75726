/*
 * Keeps a per-thread flag that a scope object raises and later restores, so scopes can nest.
 */
#include "StandIn/AppServer/NewerServerScope.h"

namespace {

thread_local bool throughNewerServer = false;

} // namespace

bool ThroughNewerServer() { return throughNewerServer; }

TNewerServerScope::TNewerServerScope() : previous(throughNewerServer) { throughNewerServer = true; }

TNewerServerScope::~TNewerServerScope() { throughNewerServer = previous; }
