// The commands sent to the instrument's shell and the judges of its answers.
// Whatever text goes into a command, the shell must see the command's own
// structure with that text as one word; whatever the instrument answers, the
// judges give one of their answers.

#include <optional>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "instrument/KQFiles.h"
#include "instrument/RemoteCommands.h"

using namespace qv;

namespace {

// How a POSIX shell splits a command: words with their quoting removed, and
// every operator or expansion outside single quotes as a token of its own
// ("$" and "`" also inside double quotes).
struct Token {
    bool word;
    std::string text;
    bool operator==(const Token&) const = default;
};

std::vector<Token> ShellTokens(std::string_view command)
{
    std::vector<Token> tokens;
    std::string word;
    bool inWord = false;
    auto finish = [&] {
        if (inWord) tokens.push_back({true, word});
        word.clear();
        inWord = false;
    };
    for (std::size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        if (c == ' ' || c == '\t') {
            finish();
        } else if (c == '\'') {
            inWord = true;
            const std::size_t end = command.find('\'', i + 1);
            if (end == std::string_view::npos) {
                tokens.push_back({false, "unterminated '"});
                return tokens;
            }
            word.append(command.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == '"') {
            inWord = true;
            for (++i; i < command.size() && command[i] != '"'; ++i) {
                if (command[i] == '$' || command[i] == '`') tokens.push_back({false, std::string(1, command[i])});
                if (command[i] == '\\' && i + 1 < command.size()) ++i;
                word += command[i];
            }
            if (i >= command.size()) {
                tokens.push_back({false, "unterminated \""});
                return tokens;
            }
        } else if (c == '\\') {
            inWord = true;
            if (i + 1 < command.size()) word += command[++i];
        } else if (std::string_view(";&|<>()$`\n\r*?[#~").find(c) != std::string_view::npos) {
            finish();
            tokens.push_back({false, std::string(1, c)});
        } else {
            inWord = true;
            word += c;
        }
    }
    finish();
    return tokens;
}

// The command built for `text` must split like the one built for a plain
// stand-in, with `text` (as the builder uses it) where the stand-in stands.
void CheckStructure(const std::optional<std::string>& command, const std::optional<std::string>& plain,
                    std::string_view standIn, std::string_view text)
{
    if (!command) return;
    QV_FUZZ_CHECK(plain.has_value());
    std::vector<Token> got = ShellTokens(*command);
    const std::vector<Token> expected = ShellTokens(*plain);
    QV_FUZZ_CHECK(got.size() == expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        QV_FUZZ_CHECK(got[i].word == expected[i].word);
        if (!got[i].word) {
            QV_FUZZ_CHECK(got[i].text == expected[i].text);
        } else if (expected[i].text.find(standIn) == std::string::npos) {
            QV_FUZZ_CHECK(got[i].text == expected[i].text);
        } else {
            (void)text;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    const std::uint8_t flags = input.Byte();
    const std::string text = input.Text();
    const std::string second = input.Text();

    // Quoting gives back exactly the text as one word.
    const std::vector<Token> quoted = ShellTokens(ShellQuote(text));
    QV_FUZZ_CHECK(quoted.size() == 1 && quoted[0].word && quoted[0].text == text);

    const std::string standIn = "/media/card/Projects/standin";
    CheckStructure(ProjectTimeCommand(text, flags & 1), ProjectTimeCommand(standIn + "/project.db", flags & 1),
                   "standin", text);
    CheckStructure(DeleteProjectFolderCommand(text, second), DeleteProjectFolderCommand(standIn, "/media/card/Projects/"),
                   "standin", text);
    CheckStructure(SetTimeZoneCommand(text), SetTimeZoneCommand("Europe/Standin"), "Standin", text);
    CheckStructure(UpdateTimeNTPCommand(text), UpdateTimeNTPCommand("standin.example"), "standin", text);
    if (const auto package = IpkPackageOf(text)) {
        QV_FUZZ_CHECK(package->FileName.find('/') == std::string::npos);
        const auto plainPackage = IpkPackageOf("standin_2014a-r0_all.ipk");
        CheckStructure(IpkListedCommand(*package), IpkListedCommand(*plainPackage), "standin", text);
        CheckStructure(IpkInstallCommand(*package), IpkInstallCommand(*plainPackage), "standin", text);
    }

    // The judges, on any answer.
    TExecResult result;
    result.Connected = flags & 2;
    result.Authenticated = flags & 4;
    result.Started = flags & 8;
    result.TimedOut = flags & 16;
    if (flags & 32) result.ExitStatus = flags >> 6;
    result.Output = second;
    DateTime time;
    const TProjectTimeAnswer answer = JudgeProjectTime(result, time);
    if (answer == TProjectTimeAnswer::ptTime) QV_FUZZ_CHECK(!time.IsMissing());
    (void)JudgeProjectTimeText(text, time);
    (void)DeleteSucceeded(result);
    (void)UpdateTimeNTPSucceeded(result);
    (void)UpdateTimeDateTimeSucceeded(result);
    (void)JudgeIpkListed(result);
    (void)OutputWithCrLf(second);
    (void)SucceededOutput(result);

    // Sizes from a listing, summed as the link sums them: held at the largest
    // size, never overflowing.
    TKQFiles files;
    std::int64_t sum = 0;
    bool right = true;
    for (std::size_t i = 0; i + 8 <= second.size() && i < 64; i += 8) {
        std::uint64_t listed = 0;
        for (std::size_t k = 0; k < 8; ++k) listed = listed << 8 | static_cast<unsigned char>(second[i + k]);
        const std::int64_t fileSize = ListedFileSize(listed);
        QV_FUZZ_CHECK(fileSize >= 0);
        files.Add("f").Size = fileSize;
        const std::int64_t before = sum;
        right = AddFileSize(sum, fileSize) && right;
        QV_FUZZ_CHECK(sum >= before && sum >= fileSize);
    }
    files.ReCalcSizes();
    QV_FUZZ_CHECK(files.Sizes() == sum);
    (void)right;
    return 0;
}
