#pragma once
// What the update dialog shows for each of the three instrument commands that
// open it, and when its action button may be pressed.

#include <string>

#include "protocols/DataUploadString.h"

namespace qv {

enum class TUpdateCommand { ucUpdate, ucEnableTX, ucDataUpload };

inline constexpr const char* UpdatePackageTypes = "KQ Update Package (*.tar)|*.tar|All Files|*.*";
inline constexpr const char* TXPackageFile = "txusbbootmode.tar";

struct TUpdateDialogConfig {
    std::string Caption;
    std::string Instruction;  // line breaks as "\n\r"
    std::string ActionBtnText;
    std::string PackageTypes;  // empty: the dialog's own filter
    std::string EndText;
    std::string DefFolder;
    bool SavePath = false;
    bool Upload = false;
    bool ShowFileControls = true;
    bool ShowUploadPanel = false;
    bool ExecuteEnabled = false;
    std::string PresetFile;  // the package chosen in advance
};

// The configuration of `command`. The transmitter package is looked for in
// `resourcesFolder` (by default the documents folder's "QuendalineKQ/Resources/").
TUpdateDialogConfig UpdateDialogConfig(TUpdateCommand command, const std::string& resourcesFolder = {});
std::string UpdateResourcesFolder();

// The instruction texts, as the dialog shows them.
extern const char* const UpdateInstruction;
extern const char* const TXReadyInstruction;
extern const char* const TXMissingInstruction;
extern const char* const DataUploadInstruction;

// The action button after a key in one of the data-upload boxes: on when the
// five fields are filled, else when the whole string is not empty.
bool UploadFieldsReady(const TDataUploadFields& fields, const std::string& connectionString);

}  // namespace qv
