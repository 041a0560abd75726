// Reply messages about PDF documents and certificates: signing a PDF file on the user's computer (42) or
// one the server sends (53), the signing preview (65), scanning to PDF (66), and the questions whose yes
// signs a hash (50, 58).
#include "Client/session/TksDM.h"
#include "Client/session/TksDMReplySteps.h"

#include "Client/documents/TPDFPreviewFrm.h"
#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/kNetClientCalls.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/helpers/kStyleSettings.h"
#include "Client/helpers/kTextEscapes.h"
#include "Client/session/kPdfKit.h"
#include "Client/transport/TNetClient.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/Colors.h"
#include "Platform/ui/DialogService.h"

#include <QFile>
#include <QPushButton>

namespace {

// Blanks around the number are allowed, but the whole text must be a number: " 12 " gives 12,
// while "12a" and an empty text give the fallback.
int IntOr(const QString &text, int fallback)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

void ShowSignFailure(TksDM &dm, const QString &outcome)
{
    ShowErrorBox(dm.DoLocalize(1156, QStringLiteral("Napaka pri podpisovanju PDF datoteke: ") + outcome));
}

// Signs a file that already lies on this computer. Refusal, missing TLS and a failed signature all
// end the walk before the message is marked.
TStepEnd SignLocalFileStep(TReplyWalk &w)
{
    TksDM &dm = w.DM;
    w.Append(w.Localized(w.Text("MsgCaption")));
    const QString target = dm.ParsePathConsts(w.Text("MsgCaption"));
    // After the path constants are replaced, the caption reads input¤output¤thumbprint. From
    // "a.pdf¤b.pdf¤AB12" come a.pdf, b.pdf and AB12; parts that are left out stay empty.
    const QString input = target.section(QStringLiteral("¤"), 0, 0);
    const QString rest = target.contains(QStringLiteral("¤")) ? target.section(QStringLiteral("¤"), 1) : QString();
    const QString output = rest.section(QStringLiteral("¤"), 0, 0);
    const QString thumbprint = rest.contains(QStringLiteral("¤")) ? rest.section(QStringLiteral("¤"), 1) : QString();
    // The file is signed only when the user agrees, the file named.
    if (!SigningAllowed(dm) || ConfirmDelete(dm.DoLocalize(-1, QStringLiteral("Podpišem datoteko %s1%?"), {input})) != IDYES)
        return TStepEnd::Ended;
    // The outcome is a text: exactly OK means success, and anything else is shown as the reason of
    // the failure. The last two values are those that the server document step uses when its
    // numbers are missing.
    const QString outcome = NetClientSignPdfOutcome(input, output, thumbprint, false, 0, -1);
    if (outcome != QLatin1String("OK")) {
        ShowSignFailure(dm, outcome);
        return TStepEnd::Ended;
    }
    // The request is repeated only if ksViewId is 1, and any other value withdraws a repeat that
    // was set before.
    w.MustRepeat = w.Text("ksViewId").trimmed() == QLatin1String("1");
    w.Mark();
    w.ClearSentTexts({TSentText::MsgCaption});
    return TStepEnd::Normal;
}

// Signs a document that came in the message and puts the signed content into the request. It works
// through two temporary files, and each early end sets Result to false, so the walk stops without
// a signed document being returned.
TStepEnd SignServerDocumentStep(TReplyWalk &w)
{
    TksDM &dm = w.DM;
    const QString input = jiGetTempFileName(dm.ApplicationId, dm.kuaSessionId, QStringLiteral(".pdf"), QString());
    const QString output = jiGetTempFileName(dm.ApplicationId, dm.kuaSessionId, QStringLiteral(".pdf"), QString());
    // The guard stands before the first write, so both files are removed on every way out,
    // including refusals and exceptions.
    auto removeFiles = ScopeGuard([&] {
        QFile::remove(input);
        QFile::remove(output);
    });
    WriteFileWithAttributes(input, w.Text("MsgCaption"), QString());

    if (!SigningAllowed(dm)) {
        w.Result = false;
        return TStepEnd::Stopped;
    }
    const QString selector = w.Text("MsgCode");
    QString thumbprint = dm.SelectedCertificateThumbprint;
    // The session's certificate is used unless there is none or the selector begins with X. The
    // second character then decides: with S, as in "XS", the user chooses from the certificates;
    // otherwise the selector itself holds the thumbprint.
    if (thumbprint.isEmpty() || selector.startsWith(QLatin1Char('X'))) {
        if (selector.mid(1, 1) == QLatin1String("S")) {
            thumbprint = dm.SelectUserCert(QString(), 0, nullptr);
            if (thumbprint.isEmpty())
                throw Exception(dm.DoLocalize(1623, QStringLiteral("Podpis ni možen. Digitalno potrdilo ni izbrano.")));
        } else {
            // Up to 59 characters after the first are taken and their blanks dropped: twenty pairs
            // parted by single blanks (40 + 19 = 59) leave 40 characters, and "X12 34" leaves
            // "1234".
            thumbprint = selector.mid(1, 59).remove(QLatin1Char(' '));
        }
    }
    // The certificate is used only after the user agreed, naming it: also the session's own one.
    QStringList certificates;
    dm.GetUserCerts(certificates);
    QString displayName;
    bool found = false;
    // Each line reads thumbprint=name. Only the first equals sign parts them, so "AB12=CN=Test"
    // gives the name "CN=Test". The thumbprint is compared without regard to case.
    for (const QString &line : certificates)
        if (line.section(QLatin1Char('='), 0, 0).compare(thumbprint, Qt::CaseInsensitive) == 0) {
            displayName = line.section(QLatin1Char('='), 1);
            found = true;
            break;
        }
    // A thumbprint from the session or the server may name a certificate that this computer does
    // not list; signing stops here, before the user is asked.
    if (!found) {
        ShowErrorBox(dm.DoLocalize(1154, QStringLiteral("Digitalnega potrdila (%s1%) ni bilo moč najti."), {thumbprint}));
        w.Result = false;
        return TStepEnd::Stopped;
    }
    if (ConfirmDelete(dm.DoLocalize(1155, QStringLiteral("Podpis z digitalnim potrdilom %s1%?"), {displayName})) != IDYES) {
        w.Result = false;
        return TStepEnd::Stopped;
    }
    const QString outcome = NetClientSignPdfOutcome(input, output, thumbprint, true, IntOr(w.Text("HashToSign"), 0),
                                    IntOr(w.Text("HashNowISO"), -1));
    if (outcome != QLatin1String("OK")) {
        ShowSignFailure(dm, outcome);
        w.Result = false;
        return TStepEnd::Stopped;
    }
    QString content, attributes;
    ReadFileWithAttributes(output, true, content, attributes);
    // The signed content replaces the value in the specification, which is how it travels back
    // with the repeated request. The caption is cleared below, since it held the unsigned
    // document.
    w.Spec().Set_Value(content);
    w.Spec().Set_ksSfkId(1);
    w.Repeat();
    w.Mark();
    w.ClearSentTexts({TSentText::MsgCaption});
    return TStepEnd::Normal;
}

// The settings of the signing preview, each line optional.
void ReadSignSettings(TPDFPreviewSignForm &form, const QString &text)
{
    TNameValueList s;
    s.SetText(text);
    // A missing, empty or unreadable number gives the fallback, so the form gets a usable value
    // whatever the server leaves out.
    const auto integer = [&s](const char *name, int fallback) { return IntOr(s.Value(QLatin1String(name)), fallback); };
    const auto color = [&s](const char *name, int fallback) {
        const QString value = s.Value(QLatin1String(name)).trimmed();
        // The fallback covers only an empty value; any other text goes to StringToColor.
        return value.isEmpty() ? fallback : int(StringToColor(value));
    };
    form.ShowOnMonitor = integer("ShowOnMonitor", 0);
    form.MonitorSearchString = s.Value(QStringLiteral("MonitorSearchString"));
    // Signing by hand is on unless the settings give another number than 1, whereas
    // StepOverSignaturePad and DigitalSign are off unless they are 1.
    form.ManualSign = integer("ManualSign", 1) == 1;
    form.ManualSignImageIndex = integer("ManualSignImageIndex", 0);
    form.ManualSignatureMinPoints = integer("ManualSignatureMinPoints", 20);
    form.ManualSignatureColor = color("ManualSignatureColor", 0);
    form.ManualSignatureWidth = integer("ManualSignatureWidth", 3);
    form.ManualSignatureBorderColor = color("ManualSignatureBorderColor", 0x808080);
    form.ManualSignatureBorderWidth = integer("ManualSignatureBorderWidth", 1);
    const QString style = s.Value(QStringLiteral("ManualSignatureBorderStyle"));
    form.ManualSignatureBorderStyle = style.isEmpty() ? 2 : PenStyleFromName(style);
    form.StepOverSignaturePad = integer("StepOverSignaturePad", 0) == 1;
    form.DigitalSign = integer("DigitalSign", 0) == 1;
    form.DigitalSignCert = s.Value(QStringLiteral("DigitalSignCert"));
    form.DigitalSignaturePosition = integer("DigitalSignaturePosition", 0);
    form.DigitalSignatureColor = color("DigitalSignatureColor", 0);
    form.DigitalSignaturesFromCardOnly = s.Value(QStringLiteral("DigitalSignaturesFromCardOnly")) == QLatin1String("1");
    const std::pair<const char *, QPushButton *> captions[] = {
            {"NextBtnCaption", form.NextBtn}, {"CancelBtnCaption", form.CancelBtn}, {"ClearBtnCaption", form.ClearBtn}};
    // An empty caption leaves the button's own text in place, and the window title below is
    // treated the same way.
    for (const auto &[name, button] : captions)
        if (!s.Value(QLatin1String(name)).isEmpty())
            button->setText(s.Value(QLatin1String(name)));
    if (!s.Value(QStringLiteral("Title")).isEmpty())
        form.setWindowTitle(s.Value(QStringLiteral("Title")));
}

// Lets the user sign in a preview window. The document is loaded into the form and also written to
// a temporary file; after the form closes, the content sent back is read from that file, not from
// the form.
TStepEnd SignPreviewStep(TReplyWalk &w)
{
    TksDM &dm = w.DM;
    if (!EnsurePdfKitLibrary())
        throw Exception(dm.DoLocalize(913, QStringLiteral("Prenos knjižnice za predogled PDF-ov ni uspel.")));
    TPDFPreviewSignForm form(DialogOwnerForm());
    // The guard is declared after the form and so runs before the form is destroyed, which it
    // needs because it reads the file name from it. An empty name means that no file was made yet.
    auto removeFile = ScopeGuard([&form] {
        if (!form.FileName.isEmpty())
            QFile::remove(form.FileName);
    });
    try {
        const QString data = w.Text("MsgCaption");
        form.LoadData(data, true);
        form.FileName = dm.CreateTempFile(QStringLiteral(".pdf"));
        WriteFileWithAttributes(form.FileName, data, QString());
        // The document is kept in data and in the file by now, so the message can be emptied.
        w.Msg.Set_MsgCaption(QString());
        ReadSignSettings(form, w.Text("HashToSign"));
        // The form only borrows this pointer; dm keeps the client.
        form.NetClient = dm.NetClient.get();
        form.raise();
        form.setWindowState(Qt::WindowMaximized);
        // Only a result of 1 sends the content back. After any other result the message is marked,
        // but this step asks for no repeat.
        if (Dialogs().ExecModalForm(&form) == 1) {
            QString content, attributes;
            ReadFileWithAttributes(form.FileName, true, content, attributes);
            w.Spec().Set_Value(content);
            w.Spec().Set_ksSfkId(1);
            w.Repeat();
        }
    } catch (const std::exception &e) {
        RaisePreviewError(dm, e);
    }
    w.Mark();
    return TStepEnd::Normal;
}

TStepEnd ScanStep(TReplyWalk &w)
{
    TksDM &dm = w.DM;
    // Result starts as false and turns true only after the last action, so a failure at any point
    // leaves it false. The error is shown here and the step still ends as Normal.
    w.Result = false;
    try {
        EnsurePdfKitLibrary();
        QString file;
        // A function set in ScanToPdfStep goes first, then a client that dm already has; only when
        // there is neither is the session's client asked for.
        if (dm.ScanToPdfStep)
            file = dm.ScanToPdfStep();
        else if (dm.NetClient)
            file = dm.NetClient->ScanToPDFFile();
        else
            file = dm.SessionNetClient().ScanToPDFFile();
        w.Msg.Set_AnswerCode(file);
        w.Mark();
        w.Repeat();
        w.Result = true;
    } catch (const std::exception &e) {
        ShowErrorBox(ExceptionText(e));
    }
    return TStepEnd::Normal;
}

// Types 50 and 58 after the question: yes signs and repeats, no withdraws the repeat.
TStepEnd AfterSignQuestion(TReplyWalk &w, bool yes)
{
    w.Answer(yes ? "1" : "0");
    w.Mark();
    w.ClearSentTexts({TSentText::MsgCaption});
    // Signing comes before the repeat is requested, so if Sign throws, no repeat has been asked
    // for.
    if (yes) {
        w.Sign();
        w.Repeat();
        return TStepEnd::Normal;
    }
    w.NoRepeat();
    // With an error level of 1 a no is final: Result becomes false and the walk stops. At other
    // levels the walk goes on, without the repeat.
    if (w.ErrLevel() == 1) {
        w.Result = false;
        return TStepEnd::Stopped;
    }
    return TStepEnd::Normal;
}

TStepEnd OkCancelSignStep(TReplyWalk &w)
{
    // When an earlier step has already set Result to false, the user is not asked and nothing is
    // signed.
    if (!w.Result)
        return TStepEnd::Skipped;
    return AfterSignQuestion(w, ConfirmOkCancel(QString(), w.Localized(w.Text("MsgCaption"))));
}

TStepEnd CertificateSignStep(TReplyWalk &w)
{
    if (!w.Result)
        return TStepEnd::Skipped;
    TksDM &dm = w.DM;
    const QString text = DecodeTextEscapes(w.Localized(w.Text("MsgCaption")), true, false, false, false, false);
    const int answer = ShowLinkMessageDialog(
            text, dm.DoLocalize(444, QStringLiteral("Potrditev")), TMsgDlgType::mtConfirmation,
            {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo},
            {dm.DoLocalize(1007, QStringLiteral("Podpiši")), dm.DoLocalize(126, QStringLiteral("Prekliči"))},
            dm.DoLocalize(862, QStringLiteral("Kliknite tukaj za podrobnosti digitalnega potrdila")),
            [&dm] { dm.ShowSelectedCertificate(); });
    // Only the yes button counts as consent; any other way of closing the dialog is treated as a
    // no.
    return AfterSignQuestion(w, answer == mrYes);
}

} // namespace

// Checks the connection before a signing step goes on. It shows the refusal itself, so callers
// only have to end their step when it returns false.
bool SigningAllowed(TksDM &dm)
{
    if (dm.SessionTransportIsVerifiedTls())
        return true;
    ShowErrorBox(dm.DoLocalize(-1, QStringLiteral("Podpis ni mogoč: povezava s strežnikom ni zaščitena "
                                                  "s preverjenim TLS. Nič ni bilo podpisano.")));
    return false;
}

// Returns false and leaves end unchanged for types that are not handled here, so the caller can
// tell them from a step that ran.
bool RunPdfStep(TReplyWalk &walk, int type, TStepEnd &end)
{
    switch (type) {
    case 42: end = SignLocalFileStep(walk); return true;
    case 50: end = OkCancelSignStep(walk); return true;
    case 53: end = SignServerDocumentStep(walk); return true;
    case 58: end = CertificateSignStep(walk); return true;
    case 65: end = SignPreviewStep(walk); return true;
    case 66: end = ScanStep(walk); return true;
    default: return false;
    }
}
