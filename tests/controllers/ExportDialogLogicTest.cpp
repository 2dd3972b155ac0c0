/*
 * Tests TExportDialogLogic the way a dialog drives it: setState with a remembered
 * TExportDialogState, Activate against a task, then control calls such as ChooseFileType, ClickBox
 * and the window spin changes, and finally ExportClicked with a file chooser, or Close. Fakes
 * stand in for the save dialog and the writer, recording requests and calls and answering as
 * configured. Some tests use the task's own writers and tell the written file's format by its
 * header. Controls() is read for enabled and checked states, the filtered-rows label and the
 * window spins. The task's filter is read for the switches the logic copied into it and for the
 * reset of its row switches after cancel, failure, export or close.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "controllers/DatasetFilter.h"
#include "controllers/ExportDialogLogic.h"
#include "controllers/ExportDialogProject.h"
#include "model/AppIni.h"
#include "model/Errors.h"
#include "model/MMCommon.h"
#include "model/TextFile.h"
#include "support/RecordingNotifier.h"

namespace qv {
namespace {

using test::ExportDialogProject;

// What the fake writer saw when it was called.
struct WriterCall {
    std::filesystem::path File;
    std::string Project;
    TExportFormats Format = TExportFormats::TXT;
    // A snapshot of the task's filter at the moment of the call, taken before the writer returns
    // or throws, so the dialog's later reset of the filter does not hide what the writer was
    // given.
    TExportOptions Options;
};

// Stands in for the export writer: it records every call, then throws a std::runtime_error with
// Throw's text when Throw is non-empty, and otherwise returns Result.
struct FakeWriter {
    std::vector<WriterCall> Calls;
    bool Result = true;
    std::string Throw;

    TTaskExporter Exporter()
    {
        return [this](TInternalTask& task, const std::filesystem::path& file, const std::string& project,
                      TExportFormats format) {
            Calls.push_back({file, project, format, TExportOptions::FromFilter(*task.Dataset().Filter)});
            if (!Throw.empty())
                throw std::runtime_error(Throw);
            return Result;
        };
    }
};

// The save-file dialog: records the request and answers with `Answer`.
struct FakeChooser {
    std::vector<TSaveFileRequest> Requests;
    // An empty optional answers as a cancelled dialog.
    std::optional<std::string> Answer;

    TFileChooser Chooser()
    {
        return [this](const TSaveFileRequest& r) {
            Requests.push_back(r);
            return Answer;
        };
    }
};

// Indices of the enabled file types in ascending order, for comparing with a case's list.
std::vector<int> EnabledTypes(const TExportDialogControls& c)
{
    std::vector<int> out;
    for (int t = 0; t < ExportFileTypeCount; ++t)
        if (c.FileTypeEnabled[std::size_t(t)])
            out.push_back(t);
    return out;
}

// True when no row switch leaves rows out, the state the logic restores on cancel, failed export,
// export and close. IP inclusion is not a row switch and is not checked.
bool FilterRowsAllIncluded(const TDatasetFilter& f)
{
    return !f.IsOnlyPositiveDataEnabled && f.DoIncludeNestedArrays && f.DoIncludeReciprocalNestedArrays &&
           f.DoIncludeDipoleDipole && f.DoIncludePoleDipoleArrays && f.DoIncludePolePoleArrays &&
           f.DoIncludeGammaArrays;
}

class ExportDialogLogicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets its own settings file in a new temporary folder.
        m_ini = std::make_unique<TAppIni>(test::makeTempFolder("ini") / "VantrelApp.ini");
        // ScopedAppIni is built after the settings object it installs and released before it,
        // since members are destroyed in reverse order.
        m_scopedIni = std::make_unique<ScopedAppIni>(*m_ini);
        m_notifier.Messages.clear();  // the new settings file announces itself
    }

    // One project shared by every test of the fixture, built on first use. Tests that change the
    // database file build their own ExportDialogProject instead.
    static ExportDialogProject& Project()
    {
        static ExportDialogProject project;
        return project;
    }

    ScopedAppErrors m_errors;
    test::RecordingNotifier m_notifier;
    ScopedNotifier m_scopedNotifier{m_notifier};
    std::unique_ptr<TAppIni> m_ini;
    std::unique_ptr<ScopedAppIni> m_scopedIni;
};

// ASCII lowercase of a copy of the text.
std::string LowerCase(std::string text)
{
    for (char& c : text)
        c = LowerAscii(c);
    return text;
}

// The format a written file is in, told by what the writers put at its top.
std::optional<TExportFormats> FormatOfFile(const std::filesystem::path& file)
{
    // Exact-prefix checks run before the looser substring checks; a file matching none yields
    // nullopt.
    const std::string text = ReadFileBytes(file);
    auto has = [&text](std::string_view part) { return text.find(part) != std::string::npos; };
    if (text.starts_with("//USF: Universal Sounding Format"))
        return TExportFormats::USF;
    if (text.starts_with("~Version Information"))
        return TExportFormats::XOLLOG;
    if (text.starts_with("[Waveforms]"))
        return TExportFormats::AGSINI;
    if (has(" # Number of electrodes"))
        return TExportFormats::BERT;
    if (has("X-location of grid lines"))
        return TExportFormats::RES3DINV;
    if (has("Type of measurement (0=app.resistivity,1=resistance)"))
        return TExportFormats::RES2DINV;
    if (text.starts_with("Time\tMeasID\tDPID"))
        return TExportFormats::TXT;
    return std::nullopt;
}

TEST_F(ExportDialogLogicTest, EachFileTypeWritesItsOwnFormatUnderTheSaveDialogsExtension)
{
    // A line with IP and layouts, a sounding line (the only kind USF takes)
    // and a borehole (the only kind of the log file).
    ExportDialogProject& p = Project();
    // The second argument of Open gives the task its layouts; only the IP line here has them.
    std::unique_ptr<TInternalTask> tasks[] = {p.Open(p.IPLine, true), p.Open(p.ResistivityLine, false),
                                              p.Open(p.Borehole, false)};
    const std::filesystem::path folder = test::makeTempFolder("types");
    std::map<int, std::set<TExportFormats>> writtenAs;  // file type -> formats of the files it wrote
    std::map<int, TSaveFileRequest> requests;
    int n = 0;
    for (auto& task : tasks) {
        for (int type = 0; type < ExportFileTypeCount; ++type) {
            SCOPED_TRACE(task->Name() + ", file type " + std::to_string(type));
            TExportDialogLogic logic(*task, "Survey");  // the task writers
            // Default state, then activation, then the type choice, in the order a dialog uses. A
            // type the task is not offered leaves the choice on another type.
            logic.setState({});
            logic.Activate();
            logic.ChooseFileType(type);
            if (!logic.Controls().FileTypeEnabled[std::size_t(type)]) {
                EXPECT_NE(logic.Controls().FileType, type) << "a type the task is not offered was chosen";
                continue;
            }
            ASSERT_EQ(logic.Controls().FileType, type);
            FakeChooser chooser;
            const std::filesystem::path chosen = folder / ("export" + std::to_string(++n));  // no extension typed
            chooser.Answer = chosen.string();
            m_notifier.Messages.clear();
            const TExportOutcome outcome = logic.ExportClicked(chooser.Chooser());
            // Each export asks the save dialog exactly once.
            ASSERT_EQ(chooser.Requests.size(), 1u);
            const TSaveFileRequest& r = chooser.Requests[0];
            // The save dialog's filter pattern is built from its default extension, e.g. "*.udf".
            EXPECT_EQ(r.Pattern, "*." + r.DefaultExtension);
            requests[type] = r;
            // The chosen name carries no extension, so the written file is expected at that name
            // plus "." and the default extension.
            const std::filesystem::path file = std::filesystem::path(chosen).concat("." + r.DefaultExtension);
            if (outcome != TExportOutcome::eoExported) {
                // Refused by its writer (USF takes soundings only): told, nothing written.
                EXPECT_EQ(outcome, TExportOutcome::eoStayOpen);
                // The writer's refusal reaches the user as one message.
                EXPECT_EQ(m_notifier.Messages.size(), 1u);
                EXPECT_FALSE(std::filesystem::exists(file));
                continue;
            }
            ASSERT_TRUE(std::filesystem::exists(file)) << "the file is not where the save dialog's filter puts it";
            const std::optional<TExportFormats> format = FormatOfFile(file);
            ASSERT_TRUE(format.has_value()) << ReadFileBytes(file).substr(0, 200);
            EXPECT_EQ(ExportFormatExtension(*format), r.DefaultExtension);
            EXPECT_EQ(*format, ExportFormatOfFileType(type));
            writtenAs[type].insert(*format);
        }
    }
    // Every type writes for some task, each in one format of its own.
    ASSERT_EQ(writtenAs.size(), std::size_t(ExportFileTypeCount));
    std::set<TExportFormats> formats;
    // Each file type wrote files of exactly one format. The formats gathered over all types number
    // as many as the types, so no two types share a format.
    for (const auto& [type, written] : writtenAs) {
        EXPECT_EQ(written.size(), 1u) << type;
        formats.insert(written.begin(), written.end());
    }
    EXPECT_EQ(formats.size(), std::size_t(ExportFileTypeCount));
    // The save dialog tells the types apart, and its title names the file as
    // its filter does or by its extension ("Save as UDF file", "UDF file").
    std::set<std::string> titles, filters;
    for (const auto& [type, r] : requests) {
        SCOPED_TRACE(r.Title);
        titles.insert(r.Title);
        filters.insert(r.FilterName);
        EXPECT_EQ(SaveFileRequestOf(type).Title, r.Title);
        ASSERT_TRUE(r.Title.starts_with("Save as ") && r.Title.ends_with(" file"));
        ASSERT_TRUE(r.FilterName.ends_with(" file"));
        // Strips "Save as " (8 characters) and " file" (5). "Save as UDF file" has 16 characters,
        // so substr(8, 3) gives "UDF", lowered to "udf".
        const std::string named = LowerCase(r.Title.substr(8, r.Title.size() - 13));
        EXPECT_TRUE(LowerCase(r.FilterName).find(named) != std::string::npos || named == r.DefaultExtension)
            << r.FilterName;
    }
    EXPECT_EQ(titles.size(), std::size_t(ExportFileTypeCount));
    EXPECT_EQ(filters.size(), std::size_t(ExportFileTypeCount));
    // -1 and ExportFileTypeCount are the first indexes below and above the file types.
    for (int outside : {-1, ExportFileTypeCount}) {
        EXPECT_THROW(ExportFormatOfFileType(outside), std::out_of_range);
        EXPECT_THROW(SaveFileRequestOf(outside), std::out_of_range);
    }
}

TEST_F(ExportDialogLogicTest, StateRoundTripsThroughTheControls)
{
    auto task = Project().Open(Project().IPLine, true);
    TExportDialogState a;
    a.AllArrays = false;
    a.Gamma = false;
    a.PolePole = false;
    a.AcceptNegative = true;
    a.ExportVisible = true;
    a.sumIP = ewmSingle;
    a.exportType = eftBERT;
    a.topographyOption = etoWorld;
    a.ECIndex = 1;
    TExportDialogState b;  // the defaults
    TExportDialogState c;
    c.sumIP = ewmSum;
    c.exportType = eftAGSIni;
    c.topographyOption = etoLocal;
    c.ECIndex = 7;  // kept as the caller had it: not the layout of option 1
    // Each state must come back unchanged from getState, both before and after Activate.
    for (const TExportDialogState& s : {a, b, c}) {
        TExportDialogLogic logic(*task, "Survey", FakeWriter().Exporter());
        logic.setState(s);
        EXPECT_EQ(logic.getState(), s) << "before activation, type " << s.exportType;
        logic.Activate();
        EXPECT_EQ(logic.getState(), s) << "after activation, type " << s.exportType;
    }
}

TEST_F(ExportDialogLogicTest, StateOutsideWhatTheTaskOffersIsCorrected)
{
    auto task = Project().Open(Project().IPLine, true);
    TExportDialogLogic logic(*task, "Survey", FakeWriter().Exporter());
    TExportDialogState s;
    s.topographyOption = etoWorld;
    s.ECIndex = 5;  // only two layouts
    s.exportType = 9;
    s.IncludeIPdata = false;
    logic.setState(s);
    // Before activation, the out-of-range layout becomes 0 and type 9 leaves no file type checked
    // (-1). Activate then falls back to the text type.
    EXPECT_EQ(logic.Controls().LayoutIndex, 0);
    EXPECT_EQ(logic.Controls().FileType, -1);
    logic.Activate();
    const TExportDialogState got = logic.getState();
    EXPECT_EQ(got.ECIndex, 0);
    EXPECT_EQ(got.exportType, eftText);
    // A task with IP always opens with its IP included.
    EXPECT_TRUE(got.IncludeIPdata);
}

TEST_F(ExportDialogLogicTest, ActivationFollowsTheKindOfTask)
{
    ExportDialogProject& p = Project();
    struct Case {
        const char* name;
        std::unique_ptr<TInternalTask> task;
        int stateType;  // the remembered file type
        std::vector<int> enabledTypes;
        int checkedType;
        bool ipChecked, ipEnabled, arraysEnabled, padEnabled, layoutsUsable;
    };
    // The file types offered for a surface line, in index order.
    const std::vector<int> surface = {eftText, eftUSF, eftRes2dinv, eftRes3dinv, eftBERT, eftAGSIni};
    // A remembered type the task is not offered falls back to text: XOLLOG on a line, USF on
    // tomography, and Res2Dinv on tomography without layouts. The borehole opens on XOLLOG, though
    // text is remembered and offered.
    Case cases[] = {
        {"IP line with layouts", p.Open(p.IPLine, true), eftRes3dinv, surface, eftRes3dinv, true, true, true, false,
         true},
        {"line without IP or layouts", p.Open(p.ResistivityLine, false), eftUSF, surface, eftUSF, false, false, true,
         false, false},
        {"remembered XOLLOG on a line", p.Open(p.IPLine, false), eftXOLLOG, surface, eftText, true, true, true, false,
         false},
        {"borehole", p.Open(p.Borehole, false), eftText, {eftText, eftXOLLOG, eftAGSIni}, eftXOLLOG, false, false,
         false, true, false},
        {"tomography with layouts", p.Open(p.Tomography, true), eftUSF,
         {eftText, eftRes2dinv, eftRes3dinv, eftBERT, eftAGSIni}, eftText, false, false, true, false, true},
        {"tomography without layouts", p.Open(p.Tomography, false), eftRes2dinv, {eftText, eftBERT, eftAGSIni},
         eftText, false, false, true, false, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExportDialogLogic logic(*c.task, "Survey", FakeWriter().Exporter());
        TExportDialogState s;
        s.exportType = c.stateType;
        // Sum mode and local topography are remembered in every case, so the window and topography
        // checks below depend only on the task.
        s.sumIP = ewmSum;
        s.topographyOption = etoLocal;
        logic.setState(s);
        logic.Activate();
        const TExportDialogControls& ctl = logic.Controls();
        EXPECT_TRUE(ctl.ExportEnabled);
        EXPECT_EQ(EnabledTypes(ctl), c.enabledTypes);
        EXPECT_EQ(ctl.FileType, c.checkedType);
        EXPECT_EQ(ctl.Boxes[ebIncludeIPData].Checked, c.ipChecked);
        EXPECT_EQ(ctl.Boxes[ebIncludeIPData].Enabled, c.ipEnabled);
        // The window controls follow "Include IP data"; with it, "Sum IP windows" enables start and end only.
        EXPECT_EQ(ctl.WindowModeEnabled, c.ipChecked);
        EXPECT_EQ(ctl.Boxes[ebExportIPinmsec].Enabled, c.ipChecked);
        EXPECT_EQ(ctl.StartWindow.Enabled, c.ipChecked);
        EXPECT_EQ(ctl.EndWindow.Enabled, c.ipChecked);
        EXPECT_FALSE(ctl.SingleWindow.Enabled);
        for (int box = ebAllArrays; box <= ebGamma; ++box)
            EXPECT_EQ(ctl.Boxes[std::size_t(box)].Enabled, c.arraysEnabled) << box;
        EXPECT_EQ(ctl.Boxes[ebPadBHData].Enabled, c.padEnabled);
        // The first topography option is always enabled; the other two need usable layouts.
        // Without them, the remembered etoLocal shows as etoNone.
        EXPECT_EQ(ctl.TopographyEnabled, (std::array<bool, 3>{true, c.layoutsUsable, c.layoutsUsable}));
        EXPECT_EQ(ctl.Topography, c.layoutsUsable ? etoLocal : etoNone);
        EXPECT_FALSE(ctl.NoteVisible);
    }
}

TEST_F(ExportDialogLogicTest, WindowNumbersSpanTheTaskWindowsAndStayOrdered)
{
    auto task = Project().Open(Project().IPLine, false);
    TExportDialogLogic logic(*task, "Survey", FakeWriter().Exporter());
    logic.setState({});
    logic.Activate();
    // c is a reference, so the checks below see the controls as each later call leaves them.
    const TExportDialogControls& c = logic.Controls();
    // This line has five IP windows: start and single default to 1, and end to the last window.
    EXPECT_EQ(c.StartWindow.Value, 1);
    EXPECT_EQ(c.EndWindow.Value, 5);
    EXPECT_EQ(c.SingleWindow.Value, 1);
    EXPECT_EQ(c.StartWindow.Maximum, 5);
    // "Export all" leaves every window number disabled.
    EXPECT_FALSE(c.StartWindow.Enabled || c.EndWindow.Enabled || c.SingleWindow.Enabled);
    logic.ChooseWindowMode(ewmSingle);
    EXPECT_TRUE(c.SingleWindow.Enabled);
    EXPECT_FALSE(c.StartWindow.Enabled || c.EndWindow.Enabled);

    logic.ChangeEndWindow(2);
    logic.ChangeStartWindow(4);  // above the end: becomes the end
    EXPECT_EQ(c.StartWindow.Value, 2);
    logic.ChangeEndWindow(1);  // below the start: becomes the start
    EXPECT_EQ(c.EndWindow.Value, 2);
    // Values outside 1..5 clamp to the nearest end: 99 gives 5, 0 gives 1, -3 gives 1 and 6 gives
    // 5.
    logic.ChangeEndWindow(99);
    EXPECT_EQ(c.EndWindow.Value, 5);
    logic.ChangeStartWindow(0);
    EXPECT_EQ(c.StartWindow.Value, 1);
    logic.ChangeSingleWindow(-3);
    EXPECT_EQ(c.SingleWindow.Value, 1);
    logic.ChangeSingleWindow(6);
    EXPECT_EQ(c.SingleWindow.Value, 5);

    // Unchecking "Include IP data" disables every window control; the mode cannot change meanwhile.
    logic.ClickBox(ebIncludeIPData, false);
    EXPECT_FALSE(c.WindowModeEnabled || c.SingleWindow.Enabled || c.Boxes[ebExportIPinmsec].Enabled);
    logic.ChooseWindowMode(ewmAll);
    // The mode stays single, so re-checking the box below enables the single window again.
    EXPECT_EQ(c.WindowMode, ewmSingle);
    logic.ClickBox(ebIncludeIPData, true);
    EXPECT_TRUE(c.SingleWindow.Enabled);
}

TEST_F(ExportDialogLogicTest, WindowNumbersStopAtTheWindowsADatasetHolds)
{
    // A damaged window number (a crash while the instrument wrote): the
    // dataset keeps 100 windows, and the dialog offers no window beyond them.
    ExportDialogProject own;
    // Sets one window row of this task, the lowest rowid matching the condition, to the largest
    // 32-bit int. The test's own project keeps the shared file unchanged.
    test::ExecSql(own.File(), "UPDATE DPV SET SeqNum = 2147483647 WHERE rowid = (SELECT MIN(rowid) FROM DPV "
                              "WHERE DatatypeID = 3 AND SeqNum = 2 AND TaskID = " + std::to_string(own.IPLine.id) + ")");
    auto task = own.Open(own.IPLine, false);
    TExportDialogLogic logic(*task, "Survey", FakeWriter().Exporter());
    logic.setState({});
    logic.Activate();
    logic.ChooseWindowMode(ewmSum);
    logic.ChangeEndWindow(1000);
    const TExportDialogControls& c = logic.Controls();
    // The dataset caps its window count at TIPdata::MaxIP. All three spins take that as their
    // maximum, and an end of 1000 clamps to it.
    EXPECT_EQ(task->Dataset().number_of_ip_values(), TIPdata::MaxIP);
    for (const TSpinControl* spin : {&c.StartWindow, &c.EndWindow, &c.SingleWindow})
        EXPECT_EQ(spin->Maximum, TIPdata::MaxIP);
    EXPECT_EQ(c.EndWindow.Value, TIPdata::MaxIP);
}

TEST_F(ExportDialogLogicTest, AllArraysIsClearedByOneArrayButNeverSetByThem)
{
    auto task = Project().OpenMixed();
    TExportDialogLogic logic(*task, "Survey", FakeWriter().Exporter());
    logic.setState({});
    logic.Activate();
    const auto& boxes = logic.Controls().Boxes;
    EXPECT_TRUE(boxes[ebAllArrays].Checked);

    // The filter's gamma switch follows the box at once, in both directions.
    logic.ClickBox(ebGamma, false);
    EXPECT_FALSE(boxes[ebAllArrays].Checked);
    EXPECT_FALSE(task->Dataset().Filter->DoIncludeGammaArrays);
    logic.ClickBox(ebGamma, true);
    EXPECT_FALSE(boxes[ebAllArrays].Checked);
    EXPECT_TRUE(task->Dataset().Filter->DoIncludeGammaArrays);

    logic.ClickBox(ebAllArrays, false);
    for (int box = ebAllArrays; box <= ebGamma; ++box)
        EXPECT_FALSE(boxes[std::size_t(box)].Checked) << box;
    // With every array box unchecked, every row is left out: all 120 of the mixed task's rows.
    EXPECT_EQ(logic.Controls().FilteredText, "Filtered datapoints: 120 of 120");
    logic.ClickBox(ebAllArrays, true);
    for (int box = ebAllArrays; box <= ebGamma; ++box)
        EXPECT_TRUE(boxes[std::size_t(box)].Checked) << box;
}

TEST_F(ExportDialogLogicTest, LabelCountsDisabledAndExcludedRows)
{
    auto task = Project().OpenMixed();
    // Ten user-disabled rows: five dipole-dipole, five pole-dipole; none negative.
    for (int row : {0, 1, 2, 3, 4, 60, 61, 62, 63, 64})
        task->Dataset().Filter->setPointIsActive(row, false);
    TExportDialogLogic logic(*task, "Survey", FakeWriter().Exporter());
    TExportDialogState s;
    s.AcceptNegative = true;
    logic.setState(s);
    logic.Activate();
    // Negative rows are accepted, so only the ten disabled rows are filtered.
    EXPECT_EQ(logic.Controls().FilteredText, "Filtered datapoints: 10 of 120");

    struct Step {
        TExportBox box;
        bool checked;
        const char* text;
    };
    // Traced: 10 disabled; 15 once the 5 negative rows go; 40 after the 25 pole-dipole rows still
    // enabled; 70 with 30 more nested rows; 70 again, as no gamma rows exist; 65 when negatives
    // return; 10 when "All arrays" brings every array back. A disabled row is counted once,
    // however many switches also exclude it.
    const Step steps[] = {
        {ebAcceptNegative, false, "Filtered datapoints: 15 of 120"},  // + 5 negative
        {ebPoleDipole, false, "Filtered datapoints: 40 of 120"},      // + 25 still enabled pole-dipole
        {ebNestedArrays, false, "Filtered datapoints: 70 of 120"},
        {ebGamma, false, "Filtered datapoints: 70 of 120"},  // there are none
        {ebAcceptNegative, true, "Filtered datapoints: 65 of 120"},
        {ebAllArrays, true, "Filtered datapoints: 10 of 120"},
    };
    for (const Step& step : steps) {
        logic.ClickBox(step.box, step.checked);
        EXPECT_EQ(logic.Controls().FilteredText, step.text) << step.box;
    }
}

TEST_F(ExportDialogLogicTest, AgsNoteShowsWhileTheIniTypeIsChosenForDifferingSessions)
{
    auto mixed = Project().OpenMixed();
    TExportDialogLogic logic(*mixed, "Survey", FakeWriter().Exporter());
    logic.setState({});
    logic.Activate();
    // On the mixed task the note shows only while the AGS INI type is checked; on a single line it
    // stays hidden.
    EXPECT_FALSE(logic.Controls().NoteVisible);
    logic.ChooseFileType(eftAGSIni);
    EXPECT_TRUE(logic.Controls().NoteVisible);
    logic.ChooseFileType(eftRes2dinv);
    EXPECT_FALSE(logic.Controls().NoteVisible);

    auto line = Project().Open(Project().IPLine, false);
    TExportDialogLogic same(*line, "Survey", FakeWriter().Exporter());
    same.setState({});
    same.Activate();
    same.ChooseFileType(eftAGSIni);
    EXPECT_FALSE(same.Controls().NoteVisible);
}

TEST_F(ExportDialogLogicTest, CancellingTheFileDialogClosesWithCancelAndResetsTheRowSwitches)
{
    auto task = Project().OpenMixed();
    FakeWriter writer;
    FakeChooser chooser;  // answers nothing: cancelled
    m_ini->SetLastExportDir("/data/exports");
    TExportDialogLogic logic(*task, "North/field: 2", writer.Exporter());
    TExportDialogState s;
    s.PoleDipole = false;
    s.exportType = eftRes2dinv;
    logic.setState(s);
    logic.Activate();
    EXPECT_FALSE(task->Dataset().Filter->DoIncludePoleDipoleArrays);
    // Activate already copies the choices into the filter: pole-dipole off and, with negatives not
    // accepted by default, positive-only on.
    EXPECT_TRUE(task->Dataset().Filter->IsOnlyPositiveDataEnabled);

    EXPECT_EQ(logic.ExportClicked(chooser.Chooser()), TExportOutcome::eoCancelled);
    ASSERT_EQ(chooser.Requests.size(), 1u);
    const TSaveFileRequest& r = chooser.Requests[0];
    EXPECT_EQ(r.Title, "Save as Res2Dinv file");
    EXPECT_EQ(r.Directory, "/data/exports");
    // The proposed name joins the project name and the task name "Mixed: arrays" with "_", each
    // with "/" and ":" dropped.
    EXPECT_EQ(r.ProposedName, "Northfield 2_Mixed arrays");
    EXPECT_TRUE(writer.Calls.empty());
    // Cancelling still resets the filter's row switches.
    EXPECT_TRUE(FilterRowsAllIncluded(*task->Dataset().Filter));
    // The dialog still shows the user's choice.
    EXPECT_FALSE(logic.Controls().Boxes[ebPoleDipole].Checked);
}

TEST_F(ExportDialogLogicTest, ExportCopiesTheChoicesIntoTheFilterAndRemembersTheFolder)
{
    auto task = Project().Open(Project().IPLine, true);
    FakeWriter writer;
    FakeChooser chooser;
    const auto folder = test::makeTempFolder("out");
    chooser.Answer = (folder / "line1").string();  // no extension typed
    TExportDialogLogic logic(*task, "Survey", writer.Exporter());
    TExportDialogState s;
    s.Gamma = false;
    s.AcceptNegative = true;
    s.ExportVisible = true;
    s.exportType = eftBERT;
    s.topographyOption = etoWorld;
    s.ECIndex = 1;
    logic.setState(s);
    logic.Activate();
    // A single window reaches the writer as a sum from window 3 to window 3.
    logic.ChooseWindowMode(ewmSingle);
    logic.ChangeSingleWindow(3);
    logic.ClickBox(ebExportIPinmsec, true);
    logic.ClickBox(ebIncludeSandM, true);

    EXPECT_EQ(logic.ExportClicked(chooser.Chooser()), TExportOutcome::eoExported);
    ASSERT_EQ(writer.Calls.size(), 1u);
    const WriterCall& call = writer.Calls[0];
    // No extension was typed, so BERT's "udf" is appended.
    EXPECT_EQ(call.File, folder / "line1.udf");
    EXPECT_EQ(call.Project, "Survey");
    EXPECT_EQ(call.Format, TExportFormats::BERT);
    const TExportOptions& o = call.Options;
    EXPECT_FALSE(o.DoIncludeGammaArrays);
    EXPECT_TRUE(o.DoIncludeDipoleDipole);
    // AcceptNegative turns positive-only off. ExportVisible and etoWorld become
    // visible-columns-only and world-coordinate topography.
    EXPECT_FALSE(o.IsOnlyPositiveDataEnabled);
    EXPECT_TRUE(o.DoIncludeIPData);
    EXPECT_TRUE(o.DoSumIpData);
    EXPECT_EQ(o.StartIPSumWindow, 3);
    EXPECT_EQ(o.EndIPSumWindow, 3);
    EXPECT_TRUE(o.ExportIPinmsec);
    EXPECT_TRUE(o.DoIncludeSettingsAndMeasurementData);
    EXPECT_TRUE(o.ExportOnlyVisibleColumns);
    EXPECT_FALSE(o.DoPadBHData);
    EXPECT_TRUE(o.ExportTopographyData);
    EXPECT_FALSE(o.ExportLocalCoordinates);
    EXPECT_EQ(o.ECLayoutIndex, 1);

    // A successful export stores the chosen folder as the last export folder.
    EXPECT_EQ(m_ini->LastExportDir(), folder.string());
    // Afterwards the table sees every row again; the other options stay on the task.
    const TDatasetFilter& f = *task->Dataset().Filter;
    EXPECT_TRUE(FilterRowsAllIncluded(f));
    EXPECT_TRUE(f.ExportIPinmsec);
    EXPECT_EQ(f.StartIPSumWindow, 3);
    // A successful export shows the user no message.
    EXPECT_TRUE(m_notifier.Messages.empty());
}

TEST_F(ExportDialogLogicTest, SumRangeReachesTheFilterAndATypedExtensionIsKept)
{
    auto task = Project().Open(Project().IPLine, false);
    FakeWriter writer;
    FakeChooser chooser;
    chooser.Answer = (test::makeTempFolder("out") / "line.v2").string();
    TExportDialogLogic logic(*task, "Survey", writer.Exporter());
    TExportDialogState s;
    s.sumIP = ewmSum;
    logic.setState(s);
    logic.Activate();
    logic.ChangeStartWindow(2);
    logic.ChangeEndWindow(4);
    ASSERT_EQ(logic.ExportClicked(chooser.Chooser()), TExportOutcome::eoExported);
    ASSERT_EQ(writer.Calls.size(), 1u);
    // A typed extension is kept as typed, not replaced by the text type's.
    EXPECT_EQ(writer.Calls[0].File.filename(), "line.v2");
    EXPECT_EQ(writer.Calls[0].Format, TExportFormats::TXT);
    EXPECT_TRUE(writer.Calls[0].Options.DoSumIpData);
    EXPECT_EQ(writer.Calls[0].Options.StartIPSumWindow, 2);
    EXPECT_EQ(writer.Calls[0].Options.EndIPSumWindow, 4);
}

TEST_F(ExportDialogLogicTest, BoreholeRowsAreNotFilteredByArrayBoxesTheUserCannotReach)
{
    auto task = Project().Open(Project().Borehole, false);
    FakeWriter writer;
    FakeChooser chooser;
    chooser.Answer = (test::makeTempFolder("out") / "hole.las").string();
    TExportDialogLogic logic(*task, "Survey", writer.Exporter());
    TExportDialogState s;  // remembered from a surface task
    s.AllArrays = false;
    s.PolePole = false;  // the kind of every borehole row
    s.Gamma = false;
    logic.setState(s);
    logic.Activate();
    // The array boxes are disabled for a borehole, so the remembered pole-pole and gamma choices
    // leave no row out.
    EXPECT_EQ(logic.Controls().FilteredText, "Filtered datapoints: 0 of " +
                                                 std::to_string(task->Dataset().number_of_datapoints()));
    ASSERT_EQ(logic.ExportClicked(chooser.Chooser()), TExportOutcome::eoExported);
    EXPECT_EQ(writer.Calls[0].Format, TExportFormats::XOLLOG);
    EXPECT_TRUE(writer.Calls[0].Options.DoIncludePolePoleArrays);
    EXPECT_TRUE(writer.Calls[0].Options.DoIncludeGammaArrays);
    // The caller keeps its remembered choice for its next surface task.
    EXPECT_FALSE(logic.getState().PolePole);
}

TEST_F(ExportDialogLogicTest, FailedExportsKeepTheDialogOpen)
{
    auto task = Project().Open(Project().IPLine, false);
    m_ini->SetLastExportDir("/before");
    FakeChooser chooser;
    chooser.Answer = (test::makeTempFolder("out") / "x.txt").string();

    // A writer that refuses has shown its reason itself.
    FakeWriter refusing;
    refusing.Result = false;
    TExportDialogLogic a(*task, "Survey", refusing.Exporter());
    a.setState({});
    a.Activate();
    EXPECT_EQ(a.ExportClicked(chooser.Chooser()), TExportOutcome::eoStayOpen);
    // The writer was called once; the logic adds no message of its own and keeps the old export
    // folder.
    EXPECT_EQ(refusing.Calls.size(), 1u);
    EXPECT_TRUE(m_notifier.Messages.empty());
    EXPECT_EQ(m_ini->LastExportDir(), "/before");
    EXPECT_TRUE(FilterRowsAllIncluded(*task->Dataset().Filter));

    // A writer that throws: the user sees the message and the log has a warning.
    FakeWriter throwing;
    throwing.Throw = "No space left on device";
    TExportDialogLogic b(*task, "Survey", throwing.Exporter());
    b.setState({});
    b.Activate();
    // Counting from the current length ignores entries logged earlier in the test.
    const int before = m_errors.Errors().Count();
    EXPECT_EQ(b.ExportClicked(chooser.Chooser()), TExportOutcome::eoStayOpen);
    ASSERT_EQ(m_notifier.Messages.size(), 1u);
    EXPECT_EQ(m_notifier.Messages[0].Kind, TMessageKind::mkError);
    EXPECT_EQ(m_notifier.Messages[0].Text, "No space left on device");
    ASSERT_EQ(m_errors.Errors().Count(), before + 1);
    const TError& entry = *m_errors.Errors().Item(before);
    EXPECT_EQ(entry.Severity, eErrSevWarning);
    // The log text prefixes the exception's message with "Exception ".
    EXPECT_EQ(entry.Text, "Exception No space left on device");
    EXPECT_EQ(entry.CodeUnit, "ExportDialog");
    EXPECT_EQ(entry.Proc, "btnExportClick");
    // Neither failure changes the last export folder or leaves rows filtered.
    EXPECT_EQ(m_ini->LastExportDir(), "/before");
    EXPECT_TRUE(FilterRowsAllIncluded(*task->Dataset().Filter));
}

TEST_F(ExportDialogLogicTest, AWriterThatRefusesTheTaskIsShownOnceAndWritesNothing)
{
    auto task = Project().Open(Project().IPLine, false);  // dipole-dipole: no USF
    FakeChooser chooser;
    const auto file = test::makeTempFolder("out") / "line.usf";
    chooser.Answer = file.string();
    TExportDialogLogic logic(*task, "Survey");  // the task writers
    TExportDialogState s;
    s.exportType = eftUSF;
    logic.setState(s);
    logic.Activate();
    // The refusal shows one message naming the format and leaves no file behind.
    EXPECT_EQ(logic.ExportClicked(chooser.Chooser()), TExportOutcome::eoStayOpen);
    ASSERT_EQ(m_notifier.Messages.size(), 1u);
    EXPECT_NE(m_notifier.Messages[0].Text.find("Universal Sounding Format"), std::string::npos)
        << m_notifier.Messages[0].Text;
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(ExportDialogLogicTest, ATaskWhoseDataCannotBeReadLeavesExportDisabled)
{
    ExportDialogProject own;
    auto task = own.Open(own.IPLine, false);
    // The database file goes away after the task is opened, so Activate cannot read the data. The
    // test's own project keeps the shared file intact.
    std::filesystem::remove(own.File());
    TExportDialogLogic logic(*task, "Survey", FakeWriter().Exporter());
    logic.setState({});
    logic.Activate();
    EXPECT_FALSE(logic.Controls().ExportEnabled);
    ASSERT_EQ(m_notifier.Messages.size(), 1u);
    EXPECT_EQ(m_notifier.Messages[0].Kind, TMessageKind::mkError);
    const TError* entry = m_errors.Errors().CurrItem();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Severity, eErrSevWarning);
    // The warning is logged from FormActivate.
    EXPECT_EQ(entry->Proc, "FormActivate");
}

TEST_F(ExportDialogLogicTest, WithoutAFileTypeNothingIsAsked)
{
    auto task = Project().Open(Project().IPLine, false);
    FakeWriter writer;
    FakeChooser chooser;
    TExportDialogLogic logic(*task, "Survey", writer.Exporter());
    TExportDialogState s;
    // Type 12 is not a file type.
    s.exportType = 12;
    logic.setState(s);  // not activated: nothing chose a type
    EXPECT_EQ(logic.ExportClicked(chooser.Chooser()), TExportOutcome::eoStayOpen);
    // With no type checked, the export stops at this message before asking for a file.
    EXPECT_EQ(m_notifier.Texts(), std::vector<std::string>{"A filetype must be chosen"});
    EXPECT_TRUE(chooser.Requests.empty());
    EXPECT_TRUE(writer.Calls.empty());
}

TEST_F(ExportDialogLogicTest, ClosingResetsTheRowSwitchesOnly)
{
    auto task = Project().OpenMixed();
    TExportDialogLogic logic(*task, "Survey", FakeWriter().Exporter());
    TExportDialogState s;
    s.NestedArrays = false;
    s.sumIP = ewmSum;
    logic.setState(s);
    logic.Activate();
    EXPECT_FALSE(task->Dataset().Filter->DoIncludeNestedArrays);
    // Close resets only the row switches. The caption is "Export Project: " and the project name,
    // then " Task: " and the task name.
    logic.Close();
    EXPECT_TRUE(FilterRowsAllIncluded(*task->Dataset().Filter));
    EXPECT_EQ(logic.Caption(), "Export Project: Survey Task: Mixed: arrays");
}

}  // namespace
}  // namespace qv
