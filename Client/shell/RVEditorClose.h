#pragma once

// The close handler the data module gives the rich-text document editor.

class TRVEditor;

// Lets the editor finish, removes its tab from the main window (the focus going to the form it was opened
// for, pinned tabs kept) and, when it carries a check-in activity, runs that activity on the document; a
// document of the activities 1022 and 3911 is rendered first and its rendered file goes with it. The
// editor is freed afterwards.
void RVEditor_OnClose(TRVEditor *Sender);
