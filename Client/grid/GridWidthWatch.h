#pragma once

// Runs a handler whenever a widget's width changes, the way a panel's resize handler re-flows its rows.
// A change of height alone (the handler setting the panel's own height) and a change made while the
// handler runs call nothing. The handler runs once the pass that resized the widget is over: a layout
// placing the widget and its neighbours would otherwise finish with the heights it had before and drop
// the handler's new ones (the filter buttons stayed below the filter area, out of sight).
#include <functional>

class QWidget;

void WatchWidth(QWidget *widget, std::function<void()> onWidthChange);
