/*
 * Tests TElectrodeContactTestViewerTool on a generated project of four tasks with nine contact
 * tests each, whose electrodes vary along one, two, three or no axes. Depending on which axes
 * vary, the tool shows a bar chart or a tower chart and fills the axis choice. Further cases cover
 * text and PNG export through the recording dialogs, pictures drawn on white, tower tooltips under
 * the tab host's hint rule, and the tower chart's hover text and drag rotation on its own.
 * ViewFixture supplies the host, dialogs, notifier, Dock and Screenshot used here.
 */
#include <gtest/gtest.h>

#include <QChart>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QToolTip>
#include <QValueAxis>

#include "model/TextFile.h"
#include "views/ChartPanel.h"
#include "views/ElectrodeContactTestTowerChart.h"
#include "views/ElectrodeContactTestViewerTool.h"
#include "views/ProjectSummaryFixtures.h"
#include "views/ShownChartText.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::ProjectDbBuilder;

// Tasks by the axes their tested electrodes span: 1 along X (one electrode
// without contact), 2 over X and Y, 3 over X, Y and Z, 4 all at one point.
fs::path WriteContactProject()
{
    const fs::path folder = test::makeTempFolder("contact");
    ProjectDbBuilder b(folder / "project.db");
    for (int task = 1; task <= 4; ++task) {
        b.task(task, "Line " + std::to_string(task), "2026-05-14 09:30:00", {1, 1, 1}, 3);
        b.station(task, task, 1, {0, 0, 0}, "2026-05-14 09:30:00");
    }
    const double r[] = {1234.567, 800, 0, 2500, 1500, 950, 610, 3100, 1800};
    for (int i = 0; i < 9; ++i) {
        // i % 3 and i / 3 lay the nine electrodes on a 3 by 3 grid, 2.5 m apart in X and 5 m in Y;
        // for example i = 5 gives x = 5, y = 5.
        const double x = i % 3 * 2.5, y = i / 3 * 5.0;
        // Task 1 spaces electrodes 2.5 m apart along X only; r[2] is 0, giving the electrode
        // without contact at x = 5.
        b.contact(1, 1, {2.5 * i, 0, 0}, "2026-05-14 09:20:00", 4, r[i], 0.005, i + 1);
        b.contact(2, 2, {x, y, 0}, "2026-05-14 09:20:00", 4, r[i] + 100, 0.005, i + 1);
        // Z also drops 0.5 m per electrode, so all three axes vary.
        b.contact(3, 3, {x, y, -0.5 * i}, "2026-05-14 09:20:00", 4, r[i] + 100, 0.005, i + 1);
        // Every electrode of task 4 sits at (1, 1, 1), so no axis varies.
        b.contact(4, 4, {1, 1, 1}, "2026-05-14 09:20:00", 4, 1000, 0.005, i + 1);
    }
    b.Close();
    return folder;
}

struct ContactViewTest : ::testing::Test, test::ViewFixture {
    // Each test writes its own project into a fresh folder.
    std::unique_ptr<TInternalProject> project = test::OpenProject(WriteContactProject(), "Survey");
    // The host belongs to the ViewFixture base, which is destroyed after this class's project
    // member, so the views are closed here first.
    void TearDown() override { host.closeAllWindows(); }

    TElectrodeContactTestViewerTool* Open(int taskIndex)
    {
        return Dock(new TElectrodeContactTestViewerTool(project.get(), taskIndex));
    }
    static std::vector<std::string> Entries(TElectrodeContactTestViewerTool* v)
    {
        std::vector<std::string> out;
        for (int i = 0; i < v->ComboBox1->count(); ++i)
            out.push_back(v->ComboBox1->itemText(i).toStdString());
        return out;
    }
    static void Choose(TElectrodeContactTestViewerTool* v, int index)
    {
        v->ComboBox1->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which only a user's choice fires, so the test
        // emits it to reach the tool's handler.
        emit v->ComboBox1->activated(index);
    }
};

TEST_F(ContactViewTest, ElectrodesAlongOneAxisShowBars)
{
    auto* v = Open(0);
    EXPECT_EQ(v->Caption(), "Survey Task: 1 Electrode Contact");
    EXPECT_EQ(v->getHint(), "Line 1");
    // Only X varies in task 1, so the one entry leaves nothing to choose and the zoom controls
    // stay off.
    EXPECT_EQ(Entries(v), (std::vector<std::string>{"X"}));
    EXPECT_FALSE(v->ComboBox1->isEnabled());
    EXPECT_FALSE(v->TrackBar1->isEnabled());
    EXPECT_FALSE(v->lblZoom->isEnabled());
    EXPECT_EQ(v->ShownChart(), v->Chart1);
    EXPECT_EQ(v->Chart1->axisX()->titleText().toStdString(), "Electrode Position X [m]");
    // The nine resistances sum to 12494.567, and 12494.567 / 9 ≈ 1388, shown as 1390, so the zero
    // of the electrode without contact is counted in the mean.
    EXPECT_EQ(v->ChartTitle().substr(0, 33), "Survey - Line 1  (mean = 1390ohm,");
    // The electrode without contact is marked (and explained), not drawn on the log axis.
    EXPECT_TRUE(v->Chart1->chart()->legend()->isVisible());
    EXPECT_EQ(v->Chart1->chart()->series().size(), 2);
    Screenshot("contact-bars-fixture");
}

TEST(ContactViewTitle, AProjectNameIsShownAsWritten)
{
    test::ViewFixture f;
    auto project = test::OpenProject(WriteContactProject(), "<b>x</b>");
    auto* v = f.Dock(new TElectrodeContactTestViewerTool(project.get(), 0));
    f.host.show();
    // ChartShowsText looks for the literal characters, so the name's markup must not be
    // interpreted.
    EXPECT_TRUE(test::ChartShowsText(v->Chart1->chart(), "<b>x</b> - Line 1"));
    f.host.closeAllWindows();
}

TEST_F(ContactViewTest, AChoiceOfAxesAlwaysStartsLogarithmic)
{
    auto* v = Open(2);
    // With all three axes varying, each pair of them is offered.
    EXPECT_EQ(Entries(v), (std::vector<std::string>{"X + Y", "X + Z", "Y + Z"}));
    EXPECT_TRUE(v->ComboBox1->isEnabled());
    EXPECT_TRUE(v->TrackBar1->isEnabled());
    EXPECT_EQ(v->ShownChart(), v->Towers);
    // The first entry, X + Y, marks X and Y with 1.
    EXPECT_EQ(v->ActiveDimension(), (TPosition{1, 1, 0}));

    v->RadioButton2->setChecked(true);
    EXPECT_FALSE(v->Towers->logarithmic());
    v->TrackBar1->setValue(150);
    EXPECT_EQ(v->Towers->zoomPercent(), 150);
    // After switching to linear and zooming to 150, picking "Y + Z" must bring back logarithmic
    // and 100.
    Choose(v, 2);
    EXPECT_EQ(v->ActiveDimension(), (TPosition{0, 1, 1}));
    EXPECT_EQ(v->BottomAxisTitle(), "Electrode Position Y [m]");
    EXPECT_EQ(v->DepthAxisTitle(), "Electrode Position Z [m]");
    EXPECT_TRUE(v->RadioButton1->isChecked());
    EXPECT_TRUE(v->Towers->logarithmic());
    EXPECT_EQ(v->TrackBar1->value(), 100);
    Choose(v, 0);
    EXPECT_EQ(v->BottomAxisTitle(), "Electrode Position X [m]");
    EXPECT_EQ(v->DepthAxisTitle(), "Electrode Position Y [m]");

    auto* plane = Open(1);
    EXPECT_EQ(Entries(plane), (std::vector<std::string>{"X + Y"}));
    // Task 2 varies only X and Y: one entry leaves nothing to choose, but the towers still zoom.
    EXPECT_FALSE(plane->ComboBox1->isEnabled());
    EXPECT_TRUE(plane->TrackBar1->isEnabled());
    EXPECT_EQ(plane->ShownChart(), plane->Towers);
    Screenshot("contact-towers-fixture");
}

TEST_F(ContactViewTest, ExportsWriteTheTestAndThePicture)
{
    auto* v = Open(0);
    const fs::path dir = test::makeTempFolder("out");
    // The answers are taken in order: the text path for ExportAsText, then the PNG path.
    dialogs.Answers = {(dir / "contact.txt").string(), (dir / "chart.png").string()};
    v->ExportAsText();
    v->ExportAsPng();
    ASSERT_EQ(dialogs.Requests.size(), 2u);
    EXPECT_EQ(dialogs.Requests[0].Filter, "Electrode Test Data in Text File|*.txt");
    EXPECT_EQ(dialogs.Requests[1].Filter, "Portable Network Graphics file|*.png");
    const std::string text = ReadFileBytes(dir / "contact.txt");
    const std::vector<std::string> lines = SplitLines(text);
    // A header and one row for each of the nine electrodes.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "X[m]\tY[m]\tZ[m]\tRc[ohm]\tItest[A]");
    // 1234.567 is written with one decimal.
    EXPECT_EQ(lines[1], "0\t0\t0\t1234.6\t0.005");
    // Row 3 is electrode index 2, at x = 5 with resistance 0.
    EXPECT_EQ(lines[3], "5\t0\t0\t0\t0.005");
    EXPECT_NE(text.find("\r\n"), std::string::npos);
    QImage png(QString::fromStdString((dir / "chart.png").string()));
    EXPECT_EQ(png.size(), v->ShownChart()->size());

    // A file that cannot be written: the user is told.
    dialogs.Answers = {(dir / "missing" / "c.txt").string()};
    v->ExportAsText();
    ASSERT_FALSE(notifier.Messages.empty());
    EXPECT_EQ(notifier.Messages.back().Text.substr(0, 35), "The contact test was not exported: ");
}

TEST_F(ContactViewTest, TowersPictureIsTakenOnWhiteAndTheBackgroundRestored)
{
    auto* v = Open(1);
    // A non-white background shows whether the picture replaced it.
    v->Towers->setBackgroundColor(QColor(10, 20, 30));
    v->Towers->resize(500, 300);
    const QImage image = v->ChartImage();
    EXPECT_EQ(image.size(), QSize(500, 300));
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white));
    EXPECT_EQ(v->Towers->backgroundColor(), QColor(10, 20, 30));
}

TEST_F(ContactViewTest, ElectrodesAtOnePointShowAnEmptyChartThatStillExports)
{
    auto* v = Open(3);
    // No axis varies, so there is no axis choice and the bar chart holds no series.
    EXPECT_TRUE(Entries(v).empty());
    // With nothing to plot, the title is just the line name.
    EXPECT_EQ(v->ChartTitle(), "Line 4");
    EXPECT_EQ(v->ShownChart(), v->Chart1);
    EXPECT_TRUE(v->Chart1->chart()->series().isEmpty());
    const fs::path dir = test::makeTempFolder("out");
    dialogs.Answers = {(dir / "c.txt").string(), (dir / "c.png").string()};
    v->ExportAsText();
    v->ExportAsPng();
    // The text export still writes the header and all nine rows.
    EXPECT_EQ(SplitLines(ReadFileBytes(dir / "c.txt")).size(), 10u);
    EXPECT_TRUE(fs::exists(dir / "c.png"));
    EXPECT_TRUE(notifier.Messages.empty());
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The tab host swallows every hint outside its tabs; the towers still name
// themselves when the mouse rests on one, and other hints stay swallowed.
TEST_F(ContactViewTest, ARestingMouseNamesTheTowerUnderTheTabHostsHintRule)
{
    auto* v = Open(1);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    TElectrodeContactTestTowerChart* chart = v->Towers;
    ASSERT_EQ(v->ShownChart(), chart);
    QPoint over;
    QString expected;
    // Scans in steps of 4 pixels for the first point over a tower, then aims 2 pixels further in,
    // so the text is read again at that point.
    for (int y = 0; y < chart->height() && expected.isEmpty(); y += 4)
        for (int x = 0; x < chart->width() && expected.isEmpty(); x += 4)
            if (!(expected = chart->towerTextAt({x, y})).isEmpty())
                over = {x + 2, y + 2};
    ASSERT_FALSE(expected.isEmpty());
    expected = chart->towerTextAt(over);
    ASSERT_TRUE(expected.startsWith("Electrode "));

    QTest::mouseMove(chart, over);
    // The tip appears only after the mouse rests, so the wait allows up to 5 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QToolTip::isVisible() && QToolTip::text() == expected; }, 5000))
        << "tip: " << QToolTip::text().toStdString();
    if (const char* folder = std::getenv("QV_SCREENSHOTS")) {
        // The tip is a window of its own: laid over the host's picture.
        QImage picture = host.grab().toImage();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible()) {
                QPainter p(&picture);
                // The tip's global position is made relative to the host's top-left corner.
                p.drawPixmap(w->pos() - host.mapToGlobal(QPoint(0, 0)), w->grab());
            }
        picture.save(QString::fromLocal8Bit(folder) + "/contact-tower-tip.png");
    }

    // Off the towers the tip goes.
    QTest::mouseMove(chart, QPoint(2, 2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QToolTip::isVisible(); }, 5000));

    // Any other widget's hint is still held back by the host.
    v->ComboBox1->setToolTip(QStringLiteral("held back"));
    QHelpEvent help(QEvent::ToolTip, QPoint(3, 3), v->ComboBox1->mapToGlobal(QPoint(3, 3)));
    QApplication::sendEvent(v->ComboBox1, &help);
    QTest::qWait(100);
    // Only a tip with this widget's text counts; another tip may still be visible.
    EXPECT_FALSE(QToolTip::isVisible() && QToolTip::text() == "held back");
}

TEST(ElectrodeContactTestTowerChart, HoverNamesTheTowerAndDraggingTurnsTheChart)
{
    TElectrodeContactTestTowerChart chart;
    chart.resize(600, 400);
    // One tower with a resistance, and one marked with -1, whose text reports no contact.
    for (const auto& [r, marked, text] : {std::tuple{900.0, false, "Electrode 7: 900 ohm"},
                                          std::tuple{-1.0, true, "Electrode 7: no contact (-1 ohm)"}}) {
        TContactPoint p;
        p.Resistance = r;
        p.Marked = marked;
        p.Electrode = 7;
        chart.setData({p}, QStringLiteral("U"), QStringLiteral("V"));
        QString found;
        // A 5-pixel grid is searched for any point over the single tower.
        for (int y = 0; y < 400 && found.isEmpty(); y += 5)
            for (int x = 0; x < 600 && found.isEmpty(); x += 5)
                found = chart.towerTextAt(QPoint(x, y));
        EXPECT_EQ(found.toStdString(), text);
    }
    EXPECT_TRUE(chart.towerTextAt(QPoint(2, 2)).isEmpty());

    QTest::mousePress(&chart, Qt::LeftButton, {}, QPoint(100, 100));
    // Built by hand with the left button held, since QTest::mouseMove sends no buttons.
    QMouseEvent move(QEvent::MouseMove, QPointF(140, 90), chart.mapToGlobal(QPointF(140, 90)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(&chart, &move);
    QTest::mouseRelease(&chart, Qt::LeftButton, {}, QPoint(140, 90));
    // The angles follow from the chart's starting view and the drag of 40 pixels right and 10
    // pixels up.
    EXPECT_EQ(chart.rotation(), 350);
    EXPECT_EQ(chart.elevation(), 341);
}

}  // namespace
}  // namespace qv
