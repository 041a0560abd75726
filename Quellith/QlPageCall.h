#pragma once

// A call of a page's script function by name with its arguments, as the page modules make it from any
// thread; the browser carries it to the page's window thread.

#include <QString>
#include <QVariantList>

#include <functional>

using TQlPageCall = std::function<void(const QString &function, const QVariantList &arguments)>;
