#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "controllers/CellText.h"

namespace qv {
namespace {

// Texts on both sides of the inline limit, copied, moved and reassigned in
// every combination (the sanitizers check the heap side).
TEST(CellText, KeepsEveryTextWhateverItsLength)
{
    const std::vector<std::string> texts = {"", "x", std::string(22, 'a'), std::string(23, 'b'),
                                            std::string(200, 'c') + "end"};
    for (const std::string& a : texts) {
        for (const std::string& b : texts) {
            SCOPED_TRACE(std::to_string(a.size()) + " / " + std::to_string(b.size()));
            TCellText x(a);
            EXPECT_EQ(x.view(), a);
            EXPECT_EQ(x.size(), a.size());
            TCellText y(b);
            TCellText copy(x);
            y = x;
            EXPECT_EQ(y, x);
            EXPECT_EQ(copy.str(), a);
            TCellText moved(std::move(copy));
            EXPECT_EQ(moved, a);
            EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from cell is empty
            moved = b;
            EXPECT_EQ(moved, b);
            moved = std::move(y);
            EXPECT_EQ(moved, a);
            moved = moved;
            EXPECT_EQ(moved, a);
        }
    }
    std::vector<TCellText> column(3);
    column[1] = std::string(40, 'z');
    column.resize(1000);  // moved on reallocation
    EXPECT_EQ(column[1], std::string(40, 'z'));
    EXPECT_TRUE(column[999].empty());
}

}  // namespace
}  // namespace qv
