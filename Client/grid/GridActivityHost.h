#pragma once

// What an object activity run asks of the windows around a grid frame: the record edit form that holds it
// (saving before the activity, showing its record again after it) and the main window (a new screen
// window, closing the one that holds the frame). The shell installs them; unset, a step is skipped.
#include <functional>

class QString;
class TGridFrame;

struct TGridActivityHost
{
    // Saves the edit form that holds the frame; false ends the run.
    std::function<bool(TGridFrame &Frame)> SaveParentEdit;
    // Shows the edit form's record again; with Refetch the form reloads it from the server first.
    std::function<void(TGridFrame &Frame, bool Refetch)> ShowParentEdit;
    // Opens a new screen window for the screen with root filters from the frame's current row.
    std::function<void(TGridFrame &Frame, int ksScreenId, const QString &Init_SetFieldNames)> OpenScreen;
    // Closes the screen window that holds the frame, when it stands in a tab of the main window.
    std::function<void(TGridFrame &Frame)> CloseScreen;
};
TGridActivityHost &GridActivityHost();
