/*
 * Tests the pseudosection view logic that opens on a task of a temporary project and builds a
 * resistivity diagram and a chargeability diagram from it. A test changes the view the way a form
 * would: it sets fields of the panel and then calls the matching handler, because the view only
 * reads the panel inside its handlers. ExecuteCount tells whether a change redrew the diagram. The
 * fixture routes errors, notices and status messages to objects the tests read back. StartClosing
 * writes one settings file per quantity into the project folder, and the next view opened on the
 * task reads them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "controllers/StatusBarController.h"
#include "model/Errors.h"
#include "model/IniFile.h"
#include "model/InternalTask.h"
#include "model/KQCommon.h"
#include "model/NumberFormat.h"
#include "support/RecordingNotifier.h"
#include "views/logic/PseudoSectionLogic.h"
#include "views/logic/PseudoSectionTestProject.h"

namespace qv {
namespace {

using K = TSectionKind;

class PseudoSectionLogicTest : public ::testing::Test {
protected:
    // Each scoped guard is declared after the object it refers to: members are built in
    // declaration order and destroyed in reverse, so a guard never outlives what it points at.
    TErrors errors;
    ScopedAppErrors scopedErrors{errors};
    test::RecordingNotifier notifier;
    ScopedNotifier scopedNotifier{notifier};
    TStatusBarControllerClass status;
    ScopedStatusBarController scopedStatus{status};
    // Builds its own project folder for each test, so settings files written by one test never
    // reach another.
    test::PseudoSectionTestProject project;

    // Each call makes a new view, so a test can close one view and open the next on the same task
    // to see what was saved.
    std::unique_ptr<TPseudoSectionLogic> Open(const test::SurveyTask& t)
    {
        return std::make_unique<TPseudoSectionLogic>(project.Task(t), project.Folder, nullptr);
    }
};

// Strict: equal neighbours fail. A list of zero or one level counts as ascending.
bool Ascending(const TIsoLines& levels)
{
    for (int k = 1; k < levels.Size(); ++k)
        if (!(levels.Values(k - 1) < levels.Values(k)))
            return false;
    return true;
}

// Counts the elements of the current diagram's triangulation, which is 0 when no triangle could be
// formed.
int Triangles(TPseudoSectionLogic& view)
{
    return view.CurrentDiagram().Triangle().ElementCount();
}

TEST_F(PseudoSectionLogicTest, OpensOnTheResistivitySectionOfAnIPTask)
{
    auto view = Open(project.IPLine);
    TCadSurfaceDiagram2D& res = view->Diagram(K::Resistivity);
    EXPECT_EQ(&view->CurrentDiagram(), &res);
    EXPECT_EQ(res.Diagram().Title(), "Line 7 north");
    EXPECT_EQ(res.Diagram().SubTitle(), "MULTIPLE GRADIENT ARRAY Pseudosection");
    EXPECT_EQ(res.Diagram().LegendLabel(), "Apparent Resistivity [ohmm]");
    EXPECT_EQ(res.Diagram().LegendSize(), 1);
    EXPECT_EQ(view->Diagram(K::Chargeability).Diagram().LegendLabel(), "Apparent Chargeability [mV/V]");
    // Opening draws once, and only that one drawing is expected.
    EXPECT_EQ(view->ExecuteCount(), 1);
    EXPECT_GT(Triangles(*view), 0);

    // The panel shows the resistivity options and the diagram.
    const TPseudoSectionPanel& p = view->Panel();
    EXPECT_TRUE(p.PlotIPEnabled);
    EXPECT_FALSE(p.SumIPEnabled);
    // Ten windows are available, the number the test project gives its IP line.
    EXPECT_EQ(p.IPWindowMax, test::PseudoSectionTestProject::kIPWindows);
    EXPECT_EQ(p.ValueScaling, 1);
    EXPECT_EQ(p.BoundsOption, 0);
    EXPECT_EQ(p.SignificantDigits, 2);
    EXPECT_EQ(p.Properties.Title, "Line 7 north");
    // The bound edits show the resistivity's bounds, not the chargeability's
    // computed after them.
    EXPECT_NEAR(*ParseDouble(p.MinText), view->ResistivityStats().Min, 1e-9);
    EXPECT_NEAR(*ParseDouble(p.MaxText), view->ResistivityStats().Max, 1e-9);
    // Chargeability keeps its own bounds option, 1 (standard deviations), while the panel shows
    // resistivity's 0.
    EXPECT_EQ(view->Options(K::Chargeability).BoundsOption, 1);

    // Colour scale from the data's extremes, logarithmic, two digits.
    const TDiagramData& s = view->ResistivityStats();
    EXPECT_EQ(s.Count, project.IPLine.points);
    // Only the two end levels are pinned to the data: the lowest is the minimum and the highest
    // the maximum, each rounded to 2 significant digits. The 11 levels between them are only
    // checked to rise strictly.
    EXPECT_EQ(res.IsoLines().Size(), 13);
    EXPECT_TRUE(Ascending(res.IsoLines()));
    EXPECT_EQ(res.IsoLines().Values(0), RoundToSignificantDigits(2, s.Min));
    EXPECT_EQ(res.IsoLines().Values(12), RoundToSignificantDigits(2, s.Max));
    EXPECT_EQ(view->Device().Colors().Colors(1), 0xFF000080u);
    EXPECT_EQ(view->Device().Colors().Colors(14), 0xFF800000u);

    // Limits around the line: 20 spacings of 2.5 m, depth downwards.
    const TAxisLimits l = AutoAxisLimits(s, 2.5);
    EXPECT_EQ(res.Axes().MinX(), l.MinX);
    EXPECT_EQ(res.Axes().MaxX(), l.MaxX);
    EXPECT_EQ(res.Axes().TickDistanceX(), 50);
    // Theirs to grow when the labels would crowd.
    EXPECT_TRUE(res.Axes().AutoTickDistanceX() && res.Axes().AutoTickDistanceY());
    // The top of the Y axis is the surface at 0, and the bottom lies below the deepest focus
    // point.
    EXPECT_EQ(res.Axes().MaxY(), 0);
    EXPECT_LT(res.Axes().MinY(), s.yMin);
    EXPECT_LE(res.Axes().MinX(), s.xMin);
    EXPECT_GE(res.Axes().MaxX(), s.xMax);
}

TEST_F(PseudoSectionLogicTest, ChargeabilityStatisticsAgreeWithTheTask)
{
    auto view = Open(project.IPLine);
    TInternalTask& task = project.Task(project.IPLine);
    // Index 0 holds the statistics of the summed IP and is checked against the task's own
    // computations, with a relative tolerance of 1e-9.
    const TDiagramData& sum = view->ChargeabilityStats()[0];
    double min = 0, max = 0;
    const double mean = task.getMeanAssignMinMaxOfIP(min, max);
    EXPECT_NEAR(sum.Mean, mean, 1e-9 * std::abs(mean));
    EXPECT_EQ(sum.Min, min);
    EXPECT_EQ(sum.Max, max);
    EXPECT_NEAR(sum.Variance, task.getVarianceOfIP(mean), 1e-9 * sum.Variance);
    double gm = 0, gsd = 0;
    task.getGeometricMeanAndStdDevOfSummarizedIP(gm, gsd);
    EXPECT_NEAR(sum.GeometricMean, gm, 1e-9 * gm);
    EXPECT_NEAR(sum.GeometricStdDev, gsd, 1e-9 * gsd);

    // Window 4, once shown.
    TPseudoSectionPanel& p = view->Panel();
    // Each step sets a field and then calls its handler, in this order: show IP, untick the sum,
    // then choose window 4.
    p.PlotIP = true;
    view->PlotTypeClicked();
    p.SumIP = false;
    view->SumIPClicked();
    p.IPWindow = 4;
    view->IPWindowChanged();
    const TDiagramData& w4 = view->ChargeabilityStats()[4];
    // Window 4 of the panel is requested from the task with the argument 3, while the dataset's
    // IP(4) is read with 4.
    EXPECT_NEAR(w4.Mean, task.getMeanAssignMinMaxOfIP(min, max, 3), 1e-9 * w4.Mean);
    EXPECT_EQ(w4.Max, max);
    const TTrianglePoint& first = *view->CurrentDiagram().PointList().Points(0);
    EXPECT_EQ(first.Value, task.Dataset().IP[0].IP(4));
}

TEST_F(PseudoSectionLogicTest, SwitchingQuantityCarriesThePanelAndKeepsEachQuantitysOptions)
{
    auto view = Open(project.IPLine);
    TPseudoSectionPanel& p = view->Panel();
    const double minX = view->Diagram(K::Resistivity).Axes().MinX();
    // Typed but not applied: switching writes the panel into the new diagram.
    p.Properties.Title = "Carried over";
    p.Properties.VerticalExaggeration = "2";
    p.ValueScaling = 0;
    p.PlotIP = true;
    view->PlotTypeClicked();
    TCadSurfaceDiagram2D& ip = view->Diagram(K::Chargeability);
    EXPECT_EQ(&view->CurrentDiagram(), &ip);
    EXPECT_EQ(ip.Diagram().Title(), "Carried over");
    EXPECT_EQ(ip.Diagram().VerticalExaggeration(), 2);
    // The X limits of the resistivity diagram go with the switch unchanged.
    EXPECT_EQ(ip.Axes().MinX(), minX);
    EXPECT_EQ(ip.Diagram().LegendLabel(), "Apparent Chargeability [mV/V]");
    // The chargeability options: std-dev bounds, window 1 until the user
    // chooses the sum.
    EXPECT_TRUE(p.SumIPEnabled);
    EXPECT_FALSE(p.SumIP);
    EXPECT_TRUE(p.IPWindowEnabled);
    EXPECT_EQ(p.IPWindow, 1);
    EXPECT_EQ(ip.PointList().Points(0)->Value, project.Task(project.IPLine).Dataset().IP[0].IP(1));
    EXPECT_EQ(p.BoundsOption, 1);
    EXPECT_TRUE(p.NoOfStdDevEnabled);
    EXPECT_EQ(p.ValueScaling, 0);
    // The colour scale built for chargeability starts at its minimum, rounded to the scale's own
    // digits.
    EXPECT_EQ(view->LastColorScale().Levels.front(),
              RoundToSignificantDigits(view->LastColorScale().Digits, view->LastColorScale().Min));

    p.BoundsOption = 0;
    p.PlotIP = false;
    view->PlotTypeClicked();
    EXPECT_EQ(&view->CurrentDiagram(), &view->Diagram(K::Resistivity));
    // ValueScaling 0 was typed while resistivity was shown, so leaving resistivity stored it in
    // resistivity's options. BoundsOption 0 was typed while chargeability was shown, so it went to
    // chargeability's options.
    EXPECT_EQ(view->Options(K::Resistivity).ValueScalingOption, 0);
    EXPECT_EQ(view->Options(K::Chargeability).BoundsOption, 0);
    EXPECT_FALSE(p.SumIPEnabled);
}

TEST_F(PseudoSectionLogicTest, IPWindowsOutsideTheTaskAreIgnored)
{
    auto view = Open(project.IPLine);
    TPseudoSectionPanel& p = view->Panel();
    p.PlotIP = true;
    view->PlotTypeClicked();
    p.SumIP = false;
    view->SumIPClicked();
    EXPECT_TRUE(p.IPWindowEnabled);
    const int executed = view->ExecuteCount();
    // 0, 11 and 100 lie outside windows 1 to 10: each is dropped without a redraw, and 10, the
    // last valid window, redraws once.
    for (int w : {0, 11, 100}) {
        p.IPWindow = w;
        view->IPWindowChanged();
    }
    EXPECT_EQ(view->ExecuteCount(), executed);
    p.IPWindow = 10;
    view->IPWindowChanged();
    EXPECT_EQ(view->ExecuteCount(), executed + 1);
    EXPECT_EQ(view->CurrentDiagram().PointList().Points(0)->Value, project.Task(project.IPLine).Dataset().IP[0].IP(10));
}

TEST_F(PseudoSectionLogicTest, UserBoundsThatAreNoNumbersFallBackToTheData)
{
    auto view = Open(project.IPLine);
    TPseudoSectionPanel& p = view->Panel();
    p.BoundsOption = 2;
    view->BoundsOptionClicked();
    EXPECT_TRUE(p.MinMaxEnabled);
    EXPECT_FALSE(p.NoOfStdDevEnabled);
    // Option 2 takes user bounds from the two text fields. Here the minimum is not a number.
    p.MinText = "abc";
    p.MaxText = "500";
    view->ColorScaleChanged();
    // One message, even though the view fell back for both bounds.
    EXPECT_EQ(notifier.Texts(), std::vector<std::string>{"Value user defined min/max must be numeric"});
    EXPECT_NEAR(*ParseDouble(p.MinText), view->ResistivityStats().Min, 1e-12 * view->ResistivityStats().Min);
    // The maximum is not read once the minimum failed: both come from the data.
    EXPECT_EQ(p.MaxText, FormatGeneral(view->ResistivityStats().Max, 15));
    EXPECT_EQ(view->CurrentDiagram().IsoLines().Values(12), RoundToSignificantDigits(2, view->ResistivityStats().Max));

    // Only the maximum fails: the minimum is the user's.
    notifier.Messages.clear();
    p.MinText = "20";
    // The maximum holds the letter O, not zeros, so it fails to parse while the minimum of 20 is
    // accepted.
    p.MaxText = "5OO";
    view->ColorScaleChanged();
    EXPECT_EQ(notifier.Texts(), std::vector<std::string>{"Value user defined min/max must be numeric"});
    EXPECT_EQ(p.MinText, "20");
    EXPECT_EQ(view->CurrentDiagram().IsoLines().Values(0), 20);
}

TEST_F(PseudoSectionLogicTest, RefusedFieldsChangeNothingAndDrawNothing)
{
    auto view = Open(project.IPLine);
    TPseudoSectionPanel& p = view->Panel();
    const auto axes = view->CurrentDiagram().Axes().Values();
    const int executed = view->ExecuteCount();
    p.Properties.Title = "Not applied";
    // A label interval of 0 is refused; the title typed along with it must not be applied either.
    p.Properties.LabelIntervalX = "0";
    EXPECT_FALSE(view->UpdatePropertiesClicked());
    p.Properties.LabelIntervalX = "25";
    p.Properties.VerticalExaggeration = "x";
    EXPECT_FALSE(view->UpdatePropertiesClicked());
    // One message per refused click; the second names the text that could not be read.
    ASSERT_EQ(notifier.Messages.size(), 2u);
    EXPECT_EQ(notifier.Messages[1].Text, "'x' is not a valid floating point value");
    EXPECT_TRUE(view->CurrentDiagram().Axes().Values() == axes);
    EXPECT_EQ(view->CurrentDiagram().Diagram().Title(), "Line 7 north");
    // A refused update leaves the axes and the title as they were and does not redraw.
    EXPECT_EQ(view->ExecuteCount(), executed);

    p.Properties.VerticalExaggeration = "3";
    EXPECT_TRUE(view->UpdatePropertiesClicked());
    // With both fields valid, every typed value is applied at once, the title included, with one
    // redraw.
    EXPECT_EQ(view->CurrentDiagram().Axes().TickDistanceX(), 25);
    // The typed interval is drawn as typed; the one written back unchanged stays automatic.
    EXPECT_FALSE(view->CurrentDiagram().Axes().AutoTickDistanceX());
    EXPECT_TRUE(view->CurrentDiagram().Axes().AutoTickDistanceY());
    EXPECT_EQ(view->CurrentDiagram().Diagram().Title(), "Not applied");
    EXPECT_EQ(view->ExecuteCount(), executed + 1);
}

TEST_F(PseudoSectionLogicTest, ResizeRefitsWithoutRebuilding)
{
    int pictures = 0;
    // This constructor takes a callback that is counted once per picture. Opening makes the first
    // picture.
    TPseudoSectionLogic view(project.Task(project.IPLine), project.Folder, nullptr, [&] { ++pictures; });
    EXPECT_EQ(pictures, 1);
    const int executed = view.ExecuteCount();
    view.Resized(1200, 700);
    view.Resized(600, 400);
    EXPECT_EQ(view.ExecuteCount(), executed);
    // Two resizes give two more pictures without any Execute, and the image takes the width of the
    // last resize.
    EXPECT_EQ(pictures, 3);
    EXPECT_EQ(view.Device().ImageWidth(), 600);
}

TEST_F(PseudoSectionLogicTest, AutoLimitsFollowTheBoxes)
{
    auto view = Open(project.IPLine);
    TPseudoSectionPanel& p = view->Panel();
    p.AutoX = false;
    // Unticking AutoX lets a typed XMin of -100 reach the axis once the properties are applied.
    view->AutoXClicked();
    p.Properties.XMin = "-100";
    ASSERT_TRUE(view->UpdatePropertiesClicked());
    EXPECT_EQ(view->CurrentDiagram().Axes().MinX(), -100);
    p.AutoX = true;
    view->AutoXClicked();
    // Ticking AutoX again recomputes the limits and writes the automatic minimum, 0 for this line,
    // back into the field and the axis.
    EXPECT_EQ(p.Properties.XMin, "0");
    EXPECT_EQ(view->CurrentDiagram().Axes().MinX(), 0);
}

TEST_F(PseudoSectionLogicTest, SettingsAreWrittenAtCloseAndReadWhenOpened)
{
    {
        auto view = Open(project.IPLine);
        TPseudoSectionPanel& p = view->Panel();
        p.Properties.XMin = "-50";
        p.Properties.Title = "Kept title";
        ASSERT_TRUE(view->UpdatePropertiesClicked());
        p.ValueScaling = 0;
        p.SignificantDigits = 3;
        // Only StartClosing writes the settings. The view is then destroyed at the end of the
        // block.
        view->StartClosing();
    }
    // Each file name is the task name followed by the quantity.
    const auto resFile = project.Folder / "Line 7 north_Resistivity.ini";
    const auto ipFile = project.Folder / "Line 7 north_Chargeability.ini";
    ASSERT_TRUE(std::filesystem::exists(resFile));
    ASSERT_TRUE(std::filesystem::exists(ipFile));
    // The default -1 tells a missing key apart from the stored chargeability BoundsOption, which
    // is 1.
    EXPECT_EQ(TIniFile(ipFile).ReadInteger("LocalProperties_Chargeability", "BoundsOption", -1), 1);

    {
        auto view = Open(project.IPLine);
        const TCadSurfaceDiagram2D& res = view->Diagram(K::Resistivity);
        EXPECT_EQ(res.Axes().MinX(), -50);  // not recomputed
        EXPECT_EQ(res.Diagram().Title(), "Kept title");
        // Panel options typed after the last apply are saved too: scaling 0 and 3 digits come
        // back.
        EXPECT_EQ(view->Panel().ValueScaling, 0);
        EXPECT_EQ(view->Panel().SignificantDigits, 3);
        EXPECT_EQ(view->Panel().Properties.XMin, "-50");
    }
    // Another version: the file is ignored as a whole.
    TIniFile(resFile).WriteString("LocalProperties_Resistivity", "SettingsVersion", "0.9");
    auto view = Open(project.IPLine);
    EXPECT_EQ(view->Diagram(K::Resistivity).Axes().MinX(), 0);
    EXPECT_EQ(view->Diagram(K::Resistivity).Diagram().Title(), "Line 7 north");
    EXPECT_EQ(view->Panel().ValueScaling, 1);
    // An outdated file is passed over without recording an error.
    EXPECT_EQ(errors.Count(), 0);
}

// Reopened, a view draws its axes as it did before it was closed: the tick
// distances the automatic limits chose still grow to keep their labels apart,
// and only one the user typed is drawn as it is.
TEST_F(PseudoSectionLogicTest, AutomaticTickDistancesStayAutomaticWhenReopened)
{
    // The first view closes at once, saving its automatic settings unchanged.
    Open(project.IPLine)->StartClosing();
    {
        auto view = Open(project.IPLine);
        for (K kind : {K::Resistivity, K::Chargeability}) {
            SCOPED_TRACE(kind == K::Resistivity ? "resistivity" : "chargeability");
            const TCadAxesRecord& a = view->Diagram(kind).Axes();
            EXPECT_TRUE(a.AutoTickDistanceX());
            EXPECT_TRUE(a.AutoTickDistanceY());
        }
        // Typing a Y interval of 0.5 fixes Y; X is not touched and must stay automatic after
        // reopening.
        view->Panel().Properties.LabelIntervalY = "0.5";
        ASSERT_TRUE(view->UpdatePropertiesClicked());
        view->StartClosing();
    }
    auto view = Open(project.IPLine);
    const TCadAxesRecord& a = view->Diagram(K::Resistivity).Axes();
    EXPECT_EQ(a.TickDistanceY(), 0.5);
    EXPECT_FALSE(a.AutoTickDistanceY());
    EXPECT_TRUE(a.AutoTickDistanceX());
}

TEST_F(PseudoSectionLogicTest, ATaskWithoutIPStillWritesBothFilesSafelyNamed)
{
    auto view = Open(project.ResistivityLine);
    TPseudoSectionPanel& p = view->Panel();
    EXPECT_FALSE(view->HasIP());
    EXPECT_FALSE(p.PlotIPEnabled);
    // A task without IP takes no request for chargeability: the box is reset and resistivity stays
    // current.
    p.PlotIP = true;
    view->PlotTypeClicked();
    EXPECT_FALSE(p.PlotIP);
    EXPECT_EQ(&view->CurrentDiagram(), &view->Diagram(K::Resistivity));
    view->StartClosing();
    // The "/" of the task name stays inside the project folder.
    EXPECT_TRUE(std::filesystem::exists(project.Folder / "Wenner 2_east_Resistivity.ini"));
    EXPECT_TRUE(std::filesystem::exists(project.Folder / "Wenner 2_east_Chargeability.ini"));
    // Writing both files on a task without IP records no error.
    EXPECT_EQ(errors.Count(), 0);
}

TEST_F(PseudoSectionLogicTest, ClosingNeverThrowsWhenTheFolderIsGone)
{
    auto view = Open(project.ResistivityLine);
    // The whole project folder is removed, so neither settings file can be written.
    std::filesystem::remove_all(project.Folder);
    EXPECT_NO_THROW(view->StartClosing());
    // Failures go to the error list instead of being thrown: there are two entries, and the first
    // comes from SaveDiagramSettings.
    EXPECT_EQ(errors.Count(), 2);
    EXPECT_EQ(errors.Item(0)->Proc, "SaveDiagramSettings");
}

TEST_F(PseudoSectionLogicTest, BadDataIsLeftOutAndCounted)
{
    TInternalTask& task = project.Task(project.IPLine);
    TTaskDataset& ds = task.Dataset();
    // One NaN and one infinite resistivity: both are counted as skipped and left out of the
    // points, the statistics and the triangulation.
    ds.Rho[3] = std::numeric_limits<double>::quiet_NaN();
    ds.Rho[5] = std::numeric_limits<double>::infinity();
    // All electrode spacings are zero, which the automatic axis limits must survive.
    task.SetElectrodeSpacing({0, 0, 0});
    auto view = Open(project.IPLine);
    EXPECT_EQ(view->ResistivityStats().Skipped, 2);
    EXPECT_EQ(view->CurrentDiagram().PointList().Count(), ds.number_of_datapoints() - 2);
    // The status bar reports the count of skipped points.
    EXPECT_EQ(status.State().MessageText, "2 data points without a valid value are not shown");
    EXPECT_TRUE(std::isfinite(view->ResistivityStats().Mean));
    // No spacing: round ticks instead of a division by zero.
    const TCadAxesRecord& a = view->CurrentDiagram().Axes();
    EXPECT_GT(a.TickDistanceX(), 0);
    EXPECT_LT(a.MinX(), a.MaxX());
    EXPECT_GT(Triangles(*view), 0);
}

TEST_F(PseudoSectionLogicTest, ConstantAndDegenerateDataDrawWithoutFailing)
{
    TInternalTask& task = project.Task(project.IPLine);
    TTaskDataset& ds = task.Dataset();
    // All resistivities equal 42, so minimum and maximum coincide and all 13 levels come out as
    // 42.
    for (double& rho : ds.Rho)
        rho = 42;
    auto constant = Open(project.IPLine);
    for (int k = 0; k < 13; ++k)
        EXPECT_EQ(constant->CurrentDiagram().IsoLines().Values(k), 42);
    // Every point in one place: no triangles, an empty frame.
    for (TPosition& f : ds.FocusPoint)
        f = {10, 0, 2};
    // The second view reads the dataset as changed after the first was opened, with all focus
    // points on one spot.
    auto one = Open(project.IPLine);
    EXPECT_FALSE(one->CurrentDiagram().Triangle().HasTriangles());
    EXPECT_EQ(Triangles(*one), 0);
}

TEST_F(PseudoSectionLogicTest, BoreholeAndTomographyTasksOpen)
{
    for (const test::SurveyTask* t : {&project.Borehole, &project.Tomography}) {
        SCOPED_TRACE(t->name);
        auto view = Open(*t);
        // Constant data may give equal levels, so the check accepts a strictly rising scale or a
        // minimum equal to the maximum.
        EXPECT_TRUE(Ascending(view->CurrentDiagram().IsoLines()) || view->ResistivityStats().Min == view->ResistivityStats().Max);
        EXPECT_LT(view->CurrentDiagram().Axes().MinX(), view->CurrentDiagram().Axes().MaxX());
        EXPECT_EQ(view->ExecuteCount(), 1);
    }
}

}  // namespace
}  // namespace qv
