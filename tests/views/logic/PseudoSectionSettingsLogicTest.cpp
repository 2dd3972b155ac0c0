/*
 * Tests the settings dialog logic for a pseudosection diagram. The dialog is built on a diagram
 * that has been drawn and on an electrode spacing, and fills text fields from the diagram's axes.
 * Its Auto boxes recompute only an edited copy of the axes and the limit fields. Apply parses
 * every field and writes them all to the diagram, or on the first bad field writes nothing and
 * sends one message.
 */
#include <gtest/gtest.h>

#include "model/UserNotifier.h"
#include "plotting/CadSurfaceDiagram2D.h"
#include "support/RecordingNotifier.h"
#include "views/logic/PseudoSectionSettingsLogic.h"

namespace qv {
namespace {

// A section as the view leaves it: points from 3.7 to 121.2 m along the line
// down to 12.4 m, the view's settings, limits set by hand (no Auto).
class PseudoSectionSettingsLogicTest : public ::testing::Test {
protected:
    test::RecordingNotifier notifier;
    ScopedNotifier scoped{notifier};
    TCadCanvas canvas;
    TCadSurfaceDiagram2D diagram;

    PseudoSectionSettingsLogicTest()
    {
        diagram.SetCadCanvas(&canvas);
        SetSectionViewValues(diagram.Axes(), diagram.Diagram(), diagram.Mesh());
        // 11 positions by 4 depths: x runs from 3.7 to 3.7 + 11.75 * 10 = 121.2, y from -1 to -1 -
        // 3.8 * 3 = -12.4, and the values are 100 + i + n.
        for (int i = 0; i <= 10; ++i)
            for (int n = 0; n < 4; ++n)
                diagram.AddPoint(3.7 + 11.75 * i, -1 - 3.8 * n, 100 + i + n);
        TCadAxesRecord& a = diagram.Axes();
        a.SetMinX(-20);
        a.SetMaxX(140);
        a.SetMinY(-12.4);
        a.SetMaxY(0);
        a.SetTickDistanceY(3);
        EXPECT_EQ(diagram.Execute(), TDiagramStatus::dsOk);
    }
};

TEST_F(PseudoSectionSettingsLogicTest, OpeningOnAViewDiagramAppliesTheDepthRuleOnceAndUnchecksBoth)
{
    const TCadAxesValues before = diagram.Axes().Values();
    // The axes hold -12.4 and a Y tick of 3, but the fields show -13 and 3.25: the depth rule
    // changes the fields only.
    TPseudoSectionSettingsLogic dialog(diagram, 2.5);
    EXPECT_FALSE(dialog.AutoX());
    EXPECT_FALSE(dialog.AutoY());
    const TSectionPropertyFields& f = dialog.Fields();
    EXPECT_EQ(f.XMin, "-20");
    EXPECT_EQ(f.XMax, "140");
    EXPECT_EQ(f.YMin, "-13");
    EXPECT_EQ(f.YMax, "0");
    EXPECT_EQ(f.LabelIntervalY, "3.25");
    EXPECT_EQ(f.LabelUnitY, "Focus depth [m]");
    // Cancel: the dialog goes, the diagram never changed.
    EXPECT_TRUE(diagram.Axes().Values() == before);
}

TEST_F(PseudoSectionSettingsLogicTest, AutoXSnapsTheTriangulatedExtent)
{
    TPseudoSectionSettingsLogic dialog(diagram, 2.5);
    dialog.SetAutoX(true);
    EXPECT_EQ(dialog.Fields().XMin, "0");
    EXPECT_EQ(dialog.Fields().XMax, "150");
    // With a spacing of 2.5 the extent 3.7 to 121.2 snaps to 0 to 150 with ticks of 50, in the
    // edited copy only.
    EXPECT_EQ(dialog.EditedAxes().TickDistanceX(), 50);
    EXPECT_EQ(diagram.Axes().MinX(), -20);
    // Only the limit fields follow the box; the label interval shown is the
    // one "&Apply" writes.
    EXPECT_EQ(dialog.Fields().LabelIntervalX, "10");
    EXPECT_TRUE(dialog.Apply());
    EXPECT_EQ(diagram.Axes().MinX(), 0);
    EXPECT_EQ(diagram.Axes().MaxX(), 150);
    EXPECT_EQ(diagram.Axes().TickDistanceX(), 10);
    // Without a usable spacing the ticks are round ones, never a division by zero.
    TPseudoSectionSettingsLogic noSpacing(diagram, 0);
    noSpacing.SetAutoX(true);
    // With a spacing of 0 the ticks are 20 and XMax stays at 140.
    EXPECT_EQ(noSpacing.EditedAxes().TickDistanceX(), 20);
    EXPECT_EQ(noSpacing.Fields().XMax, "140");
}

TEST_F(PseudoSectionSettingsLogicTest, ApplyWritesEverythingOrNothing)
{
    TPseudoSectionSettingsLogic dialog(diagram, 2.5);
    TSectionPropertyFields& f = dialog.Fields();
    f.Title = "Profile A";
    f.LabelUnitX = "Chainage [m]";
    f.XMax = "1e3x";
    // The trailing x makes XMax unreadable, so the title and the label unit typed beside it are
    // not applied either.
    EXPECT_FALSE(dialog.Apply());
    EXPECT_EQ(notifier.Texts(), std::vector<std::string>{"Only numerical values are allowed for bounds, intervals, etc"});
    EXPECT_EQ(diagram.Diagram().Title(), "Title");
    EXPECT_EQ(diagram.Axes().MaxX(), 140);

    f.XMax = "160";
    f.LabelIntervalY = "0";
    // Once every field parses, an interval of 0 is still refused as a whole.
    EXPECT_FALSE(dialog.Apply());
    EXPECT_EQ(notifier.Messages.back().Text, "The label interval must be greater than 0");
    EXPECT_EQ(diagram.Axes().MaxX(), 140);

    f.LabelIntervalY = "3.25";
    EXPECT_TRUE(dialog.Apply());
    EXPECT_EQ(diagram.Diagram().Title(), "Profile A");
    EXPECT_EQ(diagram.Axes().LabelUnitX(), "Chainage [m]");
    EXPECT_EQ(diagram.Axes().MaxX(), 160);
    // The Y minimum written is the -13 the dialog showed, not the -12.4 the axes held.
    EXPECT_EQ(diagram.Axes().MinY(), -13);
    EXPECT_EQ(diagram.Axes().TickDistanceY(), 3.25);
    EXPECT_EQ(diagram.Execute(), TDiagramStatus::dsOk);
}

}  // namespace
}  // namespace qv
