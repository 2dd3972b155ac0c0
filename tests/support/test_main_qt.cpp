/*
 * Runs the widget tests inside isolated folders, with one QApplication alive for the whole run.
 */
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "support/isolated_environment.h"

int main(int argc, char** argv)
{
    qv::test::enterIsolatedEnvironment();
    // Offscreen needs no display, and a platform the caller chose is kept.
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
