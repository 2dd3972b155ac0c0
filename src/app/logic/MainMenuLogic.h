#pragma once
// What the main window's menus decide without the window: which task and
// instrument commands are enabled, the free name for a new group, and the
// texts of the questions and messages the commands show.

#include <array>
#include <functional>
#include <string>

namespace qv {

// ---- Task popup ----------------------------------------------------------

enum TTaskCommand : int {
    tcSummary,
    tcPseudosection,
    tcIPDecayCurves,
    tcFullWaveform,
    tcContactTest,
    tcTable,
    tcShowOnMap,
    tcEditCoordinates,
    tcExport,
    tcTaskCommandCount
};

struct TTaskFacts {
    bool HasData = false;
    int IPValues = 0;
    bool ProjectHasRawData = false;
    bool HasContactTest = false;
    bool HasCoordinates = false;
    bool CanEditCoordinates = false;
};

std::array<bool, tcTaskCommandCount> TaskCommandsEnabled(const TTaskFacts& facts);

// ---- Instrument popup ----------------------------------------------------

enum TInstrumentCommand : int {
    icSummary,
    icConnect,
    icDisconnect,
    icRemove,
    icManageProjects,
    icSetTimezone,
    icSpreadProtocol,
    icUpdate,
    icEnableTXUpdate,
    icSendDataUpload,
    icDeactivateDataUpload,
    icInstrumentCommandCount
};

struct TItemState {
    bool Visible = true;
    bool Enabled = false;
    bool operator==(const TItemState&) const = default;
};

std::array<TItemState, icInstrumentCommandCount> InstrumentCommandStates(bool connected, bool dataUploadMenus,
                                                                         bool hasUploadFile);

// ---- Groups --------------------------------------------------------------

// `name` when no group has it, else the first of name + "(0)", "(1)", ... that none has.
std::string FreeGroupName(const std::string& name, const std::function<bool(const std::string&)>& exists);

// ---- Texts ---------------------------------------------------------------

std::string RemoveGroupQuestion(const std::string& group);
// The same words for linked and unlinked projects: removing never touches a file.
std::string RemoveProjectQuestion(const std::string& project);
std::string StorageMissingQuestion(const std::string& folder);
std::string StorageCannotBeCreatedText();
std::string ConnectionFailedText(const std::string& address);
std::string AlreadyConnectedText(const std::string& serial, const std::string& address);

inline constexpr const char* NewGroupCaption = "Add new project group";
inline constexpr const char* NewGroupPrompt = "Enter new project group: ";
inline constexpr const char* LinkDatabaseFilter = "Database files, OLMA or quendaline files|*.db;*.OLMA;*.quendaline";

}  // namespace qv
