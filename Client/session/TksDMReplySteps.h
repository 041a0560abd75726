#pragma once

// The working state of one walk over a reply's messages, and the steps the message types share. The walk
// (TksDMReplies.cpp) hands each message to the file of its type group; each type's step ends in one of
// the four ways of TStepEnd.

#include "Client/helpers/Request.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <initializer_list>

class QLabel;
class QObject;
class TksDM;

// Ended: the interpretation ends at once with the result as it stands (an error box of a file type).
enum class TStepEnd { Normal, Skipped, Stopped, SteppedBack, Ended };

// The texts a step clears before the document goes back to the server.
enum class TSentText { MsgCaption, Title, SubTitle, Value };

struct TReplyWalk
{
    TReplyWalk(TksDM &dm, QObject *sender, IXMLRequest &request, bool handleSilenty, QString &allMessages,
               bool &mustRepeat)
        : DM(dm), Sender(sender), Request(request), HandleSilenty(handleSilenty), AllMessages(allMessages),
          MustRepeat(mustRepeat)
    {
    }

    TksDM &DM;
    QObject *Sender;
    IXMLRequest &Request;
    bool HandleSilenty;
    QString &AllMessages;
    bool &MustRepeat;
    QString MessageWhileWaiting;
    QLabel *MessageLabel = nullptr;

    bool Result = true;
    // The index of every message that completed its step in this call, in processing order.
    QStringList ProcessedMessages;
    // Edit forms the open-edit types opened without a modal result in this call.
    int OpenedEditForms = 0;
    // The printer the print types chose for this reply.
    int PrinterIndex = -1;

    // The message at hand.
    IXMLReconcileMessages Msg;
    // Its position in the reply's list.
    int MsgIndex = 0;
    bool FixedValue = false;
    int RequestSendType = 1;

    IXMLUserInputSpec Spec() const { return Msg.UserInputSpec(); }
    int ErrLevel() const;
    bool Handled() const;
    QString Text(const char *name) const;
    QString SpecText(const char *name) const;
    int SpecInt(const char *name, int fallback) const;
    bool SpecBool(const char *name) const;

    // A server text in the user's language.
    QString Localized(const QString &text) const;
    // "/NL/" into line breaks, then localised (the subtitles of the wizards).
    QString DecodedLocalized(const QString &text) const;

    void Append(const QString &text);
    // Handled becomes the negation of the silent mode (box types).
    void Mark();
    void FailureCheck();
    void ClearSentTexts(std::initializer_list<TSentText> texts);
    // Signs the message's hash with the user's certificate; refused with a box on a transport that is not
    // verified TLS.
    void Sign();
    void Repeat() { MustRepeat = true; }
    void NoRepeat() { MustRepeat = false; }
    void Answer(const char *code);
};

// Each gives false when the type is not of its group.
bool RunBoxStep(TReplyWalk &walk, int type, TStepEnd &end);
bool RunInputStep(TReplyWalk &walk, int type, TStepEnd &end);
// Files on the user's computer (TksDMMsgFiles.cpp) and local files, import, package sending
// (TksDMMsgLocalFiles.cpp).
bool RunFileStep(TReplyWalk &walk, int type, TStepEnd &end);
bool RunLocalFileStep(TReplyWalk &walk, int type, TStepEnd &end);
// Documents and PDF (Client/documents/TksDMMsgDocuments.cpp, TksDMMsgPdf.cpp).
bool RunDocumentStep(TReplyWalk &walk, int type, TStepEnd &end);
bool RunPdfStep(TReplyWalk &walk, int type, TStepEnd &end);
bool RunPrintingStep(TReplyWalk &walk, int type, TStepEnd &end);
// Grids, record edit forms and dialogs (Client/screens/TksDMRepliesGrids.cpp); forms, grids, the action
// queue and data sets (Client/shell/TksDMRepliesForms.cpp).
bool RunGridStep(TReplyWalk &walk, int type, TStepEnd &end);
bool RunFormStep(TReplyWalk &walk, int type, TStepEnd &end);
// A signature proves the user's consent to the server; over a transport whose peer is not verified the
// request could come from anybody. False, after an error box, unless the session runs on verified TLS.
bool SigningAllowed(TksDM &dm);
// The text of any exception (Exception's message, else what()).
QString ExceptionText(const std::exception &e);
// Raises the preview's error (914), the original error's text after it.
[[noreturn]] void RaisePreviewError(TksDM &dm, const std::exception &e);

// The UserInputSpec.Value of the first message whose MsgCode equals Code (exact), or "".
QString FindMessageValueByCode(const IXMLRequest &Request, const QString &Code);

// A type-8 default value "[@@code±n]" resolved against the reply's messages; other texts as they are.
QString ResolveValueReference(const IXMLRequest &Request, const QString &Default, int Sfk);

// Pen styles by name, exact; any other text is the dot style.
int PenStyleFromName(const QString &Name);
