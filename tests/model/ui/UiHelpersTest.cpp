/*
 * Tests the UI helpers. BringOwnWindowToFront looks for a showing top-level window of a class name
 * and restores it if minimized. CropImageToContent cuts an image to the bounding box of every
 * pixel that is not opaque white, after converting other formats to ARGB32. FitTextWithEllipsis
 * shortens a text too wide for a font by putting an ellipsis inside it, keeping both ends.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include "model/ui/UiHelpers.h"

namespace qv {
namespace {

TEST(UiHelpers, BringsOnlyAShowingWindowOfTheClassToTheFront)
{
    // A hidden window of the class does not count.
    QLabel hidden("hidden");
    EXPECT_FALSE(BringOwnWindowToFront("QLabel"));
    QLineEdit edit;
    edit.show();
    EXPECT_FALSE(BringOwnWindowToFront("QLabel"));
    QLabel shown("shown");
    // A minimized window counts as showing, and the call restores it.
    shown.showMinimized();
    EXPECT_TRUE(BringOwnWindowToFront("QLabel"));
    EXPECT_FALSE(shown.isMinimized());
    EXPECT_TRUE(BringOwnWindowToFront("QLineEdit"));
    // With no window of the class, the result is false.
    EXPECT_FALSE(BringOwnWindowToFront("QDialog"));
}

TEST(UiHelpers, CropsToEverythingThatIsNotOpaqueWhite)
{
    QImage image(200, 120, QImage::Format_ARGB32);
    image.fill(0xFFFFFFFFu);
    image.setPixel(37, 20, 0xFF000000u);   // top, leftmost
    image.setPixel(150, 64, 0xFF0000FFu);  // rightmost
    // Alpha 0xFE makes this pixel content despite its white colour, so the bottom edge is row 99.
    image.setPixel(90, 99, 0xFEFFFFFFu);   // bottom: white, but not opaque
    // Content of a later row that lies between the known edges changes nothing.
    image.setPixel(100, 50, 0xFF00FF00u);
    const QImage cropped = CropImageToContent(image);
    // Edges are inclusive: columns 37 to 150 and rows 20 to 99 give 114 by 80.
    EXPECT_EQ(cropped.size(), QSize(150 - 37 + 1, 99 - 20 + 1));
    EXPECT_EQ(cropped.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(cropped.pixel(150 - 37, 64 - 20), 0xFF0000FFu);
    EXPECT_EQ(cropped.format(), QImage::Format_ARGB32);

    // A picture drawn by a painter in another format is converted first.
    QImage rgb(64, 64, QImage::Format_RGB888);
    rgb.fill(Qt::white);
    {
        QPainter p(&rgb);
        p.fillRect(QRect(10, 12, 5, 7), Qt::black);
    }
    EXPECT_EQ(CropImageToContent(rgb).size(), QSize(5, 7));

    QImage white(300, 40, QImage::Format_RGB32);
    white.fill(Qt::white);
    const QImage none = CropImageToContent(white);
    // An all-white image crops to one white pixel, not to an empty image.
    EXPECT_EQ(none.size(), QSize(1, 1));
    EXPECT_EQ(none.pixel(0, 0), 0xFFFFFFFFu);
}

TEST(UiHelpers, FitsTextWithTheFontsWidths)
{
    const QFont font("DejaVu Sans", 10);
    const QString text = "A rather long project name that does not fit the tab";
    EXPECT_EQ(FitTextWithEllipsis(QString("short"), 500, font), "short");
    const QString fitted = FitTextWithEllipsis(text, 150, font);
    EXPECT_TRUE(fitted.contains("..."));
    EXPECT_TRUE(fitted.startsWith("A rather"));
    EXPECT_TRUE(fitted.endsWith("tab"));
    EXPECT_LT(fitted.size(), text.size());
    // The fitted width may exceed 150 pixels by up to two average character widths.
    EXPECT_LE(QFontMetrics(font).horizontalAdvance(fitted), 150 + QFontMetrics(font).averageCharWidth() * 2);
}

}  // namespace
}  // namespace qv
