// Reply messages that ask for data or show a longer text in a wizard window, and the one that opens a
// record edit form: value input (8), drop-down input (15), choice from a list (16), text display (9),
// text display with answer (11) and open edit form (10). Several input messages of one reply are the
// pages of one wizard: Back on a page steps back to the page before.
#include "Client/session/TksDM.h"
#include "Client/session/TksDMReplySteps.h"

#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kTextEscapes.h"
#include "Client/helpers/kWizardLaunchers.h"
#include "Client/session/kInputDispatcher.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/DialogService.h"


namespace {

// Decides how ResolveValueReference applies an offset. A kind not listed here goes through
// whole-number arithmetic, where a stored value that is no integer counts as 0.
bool IsDateKind(int sfk)
{
    switch (sfk) {
    case 3: case 24: case 31: case 48: case 115: case 2018: case 2019: case 2020: case 2021: case 2095: case 2107:
        return true;
    default:
        return false;
    }
}

// Takes the same flags as the decoding in ValueInputStep, so change the two together.
QString EncodeLines(const QString &value) { return EncodeTextEscapes(value, true, false, false, false, false); }

// A leading sign is accepted, so "+5" gives 5 and "-2" gives -2. Text that is empty, not an
// integer or too large for an int gives 0, not an error.
int WholeNumber(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

} // namespace

// "[@@" code, optionally "+" or "-" and a whole number, then "]": the value of another message of the
// reply, moved by days on a date kind and by the number otherwise.
QString ResolveValueReference(const IXMLRequest &Request, const QString &Default, int Sfk)
{
    // An ordinary default passes through unchanged; only the marker at the very start makes it a
    // reference.
    if (!Default.startsWith(QLatin1String("[@@")))
        return Default;
    const QString text = Default.mid(3);
    // Without a closing bracket or sign the whole rest is taken as the code. The first sign ends
    // the code, so a message code containing "+" or "-" cannot be referred to in full.
    int pos = text.size();
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char(']') || text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')) {
            pos = i;
            break;
        }
    }
    // The last character is dropped as the closing bracket. "[@@ABC+5]" leaves "ABC+5]" with pos
    // 3, so the code is "ABC" and the offset "+5"; "[@@ABC]" has pos 3 on the last character, so
    // the offset stays empty.
    const QString offset = pos < text.size() - 1 ? text.mid(pos, text.size() - 1 - pos) : QString();
    // An unknown code or a message without a UserInputSpec gives an empty value, and the offset is
    // then ignored.
    const QString value = FindMessageValueByCode(Request, text.left(pos));
    if (value.isEmpty() || offset.isEmpty())
        return value;
    if (IsDateKind(Sfk))
        return FormatStoredDateTime(true, false, true,
                                    TDateTime(ParseStoredDateTime(value).Value() + WholeNumber(offset)), false);
    // "10" with "-3" gives "7".
    return QString::number(WholeNumber(value) + WholeNumber(offset));
}

namespace {

// The answer of an input page (types 8 and 15): OK answers and repeats, Back steps back to the page before
// when there is one, Cancel ends the call when the server said the call fails without an answer.
TStepEnd InputAnswer(TReplyWalk &w, int result, const QString &value, bool clearCaption)
{
    const IXMLUserInputSpec spec = w.Spec();
    switch (result) {
    case mrOk:
    case mrYes:
        w.Answer("1");
        spec.Set_Value(value);
        // Set directly and not through Mark(), which would leave the message unhandled in a silent
        // call. It must also come before the clearing, because ClearSentTexts empties the caption
        // of a handled message only.
        w.Msg.Set_Handled(true);
        if (clearCaption)
            w.ClearSentTexts({TSentText::MsgCaption});
        w.Repeat();
        return TStepEnd::Normal;
    case mrNo:
        // The walk takes the last index off ProcessedMessages, so stepping back needs a non-empty
        // list. With pages 0 and 1 processed, Back on page 2 shows page 1 again. This message
        // stays unhandled and keeps what was typed, so the walk returns to it afterwards.
        if (!w.ProcessedMessages.isEmpty()) {
            spec.Set_Value(value);
            return TStepEnd::SteppedBack;
        }
        // On the first page there is nothing to go back to, so No becomes an answer of its own and
        // is sent whatever the ErrLevel.
        w.Answer("0");
        w.Msg.Set_Handled(true);
        w.ClearSentTexts({TSentText::Value, TSentText::Title, TSentText::SubTitle});
        if (clearCaption)
            w.ClearSentTexts({TSentText::MsgCaption});
        w.Repeat();
        return TStepEnd::Normal;
    case mrCancel:
        w.Answer("2");
        w.Msg.Set_Handled(true);
        w.ClearSentTexts({TSentText::Value, TSentText::Title, TSentText::SubTitle});
        if (clearCaption)
            w.ClearSentTexts({TSentText::MsgCaption});
        // Stopped makes kHandleError return false at once, leaving later messages unprocessed. At
        // other levels the server receives the "2" with the repeated request.
        if (w.ErrLevel() == 1) {
            w.NoRepeat();
            return TStepEnd::Stopped;
        }
        w.Repeat();
        return TStepEnd::Normal;
    // Any other result writes no answer and leaves the message unhandled, yet the walk moves on to
    // the next one.
    default:
        return TStepEnd::Normal;
    }
}

TStepEnd ValueInputStep(TReplyWalk &w)
{
    // Once an earlier message has failed the call, no more questions are asked. A skipped page is
    // not entered in ProcessedMessages, so Back never lands on it.
    if (!w.Result)
        return TStepEnd::Skipped;
    const int sfk = w.SpecInt("ksSfkId", -1);
    QString value = w.SpecText("Value");
    if (IsMultiLineKind(sfk))
        value = DecodeTextEscapes(value, true, false, false, false, false);
    // InputAnswer writes each answer into the request straight away, so a default can refer to
    // what the user entered on an earlier page of this reply.
    value = ResolveValueReference(w.Request, value, sfk);

    TInputValueRequest r;
    r.Sender = w.Sender;
    r.Title = w.Localized(w.SpecText("Title"));
    r.SubTitle = w.DecodedLocalized(w.SpecText("SubTitle"));
    r.PriorBtnEnabled = w.SpecBool("PriorBtnEnabled");
    r.Sfk = sfk;
    r.ksViewSpecId = w.SpecInt("ksViewSpecId", -1);
    r.FieldCaption = w.Localized(w.SpecText("FieldCaption"));
    r.DisplayWidth = w.SpecInt("DisplayWidth", 0);
    r.EditMask = w.SpecText("EditMask");
    r.MemoLines = w.SpecInt("MemoLines", 0);
    r.PickValues = w.SpecText("PickValues");
    r.PickList = w.Localized(w.SpecText("PickList"));
    r.PrefixKey = w.SpecText("PrefixKey");
    r.Value = value;
    r.EmptyOk = w.SpecBool("EmptyOk");
    r.FormCaption = w.Localized(w.Text("MsgCaption"));
    r.TextAfter = w.SpecText("TextAfter");
    r.Lookup_SQLFilter_FieldValues = w.SpecText("Lookup_SQLFilter_FieldValues");
    r.Description = w.Localized(w.SpecText("Description"));
    r.FixedValue = w.FixedValue;
    r.LookupTag = w.Text("MsgCode");
    r.Extra_Settings = w.SpecText("Extra_Settings");
    r.Sizable = false;
    r.ReadOnly = false;
    r.DoConvertOverVariables = true;
    const int result = InputValueWizard(r);
    // The wizard hands the input back in r.Value, the same field that carried the default in.
    return InputAnswer(w, result, EncodeLines(r.Value), true);
}

TStepEnd DropDownInputStep(TReplyWalk &w)
{
    if (!w.Result)
        return TStepEnd::Skipped;
    // The input starts out empty: unlike type 8, the Value in the spec is not used as a default.
    // Messages of type 8 that EffectiveType redirects here are treated the same way.
    QString value;
    const int result = w.DM.UserDropDownInput(
            w.Sender, w.Localized(w.SpecText("Title")), w.DecodedLocalized(w.SpecText("SubTitle")),
            w.SpecBool("PriorBtnEnabled"), w.SpecInt("ksSfkId", -1), w.SpecInt("ksViewSpecId", -1),
            w.Localized(w.SpecText("FieldCaption")), w.SpecInt("DisplayWidth", 0), w.SpecText("EditMask"),
            w.SpecInt("MemoLines", 0), w.SpecText("PickValues"), w.Localized(w.SpecText("PickList")),
            w.SpecText("PrefixKey"), value, w.SpecBool("EmptyOk"), w.SpecText("Lookup_SQLFilter_FieldValues"));
    // The value is stored without escaping, and the caption is kept.
    return InputAnswer(w, result, value, false);
}

TStepEnd PickListStep(TReplyWalk &w)
{
    if (!w.Result)
        return TStepEnd::Skipped;
    QString value;
    ShowSelectWizard(w.Localized(w.SpecText("Title")), w.DecodedLocalized(w.SpecText("SubTitle")),
                     w.Localized(w.SpecText("PickList")), w.SpecText("PickValues"), w.SpecText("Value"),
                     w.SpecText("Extra_Settings"), 0, value);
    w.Spec().Set_Value(value);
    // An empty choice counts as a cancel; the wizard gives no other sign of one here.
    w.Answer(value.isEmpty() ? "2" : "1");
    w.Msg.Set_Handled(true);
    // Value is not in this list because it now holds the answer.
    w.ClearSentTexts({TSentText::Title, TSentText::SubTitle});
    if (value.isEmpty() && w.ErrLevel() == 1) {
        w.NoRepeat();
        return TStepEnd::Stopped;
    }
    w.Repeat();
    return TStepEnd::Normal;
}

// Types 9 (ends the dialogue: never repeats) and 11 (the answer goes back to the server).
TStepEnd TextDisplayStep(TReplyWalk &w, bool withAnswer)
{
    // Type 9 is shown even after an earlier message failed the call; only type 11 is skipped.
    if (withAnswer && !w.Result)
        return TStepEnd::Skipped;
    // The text must be copied before the next line empties it in the request.
    const QString text = w.Localized(w.SpecText("Value"));
    w.ClearSentTexts({TSentText::Value});
    const int layout = withAnswer ? 0 : StrToInt(w.SpecText("PrefixKey"));
    const int result = ShowMemoWizard(w.Localized(w.SpecText("Title")), w.DecodedLocalized(w.SpecText("SubTitle")),
                                      text, w.SpecBool("PriorBtnEnabled"), true, true, withAnswer,
                                      w.Localized(w.SpecText("PickValues")), w.Localized(w.SpecText("PickList")),
                                      layout);
    const char *answer = nullptr;
    switch (result) {
    case mrOk:
    case mrYes: answer = "1"; break;
    case mrNo: answer = "0"; break;
    case mrCancel: answer = "2"; break;
    default: return TStepEnd::Normal;
    }
    w.Answer(answer);
    w.Msg.Set_Handled(true);
    w.ClearSentTexts({TSentText::Title, TSentText::SubTitle});
    // At ErrLevel 1 type 9 stops the walk whichever button was pressed, OK included.
    if (!withAnswer) {
        w.NoRepeat();
        if (result == mrOk || result == mrYes)
            w.Sign();
        return w.ErrLevel() == 1 ? TStepEnd::Stopped : TStepEnd::Normal;
    }
    // Only Cancel can stop type 11; No is sent to the server even at ErrLevel 1.
    if (result == mrCancel && w.ErrLevel() == 1) {
        w.NoRepeat();
        return TStepEnd::Stopped;
    }
    // Only OK and Yes get this far besides the two excluded results, so a refusal is never signed.
    if (result != mrCancel && result != mrNo)
        w.Sign();
    w.Repeat();
    return TStepEnd::Normal;
}

void OpenEditStep(TReplyWalk &w)
{
    TksDM &dm = w.DM;
    // The first form that stays open reports back to the sender; later ones of the same reply do not.
    if (w.OpenedEditForms > 0)
        dm.DoNotSetSender = true;
    // Resets the flag on every way out, an exception included, so that it does not affect forms
    // opened later.
    auto reset = ScopeGuard([&dm] { dm.DoNotSetSender = false; });
    // A silent call opens no form, and Mark() then leaves the message unhandled.
    if (!w.HandleSilenty) {
        const IXMLUserInputSpec spec = w.Spec();
        const int result = dm.OpenEdit(w.Sender, nullptr, w.Msg.ChildValueAsInteger("ksViewId", -1),
                                       w.Msg.ChildValueAsInteger("ID", -1), w.SpecBool("PriorBtnEnabled"), QString(),
                                       QString(), w.SpecText("FieldCaption"), false, false, -1, false, -1, -1, -1,
                                       -1, false, -1, w.SpecText("TextAfter"));
        if (result == 0)
            ++w.OpenedEditForms;
        // Cleared only after OpenEdit has received it as an argument.
        spec.Set_FieldCaption(QString());
    }
    w.Mark();
    w.FailureCheck();
}

} // namespace

// Returns true when the type belongs to this group; on false, RunStep offers it to the next group.
// The end is preset because OpenEditStep reports none, so type 10 always lets the walk continue.
bool RunInputStep(TReplyWalk &walk, int type, TStepEnd &end)
{
    end = TStepEnd::Normal;
    switch (type) {
    case 8: end = ValueInputStep(walk); return true;
    case 15: end = DropDownInputStep(walk); return true;
    case 16: end = PickListStep(walk); return true;
    case 9: end = TextDisplayStep(walk, false); return true;
    case 11: end = TextDisplayStep(walk, true); return true;
    case 10: OpenEditStep(walk); return true;
    default: return false;
    }
}
