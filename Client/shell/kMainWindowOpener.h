#pragma once

#include <functional>

class QWidget;

// The last step of a complete log-in opens the main window through this one seam; it becomes the
// program's main window. Until the main window is set here, the placeholder of MainPlaceholder.cpp opens:
// it names the user, the database and the session's language.
extern std::function<void()> OpenMainWindow;

// Opens the placeholder main window of the logged-in session.
void OpenMainPlaceholder();
// The placeholder while it is open, else null.
QWidget *MainPlaceholderWindow();
