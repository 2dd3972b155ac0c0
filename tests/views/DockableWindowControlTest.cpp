/*
 * Tests TDockableWindowControl, the tab host for TfDockableWindow views. The cases cover tab order
 * after closing and docking back, caption lookup regardless of case, floating and docking by call,
 * key and button, closing by project and closing everything, errors for windows the host does not
 * hold, the rule that lets hints through only over tabs, and the tab popup. RecordingFrame writes
 * each framework call into the fixture's log, so tests check which views were told and in what
 * order. ScopedAppErrors points reported errors at the fixture's TErrors so they can be counted.
 */
#include <QApplication>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QPointer>
#include <QTabBar>
#include <QtTest/QTest>
#include <map>
#include <gtest/gtest.h>

#include "model/Errors.h"
#include "views/DockableWindow.h"
#include "views/DockableWindowControl.h"
#include "views/WindowToolBaseFrame.h"

namespace qv {
namespace {

// A view that records what the framework tells it.
class RecordingFrame : public TWindowToolBaseFrame {
public:
    // The hint is derived from the caption so tests can recognise it as a tab tooltip.
    RecordingFrame(const std::string& caption, TInternalProject* project, std::vector<std::string>* log)
        : m_log(log)
    {
        SetCaption(caption);
        setHint("hint of " + caption);
        SetProject(project);
    }
    // Floating and docking both land here, so one entry covers both directions.
    void handleWasDocked() override { m_log->push_back("docked-or-floated " + Caption()); }
    void startClosing() override { m_log->push_back("closing " + Caption()); }

private:
    std::vector<std::string>* m_log;
};

struct HostFixture : ::testing::Test {
    TErrors errors;
    ScopedAppErrors scoped{errors};
    // The log is declared before the host and so outlives it; frames that still log while the host
    // is torn down find it alive.
    std::vector<std::string> log;
    TDockableWindowControl host;

    TfDockableWindow* Open(const std::string& caption, TInternalProject* project = nullptr)
    {
        // The window is a child of the host from the start; only addPage makes it a tab.
        auto* window = new TfDockableWindow(new RecordingFrame(caption, project, &log), &host);
        host.addPage(window);
        return window;
    }
    std::vector<std::string> TabTexts() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < host.count(); ++i)
            out.push_back(host.tabText(i).toStdString());
        return out;
    }
};

TEST_F(HostFixture, TabsKeepTheirOrderWhenOneIsClosed)
{
    for (auto c : {"A", "B", "C", "D", "E"})
        Open(c);
    // The last opened tab becomes current, index 4 of five.
    EXPECT_EQ(host.currentIndex(), 4);
    // A QPointer turns null when its object is destroyed, so deletion can be checked without a
    // dangling pointer.
    QPointer<TfDockableWindow> third = host.getPage(2);
    host.closePage(2);
    // closePage frees the view at once; no posted events are run before this check.
    EXPECT_TRUE(third.isNull());
    EXPECT_EQ(TabTexts(), (std::vector<std::string>{"A", "B", "D", "E"}));
    EXPECT_EQ(host.getPage(2)->caption(), "D");
    EXPECT_EQ(host.getPageIndex(host.getPage(3)), 3);
    EXPECT_EQ(log.back(), "closing C");
    host.closePage(17);  // no such tab: nothing happens
    EXPECT_EQ(host.count(), 4);
}

TEST_F(HostFixture, CaptionsAreFoundWithoutRegardToCase)
{
    Open("P Task: 1 Table");
    Open("P Task: 2 Table");
    // The lookup ignores case.
    EXPECT_TRUE(host.tabExists("p task: 1 TABLE"));
    EXPECT_FALSE(host.tabExists("P Task: 3 Table"));
    host.scrollToTab("P TASK: 1 table");
    EXPECT_EQ(host.currentIndex(), 0);
    // A caption set later changes only its own tab.
    host.getPage(1)->getFrame()->SetCaption("Renamed & more");
    // A single & in a tab label would mark a shortcut key, so it is doubled to show as written.
    EXPECT_EQ(TabTexts(), (std::vector<std::string>{"P Task: 1 Table", "Renamed && more"}));
    EXPECT_EQ(host.tabToolTip(0).toStdString(), "hint of P Task: 1 Table");
}

TEST_F(HostFixture, FloatedWindowIsNoLongerFoundAndItsCloseButtonClosesTheView)
{
    Open("A");
    TfDockableWindow* b = Open("B");
    // Floats by index, removing the view from the tabs.
    host.popupWindow(1);
    EXPECT_FALSE(b->isDocked());
    EXPECT_TRUE(b->isWindow());
    EXPECT_EQ(host.count(), 1);
    EXPECT_FALSE(host.tabExists("B"));
    ASSERT_EQ(host.FloatingWindows().size(), 1u);

    QPointer<TfDockableWindow> guard = b;
    b->close();
    // The floating window is freed through a deferred delete, so pending deletions are run before
    // the guard is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(host.FloatingWindows().empty());
    EXPECT_EQ(log.back(), "closing B");
}

TEST_F(HostFixture, DockingBackAppendsTheWindow)
{
    Open("A");
    TfDockableWindow* b = Open("B");
    Open("C");
    host.popupWindow(b);
    // Docking back appends at the end instead of returning to the old index 1.
    b->DockToParent();
    EXPECT_TRUE(b->isDocked());
    EXPECT_EQ(TabTexts(), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_EQ(host.getPageIndex(b), 2);
}

TEST_F(HostFixture, ClosingAProjectClosesItsDockedAndFloatingViewsOnly)
{
    // Two different pointer values give the views two different projects.
    auto* p1 = reinterpret_cast<TInternalProject*>(0x1000);
    auto* p2 = reinterpret_cast<TInternalProject*>(0x2000);
    Open("one", p1);
    Open("two", p2);
    Open("three", p1);
    // "one" is floated, so closePages must reach floating windows as well as tabs.
    host.popupWindow(host.getPage(0));
    log.clear();
    host.closePages(p1);
    EXPECT_EQ(TabTexts(), (std::vector<std::string>{"two"}));
    EXPECT_TRUE(host.FloatingWindows().empty());
    // The docked view of p1 is closed before the floating one.
    EXPECT_EQ(log, (std::vector<std::string>{"closing three", "closing one"}));
}

TEST_F(HostFixture, CloseAllWindowsClosesFloatingOnesTooLastFirst)
{
    Open("A");
    Open("B");
    Open("C");
    host.popupWindow(0);
    QPointer<TfDockableWindow> floating = host.FloatingWindows().front();
    log.clear();
    host.closeAllWindows();
    // Views close in reverse order of opening, the floating A included.
    EXPECT_EQ(log, (std::vector<std::string>{"closing C", "closing B", "closing A"}));
    EXPECT_EQ(host.WindowCount(), 0);
    // Gone at once: the objects the views show may be freed right after.
    EXPECT_TRUE(floating.isNull());
}

TEST_F(HostFixture, MissingWindowsAreNoticedNotActedOn)
{
    Open("A");
    // A child of the host that was never added as a page, so the host does not hold it.
    auto* stray = new TfDockableWindow(new RecordingFrame("stray", nullptr, &log), &host);
    host.closePage(stray);
    host.popupWindow(stray);
    host.dockWindow(nullptr);
    // Each of the three calls is reported as a notice naming its procedure, and the one real tab
    // is left alone.
    ASSERT_EQ(errors.Count(), 3);
    EXPECT_EQ(errors.Item(0)->Text, "Window not found");
    EXPECT_EQ(errors.Item(0)->EType, eErrorWindowIsNil);
    EXPECT_EQ(errors.Item(0)->Severity, eErrSevNotice);
    EXPECT_EQ(errors.Item(1)->Proc, "popupWindow");
    EXPECT_EQ(errors.Item(2)->Proc, "dockWindow");
    EXPECT_EQ(host.count(), 1);
    // The host never adopted the stray window, so the test frees it.
    delete stray;
}

TEST_F(HostFixture, DockedOnlyViewsRefuseToFloat)
{
    TfDockableWindow* a = Open("A");
    a->getFrame()->SetDockedOnly(true);
    // A docked-only view ignores the request to float.
    host.popupWindow(a);
    EXPECT_TRUE(a->isDocked());
    EXPECT_EQ(host.count(), 1);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST_F(HostFixture, FloatingTakesTheHostsSizeCentredAndTellsTheView)
{
    host.resize(640, 360);
    TfDockableWindow* a = Open("A");
    log.clear();
    host.popupWindow(a);
    // The floating window takes the host's size and is centred on the primary screen, within 2
    // pixels.
    EXPECT_EQ(a->size(), QSize(640, 360));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((a->geometry().center() - screen.center()).manhattanLength(), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"docked-or-floated A"}));
    // The same view asked for again is a new tab.
    EXPECT_FALSE(host.tabExists("A"));
    // A floated view is not found among the tabs, so opening it again adds a second window.
    Open("A");
    EXPECT_EQ(host.count(), 1);
    // WindowCount adds docked and floating windows: one tab plus one floating window.
    EXPECT_EQ(host.WindowCount(), 2);
}

TEST_F(HostFixture, AStrayWindowDocksAsTheLastTab)
{
    Open("A");
    auto* stray = new TfDockableWindow(new RecordingFrame("stray", nullptr, &log), &host);
    // Unlike closePage and popupWindow, dockWindow adopts a window it does not hold, reporting no
    // error.
    host.dockWindow(stray);
    EXPECT_EQ(TabTexts(), (std::vector<std::string>{"A", "stray"}));
    EXPECT_EQ(host.getPageIndex(stray), 1);
    EXPECT_EQ(errors.Count(), 0);
}

// Notes whether a hint request got through to the widget.
class HintSpy : public QObject {
public:
    bool reached = false;
    // Returning false lets the event go on to the widget; the spy only watches.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip)
            reached = true;
        return false;
    }
};

// Sends a synthetic tooltip event to w. Application-wide filters see an event before the filters
// of w itself, so a false result means something earlier swallowed it.
bool hintReaches(QWidget* w, QPoint at)
{
    HintSpy spy;
    w->installEventFilter(&spy);
    QHelpEvent event(QEvent::ToolTip, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &event);
    w->removeEventFilter(&spy);
    return spy.reached;
}

TEST_F(HostFixture, WhileViewsExistHintsShowOnlyOverTheTabs)
{
    QWidget plain;
    plain.setToolTip("plain hint");
    EXPECT_TRUE(hintReaches(&plain, {5, 5}));

    host.resize(400, 300);
    host.show();
    TfDockableWindow* a = Open("A");
    auto* button = new QPushButton("inside the view", a->getFrame());
    button->setToolTip("button hint");
    EXPECT_FALSE(hintReaches(button, {5, 5}));
    // A widget outside the host is blocked too while views exist, so the host's rule applies to
    // the whole application.
    EXPECT_FALSE(hintReaches(&plain, {5, 5}));
    EXPECT_TRUE(hintReaches(host.tabBar(), host.tabBar()->tabRect(0).center()));
    EXPECT_EQ(host.tabBar()->tabToolTip(0).toStdString(), "hint of A");

    host.closePage(0);
    // Once the last view is closed, hints pass again.
    EXPECT_TRUE(hintReaches(&plain, {5, 5}));
}

TEST_F(HostFixture, TheTabPopupOpensOnlyOverATabAndRemembersWhichOne)
{
    QMenu popup;
    popup.addAction("Close tab");
    host.setTabPopup(&popup);
    host.resize(600, 300);
    host.show();
    Open("A");
    Open("B");
    Open("C");
    QTabBar* bar = host.tabBar();
    // Emitting the signal runs the host's handler as a right click over tab 1 would.
    emit bar->customContextMenuRequested(bar->tabRect(1).center());
    EXPECT_EQ(host.getMenuTag(), 1);
    EXPECT_TRUE(popup.isVisible());
    popup.hide();
    // Setting a marker tag shows that a click away from the tabs leaves the tag untouched.
    host.tagMenu(7);
    // The right end of a 600-pixel bar lies past the three tabs.
    emit bar->customContextMenuRequested(QPoint(bar->width() - 2, bar->height() / 2));
    EXPECT_EQ(host.getMenuTag(), 7);
    EXPECT_FALSE(popup.isVisible());
}

// Counts how often the views of a fixture are freed.
struct FreedViews {
    std::map<std::string, int> Count;
    void Watch(TfDockableWindow* window)
    {
        const std::string caption = window->caption();
        // The caption is copied into the handler, since the window may be gone when the signal
        // fires.
        QObject::connect(window->getFrame(), &QObject::destroyed, [this, caption] { ++Count[caption]; });
    }
};

TEST_F(HostFixture, AFloatingWindowDocksBackWithItsDockButtonAsTheCurrentLastTab)
{
    auto* project = reinterpret_cast<TInternalProject*>(0x1000);
    host.resize(600, 300);
    host.show();
    TfDockableWindow* a = Open("A", project);
    TfDockableWindow* b = Open("B", project);
    TfDockableWindow* c = Open("C", project);
    FreedViews freed;
    for (TfDockableWindow* w : {a, b, c})
        freed.Watch(w);
    auto* dock = b->findChild<QPushButton*>("btnFloatDock");
    ASSERT_NE(dock, nullptr);
    // The dock button stays hidden while the view is a tab.
    EXPECT_FALSE(dock->isVisibleTo(b));

    // From the keyboard: Alt+D in the floating window.
    host.popupWindow(b);
    ASSERT_TRUE(b->isWindow());
    EXPECT_TRUE(dock->isVisibleTo(b));
    EXPECT_EQ(dock->text().toStdString(), "&Dock");
    EXPECT_EQ(dock->toolTip().toStdString(), "Reinserts the window into the main window.");
    EXPECT_TRUE(hintReaches(dock, {5, 5}));  // the one hint a floating window shows
    b->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(b));
    log.clear();
    // Alt+D triggers the button through the & in its text.
    QTest::keyClick(b, Qt::Key_D, Qt::AltModifier);
    QTest::qWait(300);  // the button's click shows for a moment
    EXPECT_TRUE(b->isDocked());
    EXPECT_FALSE(b->isWindow());
    EXPECT_FALSE(dock->isVisibleTo(b));
    EXPECT_EQ(TabTexts(), (std::vector<std::string>{"A", "C", "B"}));
    // DockedWindows lists the views in tab order.
    EXPECT_EQ(host.DockedWindows(), (std::vector<TfDockableWindow*>{a, c, b}));
    EXPECT_TRUE(host.FloatingWindows().empty());
    EXPECT_EQ(host.currentWidget(), b);
    EXPECT_EQ(log, (std::vector<std::string>{"docked-or-floated B"}));

    // With the mouse, after floating again; the first tab this time.
    host.popupWindow(a);
    // Clicking the button docks the view just as the key does, again as the last tab.
    QTest::mouseClick(a->findChild<QPushButton*>("btnFloatDock"), Qt::LeftButton);
    EXPECT_EQ(TabTexts(), (std::vector<std::string>{"C", "B", "A"}));
    // The view docked back becomes current, at the last index, 2.
    EXPECT_EQ(host.currentIndex(), 2);

    // Floated again and closed with its project: each view is freed once.
    host.popupWindow(b);
    ASSERT_EQ(host.FloatingWindows(), (std::vector<TfDockableWindow*>{b}));
    host.closePages(project);
    // Runs the deferred deletion of floating B before the frees are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(host.WindowCount(), 0);
    EXPECT_EQ(host.count(), 0);
    // Each frame's destroyed signal must fire once, whether the view was docked or floating.
    EXPECT_EQ(freed.Count, (std::map<std::string, int>{{"A", 1}, {"B", 1}, {"C", 1}}));
}

}  // namespace
}  // namespace qv
