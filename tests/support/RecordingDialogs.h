#pragma once
// Answers file, folder and input dialogs from a script and records what was asked.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "model/UserDialogs.h"

namespace qv::test {

class RecordingDialogs : public UserDialogs {
public:
    struct Asked {
        std::string Kind;  // "open", "save", "folder", "input"
        std::string Caption;
        std::string Filter;  // file dialogs; the prompt for "input"
        std::string Initial;  // the initial folder, or the input box's text
        std::string FileName;
    };
    std::vector<Asked> Requests;
    // Answers handed out in order to every kind of dialog; nothing means cancel.
    std::deque<std::optional<std::string>> Answers;

    std::optional<std::string> OpenFile(const TFileDialogRequest& r) override
    {
        Requests.push_back({"open", r.Caption, r.Filter, r.InitialDir, r.FileName});
        return Next();
    }
    std::vector<std::string> OpenFiles(const TFileDialogRequest& r) override
    {
        Requests.push_back({"open", r.Caption, r.Filter, r.InitialDir, r.FileName});
        auto a = Next();
        if (!a)
            return {};
        return {*a};
    }
    std::optional<std::string> SaveFile(const TFileDialogRequest& r) override
    {
        Requests.push_back({"save", r.Caption, r.Filter, r.InitialDir, r.FileName});
        return Next();
    }
    std::optional<std::string> ChooseFolder(std::string_view caption, std::string_view initialDir) override
    {
        Requests.push_back({"folder", std::string(caption), {}, std::string(initialDir), {}});
        return Next();
    }
    std::optional<std::string> InputText(std::string_view caption, std::string_view prompt,
                                         std::string_view initial) override
    {
        Requests.push_back({"input", std::string(caption), std::string(prompt), std::string(initial), {}});
        return Next();
    }

private:
    std::optional<std::string> Next()
    {
        if (Answers.empty())
            return std::nullopt;
        auto a = Answers.front();
        Answers.pop_front();
        return a;
    }
};

}  // namespace qv::test
