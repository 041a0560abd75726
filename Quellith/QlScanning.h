#pragma once

#include <QString>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

// What the user chose for the scanner; empty texts and a zero resolution leave the device's own value.
struct TQlScannerSettings
{
    QString Device;
    QString Source;
    QString Mode;
    int Resolution = 0;
    QString PageSize;
    bool operator==(const TQlScannerSettings &) const = default;
};

// The settings as the user setting "twainScannerSettings" holds them: indented JSON.
QString QlScannerSettingsToJson(const TQlScannerSettings &settings);
// None for an empty or unreadable text.
std::optional<TQlScannerSettings> QlScannerSettingsFromJson(const QString &json);

// The host's store of the user setting: Read gives none when the host returned no text at all.
struct TQlScannerStore
{
    std::function<std::optional<QString>()> Read;
    std::function<void(const QString &)> Write;
};

// Shows a dialog modally and gives its result; tests answer in its place. With DV_SCAN_AUTO set every
// dialog is confirmed as it stands, for unattended runs.
using TQlDialogRunner = std::function<int(QDialog &)>;
void QlSetScanDialogRunner(TQlDialogRunner runner);

// The scanner settings dialog: settings only, or settings and scan (its button then scans).
QDialog *QlNewScannerSettingsDialog(const std::optional<TQlScannerSettings> &initial, bool withScan,
                                    QWidget *parent = nullptr);
TQlScannerSettings QlScannerSettingsOf(QDialog &settingsDialog);

// The session's scan target "scannedFile.pdf", with "(1)" and on while a file of that name exists.
QString QlScanTargetPath();

// Scans one page with the settings into a PDF file at path; false with error when no page came.
bool QlScanPages(const TQlScannerSettings &settings, const QString &path, QString &error);

// The scan with the stored settings (the scan dialog) or, when the host has none, the combined dialog
// whose settings are stored when confirmed. The path of the PDF file, empty when cancelled or failed;
// error says why a scan failed.
QString QlScanToPdfFile(const TQlScannerStore &store, const QString &target, QString &error);
// The settings dialog filled with the stored settings; only a confirmed dialog stores its settings.
void QlSetScannerSettings(const TQlScannerStore &store);
