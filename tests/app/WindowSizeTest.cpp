#include <QProcess>
#include <QRect>
#include <QStringList>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <vector>

#include "model/AppIni.h"
#include "model/TextFile.h"
#include "support/isolated_environment.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

struct ProbedWindow {
    QRect frame;
    QSize client;
};

// Where the probe's windows went on the screens, by name.
std::map<std::string, ProbedWindow> ProbeWindows(const fs::path& root, const std::vector<QRect>& screens)
{
    const fs::path config = root / "screen.json";
    std::string list;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const QRect& screen = screens[i];
        list += (i ? ", " : "") + std::string("{ \"name\": \"screen") + std::to_string(i) +
                "\", \"x\": " + std::to_string(screen.x()) + ", \"y\": " + std::to_string(screen.y()) +
                ", \"width\": " + std::to_string(screen.width()) + ", \"height\": " +
                std::to_string(screen.height()) + ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1 }";
    }
    WriteFileAtomic(config, "{ \"screens\": [ " + list + " ] }");
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", QString::fromStdString((root / "data").string()));
    env.remove("QT_QPA_PLATFORM");
    probe.setProcessEnvironment(env);
    probe.start(QV_WINDOW_SIZE_PROBE, {"-platform", "offscreen:configfile=" + QString::fromStdString(config.string())});
    EXPECT_TRUE(probe.waitForFinished(20000));
    EXPECT_EQ(probe.exitCode(), 0);
    std::map<std::string, ProbedWindow> windows;
    for (const QString& line : QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(' ');
        if (f.size() == 7)
            windows[f[0].toStdString()] = {QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt()),
                                           QSize(f[5].toInt(), f[6].toInt())};
    }
    return windows;
}

// The main window grows to use a large screen and keeps its size where that
// fits; on a smaller work area (the screen less its panels) it is cut to it,
// its frame and title bar inside. A floating view and a dialog that ask for
// more room than the screen has get the work area; a small dialog still opens
// over the middle of the window.
TEST(MainWindowSize, FollowsTheScreenItOpensOnAndEveryWindowStaysInside)
{
    const fs::path root = makeTempFolder("size");
    fs::create_directories(root / "data/QuendalineKQ");
    WriteTextLinesAtomic(root / "data/QuendalineKQ/VantrelApp.ini", TAppIni::DefaultIniLines());
    struct Case {
        QRect screen;
        int clientWidth;
        int clientHeight;  // 0: the frame takes the work area's whole height
    };
    for (const Case& c : {Case{{0, 0, 1920, 1080}, 1800, 1024}, Case{{0, 0, 1400, 1100}, 1016, 1024},
                          Case{{0, 0, 1280, 1024}, 1016, 0}, Case{{0, 0, 1280, 960}, 1016, 887},
                          Case{{0, 0, 1280, 800}, 1016, 0}, Case{{0, 0, 1366, 768}, 1016, 0},
                          Case{{0, 0, 1024, 600}, 1016, 0}, Case{{200, 50, 1280, 800}, 1016, 0},
                          Case{{0, 32, 1366, 736}, 1016, 0}}) {
        SCOPED_TRACE(std::to_string(c.screen.width()) + "x" + std::to_string(c.screen.height()) + " at " +
                     std::to_string(c.screen.x()) + "," + std::to_string(c.screen.y()));
        const std::map<std::string, ProbedWindow> windows = ProbeWindows(root, {c.screen});
        ASSERT_EQ(windows.size(), 6u);
        const ProbedWindow& main = windows.at("main");
        EXPECT_EQ(main.client.width(), c.clientWidth);
        if (c.clientHeight > 0)
            EXPECT_EQ(main.client.height(), c.clientHeight);
        else
            EXPECT_EQ(main.frame.height(), c.screen.height());
        // Centred across where it has the room.
        EXPECT_NEAR(main.frame.center().x(), c.screen.center().x(), 1);
        for (const auto& [name, window] : windows) {
            if (name == "message")
                continue;
            SCOPED_TRACE(name);
            const QRect& f = window.frame;
            EXPECT_TRUE(c.screen.contains(f)) << f.x() << "," << f.y() << " " << f.width() << "x" << f.height();
        }
        EXPECT_EQ(windows.at("float").frame.size(), c.screen.size());
        EXPECT_EQ(windows.at("dialog").frame.size(), c.screen.size());
        // A dialog that fits opens over the middle of the window.
        EXPECT_EQ(windows.at("box").client, QSize(300, 200));
        EXPECT_NEAR(windows.at("box").frame.center().x(), main.frame.center().x(), 1);
        EXPECT_NEAR(windows.at("box").frame.center().y(), main.frame.center().y(), 1);
        // A message box sizes itself as it shows: it is fitted and centred
        // with that size. Where it is too tall, its button stays in reach.
        const QRect& message = windows.at("message").frame;
        EXPECT_NEAR(message.center().x(), main.frame.center().x(), 1);
        if (message.height() <= c.screen.height())
            EXPECT_TRUE(c.screen.contains(message));
        else
            EXPECT_NEAR(message.bottom(), c.screen.bottom(), 2);
        EXPECT_TRUE(c.screen.contains(windows.at("message-ok").frame));
    }
}

// A dialog opens over its parent on the parent's screen, not on the first.
TEST(MainWindowSize, ADialogOpensOverItsParentOnTheParentsScreen)
{
    const fs::path root = makeTempFolder("size");
    fs::create_directories(root / "data/QuendalineKQ");
    WriteTextLinesAtomic(root / "data/QuendalineKQ/VantrelApp.ini", TAppIni::DefaultIniLines());
    const QRect first(0, 0, 1280, 800);
    const QRect second(1280, 0, 1366, 768);
    const std::map<std::string, ProbedWindow> windows = ProbeWindows(root, {first, second});
    ASSERT_TRUE(windows.count("over"));
    const QRect& parent = windows.at("main-moved").frame;
    const QRect& over = windows.at("over").frame;
    ASSERT_TRUE(second.contains(parent.center()));
    EXPECT_TRUE(second.contains(over.center()));
    EXPECT_TRUE(parent.contains(over)) << over.x() << "," << over.y() << " " << over.width() << "x" << over.height();
    EXPECT_NEAR(over.center().x(), parent.center().x(), 1);
}

}  // namespace
}  // namespace qv::test
