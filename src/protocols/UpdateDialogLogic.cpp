/*
 * Fills in the update dialog's texts, file filter, buttons and panels for each of the three
 * commands, and decides when the data-upload button may be pressed. Only the TX command looks at
 * the disk, to see whether its package is already in the resources folder; the other two commands
 * get fixed values.
 */
#include "protocols/UpdateDialogLogic.h"

#include <filesystem>

#include "model/Helpers.h"

namespace qv {

// Line breaks are written as "\n\r", in the form the dialog shows them.
const char* const UpdateInstruction =
    "Before starting the process please check that:\n\r- All data has been imported from the instrument\n\r- The KQ "
    "Update Package file has been downloaded to the PC\n\r- The power supplies of both PC and instrument are \n\r  "
    "stable and in good condition\n\r- There is a stable network connection between\n\r  PC and instrument\n\r\n\rNext "
    "do one of the following to enter the path of the\n\rKQ Update Package file into the text box. Either:\n\r- Click "
    "the browse button (...) and use the opened dialog\n\r  Or\n\r- Enter the file path and name directly into the "
    "text box\n\r\n\rThe Update button will be enabled when the path to the file is in the text box.\n\r\n\rFinally "
    "click the Update button to update the instrument.";

const char* const TXReadyInstruction =
    "Everything is set up, click the Execute button to enable TX updating.\n\r\n\rInformation about the progress of "
    "the updating is shown on the list to the right";

const char* const TXMissingInstruction =
    "The KQ Update Package file for enabling TX updating is missing, please make sure it is accessible on the "
    "PC.\n\r\n\rNext do one of the following to enter the path of the\n\rKQ Update Package file into the text box. "
    "Either:\n\r- Click the browse button (...) and use the opened dialog\n\r  Or\n\r- Enter the file path and name "
    "directly into the text box\n\r\n\rThe Execute button will be enabled when the path to the file is in the text "
    "box.\n\r\n\rFinally click the Execute button to enable TX updating.\n\r\n\rInformation about the progress of the "
    "updating is shown on the list to the right";

const char* const DataUploadInstruction =
    "Enter the necessary information for a data upload.\n\r- either as separate parts in the upper section\n\r- or "
    "as a complete connection string in the last text box.\n\rFinally click the Send button.";

std::string UpdateResourcesFolder()
{
    // The folder ends in "/" so it can be joined to a file name as plain text; the path division
    // used below gives the same result either way.
    return (std::filesystem::path(CommonDocumentsFolder()) / "QuendalineKQ" / "Resources").string() + "/";
}

TUpdateDialogConfig UpdateDialogConfig(TUpdateCommand command, const std::string& resourcesFolder)
{
    TUpdateDialogConfig c;
    // A value outside the three commands leaves the defaults: file controls are shown, and
    // everything else is empty or off.
    switch (command) {
    case TUpdateCommand::ucUpdate:
        c.Caption = "Update Instrument";
        c.Instruction = UpdateInstruction;
        c.ActionBtnText = "&Update";
        c.PackageTypes = UpdatePackageTypes;
        c.EndText = "Please verify that the update has been successful";
        c.SavePath = true;
        break;
    case TUpdateCommand::ucEnableTX: {
        c.Caption = "Enable TX Update on Instrument";
        c.ActionBtnText = "&Execute";
        c.PackageTypes = UpdatePackageTypes;
        c.EndText = "Process completed";
        // An empty `resourcesFolder` means the usual folder.
        c.DefFolder = resourcesFolder.empty() ? UpdateResourcesFolder() : resourcesFolder;
        const std::filesystem::path tx = std::filesystem::path(c.DefFolder) / TXPackageFile;
        std::error_code ec;
        // When the package is present, no file needs to be chosen: the file controls are hidden,
        // Execute starts enabled and the package is preset. A status error counts as a missing
        // file, so the user is then asked for it.
        if (std::filesystem::is_regular_file(tx, ec)) {
            c.Instruction = TXReadyInstruction;
            c.ShowFileControls = false;
            c.ExecuteEnabled = true;
            c.PresetFile = tx.string();
        } else {
            c.Instruction = TXMissingInstruction;
        }
        break;
    }
    // No package filter is set, so the dialog keeps its own filter; the upload panel takes the
    // place of the file controls, and SavePath stays off.
    case TUpdateCommand::ucDataUpload:
        c.Caption = "Send Data Upload Information";
        c.Instruction = DataUploadInstruction;
        c.ActionBtnText = "&Send";
        c.EndText = "The connection information has been sent";
        c.Upload = true;
        c.ShowFileControls = false;
        c.ShowUploadPanel = true;
        break;
    }
    return c;
}

bool UploadFieldsReady(const TDataUploadFields& f, const std::string& connectionString)
{
    // Five filled fields are enough on their own. Otherwise any text in the whole string will do,
    // so a missing IP with the string "x" still enables the button, while nothing in either leaves
    // it off.
    if (!f.IPAddress.empty() && !f.PortNo.empty() && !f.User.empty() && !f.Password.empty() && !f.Folder.empty())
        return true;
    return !connectionString.empty();
}

}  // namespace qv
