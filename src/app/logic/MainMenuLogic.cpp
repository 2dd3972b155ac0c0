/*
 * Decides the main window's popup command states from plain facts and builds the group-name and
 * message texts. Both state functions fill an array indexed by the command enums and set every
 * entry, so the widget can apply it entry by entry. FreeGroupName depends only on the exists test
 * it is given.
 */
#include "app/logic/MainMenuLogic.h"

namespace qv {

std::array<bool, tcTaskCommandCount> TaskCommandsEnabled(const TTaskFacts& f)
{
    std::array<bool, tcTaskCommandCount> on{};
    on[tcSummary] = true;
    on[tcPseudosection] = f.HasData;
    // Decay curves need more than one IP value, so IPValues 1 gives false even with data.
    on[tcIPDecayCurves] = f.HasData && f.IPValues > 1;
    on[tcFullWaveform] = f.ProjectHasRawData && f.HasData;
    on[tcContactTest] = f.HasContactTest;
    on[tcTable] = f.HasData;
    on[tcShowOnMap] = f.HasCoordinates;
    on[tcEditCoordinates] = f.HasData && f.CanEditCoordinates;
    on[tcExport] = f.HasData;
    return on;
}

std::array<TItemState, icInstrumentCommandCount> InstrumentCommandStates(bool connected, bool dataUploadMenus,
                                                                         bool hasUploadFile)
{
    std::array<TItemState, icInstrumentCommandCount> s{};
    // Summary is never shown in this popup.
    s[icSummary] = {false, false};
    // Connect and Remove are only for a disconnected instrument, and Disconnect only for a
    // connected one.
    s[icConnect] = {true, !connected};
    s[icDisconnect] = {true, connected};
    s[icRemove] = {true, !connected};
    for (int c : {icManageProjects, icSetTimezone, icSpreadProtocol, icUpdate, icEnableTXUpdate})
        s[c] = {true, connected};
    // Without dataUploadMenus both upload entries are hidden; Deactivate also needs a connection
    // and an upload file.
    s[icSendDataUpload] = {dataUploadMenus, dataUploadMenus && connected};
    s[icDeactivateDataUpload] = {dataUploadMenus, dataUploadMenus && connected && hasUploadFile};
    return s;
}

std::string FreeGroupName(const std::string& name, const std::function<bool(const std::string&)>& exists)
{
    if (!exists(name))
        return name;
    // Numbering starts at 0: with "Site" and "Site(0)" taken the result is "Site(1)". The loop
    // returns only once exists reports a candidate free.
    for (int n = 0;; ++n) {
        std::string candidate = name + "(" + std::to_string(n) + ")";
        if (!exists(candidate))
            return candidate;
    }
}

std::string RemoveGroupQuestion(const std::string& group)
{
    return "Are you sure you wish to remove the project group " + group +
           ", and all its projects? (No data will be deleted from disk)\n"
           "All currently opened tabs for all projects in this project group will be closed.";
}

std::string RemoveProjectQuestion(const std::string& project)
{
    return "Are you sure you wish to remove the project " + project +
           "? (No data will be deleted from disk)\nAll currently opened tabs for this project will also be closed.";
}

std::string StorageMissingQuestion(const std::string& folder)
{
    return "The given path: " + folder +
           " does not exist.\nDo you want it to be created?\n\nChoosing No will discard this path and leave the old "
           "tree view.";
}

std::string StorageCannotBeCreatedText()
{
    return "The path cannot be created.\n\nPlease check the correctness of the path and try again.\nThe old tree view "
           "will remain.";
}

std::string ConnectionFailedText(const std::string& address)
{
    return "A connection cannot be made using IP address " + address;
}

std::string AlreadyConnectedText(const std::string& serial, const std::string& address)
{
    // Serial and address are inserted as given, with no quoting.
    return "The KQ instrument with serial no " + serial + " is already connected with IP-No " + address +
           "\nThis instrument node will be selected";
}

}  // namespace qv
