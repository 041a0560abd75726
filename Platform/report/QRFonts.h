#pragma once

#include <QString>

// The program's own font configuration: the system's, and the names the pre-printed forms ask for
// mapped to the fonts installed here ("OCR-A BT" to the OCR-A font of fonts-ocr-a). Installed once,
// before the first text is measured; later calls do nothing.
void InstallReportFontConfig();

// The OCR line's separator characters as the report texts carry them ("ˇ", "Ţ", "ŕ": the slots of the
// OCR font's hook, chair and fork in its legacy code page) turned into the symbols themselves
// (U+2440, U+2441, U+2442), which the installed OCR-A font draws.
QString OcrSymbols(const QString &text);
