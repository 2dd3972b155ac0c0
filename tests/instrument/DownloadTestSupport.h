#pragma once
// What the download and the project-management logic show and ask, recorded,
// with answers from a script; and a digest of a folder tree, by which a test
// tells that a project folder came back byte for byte.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "instrument/ProjectDownload.h"

namespace qv::test {

class ScriptedDownloadUi : public TDownloadUi {
public:
    struct Question {
        TDownloadQuestion Kind;
        std::string Text;
    };
    std::vector<std::string> Lines;  // the log as shown, extensions applied
    std::vector<Question> Questions;
    struct Message {
        TMessageKind Kind;
        std::string Text;
    };
    std::vector<Message> Messages;
    std::vector<std::string> FolderCaptions;
    std::map<TDownloadQuestion, std::deque<TAnswer>> Answers;
    std::map<TDownloadQuestion, TAnswer> DefaultAnswers;
    std::deque<std::optional<std::string>> Folders;
    std::vector<TDownloadProgress> ProgressSeen;
    std::vector<std::string> SizesRead;
    // Runs at every progress report (a test stops the download from here).
    std::function<void(const TDownloadProgress&)> OnProgress;
    // Runs before a question is answered.
    std::function<void(TDownloadQuestion)> OnAsk;
    // Runs at every new line of the log, where the window takes the user's input.
    std::function<void(const std::string&)> OnLine;

    TAnswer Ask(TDownloadQuestion question, std::string_view text) override
    {
        Questions.push_back({question, std::string(text)});
        if (OnAsk)
            OnAsk(question);
        auto& queue = Answers[question];
        if (!queue.empty()) {
            const TAnswer answer = queue.front();
            queue.pop_front();
            return answer;
        }
        const auto it = DefaultAnswers.find(question);
        return it == DefaultAnswers.end() ? TAnswer::aNo : it->second;
    }
    void Show(TMessageKind kind, std::string_view text) override { Messages.push_back({kind, std::string(text)}); }
    std::optional<std::string> ChooseFolder(std::string_view caption, std::string_view) override
    {
        FolderCaptions.emplace_back(caption);
        if (Folders.empty())
            return std::nullopt;
        auto folder = Folders.front();
        Folders.pop_front();
        return folder;
    }
    void ClearLog() override { Lines.clear(); }
    int AddLine(std::string_view text) override
    {
        Lines.emplace_back(text);
        if (OnLine)
            OnLine(Lines.back());
        return int(Lines.size()) - 1;
    }
    void ExtendLine(int line, std::string_view text) override
    {
        if (line >= 0 && line < int(Lines.size()))
            Lines[std::size_t(line)] += text;
    }
    void Progress(const TDownloadProgress& progress) override
    {
        ProgressSeen.push_back(progress);
        if (OnProgress)
            OnProgress(progress);
    }
    void SizeRead(const TKQProject& project) override { SizesRead.push_back(project.Name); }

    int Asked(TDownloadQuestion kind) const
    {
        int n = 0;
        for (const auto& q : Questions)
            n += q.Kind == kind;
        return n;
    }
    bool HasLine(const std::string& line) const
    {
        for (const auto& l : Lines)
            if (l == line)
                return true;
        return false;
    }
};

// FNV-1a of a file's bytes.
inline std::uint64_t FileHash(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::uint64_t hash = 1469598103934665603ull;
    char buffer[1 << 16];
    while (in) {
        in.read(buffer, sizeof buffer);
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            hash ^= static_cast<unsigned char>(buffer[i]);
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

// Every file below `root` with its size and hash, every folder with "dir":
// equal digests mean equal trees.
inline std::map<std::string, std::string> TreeDigest(const std::filesystem::path& root)
{
    std::map<std::string, std::string> digest;
    std::error_code ec;
    if (!std::filesystem::exists(root, ec))
        return digest;
    for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string relative = std::filesystem::relative(it->path(), root).generic_string();
        if (it->is_directory())
            digest[relative] = "dir";
        else
            digest[relative] = std::to_string(std::filesystem::file_size(it->path())) + ":" +
                               std::to_string(FileHash(it->path()));
    }
    return digest;
}

// Bytes of `before` that are not found unchanged in `after` (same relative
// path, same digest): what a failed replace would have lost.
inline std::uint64_t BytesLost(const std::map<std::string, std::string>& before,
                               const std::map<std::string, std::string>& after)
{
    std::uint64_t lost = 0;
    for (const auto& [path, digest] : before) {
        if (digest == "dir")
            continue;
        const auto it = after.find(path);
        if (it == after.end() || it->second != digest)
            lost += std::stoull(digest.substr(0, digest.find(':')));
    }
    return lost;
}

}  // namespace qv::test
