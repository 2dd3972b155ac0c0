/*
 * Tests for TMessageBatch, which holds back messages sent through ReportToUser while it exists and
 * shows them when it ends or is flushed. The fixture sends notifications to a RecordingNotifier
 * and captures the error log with ScopedAppErrors for each test. Messages with the same text and
 * kind are joined, and a count is added when a message occurred more than once. A nested batch
 * joins the outer one, and the error log still records every occurrence.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "model/Errors.h"
#include "model/MessageBatch.h"
#include "support/RecordingNotifier.h"

namespace qv {
namespace {

class MessageBatchTest : public ::testing::Test {
protected:
    // Declared before scopedNotifier, which takes a reference to it; members are initialised in
    // declaration order.
    test::RecordingNotifier notifier;
    ScopedNotifier scopedNotifier{notifier};
    ScopedAppErrors errors;

    void Report(const std::string& text, TMessageKind kind = TMessageKind::mkPlain)
    {
        ReportToUser(kind, eErrSevWarning, text, "Unit", "Proc");
    }
};

TEST_F(MessageBatchTest, WithoutABatchEveryMessageIsShownAtOnce)
{
    Report("Error reading A");
    Report("Error reading A");
    EXPECT_EQ(notifier.Texts(), (std::vector<std::string>{"Error reading A", "Error reading A"}));
    ASSERT_EQ(errors.Errors().Count(), 2);
    EXPECT_EQ(errors.Errors().Item(0)->Severity, eErrSevWarning);
    EXPECT_EQ(errors.Errors().Item(0)->CodeUnit, "Unit");
}

// Output follows first occurrence. Six reports of A and B, one warning A and one C give 3 + 3 + 1
// + 1 = 8 log entries but only four shown messages.
TEST_F(MessageBatchTest, ABatchShowsEachMessageOnceWithItsCountWhenItCloses)
{
    {
        TMessageBatch batch;
        for (int i = 0; i < 3; ++i) {
            Report("Error reading A");
            Report("Error reading B");
        }
        Report("Error reading A", TMessageKind::mkWarning);  // another kind is another message
        {
            TMessageBatch inner;  // joins the outer batch
            Report("Error reading C");
        }
        EXPECT_TRUE(notifier.Messages.empty());
    }
    EXPECT_EQ(notifier.Texts(), (std::vector<std::string>{"Error reading A (3 times)",
                                                          "Error reading B (3 times)", "Error reading A",
                                                          "Error reading C"}));
    EXPECT_EQ(notifier.Messages[2].Kind, TMessageKind::mkWarning);
    // The error log keeps every occurrence.
    EXPECT_EQ(errors.Errors().Count(), 8);

    Report("Error reading D");  // the batch is over
    EXPECT_EQ(notifier.Messages.back().Text, "Error reading D");
}

// The batch stays open after Flush, so the third report waits for the next flush.
TEST_F(MessageBatchTest, FlushShowsWhatWasCollectedAndStartsAfresh)
{
    TMessageBatch batch;
    Report("Error reading A");
    Report("Error reading A");
    batch.Flush();
    Report("Error reading A");
    EXPECT_EQ(notifier.Texts(), (std::vector<std::string>{"Error reading A (2 times)"}));
    batch.Flush();
    EXPECT_EQ(notifier.Texts().back(), "Error reading A");
}

// The batch's destructor runs during stack unwinding, so its messages are still shown.
TEST_F(MessageBatchTest, ABatchLeftByAnExceptionStillShowsItsMessages)
{
    try {
        TMessageBatch batch;
        Report("Error reading A");
        throw std::runtime_error("load failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(notifier.Texts(), (std::vector<std::string>{"Error reading A"}));
}

}  // namespace
}  // namespace qv
