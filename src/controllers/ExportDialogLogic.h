#pragma once
// What the export dialog of one task shows and does, without widgets: which
// controls are checked and enabled for the task, the count of filtered data
// points, the state the callers keep between openings, and the export itself
// (options into the dataset filter, file name, writer). The Qt form mirrors
// `Controls()` and forwards the user's clicks; tests drive this class alone.

#include <array>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "controllers/DataExporter.h"

namespace qv {

class TInternalTask;
class TDatasetFilter;
class TProjectHandler;

inline constexpr const char* kExportDialogUnit = "ExportDialog";

// The dialog's choices as a caller keeps them between openings. A new record
// includes every array type and the IP data and exports text.
struct TExportDialogState {
    bool AllArrays = true;
    bool NestedArrays = true;
    bool ReciprocalNested = true;
    bool DipoleDipole = true;
    bool PoleDipole = true;
    bool PolePole = true;
    bool Gamma = true;
    bool AcceptNegative = false;
    bool IncludeIPdata = true;
    bool ExportVisible = false;
    int sumIP = 0;             // TIPWindowMode
    int exportType = 0;        // TExportFileType
    int topographyOption = 0;  // TTopographyOption
    int ECIndex = 0;           // the layout of topography option 2

    bool operator==(const TExportDialogState&) const = default;
};

// The file-type buttons in the dialog's order, which is also `exportType`'s.
enum TExportFileType : int {
    eftText,
    eftUSF,
    eftRes2dinv,
    eftRes3dinv,
    eftBERT,
    eftXOLLOG,
    eftAGSIni,
};
inline constexpr int ExportFileTypeCount = eftAGSIni + 1;

// The writer of a file type; std::out_of_range for a value outside the types.
TExportFormats ExportFormatOfFileType(int exportType);

enum TIPWindowMode : int { ewmAll, ewmSum, ewmSingle };
enum TTopographyOption : int { etoNone, etoLocal, etoWorld };

// The dialog's check boxes.
enum TExportBox : int {
    ebAllArrays,
    ebNestedArrays,
    ebReciprocalNested,
    ebDipoleDipole,
    ebPoleDipole,
    ebPolePole,
    ebGamma,
    ebAcceptNegative,
    ebIncludeIPData,
    ebPadBHData,
    ebIncludeSandM,
    ebExportVisibleColumns,
    ebExportIPinmsec,
};
inline constexpr int ExportBoxCount = ebExportIPinmsec + 1;
// The six array-type boxes are ebNestedArrays .. ebGamma.
inline constexpr bool IsArrayTypeBox(int box) { return box >= ebNestedArrays && box <= ebGamma; }

struct TCheckControl {
    bool Checked = false;
    bool Enabled = true;
};

struct TSpinControl {
    int Value = 1;
    int Minimum = 1;
    int Maximum = 1;
    bool Enabled = true;
};

// Everything the form shows.
struct TExportDialogControls {
    std::array<TCheckControl, ExportBoxCount> Boxes;
    int WindowMode = ewmAll;
    bool WindowModeEnabled = true;  // the three window buttons and "through"
    TSpinControl StartWindow, EndWindow, SingleWindow;
    int FileType = eftText;  // -1: none checked
    std::array<bool, ExportFileTypeCount> FileTypeEnabled{};
    int Topography = etoNone;
    std::array<bool, 3> TopographyEnabled{};
    std::vector<std::string> Layouts;  // the task's layouts by name
    int LayoutIndex = -1;              // -1: none selected
    bool NoteVisible = false;          // the AGS note on sessions that differ
    std::string FilteredText;
    bool ExportEnabled = true;
};

// What the save-file dialog is asked for.
struct TSaveFileRequest {
    std::string Title;
    std::string FilterName;        // e.g. "Text file"
    std::string Pattern;           // e.g. "*.txt"
    std::string DefaultExtension;  // without the dot
    std::string Directory;         // where the dialog starts
    std::string ProposedName;      // without an extension
};
// The file the user chose, or nothing when the user cancelled.
using TFileChooser = std::function<std::optional<std::string>(const TSaveFileRequest&)>;
// Writes the task in a format; false when the writer refused or failed (it
// has told the user why).
using TTaskExporter = std::function<bool(TInternalTask& task, const std::filesystem::path& file,
                                         const std::string& projectName, TExportFormats format)>;

// Writes through `handler.ExportToFile`; the handler must outlive the result.
TTaskExporter ProjectHandlerExporter(TProjectHandler& handler);

// The save-file dialog's title, filter and extension of a file type; the
// directory and proposed name stay empty.
TSaveFileRequest SaveFileRequestOf(int exportType);

enum class TExportOutcome {
    eoStayOpen,  // no file type, or the export failed
    eoCancelled, // the user cancelled the file dialog: close with Cancel
    eoExported,  // close with OK
};

class TExportDialogLogic {
public:
    // Without `exporter`, `ExportTaskToFile` writes.
    TExportDialogLogic(TInternalTask& task, std::string projectName, TTaskExporter exporter = {});

    // "Export Project: <project> Task: <task>".
    std::string Caption() const;
    const TExportDialogControls& Controls() const { return m_c; }

    void setState(const TExportDialogState& state);
    TExportDialogState getState() const;
    // The options the writers read, as the controls stand.
    TExportOptions ExportOptions() const;

    // Sets the controls for the task: what it cannot export is disabled, the
    // window numbers span its IP windows, the filter follows the boxes.
    void Activate();

    // The user's changes.
    void ClickBox(TExportBox box, bool checked);
    void ChooseWindowMode(int mode);
    void ChangeStartWindow(int value);
    void ChangeEndWindow(int value);
    void ChangeSingleWindow(int value);
    void ChooseFileType(int type);
    void ChooseTopography(int option);
    void ChooseLayout(int index);

    // Copies the choices into the task's filter, asks `chooser` for the file
    // and runs the writer. A failure is logged and shown; the dialog then
    // stays open. The array-type and only-positive switches of the filter are
    // reset afterwards, so views see every row again.
    TExportOutcome ExportClicked(const TFileChooser& chooser);
    // The dialog closes: the same reset of the filter.
    void Close();

private:
    TDatasetFilter& Filter();
    bool ArrayBoxesAllChecked() const;
    // The filter's row switches from the boxes, then the count label.
    void HandleArrayClicked();
    void UpdateFilteredDatapoints();
    void UpdateEnabling();
    void ResetArrayFilter();
    void InitializeLayoutComboBox();
    void Report(const char* proc, const std::exception& e, bool show);

    TInternalTask& m_task;
    std::string m_projectName;
    TTaskExporter m_exporter;
    TExportDialogControls m_c;
    int m_callerECIndex = 0;
    // Known once `Activate` has run.
    bool m_activated = false;
    bool m_isBH = false;
    bool m_hasIP = false;
    bool m_isBT = false;
    int m_ipWindows = 0;
};

}  // namespace qv
