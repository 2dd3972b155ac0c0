/*
 * Runs the export dialog without widgets: all state lives in `m_c`, which the constructor,
 * `setState` and `Activate` fill for the task and the click handlers change, each followed by
 * `UpdateEnabling`. Clicks on the array-type, accept-negative and IP boxes push the row switches
 * into the task's dataset filter, which is shared with the views, so that the filtered-count label
 * can be recomputed. `ExportClicked` writes every option into that filter, asks the chooser for a
 * path and runs the writer. Whatever the outcome, and again in `Close`, the array-type and
 * only-positive switches are reset so that every row is included.
 */
#include "controllers/ExportDialogLogic.h"

#include <algorithm>
#include <stdexcept>

#include "controllers/DatasetFilter.h"
#include "controllers/ProjectHandler.h"
#include "controllers/TaskDataset.h"
#include "model/AppIni.h"
#include "model/Errors.h"
#include "model/Helpers.h"
#include "model/InternalTask.h"
#include "model/NumberFormat.h"
#include "model/UserNotifier.h"

namespace qv {

namespace {

// One row per file-type button: the format the writer gets, plus the save dialog's title and
// filter name.
struct TFileTypeInfo {
    TExportFormats Format;
    const char* Title;
    const char* FilterName;
};

// In the order of `TExportFileType`.
constexpr TFileTypeInfo kFileTypes[ExportFileTypeCount] = {
    {TExportFormats::TXT, "Save as text file", "Text file"},
    {TExportFormats::USF, "Save as USF file", "Universal Sounding Format file"},
    {TExportFormats::RES2DINV, "Save as Res2Dinv file", "Res2Dinv DAT file"},
    {TExportFormats::RES3DINV, "Save as Res3Dinv file", "Res3Dinv DAT file"},
    {TExportFormats::BERT, "Save as UDF file", "UDF file"},
    {TExportFormats::XOLLOG, "Save as XOLLOG file", "XOLLOG LAS file"},
    {TExportFormats::AGSINI, "Save as INI file", "INI file"},
};

// The bounds check used before any index into `kFileTypes` or `FileTypeEnabled`; -1 (no button
// checked) and 7 both fail it.
bool ValidFileType(int type) { return type >= 0 && type < ExportFileTypeCount; }

// The filter switches that decide which rows take part (and so the count the
// dialog shows); the other export options reach the filter only on export.
void ApplyRowSwitches(const TExportOptions& o, TDatasetFilter& f)
{
    // Starts from the filter's current options, so `ApplyTo` writes back the filter's own values
    // for every field not copied below (IP window numbers, export flags, layout).
    TExportOptions current = TExportOptions::FromFilter(f);
    current.DoIncludeNestedArrays = o.DoIncludeNestedArrays;
    current.DoIncludeReciprocalNestedArrays = o.DoIncludeReciprocalNestedArrays;
    current.DoIncludeDipoleDipole = o.DoIncludeDipoleDipole;
    current.DoIncludePoleDipoleArrays = o.DoIncludePoleDipoleArrays;
    current.DoIncludePolePoleArrays = o.DoIncludePolePoleArrays;
    current.DoIncludeGammaArrays = o.DoIncludeGammaArrays;
    current.IsOnlyPositiveDataEnabled = o.IsOnlyPositiveDataEnabled;
    current.DoIncludeIPData = o.DoIncludeIPData;
    current.DoSumIpData = o.DoSumIpData;
    current.ApplyTo(f);
}

}  // namespace

// Maps a button index through `kFileTypes`, whose rows follow `TExportFileType`; e.g. 5
// (`eftXOLLOG`) gives `TExportFormats::XOLLOG`.
TExportFormats ExportFormatOfFileType(int exportType)
{
    if (!ValidFileType(exportType))
        throw std::out_of_range("Export file type " + FormatInt(exportType) + " does not exist");
    return kFileTypes[exportType].Format;
}

TTaskExporter ProjectHandlerExporter(TProjectHandler& handler)
{
    // The lambda holds `handler` by reference and passes the format on as its int value.
    return [&handler](TInternalTask& task, const std::filesystem::path& file, const std::string& projectName,
                      TExportFormats format) {
        return handler.ExportToFile(task, file, projectName, static_cast<int>(format));
    };
}

TSaveFileRequest SaveFileRequestOf(int exportType)
{
    // Called only for its exception; the result is discarded, and the check guards the
    // `kFileTypes` index on the next line.
    ExportFormatOfFileType(exportType);  // refuses a type that does not exist
    const TFileTypeInfo& info = kFileTypes[exportType];
    TSaveFileRequest r;
    r.Title = info.Title;
    r.FilterName = info.FilterName;
    r.DefaultExtension = std::string(ExportFormatExtension(info.Format));
    // The pattern is the default extension with "*." in front, so the dialog lists only files of
    // this type.
    r.Pattern = "*." + r.DefaultExtension;
    return r;
}

TExportDialogLogic::TExportDialogLogic(TInternalTask& task, std::string projectName, TTaskExporter exporter)
    : m_task(task), m_projectName(std::move(projectName)), m_exporter(std::move(exporter))
{
    // An empty std::function would throw std::bad_function_call at export time, so the default
    // writer is installed instead.
    if (!m_exporter)
        m_exporter = ExportTaskToFile;
    // Everything starts enabled; `UpdateEnabling` narrows file types, topography and
    // task-dependent boxes only once `Activate` has set `m_activated`.
    m_c.FileTypeEnabled.fill(true);
    m_c.TopographyEnabled.fill(true);
    m_c.StartWindow.Value = 0;
    m_c.FilteredText = "Filtered datapoints:";
    UpdateEnabling();
}

std::string TExportDialogLogic::Caption() const
{
    return "Export Project: " + m_projectName + " Task: " + m_task.Name();
}

void TExportDialogLogic::setState(const TExportDialogState& state)
{
    try {
        auto& b = m_c.Boxes;
        b[ebAllArrays].Checked = state.AllArrays;
        b[ebNestedArrays].Checked = state.NestedArrays;
        b[ebReciprocalNested].Checked = state.ReciprocalNested;
        b[ebDipoleDipole].Checked = state.DipoleDipole;
        b[ebPoleDipole].Checked = state.PoleDipole;
        b[ebPolePole].Checked = state.PolePole;
        b[ebGamma].Checked = state.Gamma;
        b[ebAcceptNegative].Checked = state.AcceptNegative;
        b[ebIncludeIPData].Checked = state.IncludeIPdata;
        b[ebExportVisibleColumns].Checked = state.ExportVisible;
        // A mode outside ewmAll..ewmSingle leaves the current mode unchanged.
        if (state.sumIP >= ewmAll && state.sumIP <= ewmSingle)
            m_c.WindowMode = state.sumIP;
        // A type that does not exist checks no button; `Activate` then
        // chooses the task's default.
        m_c.FileType = ValidFileType(state.exportType) ? state.exportType : -1;
        // Rebuilds the layout list and selects the first layout (or -1 when there are none) before
        // the remembered index may replace that choice.
        InitializeLayoutComboBox();
        m_c.Topography = state.topographyOption >= etoNone && state.topographyOption <= etoWorld
                             ? state.topographyOption
                             : etoNone;
        // The remembered layout is taken only for world topography and only when it exists; e.g.
        // ECIndex 3 with two layouts keeps layout 0.
        if (m_c.Topography == etoWorld && state.ECIndex >= 0 && state.ECIndex < int(m_c.Layouts.size()))
            m_c.LayoutIndex = state.ECIndex;
        // Kept as given, so `getState` hands it back unchanged whenever world topography is not
        // chosen.
        m_callerECIndex = state.ECIndex;
        UpdateEnabling();
    } catch (const std::exception& e) {
        // Logged but not shown; the controls keep whatever was set before the failure.
        Report("setState", e, false);
    }
}

TExportDialogState TExportDialogLogic::getState() const
{
    const auto& b = m_c.Boxes;
    TExportDialogState s;
    s.AllArrays = b[ebAllArrays].Checked;
    s.NestedArrays = b[ebNestedArrays].Checked;
    s.ReciprocalNested = b[ebReciprocalNested].Checked;
    s.DipoleDipole = b[ebDipoleDipole].Checked;
    s.PoleDipole = b[ebPoleDipole].Checked;
    s.PolePole = b[ebPolePole].Checked;
    s.Gamma = b[ebGamma].Checked;
    s.AcceptNegative = b[ebAcceptNegative].Checked;
    s.IncludeIPdata = b[ebIncludeIPData].Checked;
    s.ExportVisible = b[ebExportVisibleColumns].Checked;
    s.sumIP = m_c.WindowMode;
    // Both -1 (no button checked) and 0 come back as `eftText`, so a stored state always names a
    // file type.
    s.exportType = m_c.FileType > 0 ? m_c.FileType : eftText;
    s.topographyOption = m_c.Topography;
    // Outside world topography the layout index given by the caller is returned, not the combo
    // box's selection.
    s.ECIndex = m_c.Topography == etoWorld ? m_c.LayoutIndex : m_callerECIndex;
    return s;
}

TExportOptions TExportDialogLogic::ExportOptions() const
{
    const auto& b = m_c.Boxes;
    // A box the task has disabled cannot be changed, so it excludes nothing.
    auto included = [&b](TExportBox box) { return b[box].Checked || !b[box].Enabled; };
    // Fields the dialog does not set keep the filter's current values.
    TExportOptions o = TExportOptions::FromFilter(*m_task.Dataset().Filter);
    o.DoIncludeNestedArrays = included(ebNestedArrays);
    o.DoIncludeReciprocalNestedArrays = included(ebReciprocalNested);
    o.DoIncludeDipoleDipole = included(ebDipoleDipole);
    o.DoIncludePoleDipoleArrays = included(ebPoleDipole);
    o.DoIncludePolePoleArrays = included(ebPolePole);
    o.DoIncludeGammaArrays = included(ebGamma);
    // Unchecking "accept negative" is what limits the export to rows whose apparent resistivity is
    // 0 or more.
    o.IsOnlyPositiveDataEnabled = !b[ebAcceptNegative].Checked;
    o.DoIncludeIPData = b[ebIncludeIPData].Checked;
    // Single mode is a sum over one window; e.g. single window 4 gives start 4 and end 4. In
    // `ewmAll` the start and end keep the filter's values.
    o.DoSumIpData = m_c.WindowMode == ewmSum || m_c.WindowMode == ewmSingle;
    if (m_c.WindowMode == ewmSum) {
        o.StartIPSumWindow = m_c.StartWindow.Value;
        o.EndIPSumWindow = m_c.EndWindow.Value;
    } else if (m_c.WindowMode == ewmSingle) {
        o.StartIPSumWindow = m_c.SingleWindow.Value;
        o.EndIPSumWindow = m_c.SingleWindow.Value;
    }
    o.ExportIPinmsec = b[ebExportIPinmsec].Checked;
    o.DoPadBHData = b[ebPadBHData].Checked;
    o.DoIncludeSettingsAndMeasurementData = b[ebIncludeSandM].Checked;
    o.ExportOnlyVisibleColumns = b[ebExportVisibleColumns].Checked;
    o.ExportTopographyData = m_c.Topography != etoNone;
    o.ExportLocalCoordinates = m_c.Topography == etoLocal;
    o.ECLayoutIndex = m_c.LayoutIndex;
    return o;
}

void TExportDialogLogic::Activate()
{
    try {
        // Export stays disabled if anything below throws, because it is re-enabled only by the
        // method's last line.
        m_c.ExportEnabled = false;
        m_isBH = m_task.isBHData();
        // The stored count may name windows the dataset does not hold (a
        // damaged window number): none beyond them is offered.
        m_ipWindows = std::clamp(m_task.getNumberOfIPValues(), 0, TIPdata::MaxIP);
        m_hasIP = m_ipWindows > 0;
        m_isBT = m_task.isBTTask();
        m_activated = true;

        // At least 1, so a task without IP gets the valid range 1..1; with 8 windows the range is
        // 1..8 and End starts at 8.
        const int windows = std::max(1, m_ipWindows);
        for (TSpinControl* spin : {&m_c.StartWindow, &m_c.EndWindow, &m_c.SingleWindow}) {
            spin->Minimum = 1;
            spin->Maximum = windows;
        }
        m_c.StartWindow.Value = 1;
        m_c.SingleWindow.Value = 1;
        m_c.EndWindow.Value = windows;

        // Borehole tasks start on XOLLOG; `UpdateEnabling` disables USF, Res2dinv, Res3dinv and
        // BERT for them.
        if (m_isBH)
            m_c.FileType = eftXOLLOG;
        // The IP box follows the task and overrides any remembered choice.
        m_c.Boxes[ebIncludeIPData].Checked = m_hasIP;
        if (!m_task.hasElectrodeCoordinateData())
            m_c.Topography = etoNone;
        UpdateEnabling();
        // A remembered type this task cannot be written in.
        if (!ValidFileType(m_c.FileType) || !m_c.FileTypeEnabled[std::size_t(m_c.FileType)]) {
            m_c.FileType = m_isBH ? eftXOLLOG : eftText;
            UpdateEnabling();
        }
        // Writes the row switches into the filter and fills the count label for the task as it now
        // stands.
        HandleArrayClicked();
        m_c.ExportEnabled = true;
    } catch (const std::exception& e) {
        Report("FormActivate", e, true);
    }
}

void TExportDialogLogic::ClickBox(TExportBox box, bool checked)
{
    // Clicks on a disabled box, or on an index outside the boxes, change nothing.
    if (box < 0 || box >= ExportBoxCount || !m_c.Boxes[std::size_t(box)].Enabled)
        return;
    try {
        m_c.Boxes[std::size_t(box)].Checked = checked;
        // "All arrays" sets the six array-type boxes to its own state.
        if (box == ebAllArrays) {
            for (int a = ebNestedArrays; a <= ebGamma; ++a)
                m_c.Boxes[std::size_t(a)].Checked = checked;
        }
        // Only these boxes decide which rows take part; the other boxes change enabling alone.
        if (box == ebAllArrays || IsArrayTypeBox(box) || box == ebAcceptNegative || box == ebIncludeIPData)
            HandleArrayClicked();
        UpdateEnabling();
    } catch (const std::exception& e) {
        Report("handleArrayClicked", e, false);
    }
}

void TExportDialogLogic::ChooseWindowMode(int mode)
{
    // Ignored while IP data is excluded, since the window buttons are then disabled.
    if (mode < ewmAll || mode > ewmSingle || !m_c.WindowModeEnabled)
        return;
    m_c.WindowMode = mode;
    UpdateEnabling();
}

void TExportDialogLogic::ChangeStartWindow(int value)
{
    value = std::clamp(value, m_c.StartWindow.Minimum, m_c.StartWindow.Maximum);
    // Clamped to its spin range and never above End; e.g. range 1..8 with End 5 turns 7 into 5.
    m_c.StartWindow.Value = std::min(value, m_c.EndWindow.Value);
}

void TExportDialogLogic::ChangeEndWindow(int value)
{
    value = std::clamp(value, m_c.EndWindow.Minimum, m_c.EndWindow.Maximum);
    // Never below Start; e.g. Start 3 turns 2 into 3.
    m_c.EndWindow.Value = std::max(value, m_c.StartWindow.Value);
}

void TExportDialogLogic::ChangeSingleWindow(int value)
{
    m_c.SingleWindow.Value = std::clamp(value, m_c.SingleWindow.Minimum, m_c.SingleWindow.Maximum);
}

void TExportDialogLogic::ChooseFileType(int type)
{
    // A type disabled for this task cannot be chosen.
    if (!ValidFileType(type) || !m_c.FileTypeEnabled[std::size_t(type)])
        return;
    m_c.FileType = type;
    UpdateEnabling();
}

void TExportDialogLogic::ChooseTopography(int option)
{
    // Local and world stay disabled without electrode coordinates, so those choices are refused.
    if (option < etoNone || option > etoWorld || !m_c.TopographyEnabled[std::size_t(option)])
        return;
    m_c.Topography = option;
}

void TExportDialogLogic::ChooseLayout(int index)
{
    // -1 is accepted and clears the selection.
    if (index >= -1 && index < int(m_c.Layouts.size()))
        m_c.LayoutIndex = index;
}

TExportOutcome TExportDialogLogic::ExportClicked(const TFileChooser& chooser)
{
    try {
        if (!ValidFileType(m_c.FileType)) {
            Notifier().Plain("A filetype must be chosen");
            return TExportOutcome::eoStayOpen;
        }
        TSaveFileRequest request = SaveFileRequestOf(m_c.FileType);
        // Without an application ini the dialog starts with an empty directory.
        request.Directory = HasAppIni() ? AppIni().LastExportDir() : std::string();
        request.ProposedName = SanitizeFileName(m_projectName + "_" + m_task.Name());

        // The writer reads its options from the task's filter, so they go in before the chooser
        // runs; that is why every exit below resets the filter.
        ExportOptions().ApplyTo(Filter());
        const std::optional<std::string> chosen = chooser(request);
        // An empty path counts as a cancel.
        if (!chosen || chosen->empty()) {
            ResetArrayFilter();
            return TExportOutcome::eoCancelled;
        }
        std::filesystem::path file(*chosen);
        // A bare name gets the type's extension, e.g. "survey" becomes "survey.<extension>"; a
        // name with any extension keeps it.
        if (!file.has_extension())
            file += "." + request.DefaultExtension;

        const bool written = m_exporter(m_task, file, m_projectName, ExportFormatOfFileType(m_c.FileType));
        // Reset before the result is checked, so a failed write also leaves every row visible.
        ResetArrayFilter();
        // The writer has told the user why it failed; the choices stay open
        // for another try.
        if (!written)
            return TExportOutcome::eoStayOpen;
        try {
            // The folder of the written file becomes the starting directory for the next export.
            if (HasAppIni())
                AppIni().SetLastExportDir(file.parent_path().string());
        } catch (const std::exception& e) {
            // The file is written; only the remembered folder is lost.
            Report("btnExportClick", e, false);
        }
        return TExportOutcome::eoExported;
    } catch (const std::exception& e) {
        // Nested so that a failing reset cannot hide the exception reported below.
        try {
            ResetArrayFilter();
        } catch (const std::exception&) {
            // The dataset itself failed; the report below names the cause.
        }
        Report("btnExportClick", e, true);
        return TExportOutcome::eoStayOpen;
    }
}

void TExportDialogLogic::Close()
{
    try {
        ResetArrayFilter();
    } catch (const std::exception& e) {
        Report("FormClose", e, false);
    }
}

// Dereferences the dataset's filter pointer without a check; every method that reaches the filter
// goes through here.
TDatasetFilter& TExportDialogLogic::Filter() { return *m_task.Dataset().Filter; }

bool TExportDialogLogic::ArrayBoxesAllChecked() const
{
    // True only when all six array-type boxes are checked.
    for (int a = ebNestedArrays; a <= ebGamma; ++a) {
        if (!m_c.Boxes[std::size_t(a)].Checked)
            return false;
    }
    return true;
}

void TExportDialogLogic::HandleArrayClicked()
{
    // "All arrays" follows the six boxes down, never up: the user checks it.
    if (!ArrayBoxesAllChecked())
        m_c.Boxes[ebAllArrays].Checked = false;
    // `ExportOptions` reads the box states just updated above, so the filter matches what is on
    // screen.
    ApplyRowSwitches(ExportOptions(), Filter());
    UpdateFilteredDatapoints();
}

void TExportDialogLogic::UpdateFilteredDatapoints()
{
    const TTaskDataset& dataset = m_task.Dataset();
    const int points = dataset.number_of_datapoints();
    // Filtered means not taking part; e.g. 120 rows of which 100 take part gives "Filtered
    // datapoints: 20 of 120".
    const int filtered = points - dataset.getNumberOfUnfilteredDataPoints();
    m_c.FilteredText = "Filtered datapoints: " + FormatInt(filtered) + " of " + FormatInt(points);
}

void TExportDialogLogic::UpdateEnabling()
{
    auto& b = m_c.Boxes;
    // The IP-dependent controls follow the IP box on every call, activated or not.
    const bool ipOn = b[ebIncludeIPData].Checked;
    m_c.WindowModeEnabled = ipOn;
    b[ebExportIPinmsec].Enabled = ipOn;
    m_c.StartWindow.Enabled = ipOn && m_c.WindowMode == ewmSum;
    m_c.EndWindow.Enabled = m_c.StartWindow.Enabled;
    m_c.SingleWindow.Enabled = ipOn && m_c.WindowMode == ewmSingle;

    if (m_activated) {
        // For borehole tasks all seven array boxes are disabled; `ExportOptions` then counts them
        // as included.
        for (int a = ebAllArrays; a <= ebGamma; ++a)
            b[std::size_t(a)].Enabled = !m_isBH;
        b[ebPadBHData].Enabled = m_isBH;
        b[ebIncludeIPData].Enabled = m_hasIP;

        auto& types = m_c.FileTypeEnabled;
        types.fill(true);
        if (m_isBH) {
            types[eftUSF] = types[eftRes2dinv] = types[eftRes3dinv] = types[eftBERT] = false;
        } else {
            types[eftXOLLOG] = false;
        }
        const bool hasLayouts = m_task.hasElectrodeCoordinateData();
        // A task where `isBTTask` holds also loses USF, and loses Res2dinv and Res3dinv when it
        // has no electrode coordinates.
        if (m_isBT) {
            types[eftUSF] = false;
            if (!hasLayouts)
                types[eftRes2dinv] = types[eftRes3dinv] = false;
        }
        // "None" is always available; local and world only with coordinate data.
        m_c.TopographyEnabled = {true, hasLayouts, hasLayouts};
    }
    // The note shows only for AGS INI exports of tasks whose acquisition settings differ.
    m_c.NoteVisible = m_c.FileType == eftAGSIni && !m_task.AcqSettingsEqual();
}

// Touches only the row switches; the IP and export options stay as the last export left them.
void TExportDialogLogic::ResetArrayFilter()
{
    TDatasetFilter& f = Filter();
    f.IsOnlyPositiveDataEnabled = false;
    f.DoIncludeNestedArrays = true;
    f.DoIncludeReciprocalNestedArrays = true;
    f.DoIncludeDipoleDipole = true;
    f.DoIncludePoleDipoleArrays = true;
    f.DoIncludePolePoleArrays = true;
    f.DoIncludeGammaArrays = true;
}

void TExportDialogLogic::InitializeLayoutComboBox()
{
    const TElectrodeLayoutList& layouts = m_task.ElectrodeCoordinateData();
    m_c.Layouts.clear();
    for (int i = 0; i < layouts.Count(); ++i)
        m_c.Layouts.push_back(layouts.Item(i)->name);
    m_c.LayoutIndex = m_c.Layouts.empty() ? -1 : 0;
}

void TExportDialogLogic::Report(const char* proc, const std::exception& e, bool show)
{
    // Always logged as a warning; shown to the user only when `show` is set.
    AppErrors().Add(eErrorLog, eErrSevWarning, std::string("Exception ") + e.what(), kExportDialogUnit, proc, e);
    if (show)
        Notifier().Error(e.what());
}

}  // namespace qv
