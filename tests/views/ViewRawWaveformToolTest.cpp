/*
 * Drives the full-waveform view inside a dockable host window against one shared sample project.
 * It checks what the chart draws, and how the filename list, channel list, averaging and axis
 * controls change it. It also checks where exports may be written, how the view opens on a data
 * point, and how it copes with unreadable or missing recordings. Each test opens the view through
 * Open, reaches its controls by object name through Child, and reads user messages and file-dialog
 * requests from the recording notifier and dialogs the fixture installs. Tests that break a file
 * or move the raw-data path put it back before asserting, since every test shares the same
 * project.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTextLayout>
#include <QValueAxis>
#include <fstream>
#include <gtest/gtest.h>

#include "model/AppIni.h"
#include "model/Errors.h"
#include "model/TextFile.h"
#include "model/UserNotifier.h"
#include "support/RecordingDialogs.h"
#include "support/RecordingNotifier.h"
#include "views/ChartPanel.h"
#include "views/DockableWindow.h"
#include "views/DockableWindowControl.h"
#include "views/MessageUI.h"
#include "views/ViewRawWaveformTool.h"
#include "views/WaveformViewFixtures.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh ini file and cleared messages, and the error, notifier and dialog scopes
// install the fixture's own members for the test's lifetime.
class ViewRawWaveformToolTest : public ::testing::Test {
protected:
    // Built on first use and kept for the whole test binary, so every test reads the same project
    // files and must leave them as it found them.
    static test::WaveformProject& Data()
    {
        static test::WaveformProject data;
        return data;
    }
    void SetUp() override
    {
        // A new temp folder per test, so saved settings such as the last export folder never carry
        // over from one test to the next.
        m_ini = std::make_unique<TAppIni>(test::makeTempFolder("ini") / "VantrelApp.ini");
        m_scopedIni = std::make_unique<ScopedAppIni>(*m_ini);
        notifier.Messages.clear();
    }
    // Runs before the fixture's members are destroyed, so every view opened through Open is closed
    // while the scoped services are still installed.
    void TearDown() override { host.closeAllWindows(); }

    TViewRawWaveformTool* Open(int taskId)
    {
        // The view goes into a new dockable window added as a page of host; the test keeps only
        // the raw pointer to the view.
        auto* view = new TViewRawWaveformTool(*Data().Project, Data().Task(taskId));
        host.addPage(new TfDockableWindow(view, &host));
        host.resize(1200, 720);
        host.show();
        // Waits for the window to be shown so that layouts and chart geometry are real before any
        // check; a timeout fails the test but still returns the view.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        return view;
    }
    template <class W>
    static W* Child(QWidget* view, const char* name)
    {
        // Looks the child up by object name; on a miss it records a failure naming the object and
        // returns null.
        W* w = view->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static std::vector<std::string> VisibleSeries(TViewRawWaveformTool* view)
    {
        std::vector<std::string> names;
        // Series come back in the chart's own order, which the expected name lists in the tests
        // follow.
        for (QAbstractSeries* s : view->Chart()->chart()->series())
            if (s->isVisible())
                names.push_back(s->name().toStdString());
        return names;
    }

    TErrors errors;
    ScopedAppErrors scopedErrors{errors};
    test::RecordingNotifier notifier;
    ScopedNotifier scopedNotifier{notifier};
    test::RecordingDialogs dialogs;
    ScopedDialogs scopedDialogs{dialogs};
    std::unique_ptr<TAppIni> m_ini;
    // Declared after m_ini, so this scope is destroyed before the ini it installs.
    std::unique_ptr<ScopedAppIni> m_scopedIni;
    // Declared last, so it is destroyed first, while the scoped ini, notifier and dialogs are
    // still in place.
    TDockableWindowControl host;
};

TEST_F(ViewRawWaveformToolTest, OpensOnTheFirstRecordingAndStepsThroughThemByKeyboard)
{
    const int task = Data().MultiChannel.id;
    TViewRawWaveformTool* view = Open(task);
    EXPECT_EQ(view->Caption(), "Survey Task: " + std::to_string(task) + " full waveform data");
    EXPECT_EQ(host.tabText(0).toStdString(), view->Caption());
    ASSERT_EQ(view->Measurements().size(), 4u);
    // The later recordings lie in a sub-folder and are listed first.
    EXPECT_EQ(view->Measurements()[0].Base.parent_path().filename(), "Task" + MeasurementBaseName(task, 0).substr(0, 4));
    EXPECT_TRUE(notifier.Messages.empty()) << notifier.Messages.front().Text;

    QChart* chart = view->Chart()->chart();
    EXPECT_EQ(chart->title().toStdString(), view->Measurements()[0].Name);
    EXPECT_EQ(view->Chart()->axisX()->titleText(), "Time[ms]");
    EXPECT_EQ(view->Chart()->axisY()->titleText(), "Potential[mV]");
    EXPECT_EQ(view->Chart()->axisY2()->titleText(), "Current[mA]");
    EXPECT_EQ(VisibleSeries(view), (std::vector<std::string>{"Tx Current", "Channel 1", "Channel 2", "Channel 3", "Channel 4"}));
    // The current lies on the right axis, around its +-I on time.
    auto* current = static_cast<QLineSeries*>(chart->series()[0]);
    EXPECT_TRUE(current->attachedAxes().contains(view->Chart()->axisY2()));
    EXPECT_LT(view->Chart()->axisY2()->min(), -100);
    EXPECT_GT(view->Chart()->axisY2()->max(), 100);
    // 2 cycles of 2 s at 1 kHz.
    EXPECT_DOUBLE_EQ(view->Chart()->axisX()->max(), 4000);
    test::SaveScreenshot(*view, "waveform_receivers.png");
    // Zoomed in on a switch-off, the chart holds every sample there.
    view->Chart()->axisX()->setRange(480, 1000);
    // The stored samples keep all 4000 points of channel 2. The drawn series holds the 521 samples
    // from 480 to 1000 ms at 1 ms steps, plus two.
    EXPECT_EQ(view->Chart()->samples(static_cast<QLineSeries*>(chart->series()[2]))->size(), 4000u);
    EXPECT_EQ(static_cast<QLineSeries*>(chart->series()[2])->count(), 521 + 2);
    test::SaveScreenshot(*view, "waveform_switch_off.png");
    if (std::getenv("VANTREL_SCREENSHOT_DIR")) {
        // Close up on channel 3's decay after the switch-off.
        const TSeriesSamples& s = *view->Chart()->samples(static_cast<QLineSeries*>(chart->series()[4]));
        // Seeds that the first sample replaces; the Y range then gets 30% of the spread added
        // above and below.
        double lo = 1e9, hi = -1e9;
        // At 1 ms per sample, indexes 515 to 999 cover the decay window.
        for (std::size_t i = 515; i < 1000; ++i) {
            lo = std::min(lo, s.Y[i]);
            hi = std::max(hi, s.Y[i]);
        }
        view->Chart()->axisY()->setRange(lo - (hi - lo) * 0.3, hi + (hi - lo) * 0.3);
        test::SaveScreenshot(*view, "waveform_decay.png");
    }

    // Down arrow on the list loads the next recording.
    auto* list = Child<QComboBox>(view, "cbxFilenameList");
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(view->CurrentIndex(), 1);
    EXPECT_EQ(chart->title().toStdString(), view->Measurements()[1].Name);
    // The loaded recording's measure id must match the one parsed from the selected recording's
    // name.
    EXPECT_EQ(view->Loaded().MeasureID, MeasureIdOfName(view->Measurements()[1].Name));

    // Only the checked channels are drawn; averaging thins the receiver series.
    auto* channels = Child<QListWidget>(view, "cbxChannels");
    ASSERT_EQ(channels->count(), 4);
    // Unchecking item 1 hides Channel 2, which is series index 3 after the current, together with
    // its legend marker.
    channels->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(VisibleSeries(view), (std::vector<std::string>{"Tx Current", "Channel 1", "Channel 3", "Channel 4"}));
    EXPECT_FALSE(chart->legend()->markers(chart->series()[3]).front()->isVisible());
    Child<QCheckBox>(view, "chbAverageData")->click();
    // The averaging spin box starts at 20 samples per point, so 4000 / 20 = 200 points; after it
    // is set to 40, 4000 / 40 = 100.
    EXPECT_EQ(view->Chart()->samples(static_cast<QLineSeries*>(chart->series()[2]))->size(), 4000u / 20);
    Child<QSpinBox>(view, "sedAverageNoOfSamples")->setValue(40);
    EXPECT_EQ(view->Chart()->samples(static_cast<QLineSeries*>(chart->series()[2]))->size(), 4000u / 40);

    // The transmitter's output voltage in volts.
    Child<QRadioButton>(view, "rbnOutputVoltage")->click();
    // Only the current and the transmitter voltage remain, the channel list is disabled, and the
    // left axis switches to volts with a maximum above 100.
    EXPECT_EQ(VisibleSeries(view), (std::vector<std::string>{"Tx Current", "Tx Voltage"}));
    EXPECT_EQ(view->Chart()->axisY()->titleText(), "Potential[V]");
    EXPECT_FALSE(channels->isEnabled());
    EXPECT_GT(view->Chart()->axisY()->max(), 100);
    test::SaveScreenshot(*view, "waveform_transmitter.png");
}

TEST_F(ViewRawWaveformToolTest, PotentialAxisByHand)
{
    TViewRawWaveformTool* view = Open(Data().MultiChannel.id);
    auto* min = Child<QLineEdit>(view, "edtMinY");
    auto* max = Child<QLineEdit>(view, "edtMaxY");
    // The limit edits stay disabled until the user-defined box is ticked, and they show the
    // automatic limits as text.
    EXPECT_FALSE(min->isEnabled());
    const double autoMin = view->Chart()->axisY()->min(), autoMax = view->Chart()->axisY()->max();
    EXPECT_EQ(min->text().toStdString(), AxisLimitText(autoMin));

    Child<QCheckBox>(view, "cbYAxisUserDefined")->click();
    EXPECT_TRUE(min->isEnabled());
    min->setText("5");
    max->setText("1");
    // A minimum of 5 above a maximum of 1 gives exactly one warning, and the axis keeps its
    // automatic minimum.
    Child<QPushButton>(view, "btnApply")->click();
    ASSERT_EQ(notifier.Messages.size(), 1u);
    EXPECT_EQ(notifier.Messages[0].Kind, TMessageKind::mkWarning);
    EXPECT_EQ(notifier.Messages[0].Text,
              "The Minimum value must be smaller or equal to the Maximum value.\nNothing has been changed.");
    EXPECT_DOUBLE_EQ(view->Chart()->axisY()->min(), autoMin);

    min->setText("-2x0");
    max->setText("30");
    Child<QPushButton>(view, "btnApply")->click();
    // The stray letter in -2x0 does not survive: the edit is rewritten as -20, and the axis takes
    // -20 to 30.
    EXPECT_EQ(min->text(), "-20");
    EXPECT_DOUBLE_EQ(view->Chart()->axisY()->min(), -20);
    EXPECT_DOUBLE_EQ(view->Chart()->axisY()->max(), 30);

    // The hand-set axis holds for the next recording, and Reset Plot gives the automatic one back.
    view->SelectMeasurement(2);
    // A user-defined range survives switching to another recording.
    EXPECT_DOUBLE_EQ(view->Chart()->axisY()->min(), -20);
    Child<QPushButton>(view, "btnResetPlot")->click();
    EXPECT_FALSE(Child<QCheckBox>(view, "cbYAxisUserDefined")->isChecked());
    // Reset Plot unticks the box, and the edits show the new automatic minimum again.
    EXPECT_NE(view->Chart()->axisY()->min(), -20);
    EXPECT_EQ(min->text().toStdString(), AxisLimitText(view->Chart()->axisY()->min()));
    (void)autoMax;
}

TEST_F(ViewRawWaveformToolTest, ExportsNeverWriteIntoTheRawData)
{
    TViewRawWaveformTool* view = Open(Data().MultiChannel.id);
    const fs::path raw = Data().Raw();
    const fs::path description = view->Measurements()[0].Description;
    // Bytes kept to prove afterwards that no refused export touched the description file.
    const std::string before = ReadFileBytes(description);

    // Over a listed description file, in the raw-data folder or a sub-folder: refused.
    for (const fs::path& target : {description, raw / "x.txt"}) {
        // Each queued answer serves the next save dialog the view opens.
        dialogs.Answers.push_back(target.string());
        view->ExportToTxt();
    }
    // Both attempts are refused with one message each, and nothing is written.
    ASSERT_EQ(notifier.Messages.size(), 2u);
    EXPECT_EQ(notifier.Messages[0].Text, RawDataRefusalText(raw));
    EXPECT_EQ(ReadFileBytes(description), before);
    EXPECT_FALSE(fs::exists(raw / "x.txt"));
    // The first request carries the filter and the suggested file name that the view offers.
    EXPECT_EQ(dialogs.Requests[0].Filter, "Raw data samples as textfile|*.txt");
    EXPECT_EQ(dialogs.Requests[0].FileName, "Survey_Channels_RawData_" + view->Measurements()[0].Name + ".txt");
    // Export all into the description file's own folder is refused too, which adds a third
    // message.
    dialogs.Answers.push_back(description.parent_path().string());
    view->ExportAll();
    EXPECT_EQ(notifier.Messages.size(), 3u);
    EXPECT_EQ(ReadFileBytes(description), before);

    // Elsewhere: one recording, then all of them, the same text for the same recording.
    const fs::path out = test::makeTempFolder("export");
    dialogs.Answers.push_back((out / "one.txt").string());
    view->ExportToTxt();
    const std::string one = ReadFileBytes(out / "one.txt");
    EXPECT_EQ(one.substr(0, one.find("\r\n")),
              "Time[ms]\tUrx(1)[V]\tUrx(2)[V]\tUrx(3)[V]\tUrx(4)[V]\tUtx[V]\tItx[A]\tStep");
    // The first data row's time is 0.5 ms.
    EXPECT_EQ(one.substr(one.find("\r\n") + 2, 4), "0.5\t");

    // A broken recording among them: the others are written, one message names it.
    const TRawDataEntry& last = view->Measurements().back();
    const fs::path broken = last.Base.string() + ".raw";
    ASSERT_TRUE(fs::exists(broken));
    const std::string good = ReadFileBytes(broken);
    // Four bytes replace the last recording so it cannot be read. The good bytes go back right
    // after the export, before any assert can stop the test and leave the shared project broken.
    test::WriteBytes(broken, std::string("\x00\x00\x00\x0F", 4));
    const std::size_t shown = notifier.Messages.size();
    dialogs.Answers.push_back(out.string());
    view->ExportAll();
    test::WriteBytes(broken, good);
    ASSERT_EQ(notifier.Messages.size(), shown + 1);
    // rfind at position 0 checks that the message starts with the failure count and the failing
    // recording's name.
    EXPECT_EQ(notifier.Messages.back().Text.rfind("1 of 4 recordings could not be exported:\n" + last.Name + ": Data error", 0), 0u)
        << notifier.Messages.back().Text;
    // Export all writes each recording to its name plus .txt, and recording 0 gets the same text
    // as the single export.
    EXPECT_EQ(ReadFileBytes(out / (view->Measurements()[0].Name + ".txt")), one);
    EXPECT_TRUE(fs::exists(out / (view->Measurements()[2].Name + ".txt")));
    EXPECT_FALSE(fs::exists(out / (last.Name + ".txt")));
    // The chosen folder is saved as the last export folder in the test's own ini.
    EXPECT_EQ(AppIni().LastExportDir(), out.string());
    EXPECT_TRUE(Child<QComboBox>(view, "cbxFilenameList")->isEnabled());
}

TEST_F(ViewRawWaveformToolTest, OpenedForADataPointShowsItsChannel)
{
    const int task = Data().MultiChannel.id;
    TViewRawWaveformTool* view = Open(task);
    const int measure = MeasureIdOfName(view->Measurements()[3].Name);
    // As used here, the arguments are a data-point id shown in the title, a measure id and a
    // channel number. The view jumps to that measure's recording and shows only that channel plus
    // the current.
    view->setMeasureID(4711, measure, 3);
    EXPECT_EQ(view->CurrentIndex(), 3);
    EXPECT_EQ(VisibleSeries(view), (std::vector<std::string>{"Tx Current", "Channel 3"}));
    char title[120];
    // %.4d and %.6d pad the task and measure ids with leading zeros to four and six digits.
    std::snprintf(title, sizeof title, "Full waveform for Task: %.4d, Measure ID: %.6d, Datapoint ID: 4711", task, measure);
    EXPECT_EQ(view->Chart()->chart()->title().toStdString(), title);

    // A channel the list does not have changes no check; an unknown measure only says so.
    view->setMeasureID(1, measure, 40);
    // Channel 40 is not among the four listed, so all four channels plus the current are drawn.
    EXPECT_EQ(VisibleSeries(view).size(), 5u);
    view->setMeasureID(1, 999999, 1);
    ASSERT_EQ(notifier.Messages.size(), 1u);
    EXPECT_EQ(notifier.Messages[0].Text, "No full-waveform recording for measure 999999");
    // An unknown measure only adds the message, and the selection stays at 3.
    EXPECT_EQ(view->CurrentIndex(), 3);

    // Show info lists the database's lines in the message window.
    view->ShowInfo();
    EXPECT_TRUE(view->InfoWindow()->isVisible());
    // The info window's first line holds the measure id of the shown recording.
    EXPECT_EQ(view->InfoWindow()->TextBox()->item(0)->text().toStdString(), "MeasureId = " + std::to_string(measure));
    EXPECT_EQ(Child<QMenu>(view, "pmChartPopup")->actions().size(), 4);
}

TEST_F(ViewRawWaveformToolTest, AFirstRecordingThatFailsDoesNotBlindTheView)
{
    const int task = Data().DipoleDipole.id;
    const fs::path raw = Data().Raw();
    const std::vector<TRawDataEntry> entries = ListRawDataFiles(raw, task);
    ASSERT_GE(entries.size(), 2u);
    const fs::path description = entries[0].Description;
    const std::string text = ReadFileBytes(description);
    // A description line without the info the view expects makes the first recording fail to load;
    // the original text is restored right after Open.
    test::WriteBytes(description, "1\t1\tOn\n");
    TViewRawWaveformTool* view = Open(task);
    test::WriteBytes(description, text);
    ASSERT_EQ(notifier.Messages.size(), 1u);
    EXPECT_EQ(notifier.Messages[0].Text, "ERROR: Could not read expected info from " + description.string());
    // The failure leaves the chart empty, but the view still works: selecting recording 1 draws
    // it.
    EXPECT_EQ(VisibleSeries(view).size(), 0u);

    view->SelectMeasurement(1);
    EXPECT_EQ(view->CurrentIndex(), 1);
    EXPECT_GT(VisibleSeries(view).size(), 1u);

    // A task without recordings says so and shows nothing.
    const fs::path empty = test::makeTempFolder("empty");
    // Points the shared project at an empty folder only for this Open, then sets it back.
    Data().Project->SetRawdataPath(empty);
    TViewRawWaveformTool* none = Open(task);
    Data().Project->SetRawdataPath(raw);
    EXPECT_EQ(notifier.Messages.back().Text, "ERROR: Could not find any raw data files!");
    EXPECT_EQ(VisibleSeries(none).size(), 0u);
}

TEST_F(ViewRawWaveformToolTest, InstructionsWrapBetweenInstructionsOnly)
{
    auto* label = Child<QLabel>(Open(Data().MultiChannel.id), "Panel1");
    ASSERT_NE(label, nullptr);
    // Read as written: only the spaces' kind may differ.
    EXPECT_EQ(QString(label->text()).replace(QChar::Nbsp, u' ').remove(QChar(0x2060)),
              QString::fromUtf8(kChartInstructions));
    // Every width at which the longest instruction fits: each line is made of whole instructions.
    const QFontMetrics metrics(label->font());
    // The width of the longest instruction plus 8 px, so every width tried fits that instruction
    // on one line.
    const int longest = metrics.horizontalAdvance("-Use middle mouse button to move around in chart") + 8;
    for (const int width : {longest, longest + 60, 2 * longest}) {
        QTextLayout layout(label->text(), label->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        // Each line laid out at the given width must begin a new instruction or the heading.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            const QString text = label->text().mid(line.textStart(), line.textLength()).trimmed();
            EXPECT_TRUE(text.startsWith("-") || text.startsWith("Instructions:"))
                << "a line at " << width << " px starts inside an instruction: " << text.toStdString();
        }
        layout.endLayout();
    }
}

}  // namespace
}  // namespace qv
