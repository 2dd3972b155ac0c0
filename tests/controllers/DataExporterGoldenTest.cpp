// Export files of small hand-made tasks against golden files reviewed by eye.
// Run with VANTREL_UPDATE_GOLDEN=1 to write them again after a deliberate change.

#include <gtest/gtest.h>

#include "ExportTestSupport.h"
#include "support/isolated_environment.h"

namespace qv {
namespace {

using test::ExportTask;
using test::ExportTaskRecipe;

// One golden test: the golden file name (also used as the output name and the test name), the
// export format, a function building the task recipe, and a function setting filter options after
// the filter is reset.
struct GoldenCase {
    const char* golden;
    TExportFormats format;
    ExportTaskRecipe (*recipe)();
    void (*options)(TDatasetFilter&);
};

// Schlumberger task, array code 7. The first point carries IP windows {10, 20, 40} and a key; the
// second has wider A and B and no IP. withLog adds a log so the settings-and-log case has
// something to write.
ExportTaskRecipe Schlumberger()
{
    ExportTaskRecipe recipe;
    recipe.arrayCode = 7;
    recipe.spacing = {1, 0, 0};
    recipe.points = {
        {{0, 0, 0}, {10, 0, 0}, {4, 0, 0}, {6, 0, 0}, 2, 75.4, {10, 20, 40}, {}, "1,11,5,7", 0, 0, 0, 0, 59.5, 17.25},
        {{-2, 0, 0}, {12, 0, 0}, {4, 0, 0}, {6, 0, 0}, 1.5, 90, {11, 21, 41}, {}, "", 0, 0, 0, 0, 59.5, 17.25},
    };
    recipe.withLog = true;
    return recipe;
}

ExportTaskRecipe PoleDipole()
{
    ExportTaskRecipe recipe;
    recipe.arrayCode = 6;
    recipe.spacing = {1, 0, 0};
    recipe.acq = {{"MeasureMode", "2"}, {"Acq_TimeSec", "0.5"}, {"Acq_DelaySec", "0.3"}, {"StackLimitsHigh", "2"}};
    // A coordinate of 1e38 in X places an electrode as remote, as the tests of the exporter treat
    // it.
    const TPosition remote{1e38, 0, 0};
    recipe.points = {
        {{0, 0, 0}, remote, {1, 0, 0}, {2, 0, 0}, 3.5, 22, {}, {}, "1,R,2,3"},
        {{1, 0, 0}, remote, {2, 0, 0}, {3, 0, 0}, 1.25, 15.7, {}, {}, "2,R,3,4"},
        {{0, 0, 0}, remote, {2, 0, 0}, {3, 0, 0}, 0.75, 28.3, {}, {}, "1,R,3,4"},
    };
    // The only layout, index 0, which WorldTopography selects for world positions.
    recipe.layouts = {{"Survey line", false, {{100, 5, 10}, {101, 5, 10.5}, {102, 5, 10.25}, {103, 5, 10}}}};
    return recipe;
}

// Dipole-dipole recipe turned into pole-pole: B and N become remote and each key marks them with
// R.
ExportTaskRecipe PolePole()
{
    ExportTaskRecipe recipe = test::DipoleDipoleRecipe();
    recipe.arrayCode = 2;
    const TPosition remote{1e38, 0, 0};
    for (auto& p : recipe.points) {
        p.B = remote;
        p.N = remote;
        p.key = "1,R,2,R";
    }
    return recipe;
}

ExportTaskRecipe Grid3D()
{
    ExportTaskRecipe recipe = test::DipoleDipoleRecipe();
    // A Y spacing of 2, with the second point moved to Y 4, makes the grid span more than one Y
    // line.
    recipe.spacing = {1, 2, 0};
    recipe.points[1].A.Y = recipe.points[1].B.Y = recipe.points[1].M.Y = recipe.points[1].N.Y = 4;
    // Only the first two points are kept, so the 3D file stays small.
    recipe.points.resize(2);
    return recipe;
}

ExportTaskRecipe Borehole()
{
    ExportTaskRecipe recipe;
    // A borehole task with array code 1001 and a depth step of 0.5.
    recipe.arrayCode = 1001;
    recipe.borehole = true;
    recipe.spacing = {0, 0, 0.5};
    const TPosition remote{1e38, 0, 0};
    // Builds one point: A at the given depth, M 0.4 further in Z, B and N remote, three IP values,
    // and the mode that decides the curve it feeds.
    auto point = [&](double depth, int mode, double rho, double ltemp) {
        test::ExportPoint p;
        p.A = {0, 0, depth};
        p.B = remote;
        p.M = {0, 0, depth + 0.4};
        p.N = remote;
        p.Rho = rho;
        p.mode = mode;
        p.depth = depth;
        p.ltemp = ltemp;
        p.ip = {5, 6, 7};
        return p;
    };
    // Two runs: 10, 9.5 and 8, 7.5.
    recipe.points = {point(10, 1007, 120.5, 0), point(10, 1003, 0, 9.25),   point(9.5, 1008, 130.25, 0),
                   point(8, 1007, 99.125, 0), point(8, 1009, 1234.5678, 0), point(7.5, 1010, 15, 0)};
    return recipe;
}

// Leaves the filter exactly as the test resets it.
void NoOptions(TDatasetFilter&) {}
void IPPerWindow(TDatasetFilter& f) { f.DoIncludeIPData = true; }
void IPSummed(TDatasetFilter& f)
{
    f.DoIncludeIPData = true;
    f.DoSumIpData = true;
    // Sums IP windows 2 to 3.
    f.StartIPSumWindow = 2;
    f.EndIPSumWindow = 3;
}
void IPSummedInMsec(TDatasetFilter& f)
{
    IPSummed(f);
    f.ExportIPinmsec = true;
}
void SettingsAndLog(TDatasetFilter& f)
{
    f.DoIncludeIPData = true;
    f.DoIncludeSettingsAndMeasurementData = true;
}
void VisibleWithIPInMsec(TDatasetFilter& f)
{
    f.DoIncludeIPData = true;
    f.ExportIPinmsec = true;
    f.ExportOnlyVisibleColumns = true;
    // Clears every column, then lists the six to export.
    f.SetAllDataColumns(false);
    f.SetDataColumns({eDataColDPId, eDataColAX, eDataColNX, eDataColIP, eDataColRHO, eDataColVIP}, true);
}
void VisibleSummed(TDatasetFilter& f)
{
    // The order matters: the visible-column settings come first, then IPSummed adds summing while
    // ExportIPinmsec stays on.
    VisibleWithIPInMsec(f);
    IPSummed(f);
}
void WorldTopography(TDatasetFilter& f)
{
    f.ExportTopographyData = true;
    // World coordinates come from layout 0 rather than the task's own positions.
    f.ExportLocalCoordinates = false;
    f.ECLayoutIndex = 0;
}
void Padded(TDatasetFilter& f)
{
    IPSummed(f);
    // Padding with the summed-IP options already set.
    f.DoPadBHData = true;
}

// Each format is covered by at least one case, several with more than one option set.
const GoldenCase kCases[] = {
    {"text_plain.txt", TExportFormats::TXT, test::DipoleDipoleRecipe, NoOptions},
    {"text_settings_and_log.txt", TExportFormats::TXT, Schlumberger, SettingsAndLog},
    {"text_visible_ip_msec.txt", TExportFormats::TXT, test::DipoleDipoleRecipe, VisibleWithIPInMsec},
    {"text_visible_summed.txt", TExportFormats::TXT, test::DipoleDipoleRecipe, VisibleSummed},
    {"text_topography.txt", TExportFormats::TXT, PoleDipole, WorldTopography},
    {"usf_schlumberger.usf", TExportFormats::USF, Schlumberger, IPSummed},
    {"ags.ini", TExportFormats::AGSINI, test::DipoleDipoleRecipe, NoOptions},
    {"res2dinv_ip_windows.dat", TExportFormats::RES2DINV, test::DipoleDipoleRecipe, IPPerWindow},
    {"res2dinv_ip_summed_msec.dat", TExportFormats::RES2DINV, test::DipoleDipoleRecipe, IPSummedInMsec},
    {"res2dinv_no_ip.dat", TExportFormats::RES2DINV, test::DipoleDipoleRecipe, NoOptions},
    {"res2dinv_pole_pole.dat", TExportFormats::RES2DINV, PolePole, IPPerWindow},
    {"res2dinv_pole_dipole_topography.dat", TExportFormats::RES2DINV, PoleDipole, WorldTopography},
    {"res3dinv_ip.dat", TExportFormats::RES3DINV, Grid3D, IPPerWindow},
    {"res3dinv_pole_dipole_topography.dat", TExportFormats::RES3DINV, PoleDipole, WorldTopography},
    {"bert_ip_windows.udf", TExportFormats::BERT, test::DipoleDipoleRecipe, IPPerWindow},
    {"bert_pole_dipole_topography.udf", TExportFormats::BERT, PoleDipole, WorldTopography},
    {"xollog_runs.las", TExportFormats::XOLLOG, Borehole, IPSummed},
    {"xollog_padded_msec.las", TExportFormats::XOLLOG, Borehole, [](TDatasetFilter& f) {
         Padded(f);
         f.ExportIPinmsec = true;
     }},
};

class ExportGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(ExportGolden, FileMatchesTheReviewedOne)
{
    const GoldenCase& c = GetParam();
    test::ExportEnvironment env;
    // Each run builds its own task from the recipe, so no case sees another's changes.
    ExportTask task(c.recipe());
    task.Filter().initializeFilter(0);
    // After the reset, IP is switched off so that only the options function decides whether IP is
    // exported.
    task.Filter().DoIncludeIPData = false;
    c.options(task.Filter());
    const auto file = test::makeTempFolder("golden") / c.golden;
    // On failure, reports how many lines were written.
    ASSERT_TRUE(ExportTaskToFile(task.Task(), file, "Survey A", c.format)) << test::ReadExportLines(file).size();
    // The streamed text is evaluated only on failure, so front() is reached only when a message
    // exists.
    EXPECT_TRUE(env.notifier.Messages.empty()) << env.notifier.Messages.front().Text;
    test::ExpectGolden(file, c.golden);
}

// Test names may hold only letters, digits and underscores, so "text_plain.txt" becomes
// "text_plain_txt".
INSTANTIATE_TEST_SUITE_P(Formats, ExportGolden, ::testing::ValuesIn(kCases), [](const auto& testCase) {
    std::string name = testCase.param.golden;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    }
    return name;
});

}  // namespace
}  // namespace qv
