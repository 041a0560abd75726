#pragma once

class TMain;

// Makes the main window's drop-down mode the lookups' chooser (Client/actions/kDropDownChooser.h) while
// Main is the program's main window; the next main window takes over, and Main's going clears it.
void RegisterDropDownChooser(TMain *Main);
void UnregisterDropDownChooser(TMain *Main);
