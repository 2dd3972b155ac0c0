#pragma once
// What the data-storage dialog shows and allows: the storage kind (1 the
// shared documents folder, 2 a folder of the user's choice), the folder that
// would be chosen, the recently used folders, and whether "&Ok" is enabled.
// The dialog widget mirrors this state and forwards every user action here.

#include <string>
#include <string_view>
#include <vector>

namespace qv {

class TStorageDialogLogic {
public:
    static constexpr int kShared = 1;
    static constexpr int kFree = 2;

    // `base` and `dir` are the settings' storage kind and folder, `treeDirs`
    // the recently used folders (most recent last), `defaultFolder` the
    // shared documents' data folder.
    TStorageDialogLogic(int base, std::string dir, const std::vector<std::string>& treeDirs,
                        std::string defaultFolder);

    // A folder text that may name a folder: absolute, without wildcards and
    // without control characters.
    static bool IsValidPathText(std::string_view text);
    // Something usable differs from what the dialog started with.
    bool PathChanged() const;

    // The user's actions.
    void SharedClicked();
    void FreeClicked();
    // The combo's text was edited (typed or pasted).
    void ComboTextEdited(const std::string& text);
    // An entry of the recent list was picked.
    void ComboChosen(const std::string& text);
    // Runs the folder picker from the combo's text; true when a folder was picked.
    bool BrowseClicked();
    void InfoClicked() const;
    // "&Ok": takes the selected folder as the result.
    void OkClicked() { FsProjTreePath = SelPath; }

    // The result, read after "&Ok".
    int ProjTreeBase() const { return FiProjTreeBase; }
    const std::string& ProjTreePath() const { return FsProjTreePath; }

    // What the widget shows.
    const std::string& SelectedPath() const { return SelPath; }
    const std::vector<std::string>& RecentFolders() const { return Recent; }
    const std::string& ComboText() const { return Combo; }
    bool SharedChecked() const { return FiProjTreeBase == kShared && Ticked; }
    bool FreeChecked() const { return FiProjTreeBase == kFree && Ticked; }
    bool ComboEnabled() const { return FreeControls; }
    bool BrowseEnabled() const { return FreeControls; }
    bool OkEnabled() const { return OkOn; }
    int InitialTreeBase() const { return InitialBase; }
    const std::string& InitialTreePath() const { return InitialPath; }

    static constexpr std::string_view kMissingFolderText = "The given path is either incorrect or not existing";
    static constexpr std::string_view kBrowseCaption = "Select Tree View Files Path";
    static std::string InfoText();

private:
    int FiProjTreeBase;
    std::string FsProjTreePath;
    int InitialBase;
    std::string InitialPath;
    std::string DefaultFolder;
    std::vector<std::string> Recent;
    std::string Combo;
    std::string SelPath;
    bool Ticked = false;
    bool FreeControls = false;
    bool OkOn = false;
};

}  // namespace qv
