#pragma once

// The action list of a form: suspended while the form is hidden behind another tab, so that its shortcuts
// do not fire on a form the user does not see.
enum class TActionManagerState { asNormal, asSuspended };

struct TActionManager
{
    TActionManagerState State = TActionManagerState::asNormal;
};
