/*
 * Runs every Google Test case after moving the process into isolated folders.
 */
#include <gtest/gtest.h>

#include "support/isolated_environment.h"

int main(int argc, char** argv)
{
    qv::test::enterIsolatedEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
