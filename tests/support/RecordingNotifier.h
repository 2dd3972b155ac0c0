#pragma once
// Records what the core would show the user, and answers questions from a script.

#include <deque>
#include <string>
#include <vector>

#include "model/UserNotifier.h"

namespace qv::test {

struct ShownMessage {
    TMessageKind Kind;
    std::string Text;
};

class RecordingNotifier : public UserNotifier, public DebugTrace {
public:
    std::vector<ShownMessage> Messages;
    std::vector<std::string> Questions;
    std::vector<std::string> Traces;
    // Answers handed out in order; when empty, `DefaultAnswer`.
    std::deque<TAnswer> Answers;
    TAnswer DefaultAnswer = TAnswer::aNo;

    void Show(TMessageKind kind, std::string_view text, std::string_view) override
    {
        Messages.push_back({kind, std::string(text)});
    }
    TAnswer Ask(std::string_view text, bool, std::string_view) override
    {
        Questions.emplace_back(text);
        if (Answers.empty())
            return DefaultAnswer;
        TAnswer a = Answers.front();
        Answers.pop_front();
        return a;
    }
    void Trace(std::string_view text) override { Traces.emplace_back(text); }

    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (const auto& m : Messages)
            out.push_back(m.Text);
        return out;
    }
};

}  // namespace qv::test
