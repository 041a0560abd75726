/*
 * Turns a caught exception into what the user sees. InstallUiErrorHandler registers two handlers:
 * one for failures while a scope closes, which passes them to ReportUiError on the main thread,
 * and one that sorts an exception by type and composes its message through ShowActionFailure and
 * ActionFailureText.
 */
#include "Client/transport/kUiErrorHandler.h"

#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kTextEscapes.h"
#include "Client/transport/kAppExceptionHandler.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/ExitVeto.h"
#include "Platform/ui/MaskEdit.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

namespace {

QString UiErrorReason(const std::exception &e) { return FileFailureText(e); }

void ShowActionFailure(const QString &action, const QString &reason)
{
    const Exception failure(ActionFailureText(action, reason));
    if (HasAppExceptionHandler()) {
        HandleAppException(nullptr, failure);
        return;
    }
    std::fprintf(stderr, "%s\n", failure.what());
    ShowServerMessage(failure.Message());
}

} // namespace

QString ActionFailureText(const QString &action, const QString &reason)
{
    QString text = reason;
    QString tag;
    // Splits the tag off the working copy in text; reason keeps it, so the early return below
    // hands back the tagged original.
    TakeMessageTypeTag(text, tag);
    if (MessageTypeTag(tag, 1) != 1)
        return reason;
    const QString what = action.isEmpty()
                                 ? LocalizeText(kUnnamedActionFailedTextId, QStringLiteral("Dejanje ni uspelo."))
                                 : LocalizeText(kActionFailedTextId, QStringLiteral("Dejanje \"%s1%\" ni uspelo."), {action});
    QString shown = what;
    // A blank reason, as passed for an exception of unknown type, gets no reason line, only the
    // failed action and the advice.
    if (!text.trimmed().isEmpty())
        shown += QLatin1Char('\n') + LocalizeText(kFailureReasonTextId, QStringLiteral("Vzrok: %s1%"), {text.trimmed()});
    shown += QStringLiteral("\n\n") +
             LocalizeText(kFailureAdviceTextId,
                          QStringLiteral("Odpravite vzrok in poskusite znova. Če se napaka ponavlja, jo sporočite "
                                         "skrbniku sistema."));
    // The tag goes back in front so that whoever shows the text still sees its message type.
    return tag + shown;
}

void InstallUiErrorHandler()
{
    // A closing step of a scope failed: shown like a failed action. From another thread the box is
    // shown by the main thread.
    SetScopeGuardFailureHandler([](std::exception_ptr error) {
        QCoreApplication *app = QCoreApplication::instance();
        if (app && QThread::currentThread() != app->thread()) {
            // The lambda holds its own exception_ptr, which keeps the exception alive after this
            // thread has moved on; the queued call does not make it wait.
            QMetaObject::invokeMethod(app, [error] { ReportUiError(error); }, Qt::QueuedConnection);
            return;
        }
        ReportUiError(error);
    });
    SetUiErrorHandler([](std::exception_ptr error, const QString &action) {
        try {
            // Rethrowing is the way to get at the type behind an exception_ptr. The EAbort branch
            // must stay ahead of the broader one, or a cancel could end in a box.
            std::rethrow_exception(error);
        } catch (const EAbort &) {
            // the user's own cancel
        } catch (const std::exception &e) {
            // A required mask position left empty: the application's handler asks about the value.
            if (UiErrorReason(e) == MaskEditInvalidValueText() && HasAppExceptionHandler())
                HandleAppException(nullptr, e);
            else
                ShowActionFailure(action, UiErrorReason(e));
        } catch (...) {
            ShowActionFailure(action, QString());
        }
    });
}
