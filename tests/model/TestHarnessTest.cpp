#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/isolated_environment.h"

// The harness itself: every test process must run away from the user's files.
TEST(TestHarness, RunsInAnIsolatedHome)
{
    const std::string home = std::getenv("HOME");
    const std::string root = qv::test::isolatedRoot().string();
    ASSERT_FALSE(root.empty());
    EXPECT_EQ(home.rfind(root, 0), 0u);
    EXPECT_EQ(std::string(std::getenv("TMPDIR")).rfind(root, 0), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(std::getenv("XDG_DATA_HOME")));
}
