/*
 * Builds the text records for the pages of the explorer's information panel. The count pages and
 * the notes come from values passed in. ProjectPanel, TaskPanel and InstrumentPanel read their
 * objects, so database or link failures pass out to the caller. SpacingText and RevisionText
 * format the single values these pages show.
 */
#include "app/logic/ExplorerPanels.h"

#include <algorithm>

#include "instrument/InternalInstrument.h"
#include "model/Helpers.h"
#include "model/InternalProject.h"
#include "model/InternalTask.h"
#include "model/MMCommon.h"
#include "model/NumberFormat.h"
#include "views/logic/PropertiesToolTexts.h"

namespace qv {

// Counts are shown as plain decimals; 3 groups give "3".
TOtherPanelTexts GroupsRootPanel(int groups) { return {"Number of Project Groups:", std::to_string(groups)}; }

TOtherPanelTexts GroupPanel(int projects) { return {"Number of Projects:", std::to_string(projects)}; }

TOtherPanelTexts InstrumentsRootPanel(int instruments)
{
    return {"Number of Instruments:", std::to_string(instruments)};
}

TOtherPanelTexts NoStoragePanel()
{
    // Caption and value stay empty; the picture and the help note are shown instead.
    return {"", "", true,
            "There is no folder path defined for tree view data storage!\n"
            "Open the Data Storage Path dialog\n"
            "(File/Data Storage... menu item)\n"
            "and define a new or select an existing storage path."};
}

TOtherPanelTexts UnavailableProjectPanel(const TUnavailableProject& project)
{
    // A missing name gives an empty value. The reason for the failure goes right after the first
    // line of the note.
    return {"Project:", project.Entry.name.value_or(""), true,
            "The database of this project could not be opened when the projects were loaded:\n" + project.Reason +
                "\n\nThe project stays in the projects file until it is removed from its group."};
}

TProjectPanelTexts ProjectPanel(TInternalProject& project)
{
    TProjectPanelTexts t;
    t.Name = project.Name();
    // The file the database access reads: an unlinked project's `DbPath` is
    // only a name inside its folder.
    t.Path = AddTrailingDelimiter(project.DBHandler().databaseFile().parent_path().string());
    // The date shown is that of the first task in the list. A project without tasks leaves
    // DateTime empty.
    if (!project.Tasks().empty())
        t.DateTime = project.Tasks()[0]->Time().ToString();
    t.DBVersion = std::to_string(project.DBVersion());
    t.UpdateNeeded = project.NeedUpdate();
    t.NoOfTasks = std::to_string(project.Tasks().size());
    // The point count is read once and used twice. For example, 0 points gives HasData false and
    // the text "(No of Data Points: 0)".
    const int points = project.NoOfDataPoints();
    t.HasData = points > 0;
    t.NoOfData = "(No of Data Points: " + std::to_string(points) + ")";
    t.HasRaw = project.HasRawData();
    t.Dormant = project.Dormant();
    return t;
}

TTaskPanelTexts TaskPanel(TInternalTask& task)
{
    TTaskPanelTexts t;
    t.Name = task.Name();
    t.Created = task.Time().ToString();
    t.Array = ArrayCodeToText(task.ArrayCode());
    // The settings the task read with its sessions: selecting a task does not
    // open its database again for them.
    for (const TAcqSettings& settings : task.SessionsAcqSettings()) {
        // Only the first nSettings entries count, limited to the size of the list; a count of 5
        // over 3 entries reads 3.
        const int used = std::min<int>(settings.nSettings, int(settings.AcqSetup.size()));
        for (int i = 0; i < used; ++i) {
            const TGenericSetting& s = settings.AcqSetup[std::size_t(i)];
            // The names are compared without regard to case. A later session overwrites an earlier
            // one, so the last session's files are the ones shown.
            if (SameTextIgnoringCase(s.Setting, "SpreadFile"))
                t.Spread = FileNamePart(s.Value);
            else if (SameTextIgnoringCase(s.Setting, "ProtocolFile"))
                t.Protocol = FileNamePart(s.Value);
        }
    }
    t.NoOfDataPoints = std::to_string(task.NDataPoints());
    // A task without data keeps Spacing empty.
    if (task.hasData())
        t.Spacing = SpacingText(task.ElectrodeSpacing());
    return t;
}

TInstrumentPanelTexts InstrumentPanel(TInternalInstrument& instrument)
{
    TInstrumentPanelTexts t;
    t.Instrument = instrument.SerialNumber();
    // The address is shown only while the instrument is connected; otherwise it reads "-".
    if (instrument.IsConnected()) {
        t.Status = "Connected";
        t.IP = instrument.IpNo();
    } else {
        t.Status = "Not connected";
        t.IP = "-";
    }
    t.Revision = RevisionText(instrument.Revision());
    t.Firmware = instrument.FirmwareVersion();
    t.TX = instrument.TXVersion();
    return t;
}

std::string SpacingText(const TPosition& spacing)
{
    // For example, spacing 1.5, 0 and 0.25 gives "X: 1.5   Y: 0   Z: 0.25".
    return "X: " + FormatPattern(spacing.X, "0.####") + "   Y: " + FormatPattern(spacing.Y, "0.####") +
           "   Z: " + FormatPattern(spacing.Z, "0.####");
}

std::string RevisionText(TInstrumentRev revision)
{
    switch (revision) {
    case eREV1:
        return "REV1";
    case eREV2:
        return "REV2";
    // Any revision other than eREV1 or eREV2 shows "-".
    default:
        return "-";
    }
}

}  // namespace qv
