/*
 * Drives the instrument's project dialog: it lists the projects on the instrument as rows, sorts
 * them, reads full-waveform sizes, deletes projects and starts downloads through
 * `TProjectDownload`, and works out the texts for rows and progress. The rows point into the
 * descriptors held by the instrument's `KQProjects()`, so a descriptor must leave its row before
 * it is deleted. Each command that talks to the instrument first checks `m_busy`, sets it with a
 * `TBusy`, opens a `TStopScope` and then calls `Reconnected()`. `RequestStop` only sets flags,
 * which the running command and the link read. `m_selected` is a row index and is mapped again
 * whenever rows are sorted, removed or rebuilt.
 */
#include "instrument/ProjectManagement.h"

#include <algorithm>
#include <cctype>

#include "controllers/ProjectHandler.h"
#include "instrument/InternalInstrument.h"
#include "model/AppIni.h"
#include "model/Errors.h"
#include "model/Helpers.h"
#include "model/MMCommon.h"
#include "model/NumberFormat.h"
#include "model/UserDialogs.h"

namespace qv {
namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Compares byte by byte after lowering case, so "abc" and "ABC" are equal; when one text is a
// prefix of the other, the shorter sorts first ("ab" < "Abc"). The cast to unsigned char keeps
// bytes above 127 within the range `tolower` accepts.
int CompareNoCase(const std::string& a, const std::string& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// "--" (size not known) becomes -1, so unknown sizes sort below every known size, even 0.
// Otherwise only the leading decimal digits count and reading stops at the first other character;
// empty text gives 0.
long long SizeValue(const std::string& text)
{
    if (text == "--")
        return -1;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Integer division truncates: 1536 bytes shows as "1".
std::string KiB(std::int64_t bytes) { return FormatInt(bytes / 1024); }

// Listing a slow instrument: when it started and ended, for the debug trace.
void TraceTime(const char* what) { Trace().Trace(std::string(what) + DateTime::Now().Format("hh-nn-ss-zzz")); }

}  // namespace

// ---- Rows ------------------------------------------------------------------

std::string ModifiedText(const TKQProject& project)
{
    // Takes the newest of the `LastMod` times. When there are none, it uses `LastModNameFile`. A
    // missing time shows as "NA".
    DateTime newest;
    if (!project.LastMod.empty()) {
        for (const DateTime& time : project.LastMod)
            if (newest < time)
                newest = time;
    } else {
        newest = project.LastModNameFile;
    }
    return newest.IsMissing() ? std::string("NA") : newest.Format("yyyy-mm-dd hh:nn");
}

std::array<std::string, pcColumnCount> ProjectRowTexts(const TKQProject& project, bool includeRaw, bool withSizes)
{
    // The size column is filled when full waveform is included and sizes were read for this
    // listing, or when an `OldData` project already has its size read. Otherwise it shows "--",
    // which `SizeValue` sorts as -1.
    const bool sized = (includeRaw && withSizes) || (project.OldData && project.SizeRead);
    return {project.Name, ModifiedText(project), KiB(project.DBSize), project.HasRawData ? "Y" : "N",
            sized ? KiB(project.DataFilesSize) : "--"};
}

TSortState& ProjectSortState()
{
    // A function-local static: every dialog shares one sort state for the whole run of the
    // program, so the chosen column stays between openings.
    static TSortState state;
    return state;
}

void ClickSortColumn(TSortState& state, int column)
{
    // Clicking the same column again reverses the order. A new column always starts ascending.
    if (column == state.Column) {
        state.Descending = !state.Descending;
    } else {
        state.Column = column;
        state.Descending = false;
    }
}

int CompareProjectRows(const TProjectRow& a, const TProjectRow& b, const TSortState& state)
{
    // A column out of range is clamped so `Cells` is never indexed past its end.
    const int column = std::clamp(state.Column, 0, pcColumnCount - 1);
    int result = 0;
    // The size columns compare as numbers, so "9" sorts before "10" and "--" before "0". The other
    // columns compare as text, ignoring case.
    if (column == pcDBSize || column == pcFullWFSize) {
        const long long x = SizeValue(a.Cells[std::size_t(column)]);
        const long long y = SizeValue(b.Cells[std::size_t(column)]);
        result = x < y ? -1 : (x > y ? 1 : 0);
    } else {
        result = CompareNoCase(a.Cells[std::size_t(column)], b.Cells[std::size_t(column)]);
    }
    return state.Descending ? -result : result;
}

std::string ProgressLabel(int done, int total)
{
    // Shows "0 (5)" before anything is done and "3  (5)" (two spaces) afterwards.
    return done == 0 ? "0 (" + FormatInt(total) + ")" : FormatInt(done) + "  (" + FormatInt(total) + ")";
}

// Every ended project is worth `kProjectBarScale`; the one in progress adds its share of the
// planned bytes, capped at one below the scale so it never looks ended. For a scale S, 2 projects
// done and 30 of 60 bytes gives 2S + S/2. With no planned bytes the share is 0, and more bytes
// than planned count as planned.
int ProjectBarValue(int projectsDone, std::uint64_t projectBytesDone, std::uint64_t projectBytesPlanned)
{
    int share = 0;
    if (projectBytesPlanned > 0)
        share = int(std::min<std::uint64_t>(projectBytesDone, projectBytesPlanned) * kProjectBarScale /
                    projectBytesPlanned);
    return std::max(projectsDone, 0) * kProjectBarScale + std::min(share, kProjectBarScale - 1);
}

// A negative project count is treated as none.
TProjectBar::TProjectBar(int projects, std::function<std::uint64_t(int)> planned)
    : m_projects(std::max(projects, 0)), m_planned(std::move(planned))
{
}

// Keeps state between calls, so it relies on `ProjectsDone` only growing. `m_project` is the
// project in progress, `m_startBytes` and `m_startWhole` are the byte and whole counts when it
// began, and `m_ended` adds up the projects that have ended. For example, with project 0 in
// progress, done going to 1 and whole staying 0 adds that project's share of the bytes that moved
// for it.
int TProjectBar::Value(const TDownloadProgress& progress)
{
    const int done = std::clamp(progress.ProjectsDone, 0, m_projects);
    // Bytes moved since the current project began; 0 if the total fell below the start value.
    const auto moved = [&] { return progress.BytesDone > m_startBytes ? progress.BytesDone - m_startBytes : std::uint64_t{0}; };
    if (done > m_project) {
        // The projects that ended since: whole ones count whole, one that
        // ended short keeps what arrived of it.
        const int ended = done - m_project;
        // Whole projects counted since the last step, kept within those that ended.
        const int whole = std::clamp(progress.ProjectsWhole - m_startWhole, 0, ended);
        m_ended += whole * kProjectBarScale;
        if (whole < ended)
            m_ended += ProjectBarValue(0, moved(), m_planned(m_project));
        m_project = done;
        m_startBytes = progress.BytesDone;
        m_startWhole = progress.ProjectsWhole;
    }
    // Once every project has ended, `m_planned` is not asked for index `done`, which is past the
    // list.
    return done < m_projects ? m_ended + ProjectBarValue(0, moved(), m_planned(done)) : m_ended;
}

// Empty when no bytes are planned. Megabytes are decimal (1e6) with one decimal place. Time left
// is rounded to the nearest second, and hours appear only when nonzero: 3725.4 s gives "1:02:05
// left" and 65 s gives "1:05 left".
std::string TransferText(const TDownloadProgress& progress)
{
    if (progress.BytesTotal == 0)
        return {};
    auto mb = [](std::uint64_t bytes) { return FormatFixed(double(bytes) / 1e6, 1) + " MB"; };
    std::string text = mb(progress.BytesDone) + " of " + mb(progress.BytesTotal);
    if (progress.SecondsLeft >= 0) {
        const long long seconds = static_cast<long long>(progress.SecondsLeft + 0.5);
        const long long hours = seconds / 3600;
        const long long minutes = seconds / 60 % 60;
        const std::string ss = (seconds % 60 < 10 ? "0" : "") + FormatInt(seconds % 60);
        text += ", " + (hours > 0 ? FormatInt(hours) + ":" + (minutes < 10 ? "0" : "") : std::string()) +
                FormatInt(minutes) + ":" + ss + " left";
    }
    return text;
}

// ---- The dialog's logic ----------------------------------------------------

class TProjectManagement::TBusy {
public:
    // Restores the value it found rather than false, so a nested busy scope does not clear the
    // flag of an enclosing command.
    explicit TBusy(bool& flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~TBusy() { m_flag = m_was; }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    bool& m_flag;
    bool m_was;
};

// The link's stop flag lives as long as one command that offers a stop: a
// stop pressed late never reaches the next command.
class TProjectManagement::TStopScope {
public:
    // Clears the link's `EscPressed` and the dialog's stop request so a stop left over from
    // earlier cannot end this command. Setting `m_stoppable` makes `RequestStop` only set flags
    // while the scope lives. The destructor leaves `stopAsked` as it is, so the command's last
    // messages can still read it; the next scope resets it.
    TStopScope(TKQComm& link, bool& stoppable, bool& stopAsked) : m_link(link), m_stoppable(stoppable)
    {
        m_link.EscPressed = false;
        stopAsked = false;
        m_stoppable = true;
    }
    ~TStopScope()
    {
        m_stoppable = false;
        m_link.EscPressed = false;
    }
    TStopScope(const TStopScope&) = delete;
    TStopScope& operator=(const TStopScope&) = delete;

private:
    TKQComm& m_link;
    bool& m_stoppable;
};

// The callback counts projects read whole, and `ListProjects` uses that count to drop partly read
// ones. The link settings make errors verbose and reported but never raised as exceptions, so
// failures come back as false results.
TProjectManagement::TProjectManagement(TInternalInstrument& instrument, TProjectHandler& handler, TDownloadUi& ui)
    : m_instrument(instrument), m_handler(handler), m_ui(ui)
{
    TKQComm& link = m_instrument.Connector();
    link.SetOnProjectRead([this](TKQComm&, const std::string& name) {
        // A project the stop reached was not read whole.
        if (m_stopAsked)
            return;
        ++m_projectsRead;
        m_ui.AddLine("   Project " + Quoted(name) + " has been read");
    });
    link.KQRawData_PreserveSubDirectories = false;
    link.KQError_verboseError = true;
    link.KQError_reportError = true;
    link.KQError_raiseExceptionOnError = false;
}

// The callback captures `this`, so it is removed before this object goes.
TProjectManagement::~TProjectManagement()
{
    // The link outlives this object.
    m_instrument.Connector().SetOnProjectRead({});
}

// Empty while the instrument is not connected; the same holds for the address.
std::string TProjectManagement::SerialText() { return m_instrument.IsConnected() ? m_instrument.SerialNumber() : ""; }

std::string TProjectManagement::AddressText() { return m_instrument.IsConnected() ? m_instrument.IpNo() : ""; }

// The start destinations are held in the reverse of the ini's order. The index is that of the
// current import folder, or 0 when it is not listed, or -1 when the list is empty. The group index
// is the first group named like the recently used one, otherwise 0, or -1 when there are no
// groups.
void TProjectManagement::LoadSettings()
{
    TAppIni& ini = AppIni();
    m_startDests.assign(ini.StartDests().rbegin(), ini.StartDests().rend());
    const auto it = std::find(m_startDests.begin(), m_startDests.end(), ini.ImportDir());
    m_startDestIndex = it != m_startDests.end() ? int(it - m_startDests.begin()) : (m_startDests.empty() ? -1 : 0);
    m_useForAll = ini.UseStartForAll();
    m_includeRaw = ini.ImportFullWaveform();
    m_addToGroup = ini.AddToProjGrp();
    m_groups.clear();
    m_groupIndex = -1;
    for (const auto& group : m_handler.ProjectGroups()) {
        if (group->Name() == ini.RecUsedProjGrp() && m_groupIndex < 0)
            m_groupIndex = int(m_groups.size());
        m_groups.push_back(group->Name());
    }
    if (m_groupIndex < 0 && !m_groups.empty())
        m_groupIndex = 0;
}

// Indices out of range are ignored. A valid choice is written to the ini at once.
void TProjectManagement::SelectStartDest(int index)
{
    if (index < 0 || index >= int(m_startDests.size()))
        return;
    m_startDestIndex = index;
    AppIni().SetImportDir(m_startDests[std::size_t(index)]);
}

void TProjectManagement::SelectGroup(int index)
{
    if (index < 0 || index >= int(m_groups.size()))
        return;
    m_groupIndex = index;
    AppIni().SetRecUsedProjGrp(m_groups[std::size_t(index)]);
}

// Ignored while busy: a running download reads `m_includeRaw` for its planned bytes and for the
// sizes shown at the end. This holds for the other option setters below as well.
void TProjectManagement::SetUseStartForAll(bool value)
{
    if (m_busy)
        return;
    m_useForAll = value;
    AppIni().SetUseStartForAll(value);
}

void TProjectManagement::SetIncludeFullWaveform(bool value)
{
    if (m_busy)
        return;
    m_includeRaw = value;
    AppIni().SetImportFullWaveform(value);
}

void TProjectManagement::SetAddToProjectGroup(bool value)
{
    if (m_busy)
        return;
    m_addToGroup = value;
    AppIni().SetAddToProjGrp(value);
}

// When the saved import folder is neither a directory nor can be created, the documents folder
// replaces it before the dialog opens. The error code keeps the filesystem calls from throwing.
void TProjectManagement::Browse()
{
    if (m_busy)
        return;
    TAppIni& ini = AppIni();
    std::string start = ini.ImportDir();
    if (!start.empty()) {
        std::error_code ec;
        if (!fs::is_directory(start, ec) && !fs::create_directories(start, ec)) {
            // Gone for good (a drive no longer there): the documents folder
            // becomes the start folder, whatever the user picks next.
            start = AddTrailingDelimiter(MyDocumentsFolder());
            ini.SetImportDir(start);
            LoadSettings();
        }
    }
    const auto chosen = Dialogs().ChooseFolder("Select Start Destination for Downloads", start);
    // Cancelling, or choosing an empty path, leaves the settings unchanged.
    if (!chosen || chosen->empty())
        return;
    ini.SetImportDir(*chosen);
    LoadSettings();
}

// Writes the dialog's choices back to the ini. The rows are cleared before the instrument's
// project list, so no row is left pointing at a freed descriptor.
void TProjectManagement::Close()
{
    TAppIni& ini = AppIni();
    if (m_startDestIndex >= 0 && m_startDestIndex < int(m_startDests.size()))
        ini.SetImportDir(m_startDests[std::size_t(m_startDestIndex)]);
    ini.SetImportFullWaveform(m_includeRaw);
    ini.SetUseStartForAll(m_useForAll);
    ini.SetAddToProjGrp(m_addToGroup);
    if (m_groupIndex >= 0 && m_groupIndex < int(m_groups.size()))
        ini.SetRecUsedProjGrp(m_groups[std::size_t(m_groupIndex)]);
    m_rows.clear();
    m_selected = -1;
    m_instrument.KQProjects().Clear();
}

// Lists only once: `m_listed` is set before listing, so a second call during listing, or any later
// call, returns false. A stop pressed before this call (`m_stopBeforeListing`) leaves the list
// empty.
bool TProjectManagement::FirstShow()
{
    if (m_listed || m_busy)
        return false;
    m_listed = true;
    m_ui.ClearLog();
    m_ui.AddLine("Reading project list from instrument");
    if (m_stopBeforeListing) {
        // The instrument is not asked anything: the list stays empty.
        m_ui.AddLine("Reading stopped");
        return true;
    }
    const TListed listed = ListProjects(false);
    m_ui.AddLine(listed == TListed::lsRead      ? "Project list read"
                 : listed == TListed::lsStopped ? "Reading stopped"
                                                : "Project list could not be read");
    return true;
}

// When the user's stop made the reconnect fail, no message is shown; otherwise the link's reason
// is shown, or a general text when it gives none.
bool TProjectManagement::Reconnected()
{
    if (m_instrument.FixAlive())
        return true;
    if (m_stopAsked)
        return false;
    const std::string& reason = m_instrument.ConnectFailedText();
    m_ui.Show(TMessageKind::mkInformation, reason.empty() ? "The instrument cannot be reached." : reason);
    return false;
}

// Listing moves in whole projects, so `ProjectsWhole` equals `done` and no bytes are reported.
void TProjectManagement::Progress(int done, int total)
{
    TDownloadProgress progress;
    progress.ProjectsDone = progress.ProjectsWhole = done;
    progress.ProjectsTotal = total;
    m_ui.Progress(progress);
}

// Row ids count up from `m_nextId`, which each listing resets to 1. The row keeps a pointer to the
// descriptor owned by the instrument's list.
void TProjectManagement::AddRow(TKQProject& project, bool withSizes)
{
    TProjectRow row;
    row.Tag = TListNodeItem(eListNodeProject, m_nextId++, &project);
    row.Cells = ProjectRowTexts(project, m_includeRaw, withSizes);
    m_rows.push_back(std::move(row));
}

// The selected project is remembered by identity and found again after sorting. The stable sort
// keeps the listing order among equal keys.
void TProjectManagement::ApplySort()
{
    const TSortState state = ProjectSortState();
    const TKQProject* selected = m_selected >= 0 ? m_rows[std::size_t(m_selected)].Project() : nullptr;
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [&](const TProjectRow& a, const TProjectRow& b) { return CompareProjectRows(a, b, state) < 0; });
    m_selected = selected ? RowOfProject(*selected) : -1;
}

void TProjectManagement::SortByColumn(int column)
{
    ClickSortColumn(ProjectSortState(), column);
    ApplySort();
}

// The trace object is declared first, so the stop trace is written after every other scope has
// closed. Rows, selection, ids and the read count are reset before reading, so a failed listing
// shows no rows.
TProjectManagement::TListed TProjectManagement::ListProjects(bool withSizes)
{
    TraceTime("  ** DrawList start: ");
    struct TStop {
        ~TStop() { TraceTime("  ** DrawList stop: "); }
    } stop;
    TBusy busy(m_busy);
    TStopScope stoppable(m_instrument.Connector(), m_stoppable, m_stopAsked);
    const bool reached = Reconnected();
    m_rows.clear();
    m_selected = -1;
    m_nextId = 1;
    m_projectsRead = 0;
    TKQProjects& projects = m_instrument.KQProjects();
    // The short-circuit means nothing is read when the instrument is unreachable or a stop is
    // already pending.
    const bool listed = reached && !m_stopAsked && m_instrument.ReadProjects(m_includeRaw && withSizes);
    const bool stopped = m_stopAsked;
    // The projects after the stop were read in part or not at all: their
    // names and sizes are unknown, so they are not shown.
    if (listed && stopped)
        while (projects.Count() > m_projectsRead)
            projects.Delete(projects.Count() - 1);
    // Progress is reported once before the first row and again after each row added.
    if (listed && projects.Count() > 0) {
        Progress(0, projects.Count());
        for (int i = 0; i < projects.Count(); ++i) {
            AddRow(*projects.Item(i), withSizes);
            Progress(i + 1, projects.Count());
        }
        // Linux lists folders in no particular order.
        ApplySort();
        // After a successful listing, the first row in sort order is selected.
        m_selected = 0;
    }
    // A stop wins over both the read and the failed outcomes.
    return stopped ? TListed::lsStopped : listed ? TListed::lsRead : TListed::lsFailed;
}

void TProjectManagement::SetChecked(int row, bool checked)
{
    if (row >= 0 && row < int(m_rows.size()))
        m_rows[std::size_t(row)].Checked = checked;
}

bool TProjectManagement::AnyChecked() const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [](const TProjectRow& r) { return r.Checked; });
}

std::vector<TKQProject*> TProjectManagement::Checked() const
{
    std::vector<TKQProject*> checked;
    for (const auto& row : m_rows)
        if (row.Checked)
            checked.push_back(row.Project());
    return checked;
}

// Matches by `SameId`, not by pointer; gives -1 when no row holds the project.
int TProjectManagement::RowOfProject(const TKQProject& project) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].Project()->SameId(project))
            return int(i);
    return -1;
}

// While busy, all nine controls are disabled. Otherwise Download and Delete need at least one
// checked row, and the group list follows "add to group".
TControlStates TProjectManagement::Controls() const
{
    TControlStates states;
    if (m_busy) {
        states = {false, false, false, false, false, false, false, false, false};
        return states;
    }
    states.Download = states.Delete = AnyChecked();
    states.GroupList = m_addToGroup;
    return states;
}

bool TProjectManagement::SizeCommandEnabled() const
{
    return !m_busy && m_selected >= 0 && m_rows[std::size_t(m_selected)].Project()->HasRawData;
}

// On a failed or stopped read, the row's size goes back to "--" so a partial size never shows.
TProjectManagement::TSizeReading TProjectManagement::ReadSize(TKQProject& project, int line)
{
    if (m_instrument.Connector().ReadFullWF(project)) {
        m_ui.ExtendLine(line, " -  Ready");
        return TSizeReading::srRead;
    }
    // What was listed before a stop or a failure is a part (the link leaves
    // the files unread): the size stays unknown until they are read again.
    const bool stopped = m_stopAsked;
    m_ui.ExtendLine(line, stopped ? " -  Stopped" : " -  Failed");
    if (const int row = RowOfProject(project); row >= 0)
        m_rows[std::size_t(row)].Cells[pcFullWFSize] = "--";
    return stopped ? TSizeReading::srStopped : TSizeReading::srFailed;
}

// Writes the size into the row and selects that row. A project with no row only gets an internal
// notice.
void TProjectManagement::ShowSize(TKQProject& project, const char* proc)
{
    const int row = RowOfProject(project);
    if (row < 0) {
        AppErrors().Add(eErrorInternal, eErrSevNotice, "Cannot fint the project " + Quoted(project.Name) + ", in the list",
                        kDownloadUnit, proc);
        return;
    }
    m_rows[std::size_t(row)].Cells[pcFullWFSize] = KiB(project.DataFilesSize);
    m_selected = row;
    m_ui.SizeRead(project);
}

void TProjectManagement::ReadSelectedSize()
{
    if (m_busy)
        return;
    TBusy busy(m_busy);
    TStopScope stoppable(m_instrument.Connector(), m_stoppable, m_stopAsked);
    m_ui.ClearLog();
    if (!Reconnected()) {
        m_ui.AddLine(m_stopAsked ? "Reading stopped" : "Full waveform data size could not be read");
        return;
    }
    m_ui.AddLine("Reading full waveform data size. This might be slow. Please wait...");
    // A stop pressed during the reconnect ends the command as stopped without reading.
    TSizeReading reading = m_stopAsked ? TSizeReading::srStopped : TSizeReading::srRead;
    if (m_selected >= 0 && reading == TSizeReading::srRead) {
        TKQProject& project = *m_rows[std::size_t(m_selected)].Project();
        const int line = m_ui.AddLine("   Reading project " + Quoted(project.Name));
        reading = ReadSize(project, line);
        if (reading == TSizeReading::srRead)
            ShowSize(project, "mnuRawDataSizeClick");
    }
    m_ui.AddLine(reading == TSizeReading::srStopped  ? "Reading stopped"
                 : reading == TSizeReading::srFailed ? "Full waveform data size could not be read"
                                                     : "Full waveform data size read");
}

void TProjectManagement::ReadCheckedSizes()
{
    if (m_busy)
        return;
    TBusy busy(m_busy);
    TStopScope stoppable(m_instrument.Connector(), m_stoppable, m_stopAsked);
    // The files of all these projects are kept together: one budget of names.
    const auto run = m_instrument.Connector().ListingRun();
    m_ui.ClearLog();
    if (!Reconnected()) {
        m_ui.AddLine(m_stopAsked ? "Reading stopped" : "Full waveform data sizes could not be read");
        return;
    }
    m_ui.AddLine("Reading full waveform data sizes. This might be slow. Please wait...");
    const auto checked = Checked();
    Progress(0, int(checked.size()));
    int done = 0;
    bool stopped = false;
    bool failed = false;
    // The stop is checked before each project; the project where it hit is not counted in the
    // progress.
    for (TKQProject* project : checked) {
        if (m_stopAsked) {
            stopped = true;
            break;
        }
        // Projects already sized, or without raw data, are only logged, not read again.
        if (project->HasRawData && project->SizeRead) {
            m_ui.AddLine("   Project " + Quoted(project->Name) + ", data size already read");
        } else if (!project->HasRawData) {
            m_ui.AddLine("   Project " + Quoted(project->Name) + " has no full waveform files");
        } else {
            const int line = m_ui.AddLine("   Reading project " + Quoted(project->Name));
            const TSizeReading reading = ReadSize(*project, line);
            if (reading == TSizeReading::srStopped) {
                stopped = true;
                break;
            }
            // A project that could not be read leaves the others to be read.
            if (reading == TSizeReading::srRead)
                ShowSize(*project, "mnuCheckedDataSizesClick");
            else
                failed = true;
        }
        Progress(++done, int(checked.size()));
    }
    m_ui.AddLine(stopped  ? "Reading stopped"
                 : failed ? "Not every full waveform data size could be read"
                          : "Full waveform data sizes read");
}

// Rebuilds the rows from the descriptors already held. After a stop, the rest still get rows, so
// no project vanishes, with sizes only where they are known.
void TProjectManagement::ReloadWithSizes()
{
    if (m_busy)
        return;
    TBusy busy(m_busy);
    TStopScope stoppable(m_instrument.Connector(), m_stoppable, m_stopAsked);
    // The files of all these projects are kept together: one budget of names.
    const auto run = m_instrument.Connector().ListingRun();
    m_ui.ClearLog();
    if (!Reconnected()) {
        // The rows stay as they were.
        m_ui.AddLine(m_stopAsked ? "Reading stopped" : "Project list could not be reloaded");
        return;
    }
    m_ui.AddLine("Reloading project list with full waveform data sizes. This might be slow. Please wait...");
    // The instrument is not listed again: the descriptors read when the dialog
    // opened get their sizes.
    m_rows.clear();
    m_selected = -1;
    m_nextId = 1;
    TKQProjects& projects = m_instrument.KQProjects();
    Progress(0, projects.Count());
    bool stopped = false;
    bool failed = false;
    for (int i = 0; i < projects.Count(); ++i) {
        TKQProject& project = *projects.Item(i);
        stopped = stopped || m_stopAsked;
        if (stopped) {
            // Not reached: the row stays, with the size only when it is known.
        } else if (project.SizeRead) {
            m_ui.AddLine("   Reading project " + Quoted(project.Name) + " -  Already read");
        } else {
            const int line = m_ui.AddLine("   Reading project " + Quoted(project.Name));
            const TSizeReading reading = ReadSize(project, line);
            stopped = reading == TSizeReading::srStopped;
            failed = failed || reading == TSizeReading::srFailed;
        }
        TProjectRow row;
        row.Tag = TListNodeItem(eListNodeProject, m_nextId++, &project);
        // Every size read is known now, whatever "include" says; one that
        // was stopped or failed is not.
        row.Cells = ProjectRowTexts(project, true, project.SizeRead);
        m_rows.push_back(std::move(row));
        // The selection follows the row just added; `ApplySort` then maps it to its new place.
        m_selected = int(m_rows.size()) - 1;
        // Progress stays where the stop found it.
        if (!stopped)
            Progress(i + 1, projects.Count());
    }
    ApplySort();
    m_ui.AddLine(stopped  ? "Reading stopped"
                 : failed ? "Project list reloaded, but not every full waveform data size could be read"
                          : "Project list reloaded");
}

// The question comes before the busy flag, so the controls stay enabled while the user decides.
void TProjectManagement::DeleteChecked()
{
    if (m_busy)
        return;
    m_ui.ClearLog();
    if (m_ui.Ask(TDownloadQuestion::dqDeleteProjects,
                 "The selected project(s), including any full waveform data,\r\n"
                 "will be completely deleted from the instrument.\r\n"
                 "Are you sure you want to delete the project(s)?") != TAnswer::aYes)
        return;
    TBusy busy(m_busy);
    TStopScope stoppable(m_instrument.Connector(), m_stoppable, m_stopAsked);
    if (!Reconnected()) {
        m_ui.AddLine(m_stopAsked ? "Deletion stopped" : "No project was deleted");
        return;
    }
    m_ui.AddLine("Starting deletion");
    const auto checked = Checked();
    Progress(0, int(checked.size()));
    bool anyDeleted = false;
    int done = 0;
    TKQProjects& projects = m_instrument.KQProjects();
    for (TKQProject* project : checked) {
        if (m_stopAsked)
            break;
        // The name is copied because `projects.Delete` frees the descriptor it belongs to.
        const std::string name = project->Name;
        // Done only when the instrument's command says so.
        if (m_instrument.Connector().DeleteProjectFolder(project->PathInKQ, m_instrument.ProjectsPath())) {
            const int row = RowOfProject(*project);
            if (row >= 0) {
                m_rows.erase(m_rows.begin() + row);
                // Keeps the selection on the same project, or moves it to the row that takes the
                // deleted one's place. With 5 rows and row 3 selected, deleting row 1 selects 2;
                // deleting row 3 keeps 3 (the next project); deleting the last row selects the new
                // last.
                if (m_selected >= int(m_rows.size()) || m_selected == row)
                    m_selected = m_rows.empty() ? -1 : std::min(row, int(m_rows.size()) - 1);
                else if (m_selected > row)
                    --m_selected;
            } else {
                AppErrors().Add(eErrorInternal, eErrSevNotice, "Cannot fint the project " + Quoted(name) + ", in the list",
                                kDownloadUnit, "btnDeleteProjectsClick");
            }
            m_ui.AddLine("Project " + name + " is deleted");
            // The row is removed before the descriptor is freed; the `checked` entry is not used
            // again after this pass.
            projects.Delete(*project);
            anyDeleted = true;
        } else if (m_stopAsked) {
            // Whatever the instrument removed before the stop, the project stays listed.
            m_ui.AddLine("Deletion of project " + name + " stopped");
        } else {
            m_ui.AddLine("Project " + name + " can not be deleted");
        }
        Progress(++done, int(checked.size()));
    }
    // A reminder shown once when at least one deletion succeeded.
    if (anyDeleted)
        m_ui.AddLine("The instrument must be restarted");
    m_ui.AddLine(m_stopAsked ? "Deletion stopped" : "Deletion completed");
}

// The start destination chosen in the dialog wins over the ini's import folder when its index is
// valid. `TForget` and `TForgetBar` clear `m_download` and `m_bar` on every way out, before
// `download` and the link are destroyed, so `RequestStop` and `ProjectBar` never reach objects
// that are gone.
TDownloadResult TProjectManagement::Download(const std::function<void()>& closeAllViews, TDownloadOptions options)
{
    if (m_busy)
        return {};
    TBusy busy(m_busy);
    options.StartFolder = AppIni().ImportDir();
    if (m_startDestIndex >= 0 && m_startDestIndex < int(m_startDests.size()))
        options.StartFolder = m_startDests[std::size_t(m_startDestIndex)];
    options.UseStartForAll = m_useForAll;
    options.IncludeFullWaveform = m_includeRaw;
    options.AddToProjectGroup = m_addToGroup;
    options.GroupIndex = m_groupIndex;
    options.CloseAllViews = closeAllViews;
    TStopScope stoppable(m_instrument.Connector(), m_stoppable, m_stopAsked);
    // The files of all the checked projects are kept together: one budget of names.
    const auto run = m_instrument.Connector().ListingRun();
    TInstrumentDownloadLink link(m_instrument);
    TProjectDownload download(link, m_handler, m_ui, std::move(options));
    m_download = &download;
    struct TForget {
        TProjectDownload*& Download;
        ~TForget() { Download = nullptr; }
    } forget{m_download};
    const auto checked = Checked();
    // The bar's planned bytes come from `PlannedBytes`, using `m_includeRaw` as read at call time;
    // the setters cannot change it while busy.
    m_bar.emplace(int(checked.size()), [this, checked](int i) {
        return PlannedBytes(*checked[std::size_t(i)], m_includeRaw);
    });
    struct TForgetBar {
        std::optional<TProjectBar>& Bar;
        ~TForgetBar() { Bar.reset(); }
    } forgetBar{m_bar};
    TDownloadResult result = download.Run(checked);
    // Sizes read while preparing show in their rows.
    for (TKQProject* project : checked)
        if (const int row = RowOfProject(*project); row >= 0 && m_includeRaw && project->SizeRead)
            m_rows[std::size_t(row)].Cells[pcFullWFSize] = KiB(project->DataFilesSize);
    return result;
}

// With no download running, the bar counts whole projects only, clamped to the total.
int TProjectManagement::ProjectBar(const TDownloadProgress& progress)
{
    if (m_bar)
        return m_bar->Value(progress);
    return std::clamp(progress.ProjectsDone, 0, std::max(progress.ProjectsTotal, 0)) * kProjectBarScale;
}

// Three cases: while a command can be stopped, only flags are set. Before the first listing, the
// listing is marked to stop before it starts. When idle, a reconnect runs inside its own busy and
// stop scopes, so a further End key stops that reconnect.
void TProjectManagement::RequestStop()
{
    if (m_stoppable) {
        // Only flags: the link is in the middle of a call and must not be
        // asked anything else now; the call sees the flag within a heartbeat.
        m_stopAsked = true;
        if (m_download)
            m_download->RequestStop();
        m_instrument.Connector().EscPressed = true;
        return;
    }
    if (!m_listed) {
        // The dialog opens and has not listed yet: the key is meant for that listing.
        m_stopBeforeListing = true;
        return;
    }
    if (!m_busy) {
        // The link may paint meanwhile: a second End key stops the reconnect
        // instead of starting another.
        TBusy busy(m_busy);
        TStopScope stoppable(m_instrument.Connector(), m_stoppable, m_stopAsked);
        m_instrument.FixAlive();
    }
}

}  // namespace qv
