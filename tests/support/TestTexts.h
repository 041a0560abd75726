#pragma once

// Texts as the cases compare and print them: a text as gtest shows it, a UTF-8 literal as a text.
#include <QString>

#include <string>

inline std::string Text(const QString &s) { return s.toStdString(); }
inline QString U(const char *utf8) { return QString::fromUtf8(utf8); }
