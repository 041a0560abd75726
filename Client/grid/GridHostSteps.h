#pragma once

// What the grid's keys and mouse ask of the frame's hosts (the screen window, the edit form, the wizard and
// the main window), answered where the frame already reaches them (TGridFrame.cpp).
class QPushButton;
class QWidget;
class TGridFrame;

// The wizard's Next button of a frame on a wizard; null elsewhere.
QPushButton *HostWizardNextButton(const TGridFrame &Frame);
// The grid becomes the control the host gives the focus back to: the screen window's or the edit form's.
void SetHostLastFocusedControl(const TGridFrame &Frame, QWidget *Control);
// Whether the main window's selected program-tree node has a child of that id.
bool MainTreeHasChild(int ksProgTreeId);
// Expands the main window's selected node and selects its child of that id, the focus going to its grid.
void SelectMainTreeChild(int ksProgTreeId);
