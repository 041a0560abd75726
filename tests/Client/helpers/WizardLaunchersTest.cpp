/*
 * Checks the launchers that open wizard windows: what they hand to the window, what they give back
 * for its result, and what happens when no window is registered. A test registers a fake window in
 * a slot of WizardWindows, calls the launcher and then reads the fake's fields from Seen, a copy
 * that outlives the window. Results and output strings are checked together, because a cancelled
 * wizard must not pass on a choice. Message boxes go to a scripted dialog service that is given
 * its answers beforehand.
 */
#include "Client/helpers/kWizardLaunchers.h"

#include "Client/session/kInputDispatcher.h"
#include "Platform/rtl/Base64.h"
#include "Platform/ui/ScriptedDialogService.h"

#include "tests/Client/helpers/WizardFakes.h"

#include <gtest/gtest.h>

namespace {

class WizardLaunchers : public ::testing::Test
{
protected:
    WizardLaunchers()
    {
        // Turns a failure reported by the scripted service into a failure of the running test.
        dialogs.SetFailureHandler([](const QString &m) { ADD_FAILURE() << m.toStdString(); });
    }
    TScriptedDialogService dialogs;
};

TEST_F(WizardLaunchers, AWindowNotYetThereGivesTheBoxAndCancelled)
{
    // Nothing is registered here, so these calls take the path without a window. The input wizard
    // appears with three Sfk values, and all of them must end alike.
    const std::function<int()> launchers[] = {
            [] {
                // Starts filled to show that the launcher empties the result instead of leaving
                // the old text.
                QString r = QStringLiteral("x");
                const int result = ShowSelectWizard(QStringLiteral("T"), {}, {}, {}, QStringLiteral("d"), {}, 0, r);
                EXPECT_EQ(r, QString());
                return result;
            },
            [] {
                QString packet = QStringLiteral("AAAA"), rows, filters;
                return ShowDataSetWizard({}, packet, rows, filters);
            },
            [] { return ShowMemoWizard({}, {}, QStringLiteral("text"), false, false, false, true, {}, {}, false); },
            [] {
                TInputValueRequest r;
                r.Sfk = 1;
                return InputValueWizard(r);
            },
            [] {
                TInputValueRequest r;
                r.Sfk = 2060;
                return InputValueWizard(r);
            },
            [] {
                TInputValueRequest r;
                r.Sfk = 3201;
                return InputValueWizard(r);
            },
    };
    for (const auto &launch : launchers) {
        // The answer has to be queued before the launch, since the box is answered while the
        // launcher runs.
        dialogs.AnswerMessageBox(IDOK);
        EXPECT_EQ(launch(), 2);
        EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("ni prijavljenega okna"))) << dialogs.Last().Text.toStdString();
    }
}

TEST_F(WizardLaunchers, SelectWizardGivesThePickOnlyWhenConfirmed)
{
    // Captured by reference, so the one registered window can confirm first and cancel later.
    int answer = 1;
    TRegisteredWindow<ISelectWizard> window(&TWizardWindows::SelectWizard, [&](TFakeWindow<ISelectWizard> &w) {
        w.ResultPickValue = QStringLiteral("B");
        return answer;
    });
    QString result;
    EXPECT_EQ(ShowSelectWizard(QStringLiteral("Izbor"), QStringLiteral("Izberite"), QStringLiteral("a;b"),
                               QStringLiteral("A;B"), QStringLiteral("A"), QStringLiteral("x=1"), 2, result),
              1);
    EXPECT_EQ(result, QStringLiteral("B"));
    EXPECT_EQ(window.Seen.Wizard.Title, QStringLiteral("Izbor"));
    EXPECT_EQ(window.Seen.PickValues, QStringLiteral("A;B"));
    EXPECT_EQ(window.Seen.DefaultValue, QStringLiteral("A"));
    EXPECT_TRUE(window.Seen.Wizard.DesignedPosition); // a monitor is named: the window places itself

    // The window still sets "B" before it answers 2, so an empty result shows that the pick was
    // dropped. Monitor 0 also leaves the position to the launcher.
    answer = 2;
    EXPECT_EQ(ShowSelectWizard({}, {}, {}, {}, QStringLiteral("A"), {}, 0, result), 2);
    EXPECT_EQ(result, QString());
    EXPECT_FALSE(window.Seen.Wizard.DesignedPosition);
}

TEST_F(WizardLaunchers, DataSetWizardHandsRowsBackOnlyWhenConfirmed)
{
    const QByteArray rows = "packet bytes";
    struct Case
    {
        int Result;
        const char *MultiSelect;
        int FrameMultiSelect;
        bool PrimaryIndex;
        QString Packet, Selected;
    };
    // The multi-select text falls back to 1 when it is empty or no number. Results 1 and 6 both
    // return the edited packet, but the second case has no primary index fields and so returns no
    // selected rows. Result 2 empties both strings.
    const Case cases[] = {
            {1, "3", 3, true, QString::fromLatin1(Base64Encode(rows + "!")), QStringLiteral("7;9")},
            {6, "", 1, false, QString::fromLatin1(Base64Encode(rows + "!")), QString()},
            {2, "abc", 1, true, QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Result);
        // Made anew for each case: its destructor clears the slot, and Made and Seen start fresh.
        TRegisteredWindow<IDataSetWizardForm, TFakeDataSetWizard> window(
                &TWizardWindows::DataSetWizardForm, [&](TFakeDataSetWizard &w) {
                    // The added "!" tells the edited packet from the one passed in, so a launcher
                    // that merely left its argument alone would fail.
                    w.Packet += "!"; // the user edited the rows
                    w.PrimaryIndex = c.PrimaryIndex;
                    w.Selected = QStringLiteral("7;9");
                    w.AppliedFilters = QStringLiteral("after");
                    return c.Result;
                });
        TDataSetWizardRequest request;
        request.MultiSelectType = QString::fromLatin1(c.MultiSelect);
        request.CancelVisible = false;
        request.IsLastStep = true;
        // The old contents show that the launcher overwrites all three strings, also when the
        // window is cancelled.
        QString packet = QString::fromLatin1(Base64Encode(rows)), selected = QStringLiteral("old"),
                filters = QStringLiteral("before");
        EXPECT_EQ(ShowDataSetWizard(request, packet, selected, filters), c.Result);
        EXPECT_EQ(window.Seen.MultiSelectType, c.FrameMultiSelect);
        EXPECT_EQ(packet, c.Packet);
        EXPECT_EQ(selected, c.Selected);
        EXPECT_EQ(filters, QStringLiteral("after")); // whatever the result
        EXPECT_FALSE(window.Seen.Wizard.CancelVisible);
        // Hiding Cancel takes the system menu away too, which would otherwise still offer a way to
        // close the window.
        EXPECT_FALSE(window.Seen.Wizard.SystemMenu);
        EXPECT_EQ(window.Seen.Wizard.NextCaption, QStringLiteral("Dokončaj"));
    }
}

TEST_F(WizardLaunchers, MemoWizardHidesButtonsWithoutCaptionsAndSkipsAnEmptyText)
{
    // Confirms whenever it is shown, so the 2 from the next call can come only from the launcher
    // itself.
    TRegisteredWindow<IMemoWizard> window(&TWizardWindows::MemoWizard, [](TFakeWindow<IMemoWizard> &) { return 1; });
    EXPECT_EQ(ShowMemoWizard({}, {}, QString(), true, true, true, true, QStringLiteral("Nazaj"), {}, false), 2);
    EXPECT_EQ(window.Made, 0);

    // The prior caption is empty and the next one is not, which decides which of the two buttons
    // is visible.
    EXPECT_EQ(ShowMemoWizard(QStringLiteral("T"), {}, QStringLiteral("long text"), true, true, false, false, QString(),
                             QStringLiteral("Naprej"), 2),
              1);
    // The window itself is already gone; this refers to the copy taken when it was shown.
    const IMemoWizard &w = window.Seen;
    EXPECT_EQ(w.Text, QStringLiteral("long text"));
    EXPECT_TRUE(w.MemoTakesSampleFont);
    EXPECT_FALSE(w.Wizard.PriorBtnVisible);
    EXPECT_TRUE(w.Wizard.NextBtnVisible);
    EXPECT_EQ(w.Wizard.NextCaption, QStringLiteral("Naprej"));
    EXPECT_TRUE(w.SaveVisible);
    // No caption is passed for this button, so the launcher supplies its own.
    EXPECT_EQ(w.SaveCaption, QStringLiteral("Shrani"));
    EXPECT_FALSE(w.PrintVisible);
    EXPECT_FALSE(w.Wizard.CancelVisible);
    EXPECT_EQ(w.Print_Layout, 2);
}

} // namespace
