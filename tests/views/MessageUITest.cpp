/*
 * Checks that a TMessageUI that is set up ignores every way of closing it and keeps its lines,
 * while one that is not set up is hidden and emptied by each of those ways. A second test checks
 * the size the window takes from its lines when shown, where its close button sits, and that
 * deleting it while set up destroys it.
 */
#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "views/MessageUI.h"

namespace qv {
namespace {

// A named attempt to close the window; the name goes into SCOPED_TRACE so that a failure says
// which way broke.
struct CloseWay {
    const char* Name;
    std::function<void(TMessageUI&)> Do;
};

// Six ways: Escape and Return sent to the window, Return sent to the list itself, a left click on
// the close button, close(), and reject(). Each pass of the test builds a fresh window for one of
// them.
const CloseWay kCloseWays[] = {
    {"Escape", [](TMessageUI& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
    {"Enter", [](TMessageUI& w) { QTest::keyClick(&w, Qt::Key_Return); }},
    {"Enter on the list", [](TMessageUI& w) { QTest::keyClick(w.TextBox(), Qt::Key_Return); }},
    {"Close button", [](TMessageUI& w) { QTest::mouseClick(w.CloseButton(), Qt::LeftButton); }},
    {"title bar / owner", [](TMessageUI& w) { w.close(); }},
    {"reject", [](TMessageUI& w) { w.reject(); }},
};

TEST(MessageUI, WhileSetUpNothingClosesItAfterwardsEveryWayClosesAndEmptiesIt)
{
    for (const CloseWay& way : kCloseWays) {
        SCOPED_TRACE(way.Name);
        TMessageUI window;
        window.AddText("Measure 17");
        window.AddText("Range 2");
        window.SetUp(true);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        way.Do(window);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.TextBox()->count(), 2);

        // Once set up is off, the same attempt must hide the window and clear its list.
        window.SetUp(false);
        way.Do(window);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.TextBox()->count(), 0);
    }
}

TEST(MessageUI, SizesItselfToItsLinesAndKeepsThemWhileOpen)
{
    TMessageUI window;
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.size(), QSize(400, 300)) << "an empty list keeps the size";
    window.hide();

    window.AddText("Short line");
    window.show();
    // With one short line, show sizes the window to 282 by 121 and the list to 266 by 66. The
    // close button starts 6 pixels below the list, since bottom() + 1 is the first row under it,
    // and it shares the list's right edge.
    EXPECT_EQ(window.size(), QSize(282, 121));
    const QRect list = window.TextBox()->geometry();
    EXPECT_EQ(list.size(), QSize(266, 66));
    EXPECT_EQ(window.CloseButton()->geometry().top(), list.bottom() + 1 + 6);
    EXPECT_EQ(window.CloseButton()->geometry().right(), list.right());

    // Lines added while it is open stay with the earlier ones; showing again re-sizes.
    window.AddText(std::string(120, 'x'));
    for (int i = 0; i < 10; ++i)
        window.AddText("line " + std::to_string(i));
    window.show();
    EXPECT_EQ(window.TextBox()->count(), 12);
    window.hide();  // hidden, not closed: the lines stay, and the next show sizes to them
    window.show();
    EXPECT_GT(window.width(), 282);
    EXPECT_GT(window.height(), 121);

    // Deleting it works even while it is set up.
    QPointer<TMessageUI> owned = new TMessageUI;
    owned->SetUp(true);
    owned->show();
    delete owned.data();
    EXPECT_TRUE(owned.isNull());
}

}  // namespace
}  // namespace qv
