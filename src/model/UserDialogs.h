#pragma once
// File, folder and text-input dialogs. Reached like the notifier, so the shell
// installs real dialogs and tests answer them from a script.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct TFileDialogRequest {
    std::string Caption;
    // Pairs of description and patterns, separated by "|":
    // "KQ Update Package (*.tar)|*.tar|All Files|*.*". Patterns within one pair
    // are separated by ";". Extensions match without regard to case.
    std::string Filter;
    std::string InitialDir;
    std::string FileName;    // the proposed name
    std::string DefaultExt;  // without the dot; appended to a typed name that has none
};

class UserDialogs {
public:
    virtual ~UserDialogs() = default;
    // The chosen file; nothing when the user cancelled.
    virtual std::optional<std::string> OpenFile(const TFileDialogRequest& request) = 0;
    virtual std::vector<std::string> OpenFiles(const TFileDialogRequest& request) = 0;
    virtual std::optional<std::string> SaveFile(const TFileDialogRequest& request) = 0;
    virtual std::optional<std::string> ChooseFolder(std::string_view caption, std::string_view initialDir) = 0;
    // A one-line input box; nothing when cancelled.
    virtual std::optional<std::string> InputText(std::string_view caption, std::string_view prompt,
                                                 std::string_view initial) = 0;
};

// The process's dialogs. Until the shell installs its own, every dialog is
// cancelled (and says so on stderr).
UserDialogs& Dialogs();
void SetDialogs(UserDialogs* dialogs);  // nullptr restores the default

class ScopedDialogs {
public:
    explicit ScopedDialogs(UserDialogs& dialogs);
    ~ScopedDialogs();
    ScopedDialogs(const ScopedDialogs&) = delete;
    ScopedDialogs& operator=(const ScopedDialogs&) = delete;

private:
    UserDialogs* m_previous;
};

// Splits a "description|patterns|..." filter into its pairs.
struct TFileFilterPair {
    std::string Description;
    std::vector<std::string> Patterns;
};
std::vector<TFileFilterPair> ParseFileFilter(std::string_view filter);

}  // namespace qv
