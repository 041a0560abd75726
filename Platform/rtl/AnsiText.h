#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// The 8-bit code page of the server's and the stored files' texts (Windows-1250, Central European). Characters it cannot hold
// become "?"; bytes it leaves undefined map to the code point of the same number.
QByteArray ToAnsi(QStringView text);
inline QByteArray ToAnsi(const QString &text) { return ToAnsi(QStringView(text)); }
QString FromAnsi(const QByteArray &bytes);
