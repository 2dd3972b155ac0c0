/*
 * Tests for the IP decay chart view, run over one waveform project that is built on first use and
 * shared by every test in the fixture. Each test opens a view in a docking host, draws a measure
 * or a data point, and then inspects which series are visible, the state of the channel list
 * items, the chart title and the axes. The recording notifier and the error list capture the
 * messages. The legend test at the end builds its own twelve-channel project and shows it in a
 * small host.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsItem>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QValueAxis>
#include <gtest/gtest.h>

#include "controllers/TaskDataset.h"
#include "model/Errors.h"
#include "model/UserNotifier.h"
#include "support/LayoutCheck.h"
#include "support/RecordingNotifier.h"
#include "support/fixtures/ProjectDbBuilder.h"
#include "views/ChartPanel.h"
#include "views/DockableWindow.h"
#include "views/DockableWindowControl.h"
#include "views/ViewIPCurveTool.h"
#include "views/WaveformViewFixtures.h"
#include "views/ShownChartText.h"
#include "views/logic/IPCurvePoints.h"

namespace qv {
namespace {

class ViewIPCurveToolTest : public ::testing::Test {
protected:
    // The function-local static is built once and lives across tests, so a test that changes it
    // must restore it.
    static test::WaveformProject& Data()
    {
        static test::WaveformProject data;
        return data;
    }
    // Windows are closed between tests because the shared project outlives each of them.
    void TearDown() override { host.closeAllWindows(); }

    TViewIPCurveTool* Open(int taskId)
    {
        auto* view = new TViewIPCurveTool(*Data().Project, Data().Task(taskId));
        host.addPage(new TfDockableWindow(view, &host));
        host.resize(1100, 650);
        host.show();
        // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
        // void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        return view;
    }
    // Series index i is read as channel i + 1.
    static std::vector<int> Shown(TViewIPCurveTool* view)
    {
        std::vector<int> channels;
        const auto series = view->Chart()->chart()->series();
        for (int i = 0; i < series.size(); ++i)
            if (series[i]->isVisible())
                channels.push_back(i + 1);
        return channels;
    }
    // One (enabled, checked) pair per list item.
    static std::vector<std::pair<bool, bool>> Items(TViewIPCurveTool* view)
    {
        auto* list = view->findChild<QListWidget*>("cbxChannels");
        std::vector<std::pair<bool, bool>> items;
        for (int i = 0; i < list->count(); ++i)
            items.emplace_back(list->item(i)->flags().testFlag(Qt::ItemIsEnabled), list->item(i)->checkState() == Qt::Checked);
        return items;
    }

    TErrors errors;
    ScopedAppErrors scopedErrors{errors};
    test::RecordingNotifier notifier;
    ScopedNotifier scopedNotifier{notifier};
    // Declared last, so the host and its views are destroyed before the scoped notifier and error
    // sink are released.
    TDockableWindowControl host;
};

TEST_F(ViewIPCurveToolTest, DrawsEveryChannelOfTheFirstMeasure)
{
    TInternalTask& task = Data().Task(Data().MultiChannel.id);
    TViewIPCurveTool* view = Open(task.TaskId());
    EXPECT_EQ(view->Caption(), "Survey Task: " + std::to_string(task.TaskId()) + " IP decay");
    EXPECT_EQ(view->Measures(), IPMeasureList(task.Dataset()));
    // Before drawing: nothing shown, every channel item off.
    EXPECT_TRUE(Shown(view).empty());
    for (auto [enabled, checked] : Items(view))
        EXPECT_FALSE(enabled || checked);

    // With no argument the first listed measure is drawn.
    view->DrawIP();
    const int measure = std::stoi(view->Measures().front());
    EXPECT_EQ(Shown(view), (std::vector<int>{1, 2, 3, 4}));
    const auto items = Items(view);
    // The list has twelve items; only the first four, the channels that have data, are enabled and
    // checked.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(items[std::size_t(i)], std::make_pair(i < 4, i < 4)) << i;
    EXPECT_EQ(view->Chart()->chart()->title().toStdString(),
              "IP decay curves for Survey Channels Measure ID: " + std::to_string(measure) +
                  " (IP window values plotted at centre time of each window)");
    EXPECT_EQ(view->Chart()->axisX()->titleText(), "Time (ms)");
    EXPECT_EQ(view->Chart()->axisY()->titleText(), "IP values (mV/V)");
    // Eight windows, each point at its window's centre; the time axis ends with the last window.
    const std::vector<double> windows = task.getTimeWindows();
    auto* first = static_cast<QLineSeries*>(view->Chart()->chart()->series()[0]);
    ASSERT_EQ(first->count(), 8);
    // The expectation treats windows[0] as the delay before the first window and windows[1] as its
    // width, both in seconds and shown in ms.
    EXPECT_NEAR(first->at(0).x(), 1000 * (windows[0] + windows[1] / 2), 1e-9);
    double end = 0;
    for (double w : windows)
        end += 1000 * w;
    EXPECT_NEAR(view->Chart()->axisX()->max(), end, 1e-9);
    EXPECT_LE(view->Chart()->axisY()->min(), 0);
    // A series without data has its legend marker hidden.
    EXPECT_FALSE(view->Chart()->chart()->legend()->markers(view->Chart()->chart()->series()[6]).front()->isVisible());
    test::SaveScreenshot(*view, "ip_decay.png");

    // Unchecking a channel hides its curve.
    view->findChild<QListWidget*>("cbxChannels")->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(Shown(view), (std::vector<int>{1, 3, 4}));
    // Another measure from the list.
    view->findChild<QComboBox*>("cboMeasurementID")->setCurrentIndex(1);
    EXPECT_EQ(Shown(view), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_NE(view->Chart()->chart()->title().toStdString().find(
                  "Measure ID: " + std::to_string(std::stoi(view->Measures()[1])) + " "),
              std::string::npos);
}

TEST_F(ViewIPCurveToolTest, AProjectNameIsShownAsWritten)
{
    // Markup in the name must show literally in the drawn title. The name is restored before the
    // check so that a failure cannot leak into other tests.
    Data().Project->SetName("<b>x</b>");
    TViewIPCurveTool* view = Open(Data().MultiChannel.id);
    view->DrawIP();
    Data().Project->SetName("Survey");
    EXPECT_TRUE(test::ChartShowsText(view->Chart()->chart(), "IP decay curves for <b>x</b> Channels"));
}

TEST_F(ViewIPCurveToolTest, ADataPointShowsItsOwnChannelOnly)
{
    TInternalTask& task = Data().Task(Data().MultiChannel.id);
    TViewIPCurveTool* view = Open(task.TaskId());
    const TTaskDataset& ds = task.Dataset();
    int row = 0;
    // The loop relies on the shared survey having a channel 3 row.
    while (ds.Channel[std::size_t(row)] != 3)
        ++row;
    // The rows of a multi-channel data point share its id: the table names the row.
    view->DrawIPForRow(row);
    EXPECT_EQ(Shown(view), (std::vector<int>{3}));
    const auto items = Items(view);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(items[std::size_t(i)], std::make_pair(true, i == 2)) << i;
    EXPECT_NE(view->Chart()->chart()->title().toStdString().find("Measure ID: " + std::to_string(ds.MeasID[std::size_t(row)])),
              std::string::npos);

    // By id alone, the data point's first row.
    view->DrawIP(ds.DPID[std::size_t(row)]);
    EXPECT_EQ(Shown(view), (std::vector<int>{1}));

    view->DrawIP(99999999);
    ASSERT_EQ(notifier.Messages.size(), 1u);
    EXPECT_EQ(notifier.Messages[0].Text, "Data point 99999999 is not in the task");
}

// A measure id typed into the box and ended with Enter: a listed one is drawn
// and shown as its entry, one the task lacks leaves the chart empty under its
// title, and a text that is no number is refused without touching the chart.
TEST_F(ViewIPCurveToolTest, TypedMeasureIds)
{
    TViewIPCurveTool* view = Open(Data().MultiChannel.id);
    view->DrawIP();
    auto* box = view->findChild<QComboBox*>("cboMeasurementID");
    ASSERT_TRUE(box->isEditable());
    // selectAll makes the typed keys replace the current text, and Return ends the edit.
    const auto type = [&](const char* text) {
        box->lineEdit()->setFocus();
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), text);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    };
    const auto title = [&] { return view->Chart()->chart()->title().toStdString(); };
    const int second = std::stoi(view->Measures()[1]);

    type(std::to_string(second).c_str());
    EXPECT_EQ(box->currentIndex(), 1);
    EXPECT_EQ(box->currentText().toStdString(), view->Measures()[1]);
    EXPECT_NE(title().find("Measure ID: " + std::to_string(second) + " "), std::string::npos);
    EXPECT_EQ(Shown(view), (std::vector<int>{1, 2, 3, 4}));
    test::SaveScreenshot(*view, "ip_decay_typed.png");

    // 424242 is taken to be a measure id the task lacks.
    type("424242");
    EXPECT_EQ(box->currentText(), "424242");
    EXPECT_NE(title().find("Measure ID: 424242 "), std::string::npos);
    EXPECT_TRUE(Shown(view).empty());
    for (auto [enabled, checked] : Items(view))
        EXPECT_FALSE(enabled || checked);
    test::SaveScreenshot(*view, "ip_decay_typed_unknown.png");

    // The list still offers the measure drawn before.
    box->setCurrentIndex(1);
    EXPECT_EQ(Shown(view), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(notifier.Messages.empty());

    // The error count before the refused text shows that the refusal logs exactly one error.
    const int logged = errors.Count();
    type("4x");
    ASSERT_EQ(notifier.Messages.size(), 1u);
    EXPECT_EQ(notifier.Messages[0].Text, "\"4x\" is not a measurement ID.");
    EXPECT_EQ(Shown(view), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(errors.Count(), logged + 1);
}

TEST_F(ViewIPCurveToolTest, ValueAxisByHand)
{
    TViewIPCurveTool* view = Open(Data().DipoleDipole.id);
    view->DrawIP();
    test::SaveScreenshot(*view, "ip_decay_dipoles.png");
    const double end = view->Chart()->axisX()->max();
    view->findChild<QCheckBox*>("cbYAxisUserDefined")->click();
    auto* min = view->findChild<QLineEdit*>("edtMinY");
    auto* max = view->findChild<QLineEdit*>("edtMaxY");
    // Min 5 above max 1 is refused with a warning.
    min->setText("5");
    max->setText("1");
    view->findChild<QPushButton*>("btnReset")->click();
    ASSERT_EQ(notifier.Messages.size(), 1u);
    EXPECT_EQ(notifier.Messages[0].Kind, TMessageKind::mkWarning);

    min->setText("-1");
    max->setText("4o0");
    // The time axis is set by hand to show that a reset of a user-defined value axis leaves it
    // alone.
    view->Chart()->axisX()->setRange(10, 50);
    view->findChild<QPushButton*>("btnReset")->click();
    // The max field is rewritten to "40", and the value axis takes -1 to 40.
    EXPECT_EQ(max->text(), "40");
    EXPECT_DOUBLE_EQ(view->Chart()->axisY()->min(), -1);
    EXPECT_DOUBLE_EQ(view->Chart()->axisY()->max(), 40);
    EXPECT_DOUBLE_EQ(view->Chart()->axisX()->min(), 10) << "the time axis stays";

    // Automatic again: the whole decay and 0.
    view->findChild<QCheckBox*>("cbYAxisUserDefined")->click();
    // Back on automatic, reset restores the whole time range from 0 to the end of the last window.
    view->findChild<QPushButton*>("btnReset")->click();
    EXPECT_DOUBLE_EQ(view->Chart()->axisX()->min(), 0);
    EXPECT_DOUBLE_EQ(view->Chart()->axisX()->max(), end);
    EXPECT_LE(view->Chart()->axisY()->min(), 0);
}

// Twelve receiver channels in the tab of the smallest main window: the view
// scrolls rather than squeeze the chart, and the legend beside the plot has
// room for every entry (Qt Charts cuts the entries that do not fit).
TEST(ViewIPCurveToolLegend, EveryEntryHasRoomInTheTabOfTheSmallestWindow)
{
    TErrors errors;
    ScopedAppErrors scopedErrors{errors};
    test::RecordingNotifier notifier;
    ScopedNotifier scopedNotifier{notifier};
    const auto folder = test::makeTempFolder("twelve_channels");
    {
        test::ProjectDbBuilder b(folder / "project.db");
        test::SurveyOptions o;
        o.electrodes = 16;
        o.ipWindows = 8;
        o.receiverChannels = 12;
        test::SurveyWriter(b).Add(test::SurveyKind::MultiChannel, "Channels", o);
    }
    TInternalProject project(folder, folder / "project.db");
    project.InitTasks();
    TDockableWindowControl host;
    // 340 by 330 is the tab size this test uses for the smallest main window.
    host.resize(340, 330);
    auto* view = new TViewIPCurveTool(project, *project.Tasks().front());
    host.addPage(new TfDockableWindow(view, &host));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    view->DrawIP();
    // Several event passes let the chart and legend finish their layout.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();

    QLegend* legend = view->Chart()->chart()->legend();
    int shown = 0;
    for (QLegendMarker* marker : legend->markers())
        shown += marker->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 12);
    // Each entry is a graphics item of Qt Charts' own under the legend.
    const QList<QGraphicsItem*> top = legend->childItems();
    std::vector<QGraphicsItem*> items(top.begin(), top.end());
    int entries = 0;
    // Appending children while walking by index visits every descendant breadth first. An index is
    // used because push_back may reallocate the vector.
    for (std::size_t i = 0; i < items.size(); ++i) {
        for (QGraphicsItem* child : items[i]->childItems())
            items.push_back(child);
        // Visible items of type UserType are counted as entries. Each must lie within the legend's
        // geometry, widened by one pixel on every side.
        if (items[i]->type() != QGraphicsItem::UserType || !items[i]->isVisible())
            continue;
        ++entries;
        EXPECT_TRUE(legend->geometry().adjusted(-1, -1, 1, 1).contains(items[i]->sceneBoundingRect()))
            << "entry " << entries << " lies outside the legend";
    }
    EXPECT_EQ(entries, 12);
    // Every layout fault found in the host fails the test.
    for (const std::string& fault : test::LayoutFaults(host))
        ADD_FAILURE() << fault;
}

}  // namespace
}  // namespace qv
