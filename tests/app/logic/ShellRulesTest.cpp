/*
 * Checks the rules the application shell relies on: the first window size for each desktop,
 * fitting a frame into the work area, splitting the explorer's height between tree and properties,
 * reading the activation line, and the single-instance lock and its folder. The pure functions run
 * over case tables; the lock and folder tests use real files, permissions and XDG_RUNTIME_DIR.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/logic/InstanceLock.h"
#include "app/logic/WindowSizeRules.h"
#include "support/isolated_environment.h"

namespace qv {
namespace {

TEST(InitialWindowSize, GrowsOnlyOnLargeScreens)
{
    struct Case {
        TWindowSize desktop;
        TWindowSize expected;
    };
    // The width grows to 1800 only when the desktop is at least 1800 wide, and the height grows to
    // 1024 only when the desktop is at least 1024 high; otherwise they stay at 1016 and 887, and
    // each side is judged alone.
    for (const Case& c : {Case{{1920, 1080}, {1800, 1024}}, Case{{1280, 1024}, {1016, 1024}},
                          Case{{1280, 800}, {1016, 887}}, Case{{1800, 1023}, {1800, 887}},
                          Case{{1799, 1024}, {1016, 1024}}}) {
        SCOPED_TRACE(std::to_string(c.desktop.Width) + "x" + std::to_string(c.desktop.Height));
        EXPECT_EQ(InitialWindowSize(c.desktop, kMainFormSize), c.expected);
    }
}

// The frame, title bar included, ends inside the work area; a window is cut
// only where it does not fit and moved only as far as needed.
TEST(FitIntoWorkArea, KeepsTheFrameInsideTheWorkArea)
{
    struct Case {
        const char* name;
        TWindowRect client;
        TFrameMargins frame;
        TWindowRect workArea;
        TWindowSize minimum;
        TWindowRect expected;
    };
    // In the tall case the client top becomes the work area's 0 plus the 30-pixel top margin, and
    // its height becomes 800 minus 30 minus 4, which is 766.
    const TFrameMargins decorated{4, 30, 4, 4};
    // A minimum outranks the work area: 700 by 600 is kept inside a 640 by 480 area and placed at
    // the inner top-left corner, 4 and 30.
    const TWindowSize mainMinimum{kMainFormMinWidth, kMainFormMinHeight};
    for (const Case& c : {
             Case{"fits", {132, 50, 1016, 700}, decorated, {0, 0, 1280, 800}, mainMinimum, {132, 50, 1016, 700}},
             Case{"taller than the screen, centred above it", {132, -43, 1016, 887}, decorated, {0, 0, 1280, 800},
                  mainMinimum, {132, 30, 1016, 766}},
             Case{"panel at the top", {175, -27, 1016, 887}, {1, 24, 1, 1}, {0, 32, 1366, 736}, mainMinimum,
                  {175, 56, 1016, 711}},
             Case{"panel at the left, larger both ways", {-100, -100, 3000, 2000}, decorated, {60, 0, 1220, 800},
                  {}, {64, 30, 1212, 766}},
             Case{"beyond the right and bottom edges", {1200, 700, 400, 300}, decorated, {0, 0, 1280, 800}, {},
                  {876, 496, 400, 300}},
             Case{"minimum larger than the work area", {50, 50, 800, 700}, decorated, {0, 0, 640, 480}, {700, 600},
                  {4, 30, 700, 600}},
             Case{"no frame, exactly the work area", {0, 0, 1024, 600}, {}, {0, 0, 1024, 600}, mainMinimum,
                  {0, 0, 1024, 600}},
         }) {
        SCOPED_TRACE(c.name);
        const TWindowRect r = FitIntoWorkArea(c.client, c.frame, c.workArea, c.minimum);
        EXPECT_EQ(r, c.expected) << r.Left << "," << r.Top << " " << r.Width << "x" << r.Height;
    }
}

// The tree keeps its 437 pixels where the Properties panel below still has
// room for its rows; lower, the tree gives way down to half the room, and
// each keeps the splitter's minimum.
TEST(ExplorerTreeHeight, GivesWayToThePropertiesOnlyInALowExplorer)
{
    struct Case {
        int room;
        int tree;
    };
    // From 637 pixels of room down, each pixel less costs the tree one pixel and keeps 200 for the
    // properties, until the tree reaches half the room at 400; below that it takes half, and at 60
    // it stays at 50.
    for (const Case& c : {Case{900, 437}, Case{637, 437}, Case{636, 436}, Case{530, 330}, Case{400, 200},
                          Case{330, 165}, Case{100, 50}, Case{60, 50}}) {
        SCOPED_TRACE(c.room);
        EXPECT_EQ(ExplorerTreeHeight(c.room), c.tree);
    }
}

TEST(ActivationInput, OnlyTheExactLineCounts)
{
    struct Case {
        std::string received;
        TActivationInput expected;
    };
    // Only the exact bytes "activate" and a newline are accepted. A true prefix of them is still
    // incomplete, and anything else, such as a carriage return, trailing text or capitals, is
    // refused.
    for (const Case& c : {Case{"activate\n", TActivationInput::Activate}, Case{"", TActivationInput::Incomplete},
                          Case{"activ", TActivationInput::Incomplete}, Case{"activate", TActivationInput::Incomplete},
                          Case{"activate\r\n", TActivationInput::Refuse}, Case{"activate\nx", TActivationInput::Refuse},
                          Case{"ACTIVATE\n", TActivationInput::Refuse}, Case{std::string(65, 'a'), TActivationInput::Refuse},
                          Case{std::string("act\0vate\n", 9), TActivationInput::Refuse}}) {
        SCOPED_TRACE(c.received);
        EXPECT_EQ(ClassifyActivationInput(c.received), c.expected);
    }
}

TEST(InstanceLock, OneHolderAtATimeAndFreeAgainAfterRelease)
{
    const auto folder = test::makeTempFolder("lock");
    const auto file = folder / "quendaline-vantrel-0123.lock";
    TInstanceLock first;
    TInstanceLock second;
    ASSERT_EQ(first.Acquire(file), TInstanceLock::Result::Acquired);
    // flock belongs to the open file, so a second open in this process is refused too.
    EXPECT_EQ(second.Acquire(file), TInstanceLock::Result::HeldElsewhere);
    first.Release();
    EXPECT_EQ(second.Acquire(file), TInstanceLock::Result::Acquired);
    // A lock file in a folder that does not exist cannot be opened; this is reported as a failure,
    // not as a lock held elsewhere.
    EXPECT_EQ(TInstanceLock().Acquire(folder / "missing" / "x.lock"), TInstanceLock::Result::Failed);
}

TEST(InstanceLock, TheRuntimeFolderFallsBackToAPrivateTemporaryFolder)
{
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string keep = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", "relative/run", 1);
    const auto folder = InstanceRuntimeFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.filename().string().find("quendaline-vantrel-"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // All group and other permission bits must be clear.
    EXPECT_EQ(st.st_mode & 077, 0u);
    // A folder of that name that others may write to is not used.
    ::chmod(folder.c_str(), 0777);
    EXPECT_TRUE(InstanceRuntimeFolder().empty());
    ::chmod(folder.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
    EXPECT_EQ(InstanceRuntimeFolder(), std::filesystem::path(keep));
}

}  // namespace
}  // namespace qv
