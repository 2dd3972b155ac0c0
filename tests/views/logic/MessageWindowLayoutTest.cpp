#include <gtest/gtest.h>

#include "views/logic/MessageWindowLayout.h"

namespace qv {
namespace {

TEST(MessageWindowLayout, ClientSizeFollowsTheLinesWithinTheScreen)
{
    struct Case {
        int Widest, Height;
        TPixelSize Available, Want;
    };
    const Case cases[] = {
        {160, 3 * 16, {}, {282, 121}},    // three short lines: the default size
        {480, 10 * 16, {}, {512, 231}},   // ten lines of 60 characters
        {249, 49, {}, {282, 121}},        // just below both thresholds
        {250, 50, {}, {282, 121}},        // at them: text plus margins
        {251, 51, {}, {283, 122}},
        {4000, 1000 * 16, {1600, 900}, {1600, 900}},  // bounded by the screen; the list scrolls
        {100, 20, {200, 100}, {282, 121}},             // never below the default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Widest << "x" << c.Height);
        EXPECT_EQ(MessageClientSize(c.Widest, c.Height, c.Available), c.Want);
    }
}

TEST(MessageWindowLayout, ListKeepsItsMinimumAndTheButtonSitsBelowItOnTheRight)
{
    const TMessageLayout big = MessageLayout({512, 231}, 75);
    EXPECT_EQ(big.ListWidth, 496);
    EXPECT_EQ(big.ListHeight, 176);
    EXPECT_EQ(big.ButtonTop, kMessageMargin + 176 + 6);
    EXPECT_EQ(big.ButtonLeft + 75, kMessageMargin + 496);

    const TMessageLayout tiny = MessageLayout({100, 40}, 75);
    EXPECT_EQ(tiny.ListWidth, 250);
    EXPECT_EQ(tiny.ListHeight, 50);
    EXPECT_EQ(tiny.ButtonTop, kMessageMargin + 50 + 6);
}

}  // namespace
}  // namespace qv
