/*
 * Keeps the data-storage dialog's state and updates it on each user action. Every action ends by
 * recomputing OkOn through PathChanged, which compares with the kind and folder the dialog opened
 * with. The kind changes at once on a radio click, but the result folder changes only in
 * OkClicked.
 */
#include "app/logic/StorageDialogLogic.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "model/UserDialogs.h"
#include "model/UserNotifier.h"

namespace qv {

TStorageDialogLogic::TStorageDialogLogic(int base, std::string dir, const std::vector<std::string>& treeDirs,
                                         std::string defaultFolder)
    : FiProjTreeBase(base), FsProjTreePath(dir), InitialBase(base), InitialPath(dir),
      DefaultFolder(std::move(defaultFolder))
{
    // Reversed so the most recent folder comes first; empty entries are skipped.
    for (auto it = treeDirs.rbegin(); it != treeDirs.rend(); ++it)
        if (!it->empty())
            Recent.push_back(*it);
    // Kinds 2 and 3 both open as a free folder. With 3, FreeClicked turns the kind into 2, so
    // PathChanged is true and Ok starts enabled. Any other kind leaves both radios unticked,
    // nothing selected and Ok off.
    if (base == kShared) {
        SharedClicked();
    } else if (base == 2 || base == 3) {
        FreeClicked();
        // Set after FreeClicked, which copied the still-empty combo; the combo shows dir only when
        // it is in the recent list.
        SelPath = dir;
        if (std::find(Recent.begin(), Recent.end(), dir) != Recent.end())
            Combo = dir;
    }
    OkOn = PathChanged();
}

bool TStorageDialogLogic::IsValidPathText(std::string_view text)
{
    if (text.empty() || text.front() != '/')
        return false;
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 32 || u == 127 || c == '*' || c == '?';
    });
}

bool TStorageDialogLogic::PathChanged() const
{
    if (SelPath.empty())
        return false;
    if (FiProjTreeBase != InitialBase)
        return true;
    return SelPath != InitialPath;
}

void TStorageDialogLogic::SharedClicked()
{
    Ticked = true;
    FreeControls = false;
    FiProjTreeBase = kShared;
    SelPath = DefaultFolder;
    OkOn = PathChanged();
}

void TStorageDialogLogic::FreeClicked()
{
    Ticked = true;
    FreeControls = true;
    FiProjTreeBase = kFree;
    SelPath = Combo;
    OkOn = PathChanged();
}

void TStorageDialogLogic::ComboTextEdited(const std::string& text)
{
    Combo = text;
    if (IsValidPathText(text)) {
        SelPath = text;
        OkOn = PathChanged();
    } else {
        // Invalid text keeps the combo's text but clears the selection, so Ok goes off.
        SelPath.clear();
        OkOn = false;
    }
}

void TStorageDialogLogic::ComboChosen(const std::string& text)
{
    Combo = text;
    SelPath = text;
    OkOn = PathChanged();
}

bool TStorageDialogLogic::BrowseClicked()
{
    // The process's current folder is left alone: only whether the text names
    // a folder is tested, and the picker starts there.
    if (!Combo.empty()) {
        std::error_code ec;
        // The error_code overload keeps a failed test from throwing; a missing folder only brings
        // a notice, and the picker still opens.
        if (!std::filesystem::is_directory(Combo, ec))
            Notifier().Information(kMissingFolderText);
    }
    bool picked = false;
    if (auto folder = Dialogs().ChooseFolder(kBrowseCaption, Combo)) {
        Combo = *folder;
        SelPath = *folder;
        picked = true;
    }
    OkOn = PathChanged();
    return picked;
}

std::string TStorageDialogLogic::InfoText()
{
    return "Get a new, empty, tree view by changing to an unused path.\r\n\r\n"
           "Change back to a previously used tree view by selecting that particular path in the recently used "
           "drop down list.\r\n\r\n"
           "If entering a path manually, be sure to check its correctness before clicking Ok.";
}

void TStorageDialogLogic::InfoClicked() const
{
    Notifier().Information(InfoText());
}

}  // namespace qv
