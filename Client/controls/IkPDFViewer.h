#pragma once

// The paging and zoom of a PDF viewer as the main window's keys reach it (the viewer control of the
// documents subsystem implements it).
class IkPDFViewer
{
public:
    virtual ~IkPDFViewer() = default;
    virtual void FirstPDFPage() = 0;
    virtual void LastPDFPage() = 0;
    // Stop at the last and the first page.
    virtual void NextPDFPage() = 0;
    virtual void PrevPDFPage() = 0;
    // A change in per cent; the zoom stays within 25 to 300 per cent.
    virtual void Zoom(int Delta) = 0;
};
