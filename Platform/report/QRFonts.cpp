#include "Platform/report/QRFonts.h"

#include <fontconfig/fontconfig.h>

namespace {

// The system's configuration first; then the form fonts by the names the report definitions use.
const char ReportFontConfig[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <alias binding="same">
    <family>OCR-A BT</family>
    <prefer><family>OCRA</family></prefer>
  </alias>
  <alias binding="same">
    <family>OCR-A</family>
    <prefer><family>OCRA</family></prefer>
  </alias>
</fontconfig>
)";

} // namespace

void InstallReportFontConfig()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    FcConfig *config = FcConfigCreate();
    if (!config)
        return;
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8 *>(ReportFontConfig), FcTrue) ||
        !FcConfigBuildFonts(config) || !FcConfigSetCurrent(config)) {
        FcConfigDestroy(config);
        return;
    }
    // The current configuration holds its own reference now.
    FcConfigDestroy(config);
}

QString OcrSymbols(const QString &text)
{
    QString out = text;
    out.replace(QChar(0x02C7), QChar(0x2440)); // ˇ: hook
    out.replace(QChar(0x0162), QChar(0x2441)); // Ţ: chair
    out.replace(QChar(0x0155), QChar(0x2442)); // ŕ: fork
    return out;
}
