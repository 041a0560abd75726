#pragma once

#include <functional>

// The whole program as Dalvenor runs it: the command-line checks, the log-in form, the main window and its
// message loop, until the program ends; gives the exit code.
int DalvenorMain(int argc, char *argv[]);

// Called once the application object exists, before the log-in form: the walk tests start their user
// there, in the program as it starts.
extern std::function<void()> ProgramStartedHook;
