// The session's two local logs and the application's exception handler.
#include "Client/session/TksDM.h"

#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kMaskValidation.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/transport/TNetClient.h"
#include "Client/transport/kAppExceptionHandler.h"
#include "Client/transport/kLogMasking.h"
#include "Platform/rtl/DateFormat.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/MaskEdit.h"

#include <QCoreApplication>
#include <QEvent>

#include <cmath>
#include <exception>

namespace {

qint64 WholeMilliseconds(TDateTime from, TDateTime to)
{
    // Days as doubles carry about a microsecond of noise at today's dates: round, do not cut.
    return std::llround((to.Value() - from.Value()) * MSecsPerDay);
}

QString MessageOf(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

// Hands the platform's setting changes to the data module.
class TSettingChangeFilter : public QObject
{
public:
    TSettingChangeFilter(TksDM *dm) : QObject(dm), dm(dm) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance())
            dm->AppSettingChange();
        return false;
    }

private:
    TksDM *dm;
};

const QString kMaskErrorMessage = MaskEditInvalidValueText();

} // namespace

QString TksDM::ClientLogFolder() const
{
    return GetClientDataLocalAppDataPath() + QStringLiteral("Log/");
}

void TksDM::_ClientLog(const QString &Msg, bool Rewrite, bool ForceLog, const QString &StackTrace)
{
    if (!ForceLog && !DebugMode)
        return;
    try {
        // Request and reply texts may pass through here: no password or certificate reaches the file.
        const QString message = MaskSecretElements(Msg);
        QString entry = message;
        if (!StackTrace.isEmpty())
            entry += QStringLiteral("\r\n") + StackTrace;
        AppendLineToFile(ClientLogFolder() + QStringLiteral("ClientRequest.log"),
                         FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss.zzz"), Now()) + QLatin1Char(' ') + entry,
                         Rewrite);
        if (NetClient)
            NetClient->ReportLog(DebugMode ? QStringLiteral("Debug") : QStringLiteral("Error"), message, StackTrace);
    } catch (const std::exception &) {
        // This is the log itself: there is nowhere left to report that it cannot be written.
    }
}

void TksDM::_ClientTimeLog(const QString &Msg, int LogType, const QString &FileName)
{
    if (!DebugMode)
        return;
    _ClientLog(Msg);
    try {
        const QString file = FileName.isEmpty() ? ClientLogFolder() + QStringLiteral("ClientRequest.csv") : FileName;
        const TDateTime now = Now();
        const QString stamp = FormatDateTime(QStringLiteral("yyyy mm dd hh:nn:ss.zzz"), now) + QLatin1Char(';') + Msg;
        if (LogType == 0) {
            BreakMessage = now;
            AppendLineToFile(file, QStringLiteral("Date and time;") + QStringLiteral("Operation;Operation msec;Overall msec"),
                             true);
            AppendLineToFile(file, stamp + QStringLiteral(";0;0"), false);
        } else if (LogType == 1) {
            BreakMessage = now;
            AppendLineToFile(file, QString(), false);
            AppendLineToFile(file, stamp + QStringLiteral(";0;0"), false);
        } else {
            AppendLineToFile(file, stamp + QLatin1Char(';') + QString::number(WholeMilliseconds(LastMessage, now)) +
                                           QLatin1Char(';') + QString::number(WholeMilliseconds(BreakMessage, now)),
                             false);
        }
        if (NetClient)
            NetClient->ReportLog(QStringLiteral("DEBUG"), MaskSecretElements(Msg), QString());
        LastMessage = now;
    } catch (const std::exception &e) {
        _ClientLog(QStringLiteral("The time log cannot be written: ") + MessageOf(e), false, true);
    }
}

void TksDM::AppException(QObject *, const std::exception &E, const QString &StackTrace)
{
    try {
        const QString message = MessageOf(E);
        if (message != kMaskErrorMessage) {
            _ClientLog(QStringLiteral("Unhandled exception: ") + message, false, true, StackTrace);
            ShowServerMessage(message);
            return;
        }
        // The active control failed its edit mask: check the value against the mask that keeps literals.
        TMaskedEditFailure failure;
        if (!ActiveMaskedEdit || !ActiveMaskedEdit(failure))
            return;
        QString mask = failure.EditMask;
        mask.replace(QStringLiteral(";0;"), QStringLiteral(";1;"));
        const QString text = failure.Text.trimmed();
        QString check;
        if (ValidateMaskedValue(text, mask, failure.FieldCaption, check, true))
            return;
        const QString question = LocalizeEncodedText(check, LocalizationSourceLanguage(), nullptr);
        if (ConfirmOkCancel(QString(), question))
            return; // the user corrects the value
        if (text.isEmpty()) {
            if (failure.ClearUnmodified)
                failure.ClearUnmodified();
        } else if (failure.RevertToOld) {
            failure.RevertToOld();
        }
    } catch (const std::exception &e) {
        // The handler of last resort must not raise; what failed in it goes to the log.
        _ClientLog(QStringLiteral("The exception handler failed: ") + MessageOf(e), false, true);
    } catch (...) {
        _ClientLog(QStringLiteral("The exception handler failed."), false, true);
    }
}

void TksDM::AppSettingChange() { NormalizeShortDateFormat(); }

void TksDM::InstallAppHandlers()
{
    SetAppExceptionHandler([this](QObject *sender, const std::exception &e, const QString &stackTrace) {
        AppException(sender, e, stackTrace);
    });
    // What a control's handler catches reaches the user through kUiErrorHandler, installed at start-up.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(new TSettingChangeFilter(this));
}

void TksDM::RemoveAppHandlers()
{
    SetAppExceptionHandler(nullptr);
}
