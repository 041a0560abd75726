#pragma once

// The page window that OpenAppPage and OpenAppPageForm show, which the program's main window provides: the
// server's form (ksFormId; -1: the page at Url) over the managed data sets it works on, owned by Owner where
// that is a window, shown modally (StartHidden: first off-screen); the modal result. Unset, no page can open.
#include <functional>

class QObject;
class QString;
class TNetDataSet;

using TAppPageWindow = std::function<int(QObject *Owner, int ksFormId, const QString &Url, TNetDataSet *ParamDataSet,
                                         TNetDataSet *NetDataSet, TNetDataSet *ParentNetDataSet, bool StartHidden)>;
TAppPageWindow &AppPageWindow();
