#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "instrument/KQFiles.h"

namespace qv {
namespace {

// Sizes come from the instrument's listing and are not to be trusted: a
// hostile or broken listing must not make the sum overflow.
TEST(KQFiles, ListedSizesAreHeldAtTheLargestSizeInsteadOfOverflowing)
{
    EXPECT_EQ(ListedFileSize(5), 5);
    EXPECT_EQ(ListedFileSize(UINT64_MAX), INT64_MAX);
    EXPECT_EQ(ListedFileSize(std::uint64_t(INT64_MAX) + 1), INT64_MAX);

    struct Case {
        std::int64_t sum, size, expected;
        bool right;
    } const cases[] = {
        {0, 0, 0, true},
        {3LL << 30, 7, (3LL << 30) + 7, true},
        {INT64_MAX - 1, 1, INT64_MAX, true},
        {INT64_MAX - 1, 2, INT64_MAX, false},
        {INT64_MAX, INT64_MAX, INT64_MAX, false},
        {10, -1, 10, false},
    };
    for (const Case& c : cases) {
        std::int64_t sum = c.sum;
        EXPECT_EQ(AddFileSize(sum, c.size), c.right) << c.sum << " + " << c.size;
        EXPECT_EQ(sum, c.expected) << c.sum << " + " << c.size;
    }

    TKQFiles files;
    for (int i = 0; i < 3; ++i) files.Add("f" + std::to_string(i)).Size = ListedFileSize(UINT64_MAX - i);
    files.ReCalcSizes();
    EXPECT_EQ(files.Sizes(), INT64_MAX);
}

}  // namespace
}  // namespace qv
