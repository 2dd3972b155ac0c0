#pragma once
// The texts of the explorer's information panel for the selected node, one
// record per page. Every field is filled, so switching nodes never leaves a
// value of the previous one behind.

#include <string>
#include <string_view>

#include "model/Records.h"

namespace qv {

class TInternalProject;
class TInternalTask;
class TInternalInstrument;
struct TUnavailableProject;

// The page of the panel a node shows; `None` shows no page.
enum class TInfoPage { None, Other, Project, Task, Instrument };

// The general page: one caption with its value, and an optional picture with
// a longer note below it.
struct TOtherPanelTexts {
    std::string Caption;
    std::string Value;
    bool ShowPicture = false;
    std::string Note;  // shown only when not empty
};

struct TProjectPanelTexts {
    std::string Name;
    std::string Path;  // the database's folder; the panel shortens it to fit
    std::string DateTime;
    std::string DBVersion;
    bool UpdateNeeded = false;
    std::string NoOfTasks;
    bool HasData = false;
    std::string NoOfData;
    bool HasRaw = false;
    bool Dormant = false;
};

struct TTaskPanelTexts {
    std::string Name;
    std::string Created;
    std::string Array;
    std::string Protocol;
    std::string Spread;
    std::string NoOfDataPoints;
    std::string Spacing;
    std::string Profiling;  // nothing fills it
};

struct TInstrumentPanelTexts {
    std::string Instrument;
    std::string Status;
    std::string IP;
    std::string Revision;
    std::string Firmware;
    std::string TX;
};

TOtherPanelTexts GroupsRootPanel(int groups);
TOtherPanelTexts GroupPanel(int projects);
TOtherPanelTexts InstrumentsRootPanel(int instruments);
// The help shown in the tree without a storage folder.
TOtherPanelTexts NoStoragePanel();
// A project of the projects file whose database could not be opened.
TOtherPanelTexts UnavailableProjectPanel(const TUnavailableProject& project);

// These may read the project database; its failures pass out.
TProjectPanelTexts ProjectPanel(TInternalProject& project);
TTaskPanelTexts TaskPanel(TInternalTask& task);
// Asks the instrument's link whether it is connected.
TInstrumentPanelTexts InstrumentPanel(TInternalInstrument& instrument);

// "X: x   Y: y   Z: z", each with up to four decimals.
std::string SpacingText(const TPosition& spacing);
std::string RevisionText(TInstrumentRev revision);

}  // namespace qv
