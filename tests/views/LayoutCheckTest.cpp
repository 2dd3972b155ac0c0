/*
 * Tests LayoutFaults by building small windows and checking what it reports. The first test runs a
 * table of cases. Each case builds children into a fresh 300x200 window, shows it and flushes
 * posted events. It then expects either no fault or exactly one whose text contains a given
 * fragment. The second test passes a work area in LayoutCheckOptions and checks a part against its
 * window's edge and the window against that area.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

#include "support/LayoutCheck.h"

namespace qv::test {
namespace {

// Small windows with one fault each, and the ways of fitting the checker must accept.
TEST(LayoutCheck, FindsWhatAUserCannotSeeAndAcceptsWhatScrolls)
{
    // One table row: a name that SCOPED_TRACE attaches to failures, a builder that adds children
    // to the window, and the expected fault fragment.
    struct Case {
        const char* what;
        std::function<void(QWidget&)> build;
        const char* fault;  // a part of the one fault expected; nullptr: none
    };
    const Case cases[] = {
        {"two buttons side by side",
         [](QWidget& w) {
             auto* layout = new QVBoxLayout(&w);
             layout->addWidget(new QPushButton(QStringLiteral("One"), &w));
             layout->addWidget(new QPushButton(QStringLiteral("Two"), &w));
         },
         nullptr},
        {"a button placed on another",
         [](QWidget& w) {
             (new QPushButton(QStringLiteral("Under"), &w))->setGeometry(10, 10, 100, 30);
             (new QPushButton(QStringLiteral("Over"), &w))->setGeometry(60, 20, 100, 30);
         },
         "\"Under\" lies on QPushButton \"Over\""},
        {"two buttons touching by a frame line",
         [](QWidget& w) {
             (new QPushButton(QStringLiteral("Left"), &w))->setGeometry(10, 10, 100, 30);
             (new QPushButton(QStringLiteral("Right"), &w))->setGeometry(108, 10, 100, 30);
         },
         nullptr},
        {"a button past the window's edge",
         [](QWidget& w) { (new QPushButton(QStringLiteral("Cut"), &w))->setGeometry(250, 10, 100, 30); },
         "\"Cut\" is cut by the edge"},
        {"a label narrower than its text",
         [](QWidget& w) {
             (new QLabel(QStringLiteral("Integration Time (s) for IP Windows"), &w))->setGeometry(10, 10, 60, 20);
         },
         "is squeezed to 60x20"},
        {"a panel held at no width on purpose",
         [](QWidget& w) {
             auto* label = new QLabel(QStringLiteral("95%"), &w);
             // A fixed width of zero is expected to pass, though "95%" needs more room: a control
             // held at no width is taken as meant, not squeezed.
             label->setFixedWidth(0);
             label->move(10, 10);
         },
         nullptr},
        {"a long list in a scroll area",
         [](QWidget& w) {
             auto* scroll = new QScrollArea(&w);
             // The scroll area fills the window; the 30 check boxes stand taller than 200 pixels
             // but can be scrolled to, so no fault is expected.
             scroll->setGeometry(0, 0, 300, 200);
             // The content has no parent until setWidget hands it to the scroll area.
             auto* content = new QWidget;
             auto* layout = new QVBoxLayout(content);
             for (int i = 0; i < 30; ++i)
                 layout->addWidget(new QCheckBox(QStringLiteral("Column %1").arg(i), content));
             scroll->setWidget(content);
         },
         nullptr},
        {"a scroll area that cannot scroll sideways to its content",
         [](QWidget& w) {
             auto* scroll = new QScrollArea(&w);
             scroll->setGeometry(0, 0, 120, 200);
             // A resizable content fitted to 120 pixels, with the sideways scroll bar off, leaves
             // the two buttons side by side with no way to reach what does not fit.
             scroll->setWidgetResizable(true);
             scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
             auto* content = new QWidget;
             auto* layout = new QHBoxLayout(content);
             layout->addWidget(new QPushButton(QStringLiteral("Select All"), content));
             layout->addWidget(new QPushButton(QStringLiteral("Select None"), content));
             scroll->setWidget(content);
         },
         "which cannot scroll sideways"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh window for each case; the children parented to it are destroyed with it at the
        // end of the iteration.
        QWidget window;
        window.setObjectName(QStringLiteral("window"));
        window.resize(300, 200);
        c.build(window);
        window.show();
        // Delivers posted layout requests so that child geometries are set before the check.
        QCoreApplication::sendPostedEvents();
        const std::vector<std::string> faults = LayoutFaults(window);
        std::string all;
        for (const std::string& f : faults)
            all += f + "\n";
        if (!c.fault) {
            EXPECT_TRUE(faults.empty()) << all;
        } else {
            // ASSERT returns from the whole test, so a miscount here skips the remaining cases.
            ASSERT_EQ(faults.size(), 1u) << all;
            EXPECT_NE(faults[0].find(c.fault), std::string::npos) << all;
        }
    }
}

// A window must lie inside the work area; a docked part inside its window.
TEST(LayoutCheck, WindowsLieInsideTheWorkAreaAndPartsInsideTheirWindow)
{
    QWidget window;
    window.setGeometry(100, 100, 400, 300);
    auto* part = new QWidget(&window);
    // The part spans x 300 to 499 in a window 400 wide, so it passes its window's right edge by
    // 100.
    part->setGeometry(300, 0, 200, 100);
    window.show();
    LayoutCheckOptions options;
    options.workArea = QRect(0, 0, 1024, 600);
    const auto partFaults = LayoutFaults(*part, options);
    ASSERT_EQ(partFaults.size(), 1u);
    EXPECT_NE(partFaults[0].find("is cut by the edge of its window"), std::string::npos) << partFaults[0];
    // Once hidden, the part is no longer reported, and the window at 100,100 sized 400x300 fits
    // inside 1024x600.
    part->hide();
    EXPECT_TRUE(LayoutFaults(window, options).empty());
    // The window's right edge reaches x 500, past the new width of 450.
    options.workArea = QRect(0, 0, 450, 600);
    const auto windowFaults = LayoutFaults(window, options);
    ASSERT_EQ(windowFaults.size(), 1u);
    EXPECT_NE(windowFaults[0].find("does not lie inside the work area 450x600+0+0"), std::string::npos)
        << windowFaults[0];
}

}  // namespace
}  // namespace qv::test
