#pragma once
// What the "Manage Projects" dialog shows and does, without widgets: the
// instrument's projects as rows (texts, check marks, sorting), which controls
// are enabled, the size commands, deleting projects on the instrument, the
// download into project folders, and the settings the dialog keeps.
//
// The project list is read once when the dialog first shows and again only on
// an explicit reload, never while a command runs: a command may be iterating
// the project descriptors while the window repaints.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "instrument/ListNodeItem.h"
#include "instrument/ProjectDownload.h"

namespace qv {

class TInternalInstrument;
class TProjectHandler;

enum TProjectColumn : int { pcName, pcModified, pcDBSize, pcFullWF, pcFullWFSize, pcColumnCount };

// One list row: its tag points at the instrument's project descriptor.
struct TProjectRow {
    TListNodeItem Tag;
    bool Checked = false;
    std::array<std::string, pcColumnCount> Cells;
    TKQProject* Project() const { return static_cast<TKQProject*>(Tag.ObjRef); }
};

// The newest known time of the project's raw data (else of its name file) as
// "yyyy-mm-dd hh:mm"; "NA" when no time is known.
std::string ModifiedText(const TKQProject& project);
// The row's texts; the full-waveform size shows only when `withSizes` (and
// "include full waveform" was checked) or the project's old-style files were
// sized with the listing.
std::array<std::string, pcColumnCount> ProjectRowTexts(const TKQProject& project, bool includeRaw, bool withSizes);

// The sort column and direction, kept for the whole run of the program.
struct TSortState {
    int Column = pcName;
    bool Descending = false;
};
TSortState& ProjectSortState();
// A click on a column header: the same column flips the direction, another
// one sorts ascending.
void ClickSortColumn(TSortState& state, int column);
// Negative, 0 or positive. Name, time and Y/N compare as text without case;
// the sizes as numbers, "--" counting as -1.
int CompareProjectRows(const TProjectRow& a, const TProjectRow& b, const TSortState& state);

// "0 (n)" before the first step, then "k  (n)".
std::string ProgressLabel(int done, int total);

// The project bar counts thousandths of a project, so that it moves while a
// large project comes in: the projects done and, of the one under way, the
// share of its planned bytes moved so far (short of the whole until it is done).
inline constexpr int kProjectBarScale = 1000;
int ProjectBarValue(int projectsDone, std::uint64_t projectBytesDone, std::uint64_t projectBytesPlanned);

// Where the project bar stands while a download runs: a project in place
// whole counts whole, one that ended short (stopped, a file missing) with
// the share of its planned bytes that arrived, and the one under way with
// its share so far. Reports come in order; a project's end is reported.
class TProjectBar {
public:
    // `planned(i)`: the bytes the download plans to move for its project i,
    // asked when needed (a size may be read while the download prepares).
    TProjectBar(int projects, std::function<std::uint64_t(int)> planned);
    int Value(const TDownloadProgress& progress);

private:
    int m_projects;
    std::function<std::uint64_t(int)> m_planned;
    int m_project = 0;             // under way
    std::uint64_t m_startBytes = 0;  // the download's bytes when it started
    int m_startWhole = 0;          // the projects whole then
    int m_ended = 0;               // the bar's value of the projects before it
};

// What a download has moved and still needs: "12.3 MB of 500.0 MB, 1:05
// left"; empty before any byte is planned.
std::string TransferText(const TDownloadProgress& progress);

// Which controls accept input.
struct TControlStates {
    bool Close = true;
    bool Browse = true;
    bool List = true;
    bool StartDests = true;
    bool CheckBoxes = true;
    bool GroupList = false;
    bool NewGroup = false;  // creating a group is not offered here
    bool Download = false;
    bool Delete = false;
};

class TProjectManagement {
public:
    // The dialog's log, progress and questions go through `ui`; the link's
    // "project read" events go to the log while this object lives.
    TProjectManagement(TInternalInstrument& instrument, TProjectHandler& handler, TDownloadUi& ui);
    ~TProjectManagement();
    TProjectManagement(const TProjectManagement&) = delete;
    TProjectManagement& operator=(const TProjectManagement&) = delete;

    TInternalInstrument& Instrument() { return m_instrument; }
    std::string SerialText();
    std::string AddressText();

    // ---- Settings ----
    // Fills the start folders (most recent first), the check boxes and the
    // groups from the settings.
    void LoadSettings();
    const std::vector<std::string>& StartDests() const { return m_startDests; }
    int StartDestIndex() const { return m_startDestIndex; }
    void SelectStartDest(int index);
    const std::vector<std::string>& Groups() const { return m_groups; }
    int GroupIndex() const { return m_groupIndex; }
    void SelectGroup(int index);
    bool UseStartForAll() const { return m_useForAll; }
    bool IncludeFullWaveform() const { return m_includeRaw; }
    bool AddToProjectGroup() const { return m_addToGroup; }
    // Ignored while busy.
    void SetUseStartForAll(bool value);
    void SetIncludeFullWaveform(bool value);
    void SetAddToProjectGroup(bool value);
    // Chooses the start folder in a folder dialog.
    void Browse();
    // Keeps the choices in the settings and forgets the instrument's project list.
    void Close();

    // ---- The list ----
    // Lists the projects the first time only; false when it did nothing. The
    // log's last line says whether the list was read, stopped or not read.
    bool FirstShow();
    const std::vector<TProjectRow>& Rows() const { return m_rows; }
    void SetChecked(int row, bool checked);
    bool AnyChecked() const;
    int Selected() const { return m_selected; }
    void Select(int row) { m_selected = row >= 0 && row < int(m_rows.size()) ? row : -1; }
    void SortByColumn(int column);
    // The row of the descriptor; -1 when none.
    int RowOfProject(const TKQProject& project) const;

    bool Busy() const { return m_busy; }
    TControlStates Controls() const;
    bool SizeCommandEnabled() const;
    bool CheckedSizesEnabled() const { return !m_busy && AnyChecked(); }

    // ---- Commands ----
    void ReadSelectedSize();
    void ReadCheckedSizes();
    void ReloadWithSizes();
    void DeleteChecked();
    // `closeAllViews` runs before the project handler changes its groups.
    TDownloadResult Download(const std::function<void()>& closeAllViews, TDownloadOptions base = {});
    // The End key: a running command stops at once, as stopped rather than
    // failed: the listing, a size reading, a download (its preparation or its
    // transfer) or a deletion. Outside a command the connection is checked,
    // which a second End key stops in turn. Before the first listing has
    // started, the key stops that listing instead.
    void RequestStop();
    // Where the project bar stands at `progress` (`kProjectBarScale` a
    // project); whole projects only outside a download.
    int ProjectBar(const TDownloadProgress& progress);

private:
    class TBusy;
    class TStopScope;
    // How a listing ended: the list read, stopped by the user, or not read.
    enum class TListed { lsRead, lsStopped, lsFailed };
    // Lists the instrument's projects anew. After a stop the projects read
    // before it are kept; an instrument that cannot be reached again is
    // reported to the user and lists nothing.
    TListed ListProjects(bool withSizes);
    // Checks the connection, reconnecting once. When that fails, the user is
    // told why at once (a stop needs no word) and the command ends there:
    // another wait on the instrument would only fail the same way.
    bool Reconnected();
    void AddRow(TKQProject& project, bool withSizes);
    void ApplySort();
    std::vector<TKQProject*> Checked() const;
    enum class TSizeReading { srRead, srFailed, srStopped };
    // Reads the project's full-waveform files; the log's line says how it
    // ended, and a size that was not read shows as unknown.
    TSizeReading ReadSize(TKQProject& project, int line);
    void ShowSize(TKQProject& project, const char* proc);
    void Progress(int done, int total);

    TInternalInstrument& m_instrument;
    TProjectHandler& m_handler;
    TDownloadUi& m_ui;
    std::vector<TProjectRow> m_rows;
    int m_selected = -1;
    bool m_busy = false;
    bool m_listed = false;
    // The End key came while the dialog opened, before its first listing.
    bool m_stopBeforeListing = false;
    int m_nextId = 1;
    std::vector<std::string> m_startDests;
    int m_startDestIndex = -1;
    std::vector<std::string> m_groups;
    int m_groupIndex = -1;
    bool m_useForAll = true;
    bool m_includeRaw = false;
    bool m_addToGroup = false;
    TProjectDownload* m_download = nullptr;
    // A command that offers a stop runs, and whether the user asked for it.
    bool m_stoppable = false;
    bool m_stopAsked = false;
    // Projects the running listing has read whole.
    int m_projectsRead = 0;
    // The project bar of the running download.
    std::optional<TProjectBar> m_bar;
};

}  // namespace qv
