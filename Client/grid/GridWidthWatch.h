#pragma once

// Runs a handler whenever a widget's width changes, the way a panel's resize handler re-flows its rows.
// A change of height alone (the handler setting the panel's own height) and a change made while the
// handler runs call nothing.
#include <functional>

class QWidget;

void WatchWidth(QWidget *widget, std::function<void()> onWidthChange);
