#include <QProcess>
#include <filesystem>
#include <gtest/gtest.h>

#include "model/AppIni.h"
#include "model/TextFile.h"
#include "support/isolated_environment.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// The window grows to use a large screen and keeps its size on a small one.
TEST(MainWindowSize, FollowsTheScreenItOpensOn)
{
    const fs::path root = makeTempFolder("size");
    fs::create_directories(root / "data/QuendalineKQ");
    WriteTextLinesAtomic(root / "data/QuendalineKQ/VantrelApp.ini", TAppIni::DefaultIniLines());
    struct Case {
        int screenWidth, screenHeight;
        const char* expected;
    };
    for (const Case& c : {Case{1920, 1080, "1800 1024"}, Case{1280, 1024, "1016 1024"}, Case{1280, 800, "1016 887"}}) {
        SCOPED_TRACE(std::to_string(c.screenWidth) + "x" + std::to_string(c.screenHeight));
        const fs::path config = root / "screen.json";
        WriteFileAtomic(config, "{ \"screens\": [ { \"name\": \"main\", \"x\": 0, \"y\": 0, \"width\": " +
                                    std::to_string(c.screenWidth) + ", \"height\": " + std::to_string(c.screenHeight) +
                                    ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1 } ] }");
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", QString::fromStdString((root / "data").string()));
        env.remove("QT_QPA_PLATFORM");
        probe.setProcessEnvironment(env);
        probe.start(QV_WINDOW_SIZE_PROBE,
                    {"-platform", "offscreen:configfile=" + QString::fromStdString(config.string())});
        ASSERT_TRUE(probe.waitForFinished(20000));
        EXPECT_EQ(probe.exitCode(), 0);
        EXPECT_EQ(probe.readAllStandardOutput().trimmed().toStdString(), c.expected);
    }
}

}  // namespace
}  // namespace qv::test
