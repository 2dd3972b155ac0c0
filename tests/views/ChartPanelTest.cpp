/*
 * Tests TChartPanel on a sine wave of two million samples: the drawn series is thinned to a few
 * points per pixel column and rebuilt whenever the X range changes, through rubber-band zoom,
 * middle-button panning and direct range changes. Further tests cover the right axis and legend
 * following series visibility, legend names left uncut at several widths, and PNG and clipboard
 * pictures drawn on white. Before each fixture test, a 900-pixel-wide panel is built and shown.
 */
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QTest>
#include <QValueAxis>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

#include "support/RecordingDialogs.h"
#include "views/ChartPanel.h"
#include "views/ShownChartText.h"

namespace qv {
namespace {

struct ChartPanelFixture : ::testing::Test {
    TChartPanel panel;
    QLineSeries* wave = nullptr;
    // This many samples make the thinning measurable, since the raw series would hold far more
    // than four points per column.
    static constexpr std::size_t kSamples = 2'000'000;

    void SetUp() override
    {
        panel.resize(900, 500);
        wave = panel.addLineSeries("Channel 1");
        TSeriesSamples s;
        s.DX = 1;
        s.Y.resize(kSamples);
        // With i / 50 the period is about 314 samples, so even a narrow strip holds whole waves
        // and the visible extent peaks near 1.
        for (std::size_t i = 0; i < kSamples; ++i)
            s.Y[i] = std::sin(static_cast<double>(i) / 50.0);
        panel.setSamples(wave, std::move(s));
        // DX is 1, so sample indices are X values and this range covers every sample.
        panel.axisX()->setRange(0, kSamples - 1);
        panel.axisY()->setRange(-1.5, 1.5);
        panel.show();
        // The plot area that the mouse steps read is laid out only once the panel is shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }
};

TEST_F(ChartPanelFixture, LongSeriesAreDrawnThroughTheirEnvelopeAndZoomReachesEverySample)
{
    // Zoomed out, the chart holds a few points per pixel column, not the samples.
    EXPECT_LE(wave->count(), 4 * 900 + 2);
    EXPECT_GT(wave->count(), 100);

    // A rubber band over a narrow strip zooms in and the envelope follows.
    int userChanges = 0;
    QObject::connect(&panel, &TChartPanel::axesChangedByUser, [&] { ++userChanges; });
    const QRectF area = panel.chart()->plotArea();
    const QPoint from(static_cast<int>(area.left() + area.width() * 0.5), static_cast<int>(area.top() + 5));
    QTest::mousePress(panel.viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(panel.viewport(), from + QPoint(2, 100));
    // A strip 2 pixels wide is far under a hundredth of the plot width, which the span check below
    // relies on.
    QTest::mouseRelease(panel.viewport(), Qt::LeftButton, {}, from + QPoint(2, 100));
    EXPECT_EQ(userChanges, 1);
    const double span = panel.axisX()->max() - panel.axisX()->min();
    // kSamples / 100 is 20000 X units.
    ASSERT_LT(span, kSamples / 100.0);
    const double zoomMin = panel.axisX()->min();
    // The envelope now covers only the zoomed range.
    EXPECT_LE(wave->count(), 4 * 900 + 2);
    // Point 0 is the neighbour before the range, so point 1 must lie within the first hundredth of
    // the span.
    EXPECT_LT(wave->at(1).x(), panel.axisX()->min() + span / 100);
    EXPECT_GT(wave->at(wave->count() - 2).x(), panel.axisX()->max() - span / 100);
    // Closer in, every sample of the range is in the chart, with one neighbour on each side.
    panel.axisX()->setRange(1000, 1999);
    // The range 1000 to 1999 holds 1000 samples; adding one neighbour on each side gives 1002
    // points, and point 1 is sample 1000 itself.
    ASSERT_EQ(wave->count(), 1002);
    EXPECT_EQ(wave->at(1), QPointF(1000, panel.samples(wave)->Y[1000]));
    panel.axisX()->setRange(zoomMin, zoomMin + span);
    // Going back to the wide zoomed range forces a full rebuild, which must take under a second.
    EXPECT_LT(panel.lastRefreshMs(), 1000.0);

    // A right click opens the menu and does not zoom out.
    QMenu menu;
    menu.addAction("Copy to clipboard");
    panel.setPopupMenu(&menu);
    QTest::mouseClick(panel.viewport(), Qt::RightButton, {}, from);
    // An unchanged span shows the right click did not zoom.
    EXPECT_DOUBLE_EQ(panel.axisX()->max() - panel.axisX()->min(), span);
    EXPECT_TRUE(menu.isVisible());
    menu.hide();

    // The middle button moves the plot sideways by the distance dragged.
    const double before = panel.axisX()->min();
    QTest::mousePress(panel.viewport(), Qt::MiddleButton, {}, from);
    // QTest::mouseMove sends no held buttons, so this move is built by hand with the middle button
    // pressed; otherwise it would not be seen as a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(-100, 0)), panel.viewport()->mapToGlobal(QPointF(from + QPoint(-100, 0))),
                     Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(panel.viewport(), &move);
    QTest::mouseRelease(panel.viewport(), Qt::MiddleButton, {}, from + QPoint(-100, 0));
    // A 100-pixel drag moves the range by 100 / plot width of the span; with a plot 800 pixels
    // wide and a span of 10000 that is 1250, allowing 2% of the span either way.
    EXPECT_NEAR(panel.axisX()->min() - before, span * 100 / area.width(), span * 0.02);
    // The pan counts as the second user change, after the rubber-band zoom.
    EXPECT_EQ(userChanges, 2);
}

TEST_F(ChartPanelFixture, RightAxisAndLegendFollowTheSeriesShown)
{
    EXPECT_FALSE(panel.axisY2()->isVisible());
    QLineSeries* current = panel.addLineSeries("Tx Current", true);
    EXPECT_TRUE(panel.axisY2()->isVisible());
    EXPECT_TRUE(current->attachedAxes().contains(panel.axisY2()));
    panel.setSeriesVisible(current, false);
    EXPECT_FALSE(panel.axisY2()->isVisible());
    EXPECT_FALSE(panel.chart()->legend()->markers(current).front()->isVisible());
    panel.setSeriesVisible(wave, false);
    TSeriesExtent e;
    // With every series hidden there is no extent to report.
    EXPECT_FALSE(panel.visibleExtent(e));
    panel.setSeriesVisible(wave, true);
    ASSERT_TRUE(panel.visibleExtent(e));
    // The sine's peak is 1.
    EXPECT_NEAR(e.YMax, 1.0, 1e-6);
}

TEST(ChartPanelLegend, EveryNameShowsInFullAtEveryWidth)
{
    // The entries of the waveform view: the transmitter and six channels.
    TChartPanel panel;
    panel.chart()->legend()->setAlignment(Qt::AlignBottom);
    QStringList names{"Tx Current", "Tx Voltage"};
    for (int c = 1; c <= 6; ++c)
        names << "Channel " + QString::number(c);
    for (const QString& name : names)
        panel.addLineSeries(name, name == "Tx Current");
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    for (const int width : {300, 420, 560, 700, 850, 1000, 1400}) {
        panel.resize(width, 420);
        // Lets the legend lay out at the new width before its text is looked for.
        QApplication::processEvents();
        for (const QString& name : names)
            EXPECT_TRUE(test::ChartShowsText(panel.chart(), name))
                << "\"" << name.toStdString() << "\" is cut at a width of " << width;
    }
    // Where one row holds them all, the legend stays below the plot.
    EXPECT_EQ(panel.chart()->legend()->alignment(), Qt::AlignBottom);
}

TEST_F(ChartPanelFixture, PicturesAreTakenOnWhiteAtTheSizeOnScreen)
{
    // A dark background makes it visible whether the picture was drawn on white.
    panel.chart()->setBackgroundBrush(Qt::darkGray);
    test::RecordingDialogs dialogs;
    ScopedDialogs scoped(dialogs);
    const std::string path = (std::filesystem::temp_directory_path() / "chart.png").string();
    // The one queued answer becomes the path the save dialog returns.
    dialogs.Answers.push_back(path);
    panel.askAndSavePng("proposed.png");
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Filter, "Portable Network Graphics File|*.png");
    EXPECT_EQ(dialogs.Requests[0].FileName, "proposed.png");
    QImage saved(QString::fromStdString(path));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), panel.size());
    // Pixel (3, 3) lies in the corner outside the plot, where only the background shows.
    EXPECT_EQ(saved.pixelColor(3, 3), QColor(Qt::white));
    EXPECT_EQ(panel.chart()->backgroundBrush().color(), QColor(Qt::darkGray)) << "the colour is restored";

    panel.copyToClipboard();
    // The clipboard picture must follow the same rules as the saved file.
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), panel.size());
    EXPECT_EQ(copied.pixelColor(3, 3), QColor(Qt::white));
}

}  // namespace
}  // namespace qv
