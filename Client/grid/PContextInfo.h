#pragma once

// A parsed link or context: what to open (action type, view, position, the actions per level, the active
// page and control, filters, file names, parameters). The link parser of the main window fills it; the
// grid frame reads it when it arranges and loads.
struct PContextInfo
{
};
