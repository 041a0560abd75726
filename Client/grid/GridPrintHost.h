#pragma once

// What a grid frame's print commands hand the window that prints grids: the screen window prints its master
// and detail frames (TGridScreenHost::PrintGridFrames), the main window a frame of another host alone
// (IksGridMainHost::PrintGridFrames).
#include <QString>

class TGridFrame;
class TGridScreenHost;

struct TGridPrintJob
{
    int ReportPurpose = 2;
    int PrintMode = 2; // 1 preview, 2 print, 4 a file whose name comes back, 5 e-mail
    int ksReportId = -1;
    TGridFrame *MasterFrame = nullptr;
    TGridFrame *DetailFrame = nullptr;
    // The screen window that holds the frames; null for a frame of an edit form, wizard or the info desk.
    TGridScreenHost *Window = nullptr;
    QString Language;
    QString ReportFileName; // in and out
    QString DocData;
};

// The frame's filters with a value, as the print, paste and document requests carry them.
class TXMLBody;
void WriteFrameFilterValues(TGridFrame &Frame, const TXMLBody &Body, bool WithModifiedByUser);
