/*
 * Drives TStatusBarControllerClass against RecordingStatusView, which records panel widths, bar
 * range and position, the percent and message texts shown, and a count of event pumps.
 * progressBarInitProcess starts a run and returns its id. Steps and percent updates carrying that
 * id move the bar; once it reaches its maximum, the run ends and the id turns stale. A plain
 * message also ends the current run. StatusBarController() returns a program-wide controller that
 * a scope can replace.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controllers/StatusBarController.h"
#include "support/RecordingStatusView.h"

namespace qv {
namespace {

using test::RecordingStatusView;
using Texts = std::vector<std::string>;

// Members are built in declaration order, so the view exists before the controller receives its
// address. Attach then links the view back to the controller.
struct Reporter {
    RecordingStatusView view;
    TStatusBarControllerClass controller{&view};
    Reporter() { view.Attach(controller); }
};

TEST(StatusBarController, StartsWithAnEmptyPercentPanelAndAVisibleBarButNoRun)
{
    Reporter r;
    // -1 means no run is in progress.
    EXPECT_EQ(r.controller.progressBarProgressId(), -1);
    EXPECT_EQ(r.view.PercentPanelWidth, 35);
    EXPECT_EQ(r.view.BarPanelWidth, 125);
    EXPECT_EQ(r.view.PercentText(), "");
    EXPECT_TRUE(r.view.BarVisible);
    EXPECT_EQ(r.view.BarMax, 100);
    EXPECT_EQ(r.view.Pumps, 0);
}

TEST(StatusBarController, ARunCountsUpToItsMaximumAndThenReportsDone)
{
    Reporter r;
    r.controller.statusBarShowText("idle");
    const int id = r.controller.progressBarInitProcess(3, "Reading database...");
    EXPECT_GE(id, 0);
    EXPECT_EQ(r.controller.progressBarProgressId(), id);
    EXPECT_EQ(r.view.PercentPanelWidth, 35);
    EXPECT_EQ(r.view.BarPanelWidth, 125);
    EXPECT_TRUE(r.view.BarVisible);
    EXPECT_EQ(r.view.BarMax, 3);
    EXPECT_EQ(r.view.BarPosition, 0);
    EXPECT_EQ(r.view.PercentText(), "0%");
    EXPECT_EQ(r.view.MessageText(), "Reading database...");

    r.view.ClearTexts();
    // Four steps on a maximum of 3 go as follows. 1/3 and 2/3 are cut down to 33% and 66%, the
    // third step reaches 100% and ends the run, and the fourth carries an id that is already
    // stale.
    for (int i = 0; i < 4; ++i)
        r.controller.progessBarStepProcess(id, 1);
    EXPECT_EQ(r.view.PercentTexts, (Texts{"33%", "66%", "100%"}));
    EXPECT_EQ(r.view.MessageTexts, (Texts{"Done: Reading database..."}));
    EXPECT_EQ(r.view.BarPosition, 3);
    EXPECT_EQ(r.controller.progressBarProgressId(), -1);
    // The step that reports "Done" lets no events run.
    EXPECT_EQ(r.view.Pumps, 3);

    // The ended run's id is stale now.
    r.controller.progessBarStepProcess(id, 1);
    EXPECT_EQ(r.view.MessageTexts.size(), 1u);
}

TEST(StatusBarController, ALongStepEndsTheRunAndDropsTheRemainingSteps)
{
    Reporter r;
    const int id = r.controller.progressBarInitProcess(2, "Copy");
    r.view.ClearTexts();
    // The step of 10 is shown one unit at a time, 50% and then 100%. The eight units past the
    // maximum are dropped.
    r.controller.progessBarStepProcess(id, 10);
    EXPECT_EQ(r.view.PercentTexts, (Texts{"50%", "100%"}));
    EXPECT_EQ(r.view.MessageTexts, (Texts{"Done: Copy"}));
    EXPECT_EQ(r.view.Pumps, 2);
}

TEST(StatusBarController, AnEmptyOrNegativeRunIsDoneAtTheFirstStep)
{
    for (int max : {0, -5}) {
        Reporter r;
        // Both 0 and -5 give a bar maximum of 0, and the first step ends the run with 0% shown.
        const int id = r.controller.progressBarInitProcess(max, "Nothing");
        EXPECT_EQ(r.view.BarMax, 0) << max;
        r.controller.progessBarStepProcess(id, 1);
        EXPECT_EQ(r.view.MessageText(), "Done: Nothing") << max;
        EXPECT_EQ(r.view.PercentText(), "0%") << max;
        EXPECT_EQ(r.controller.progressBarProgressId(), -1) << max;
    }
}

TEST(StatusBarController, StaleIdsChangeNothingButStillLetEventsRun)
{
    Reporter r;
    const int older = r.controller.progressBarInitProcess(10, "first");
    const int newer = r.controller.progressBarInitProcess(10, "second");
    ASSERT_NE(older, newer);
    r.controller.progessBarStepProcess(newer, 2);
    r.view.ClearTexts();

    // After the second init the older id is stale. Its step and percent calls change no text and
    // no position, yet each still pumps events.
    r.controller.progessBarStepProcess(older, 3);
    r.controller.progressBarShowPercent(older, 80, "stale");
    EXPECT_TRUE(r.view.PercentTexts.empty());
    EXPECT_TRUE(r.view.MessageTexts.empty());
    EXPECT_EQ(r.view.BarPosition, 2);
    EXPECT_EQ(r.view.Pumps, 4);

    // A plain message ends the run: its id is stale too.
    r.view.Pumps = 0;
    // Besides ending the run, a plain message hides the bar and shrinks both of its panels to zero
    // width.
    r.controller.statusBarShowText("Showing project summary");
    EXPECT_EQ(r.view.PercentPanelWidth, 0);
    EXPECT_EQ(r.view.BarPanelWidth, 0);
    EXPECT_FALSE(r.view.BarVisible);
    EXPECT_EQ(r.controller.progressBarProgressId(), -1);
    r.controller.progessBarStepProcess(newer, 1);
    r.controller.progressBarShowPercent(-1, 50, "no run");
    EXPECT_EQ(r.view.MessageText(), "Showing project summary");
    EXPECT_EQ(r.view.BarPosition, 2);  // the bar keeps its last position between runs
    EXPECT_EQ(r.view.Pumps, 3);
}

TEST(StatusBarController, PercentSwitchesTheBarToAHundredSteps)
{
    Reporter r;
    const int id = r.controller.progressBarInitProcess(1000, "Reading project information from database ...");
    // A percent update rescales the bar to 100 and moves it to the percent. Later steps count on
    // that scale, so one more step shows 51%.
    r.controller.progressBarShowPercent(id, 50, "Populate grid ...");
    EXPECT_EQ(r.view.PercentText(), "50%");
    EXPECT_EQ(r.view.MessageText(), "Populate grid ...");
    EXPECT_EQ(r.view.BarMax, 100);
    EXPECT_EQ(r.view.BarPosition, 50);

    // Steps continue from there on the new scale.
    r.controller.progessBarStepProcess(id, 1);
    EXPECT_EQ(r.view.PercentText(), "51%");

    // The bar cannot leave its range; the text shows what was asked.
    r.controller.progressBarShowPercent(id, 130, "over");
    // The text shows 130% as asked, while the bar position is clamped to 100 here and to 0 for -4.
    EXPECT_EQ(r.view.PercentText(), "130%");
    EXPECT_EQ(r.view.BarPosition, 100);
    r.controller.progressBarShowPercent(id, -4, "under");
    EXPECT_EQ(r.view.BarPosition, 0);
}

TEST(StatusBarController, TheProgramWideReporterCanBeReplacedForAScope)
{
    // The fallback controller has no view, but it still keeps State, where the done message can be
    // read.
    TStatusBarControllerClass& fallback = StatusBarController();
    // Without a view and a pump hook every call is harmless.
    const int id = fallback.progressBarInitProcess(1, "x");
    fallback.progessBarStepProcess(id, 2);
    EXPECT_EQ(fallback.State().MessageText, "Done: x");
    {
        Reporter r;
        // The scope makes StatusBarController() return r.controller, and restores the fallback
        // when it ends.
        ScopedStatusBarController scope(r.controller);
        EXPECT_EQ(&StatusBarController(), &r.controller);
        StatusBarController().statusBarShowText("inside");
        EXPECT_EQ(r.view.MessageText(), "inside");
    }
    EXPECT_EQ(&StatusBarController(), &fallback);
}

}  // namespace
}  // namespace qv
