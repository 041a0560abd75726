// Reply messages that act on the screen the request came from or open a form for the user: the grid
// refreshes (18, 19), the record edit forms (21, 27, 40), the data-set wizard (26, 51), dialling (31) and
// the question whose default is Yes (35, with type 6 in TksDMRepliesBoxes.cpp).
#include "Client/session/TksDM.h"
#include "Client/session/TksDMReplySteps.h"

#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/helpers/kWizardLaunchers.h"
#include "Client/screens/TGlavni.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/DialogService.h"

#include <QWidget>

#include <functional>

namespace {

// A carrier's text read as a whole number; the fallback when it is empty or no number.
int NumberOr(const QString &text, int fallback)
{
    // A failed conversion clears ok, so "abc", "12px", an empty text or a number too large for int
    // gives the fallback. A valid "0" is returned as 0 and does not count as missing.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// Finds the grid frame on the screen the sender belongs to. The result is null when that screen is
// not a TGlavni, so callers must test it before use.
TGridFrame *ScreenFrame(TReplyWalk &w, bool detail)
{
    auto *glavni = dynamic_cast<TGlavni *>(w.DM.GetGlavniFromSender(w.Sender));
    if (!glavni)
        return nullptr;
    return detail ? glavni->DetailFrame : glavni->MasterFrame;
}

// Types 18 and 19.
void RefreshGridStep(TReplyWalk &w, bool detail)
{
    // Silent handling skips only the refresh. The mark and the failure check below run in both
    // modes, and also when no frame was found.
    if (!w.HandleSilenty) {
        if (TGridFrame *frame = ScreenFrame(w, detail))
            frame->xDoRefreshDataSet(false, -1, true, -1, false, false, false, -1, true, false, nullptr, -1);
    }
    w.Mark();
    w.FailureCheck();
}

// Type 21: the form stays open; the first one that does reports back to the sender.
void OpenEditNoAnswerStep(TReplyWalk &w)
{
    TksDM &dm = w.DM;
    // OpenedEditForms counts the forms opened so far in this walk. With two type 21 replies, the
    // first sees 0 and leaves the flag alone; if its form returns 0 the count becomes 1, and the
    // second opens with DoNotSetSender set.
    if (w.OpenedEditForms > 0)
        dm.DoNotSetSender = true;
    // The flag sits on the shared data module, so it must not outlast this step. The guard clears
    // it on leaving the function, even if opening the form throws.
    const auto reset = ScopeGuard([&dm] { dm.DoNotSetSender = false; });
    if (!w.HandleSilenty) {
        const int result = dm.OpenEdit(w.Sender, nullptr, w.Msg.ChildValueAsInteger("ksViewId", -1), w.Msg.ChildValueAsInteger("ID", -1), w.SpecBool("PriorBtnEnabled"),
                                       w.SpecText("Title"), w.SpecText("SubTitle"), QString(), false,
                                       w.SpecText("FieldCaption") == QLatin1String("1"), -1, false, -1, -1, -1, -1,
                                       false, -1, w.SpecText("TextAfter"));
        // Only a result of 0 counts as an opened form, so after any other result the next form may
        // still be the one that reports back.
        if (result == 0)
            ++w.OpenedEditForms;
    }
    w.Mark();
    w.FailureCheck();
}

// The answer of types 27 and 40 after the form closed; Normal also for a result that answers nothing.
TStepEnd EditFormAnswer(TReplyWalk &w, int result, const std::function<void()> &writeBack)
{
    // OK and Yes both become answer "1". The optional write-back runs before Repeat, so the form's
    // final values are already in the message when the repeat is requested.
    if (result == mrOk || result == mrYes) {
        w.Answer("1");
        w.Msg.Set_Handled(true);
        w.ClearSentTexts({TSentText::Title, TSentText::SubTitle});
        w.Sign();
        if (writeBack)
            writeBack();
        w.Repeat();
        return TStepEnd::Normal;
    }
    // Cancel becomes answer "2" and never calls the write-back, so the message keeps the ids and
    // fields it arrived with.
    if (result == mrCancel) {
        w.Answer("2");
        w.Msg.Set_Handled(true);
        w.ClearSentTexts({TSentText::Title, TSentText::SubTitle});
        // At error level 1 a cancel ends the walk: the repeat is withdrawn, the overall result
        // turns false and the caller gets Stopped. At other levels the answer goes out through
        // Repeat.
        if (w.ErrLevel() == 1) {
            w.NoRepeat();
            w.Result = false;
            return TStepEnd::Stopped;
        }
        w.Repeat();
    }
    return TStepEnd::Normal;
}

// Type 27: a modal form whose result goes back to the server.
TStepEnd OpenEditAnswerStep(TReplyWalk &w)
{
    // Marked before the form opens, so the silent return below and a cancel that stops the walk
    // both leave the reply marked.
    w.Mark();
    if (w.HandleSilenty)
        return TStepEnd::Normal;
    const int result = w.DM.OpenEdit(w.Sender, nullptr, w.Msg.ChildValueAsInteger("ksViewId", -1), w.Msg.ChildValueAsInteger("ID", -1), w.SpecBool("PriorBtnEnabled"),
                                     w.SpecText("Title"), w.SpecText("SubTitle"), QString(), false, false, -1, true,
                                     -1, -1, -1, -1, true, -1, w.SpecText("TextAfter"));
    // Nothing is written back for this type; the null becomes an empty std::function, which
    // EditFormAnswer tests before calling.
    return EditFormAnswer(w, result, nullptr);
}

// Type 40: the form works like a wizard; where it ended up goes back to the server.
TStepEnd OpenEditWizardStep(TReplyWalk &w)
{
    w.Mark();
    if (w.HandleSilenty)
        return TStepEnd::Normal;
    const IXMLUserInputSpec spec = w.Spec();
    // These four are named variables rather than inline arguments because the write-back reads
    // them again after the form has closed.
    int viewId = w.Msg.ChildValueAsInteger("ksViewId", -1);
    int id = w.Msg.ChildValueAsInteger("ID", -1);
    bool isInsert = w.SpecBool("PriorBtnEnabled");
    QString resultFields = w.SpecText("EditMask");
    const int result = w.DM.xOpenEdit(w.Sender, nullptr, viewId, id, isInsert, resultFields, w.SpecText("Title"),
                                      w.SpecText("SubTitle"), QString(), true,
                                      w.SpecText("FieldCaption") == QLatin1String("1"), -1, false, -1, -1, -1, -1,
                                      false, -1, w.SpecText("TextAfter"));
    // Capturing by reference is sound here because EditFormAnswer calls the lambda before it
    // returns and does not keep it.
    return EditFormAnswer(w, result, [&] {
        w.Msg.Set_ksViewId(viewId);
        w.Msg.Set_ID(id);
        spec.Set_PriorBtnEnabled(isInsert);
        // An empty field list leaves the EditMask that came with the message in place.
        if (!resultFields.isEmpty())
            spec.Set_EditMask(resultFields);
    });
}

// Types 26 and 51.
TStepEnd DataSetWizardStep(TReplyWalk &w, bool noButtons)
{
    // In silent mode no wizard is shown and no answer is set; the reply is only marked.
    if (w.HandleSilenty) {
        w.Mark();
        return TStepEnd::Normal;
    }
    const IXMLUserInputSpec spec = w.Spec();
    // Many settings travel in spec members named for something else, such as the width in
    // PickValues and the height in PickList. Changing a mapping here breaks the agreement with
    // whoever fills the message.
    TDataSetWizardRequest r;
    // The cast gives null when the sender is not a widget, and the request then has no owner.
    r.Owner = qobject_cast<QWidget *>(w.Sender);
    r.FormCaption = w.Localized(w.SpecText("FieldCaption"));
    r.Title = w.Localized(w.SpecText("Title"));
    r.SubTitle = w.DecodedLocalized(w.SpecText("SubTitle"));
    r.PriorBtnEnabled = w.SpecBool("PriorBtnEnabled");
    r.ksViewId = w.SpecInt("ksSfkId", -1);
    r.ksLayoutId = w.SpecInt("DisplayWidth", -1);
    r.Width = NumberOr(w.SpecText("PickValues"), 0);
    r.Height = NumberOr(w.SpecText("PickList"), 0);
    r.CustomData = w.SpecText("PrefixKey");
    // These three parts are shown unless the text is exactly "0", so an empty text means visible.
    r.SimpleFilterVisible = w.SpecText("EditMask") != QLatin1String("0");
    r.CommonPanelVisible = w.SpecText("MemoLines") != QLatin1String("0");
    r.CancelVisible = w.SpecText("ksViewSpecId") != QLatin1String("0");
    // Going through a number normalises the text: " 2 " becomes "2", while an empty or unreadable
    // text becomes "1".
    r.MultiSelectType = QString::number(NumberOr(w.SpecText("Description"), 1));
    r.CheckMaxValue = NumberOr(w.SpecText("Lookup_SQLFilter_FieldValues"), 0);
    r.CheckMaxValueFieldName = w.Text("MsgCaption");
    r.MaxValueCalc = NumberOr(w.Text("AnswerCode"), 1);
    r.NoBtns = noButtons;
    // These three are passed as variables because the branches below read them after the wizard
    // closes. The selection starts empty; the packet and the filters start from the message.
    QString packet = w.SpecText("Value");
    QString selected;
    QString filters = w.SpecText("TextAfter");
    const int result = ShowDataSetWizard(r, packet, selected, filters);
    switch (result) {
    case mrOk:
    case mrYes:
        w.Answer("1");
        spec.Set_Value(packet);
        spec.Set_PrefixKey(selected);
        spec.Set_TextAfter(filters);
        w.Msg.Set_Handled(true);
        w.ClearSentTexts({TSentText::Title, TSentText::SubTitle});
        w.Repeat();
        break;
    // A refresh drops the data and the selection but keeps the filters, so the repeated request
    // still carries what the user filtered by.
    case mrRetry: // Refresh
        w.Answer("3");
        spec.Set_Value(QString());
        spec.Set_PrefixKey(QString());
        spec.Set_TextAfter(filters);
        w.Msg.Set_Handled(true);
        w.ClearSentTexts({TSentText::Title, TSentText::SubTitle});
        w.Repeat();
        break;
    // Back answers "0" and Cancel answers "2". Neither returns the wizard's packet or selection.
    case mrNo: // Back
    case mrCancel: {
        w.Answer(result == mrNo ? "0" : "2");
        w.ClearSentTexts({TSentText::Value});
        w.Msg.Set_Handled(true);
        // Only Back keeps the filters from the wizard; after Cancel, TextAfter stays as it was
        // received.
        if (result == mrNo)
            spec.Set_TextAfter(filters);
        w.ClearSentTexts({TSentText::Title, TSentText::SubTitle});
        // With RequestSendType 2 the PrefixKey received with the message stays; with any other
        // value it is emptied.
        if (w.RequestSendType != 2)
            spec.Set_PrefixKey(QString());
        // Same rule as in EditFormAnswer: a cancel at error level 1 stops the walk instead of
        // repeating. Back is not affected by the level.
        if (result == mrCancel && w.ErrLevel() == 1) {
            w.NoRepeat();
            w.Result = false;
            return TStepEnd::Stopped;
        }
        w.Repeat();
        break;
    }
    // Any other result leaves the message unanswered and asks for no repeat, but the reply is
    // still marked below.
    default: break;
    }
    w.Mark();
    return TStepEnd::Normal;
}

// Type 31: the number is dialled in every mode; an earlier repeat of this reply is withdrawn.
void DialStep(TReplyWalk &w)
{
    const QString prefix = w.Text("HashToSign");
    const QString caller = w.Text("MsgCaption");
    w.DM._ClientLog(QStringLiteral("Dialling for \"%1\" with the prefix \"%2\"").arg(caller, prefix));
    DialPhoneNumber(prefix, caller);
    w.NoRepeat();
    w.Mark();
}

} // namespace

// Returns whether the type belongs to this group, not whether the step succeeded. A stopped walk
// is reported through end, while the return value is still true.
bool RunGridStep(TReplyWalk &walk, int type, TStepEnd &end)
{
    // Set up front because the refresh, type 21 and dialling steps return no end of their own, and
    // an unknown type must not leave an old value behind.
    end = TStepEnd::Normal;
    switch (type) {
    case 18: RefreshGridStep(walk, false); return true;
    case 19: RefreshGridStep(walk, true); return true;
    case 21: OpenEditNoAnswerStep(walk); return true;
    case 27: end = OpenEditAnswerStep(walk); return true;
    case 40: end = OpenEditWizardStep(walk); return true;
    case 26: end = DataSetWizardStep(walk, false); return true;
    case 51: end = DataSetWizardStep(walk, true); return true;
    case 31: DialStep(walk); return true;
    default: return false;
    }
}
