/*
 * Tests for the axes, diagram and mesh settings records: how they write themselves to INI text or
 * a settings file, how they read it back, and how they fire their change handlers. setAxes and
 * setDiagram call almost every setter with a fixed value, so several tests share one known source
 * record. Save tests compare the written lines in order with blank lines dropped. Read tests first
 * preset some values, so a value that survives unusable input can be told apart from one that is
 * reset. Handlers are counted through lambdas that increment a local counter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/IniFile.h"
#include "plotting/CadDiagramRecords.h"
#include "support/isolated_environment.h"

using namespace qv;

namespace {

using J = TCadTextJustify;

// Covers awkward cases on purpose: inverted X limits of ±1e300, a Y tick distance of 1e-5, a label
// of one space, a non-ASCII label and a top justification.
void setAxes(TCadAxesRecord& a)
{
    a.SetAutoX(false);
    a.SetAutoY(true);
    // These limits are expected in the file as "1E300" and "-1E300", while the 1e-5 tick distance
    // is expected as "0.00001".
    a.SetMinX(1e300);
    a.SetMaxX(-1e300);
    a.SetMinY(-40.5);
    a.SetMaxY(0.1);
    a.SetTickDistanceX(10);
    a.SetTickDistanceY(1e-5);
    a.SetTickSize(1);
    a.SetTickLabelDistance(2);
    a.SetTickLabelSize(3);
    a.SetTickLabelFormat("%.1f");
    a.SetTicksTop(true);
    a.SetTicksBottom(false);
    a.SetTicksLeft(true);
    a.SetTicksRight(false);
    // A value of a single space is expected to be written in quotes, so its space is kept.
    a.SetLabelX(" ");
    a.SetLabelY("Tiefe \u00e4");
    a.SetLabelUnitX("Distance [m]");
    a.SetLabelUnitY("Focus depth [m]");
    a.SetLabelSize(3);
    a.SetLabelUnitSize(3);
    a.SetLabelDistance(2);
    a.SetLabelDistanceX(8);
    a.SetLabelDistanceY(3);
    a.SetLabelUnitSpacing(0.5);
    a.SetLabelXVisible(true);
    a.SetLabelYVisible(false);
    a.SetLabelXJustify(J::tjRight);
    // Top has no saved key, so the round-trip test has to restore it by hand.
    a.SetLabelYJustify(J::tjTop);
    a.SetLabelXPosition(0);
    a.SetLabelYPosition(1);
    a.SetLabelUnitXVisible(true);
    a.SetLabelUnitYVisible(true);
}

// Fills the diagram record; the empty subtitle is expected to be written as "SubTitle=" with
// nothing after it.
void setDiagram(TCadDiagramRecord& d)
{
    d.SetShowTriangles(true);
    d.SetTitle("App. resistivity");
    d.SetTitleSize(5);
    d.SetSubTitle("");
    d.SetSubTitleSize(3.5);
    d.SetTitleSpacing(2);
    d.SetTitleDistance(15);
    d.SetShowLegend(false);
    d.SetLegendDistance(12);
    d.SetLegendHeight(5);
    d.SetLegendTextHeight(3);
    d.SetLegendTextDistance(1);
    d.SetLegendFormat("%g");
    d.SetScaleX(2000);
    d.SetVerticalExaggeration(2.5);
    d.SetAutoScale(false);
    d.SetLegendSize(2);
    d.SetLegendLabel("Ohm.m");
    d.SetLegendLabelDistance(2);
    d.SetLegendLabelPos(0);
    d.SetLegendLabelSize(2.5);
}

}  // namespace

TEST(CadDiagramRecords, SaveWritesEveryKeyInOrderAndReadsBack)
{
    TCadAxesRecord axes;
    TCadDiagramRecord diagram;
    setAxes(axes);
    setDiagram(diagram);
    TIniText ini;
    // The diagram is saved first, so its section comes before [Axes] in the expected lines.
    diagram.SaveToIni(ini);
    axes.SaveToIni(ini);

    // The order is the record's save order, not the setter order: Title and SubTitle follow
    // TitleDistance.
    const std::vector<std::string> expected = {
        "[Diagram]", "ShowTriangles=1", "TitleSize=5", "SubTitleSize=3.5", "TitleSpacing=2",
        "TitleDistance=15", "SubTitle=", "Title=App. resistivity", "ShowLegend=0", "LegendDistance=12",
        "LegendHeight=5", "LegendTextHeight=3", "LegendTextDistance=1", "LegendFormat=%g", "ScaleX=2000",
        "VerticalExaggeration=2.5", "AutoScale=0", "LegendSize=2", "LegendLabel=Ohm.m", "LegendLabelDistance=2",
        "LegendLabelPos=0", "LegendLabelSize=2.5",
        "[Axes]", "AutoX=0", "AutoY=1", "MinX=1E300", "MaxX=-1E300", "MinY=-40.5", "MaxY=0.1",
        "TickDistanceX=10", "TickDistanceY=0.00001", "TickSize=1", "TickLabelDistance=2", "TickLabelSize=3",
        "TickLabelFormat=%.1f", "TicksTop=1", "TicksBottom=0", "TicksLeft=1", "TicksRight=0",
        "LabelX=\" \"", "LabelY=Tiefe \u00e4", "LabelUnitX=Distance [m]", "LabelUnitY=Focus depth [m]",
        "LabelSize=3", "LabelUnitSize=3", "LabelDistance=2", "LabelDistanceX=8", "LabelDistanceY=3",
        "LabelUnitSpacing=0.5", "LabelXVisible=1", "LabelYVisible=0",
        "LabelXJustify=2",  // no key for a top justification
        "LabelXPosition=0", "LabelYPosition=1", "LabelUnitXVisible=1", "LabelUnitYVisible=1",
    };
    // Blank lines between sections are skipped so that only keys and section headers are compared.
    std::vector<std::string> lines;
    for (const std::string& l : ini.Lines())
        if (!l.empty())
            lines.push_back(l);
    EXPECT_EQ(lines, expected);

    TCadAxesRecord axes2;
    TCadDiagramRecord diagram2;
    // The preset is not left, so reading is shown to reset a missing LabelYJustify key rather than
    // skip it.
    axes2.SetLabelYJustify(J::tjCenter);
    axes2.ReadFromIni(ini);
    diagram2.ReadFromIni(ini);
    EXPECT_EQ(diagram2.Values(), diagram.Values());
    EXPECT_EQ(axes2.LabelYJustify(), J::tjLeft);  // the missing key reads as left
    // Restores the top justification that was not saved, so the whole value set can be compared
    // with the source.
    axes2.SetLabelYJustify(J::tjTop);
    EXPECT_EQ(axes2.Values(), axes.Values());
}

TEST(CadDiagramRecords, SavesThroughTheSettingsFileInOneWrite)
{
    const std::filesystem::path file = test::makeTempFolder() / "task.ini";
    TIniFile ini(file);
    TCadDiagramRecord d;
    setDiagram(d);
    // Each of \r and \n comes back as one space, giving two spaces between the words.
    d.SetTitle("two\r\nlines");  // an INI value is one line
    d.SaveToIni(ini);
    TCadDiagramRecord back;
    back.ReadFromIni(ini);
    EXPECT_EQ(back.Title(), "two  lines");
    EXPECT_EQ(back.ScaleX(), 2000);

    // Files of the old program hold Windows-1252 text.
    {
        // Overwrites the same file with raw bytes; the next read must see this content, not the
        // earlier save.
        std::ofstream out(file, std::ios::binary);
        out << "[Axes]\r\nLabelUnitY=\xB5m\r\n";
    }
    TCadAxesRecord axes;
    axes.ReadFromIni(ini);
    EXPECT_EQ(axes.LabelUnitY(), "\u00b5m");
}

// A zero byte in a setting, read from a damaged file or put in by a caller,
// never stops the settings from being saved.
TEST(CadDiagramRecords, ZeroBytesNeverStopASave)
{
    using namespace std::string_literals;
    TCadDiagramRecord read;
    // The s suffix keeps the embedded zero bytes; a plain literal would end at the first \0.
    read.ReadFromIni(TIniText("[Diagram]\r\nTitle=ab\0c\r\nSubTitle=\0\r\n"s));
    // A zero byte read from the file is removed, not replaced.
    EXPECT_EQ(read.Title(), "abc");
    TIniText out;
    EXPECT_NO_THROW(read.SaveToIni(out));
    EXPECT_EQ(out.ReadString("Diagram", "Title", ""), "abc");

    TCadAxesRecord axes;
    // A zero byte given to a setter comes out as a space when saved, as the check below shows.
    axes.SetLabelX("x\0y"s);
    EXPECT_NO_THROW(axes.SaveToIni(out));
    EXPECT_EQ(out.ReadString("Axes", "LabelX", ""), "x y");
}

// A limit that is not a finite number would be read back as nothing at all;
// it is not stored, and an older stored limit goes with it.
TEST(CadDiagramRecords, LimitsThatAreNotFiniteAreNotStored)
{
    // The earlier MinY must be removed when the new limit is not finite.
    TIniText ini("[Axes]\r\nMinY=-3\r\n");
    TCadAxesRecord axes;
    axes.SetMinY(-INFINITY);
    axes.SetMaxY(NAN);
    axes.SetMinX(-2);
    axes.SaveToIni(ini);
    EXPECT_FALSE(ini.ValueExists("Axes", "MinY"));
    EXPECT_FALSE(ini.ValueExists("Axes", "MaxY"));
    EXPECT_EQ(ini.ReadString("Axes", "MinX", ""), "-2");
    for (const std::string& line : ini.Lines()) EXPECT_EQ(line.find("INF"), std::string::npos) << line;
}

TEST(CadDiagramRecords, ReadsFilesOfTheOldStyleAndKeepsWhatIsUnusable)
{
    const TIniText ini(
        "[Axes]\r\n"
        "MinX=1E300\r\n"
        "MaxX=1E+300\r\n"
        "MinY=-1e-05\r\n"
        "AutoX=2\r\n"
        "AutoY=yes\r\n"
        "TickDistanceX=0\r\n"
        "TickDistanceY=-1\r\n"
        "TickSize=1E400\r\n"
        "LabelSize=-3\r\n"
        "LabelXJustify=7\r\n"
        "LabelX=  \"  quoted  \"  \r\n"
        "[Diagram]\r\n"
        "ScaleX=abc\r\n"
        "VerticalExaggeration=0\r\n"
        "LegendSize=NaN\r\n"
        "TitleSize=7\r\n");
    TCadAxesRecord a;
    TCadDiagramRecord d;
    // These presets show which bad values keep the current setting and which reset it to a fixed
    // fallback.
    a.SetAutoY(false);
    a.SetLabelXJustify(J::tjCenter);
    a.SetLabelYJustify(J::tjRight);
    // A fresh record has ScaleX 500 and VerticalExaggeration 1 (see the later test), so 2000 and 3
    // after reading mean that "abc" and 0 were skipped.
    d.SetScaleX(2000);
    d.SetVerticalExaggeration(3);
    int fired = 0;
    // The chained assignment puts one lambda into all three axes handlers.
    a.OnChangeValue = a.OnChangeAutoX = a.OnChangeAutoY = [&] { ++fired; };
    d.SetOnChangeValue([&] { ++fired; });
    d.OnChangeShowTriangles = [&] { ++fired; };
    // Assigning the diagram's value handler fires it once, so the counter is reset before the
    // reads.
    fired = 0;

    a.ReadFromIni(ini);
    d.ReadFromIni(ini);
    // Reading fires no handler, even though many values change.
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(a.MinX(), 1e300);
    // "1E+300", with an explicit plus sign, reads like "1E300".
    EXPECT_EQ(a.MaxX(), 1e300);
    EXPECT_EQ(a.MinY(), -1e-5);
    // AutoX=2 is a nonzero integer and reads as true.
    EXPECT_TRUE(a.AutoX());
    EXPECT_FALSE(a.AutoY());                      // "yes" is no integer
    EXPECT_EQ(a.TickDistanceX(), 0.1);            // 0 and below: unusable
    EXPECT_EQ(a.TickDistanceY(), 0.1);
    EXPECT_EQ(a.TickSize(), 0.01);                // out of range
    EXPECT_EQ(a.LabelSize(), 10);                 // negative size
    EXPECT_EQ(a.LabelXJustify(), J::tjCenter);    // unknown code
    EXPECT_EQ(a.LabelYJustify(), J::tjLeft);      // missing key
    // Spaces outside the quotes are stripped, and the quotes are removed while the spaces inside
    // them are kept.
    EXPECT_EQ(a.LabelX(), "  quoted  ");
    EXPECT_EQ(d.ScaleX(), 2000);
    EXPECT_EQ(d.VerticalExaggeration(), 3);
    EXPECT_EQ(d.LegendSize(), 1);
    EXPECT_EQ(d.TitleSize(), 7);
}

TEST(CadDiagramRecords, EventsLocksAndAssign)
{
    TCadAxesRecord a;
    int value = 0, autoX = 0, autoY = 0;
    a.OnChangeValue = [&] { ++value; };
    a.OnChangeAutoX = [&] { ++autoX; };
    a.OnChangeAutoY = [&] { ++autoY; };
    a.SetAutoX(true);  // no comparison with the old value
    EXPECT_EQ(autoX, 1);
    EXPECT_EQ(value, 0);
    a.SetAutoY(false);
    EXPECT_EQ(autoY, 1);
    a.LockNotify();
    a.SetMinX(5);
    a.SetAutoX(false);
    // autoX was already 1, so a sum of 1 means neither change fired while locked.
    EXPECT_EQ(value + autoX, 1);
    a.UnlockNotify();
    a.SetMinX(5);
    // Setting the same MinX again fires, and since value is exactly 1, UnlockNotify did not fire a
    // held-back notice.
    EXPECT_EQ(value, 1);

    // The diagram's value handler fires once when assigned; its triangle
    // handler does not.
    TCadDiagramRecord d;
    int dv = 0, tri = 0;
    d.SetOnChangeValue([&] { ++dv; });
    d.OnChangeShowTriangles = [&] { ++tri; };
    EXPECT_EQ(dv, 1);
    EXPECT_EQ(tri, 0);
    d.SetShowTriangles(true);
    EXPECT_EQ(tri, 1);
    EXPECT_EQ(dv, 1);
    d.LockNotify();
    // While locked, assigning the handler does not fire it.
    d.SetOnChangeValue([&] { ++dv; });
    EXPECT_EQ(dv, 1);
    d.UnlockNotify();

    // A scale or exaggeration that is not a positive number is refused.
    for (double bad : {0.0, -2.0, double(NAN), double(INFINITY)}) {
        d.SetScaleX(bad);
        d.SetVerticalExaggeration(bad);
    }
    // A fresh record's 500 and 1 stay, and dv staying at 1 shows the refused values fired nothing.
    EXPECT_EQ(d.ScaleX(), 500);
    EXPECT_EQ(d.VerticalExaggeration(), 1);
    EXPECT_EQ(dv, 1);

    // Assign copies values, not handlers, and fires nothing.
    TCadDiagramRecord source;
    setDiagram(source);
    d.Assign(source);
    EXPECT_EQ(d.Values(), source.Values());
    EXPECT_EQ(dv, 1);
    TCadAxesRecord as;
    setAxes(as);
    a.Assign(as);
    EXPECT_EQ(a.Values(), as.Values());
    // Each counter is still 1 from before the Assign, so the axes Assign fired no handler either.
    EXPECT_EQ(value + autoX + autoY, 3);
}

// A tick distance from the automatic limits stays automatic while the same
// value is written back (as the view's panel does); another value, or one read
// from a file, is the user's and is drawn as it is. The mark is not saved.
TEST(CadDiagramRecords, AutomaticTickDistancesUntilAnotherIsSet)
{
    TCadAxesRecord axes;
    // A fresh record has no automatic mark on either axis.
    EXPECT_FALSE(axes.AutoTickDistanceX() || axes.AutoTickDistanceY());
    // Records the automatic value; writing the same value through SetTickDistance keeps the mark.
    axes.SetAutoTickDistanceX(50);
    axes.SetAutoTickDistanceY(3);
    axes.SetTickDistanceX(50);
    axes.SetTickDistanceY(3);
    EXPECT_TRUE(axes.AutoTickDistanceX() && axes.AutoTickDistanceY());
    // A different value clears the mark for Y only; X keeps its mark.
    axes.SetTickDistanceY(2);
    EXPECT_TRUE(axes.AutoTickDistanceX());
    EXPECT_FALSE(axes.AutoTickDistanceY());
    EXPECT_EQ(axes.TickDistanceY(), 2);

    TIniText ini;
    axes.SaveToIni(ini);
    for (const std::string& line : ini.Lines())
        EXPECT_EQ(line.find("AutoTick"), std::string::npos) << line;
    // The mark is set again so that ReadFromIni is shown to clear it.
    axes.SetAutoTickDistanceY(3);
    axes.ReadFromIni(ini);
    EXPECT_FALSE(axes.AutoTickDistanceX() || axes.AutoTickDistanceY());
    EXPECT_EQ(axes.TickDistanceY(), 2);
}

TEST(CadDiagramRecords, MeshRecordSavesOnlyItsLimits)
{
    TCadMeshRecord m;
    int fired = 0;
    m.SetOnChangeValue([&] { ++fired; });
    EXPECT_EQ(fired, 1);  // assigning the handler fires it
    m.SetAutoLimits(false);
    m.SetMaxValue(1e300);
    m.SetMinValue(-0.25);
    m.SetMeshType(TMeshType::mtIsolines);
    m.SetClipSurfaceType(TCadMeshClipSurfaceType::scRemove);
    m.SetDuplicateProcessing(TCadMeshDuplicateProcessing::tdIgnore);
    m.SetTriangleExecutable("triangle");
    // The handler assignment plus the seven setters above each fire once: 1 + 7 = 8.
    EXPECT_EQ(fired, 8);
    m.SetAlignWithSurface(true);  // fires nothing
    EXPECT_EQ(fired, 8);

    TIniText ini;
    m.SaveToIni(ini);
    std::vector<std::string> lines;
    for (const std::string& l : ini.Lines())
        if (!l.empty())
            lines.push_back(l);
    // Only the [Mesh] limits are written; mesh type, clip type, duplicate handling and executable
    // are not saved.
    EXPECT_EQ(lines, (std::vector<std::string>{"[Mesh]", "AutoLimits=0", "MaxValue=1E300", "MinValue=-0.25"}));

    TCadMeshRecord back;
    back.ReadFromIni(ini);
    EXPECT_FALSE(back.AutoLimits());
    EXPECT_EQ(back.MaxValue(), 1e300);
    EXPECT_EQ(back.MinValue(), -0.25);
    EXPECT_EQ(back.MeshType(), TMeshType::mtFilled);  // not saved

    // Assign leaves the clip type and the alignment alone and fires nothing.
    TCadMeshRecord target;
    int targetFired = 0;
    target.SetOnChangeValue([&] { ++targetFired; });
    target.Assign(m);
    // Still 1 from assigning the handler, so Assign fired nothing.
    EXPECT_EQ(targetFired, 1);
    // scClip and false are a fresh target's values, left as they were, while the other settings
    // below are copied.
    EXPECT_EQ(target.ClipSurfaceType(), TCadMeshClipSurfaceType::scClip);
    EXPECT_FALSE(target.AlignWithSurface());
    EXPECT_EQ(target.MeshType(), TMeshType::mtIsolines);
    EXPECT_EQ(target.DuplicateProcessing(), TCadMeshDuplicateProcessing::tdIgnore);
    EXPECT_EQ(target.TriangleExecutable(), "triangle");
    EXPECT_EQ(target.MinValue(), -0.25);
}

TEST(CadDiagramRecords, SectionViewValues)
{
    TCadAxesRecord a;
    TCadDiagramRecord d;
    TCadMeshRecord m;
    int fired = 0;
    a.OnChangeValue = [&] { ++fired; };
    // Fills all three records with the section view settings; the axes handler fires at least
    // once.
    SetSectionViewValues(a, d, m);
    EXPECT_GT(fired, 0);
    EXPECT_FALSE(a.AutoX());
    EXPECT_EQ(a.MinX(), 1e300);
    EXPECT_EQ(a.LabelUnitY(), "Focus depth [m]");
    EXPECT_EQ(a.LabelXJustify(), J::tjRight);
    EXPECT_EQ(a.LabelYPosition(), 1);
    EXPECT_EQ(d.ScaleX(), 2000);
    EXPECT_EQ(d.LegendSize(), 2);
    EXPECT_EQ(d.TitleDistance(), 15);
    // The section view also switches the mesh clip type away from the scClip default.
    EXPECT_EQ(m.ClipSurfaceType(), TCadMeshClipSurfaceType::scRemoveCrossing);
}
