/*
 * Tests the pseudosection tab: docking and drawing of the colour bands, the mesh and plot-value
 * controls, and refusal of bad entries. It also covers the settings files written on close and
 * read back, PNG export and clipboard copy, the settings dialog, and the pictures of a sample
 * survey. BandColoursInFrame and BandAt read the drawn image through the logic's world-to-screen
 * mapping, and Logic().ExecuteCount() tells a rebuild of the section from a mere repaint. The
 * fixture docks each view in a host tab and lets events settle before checks.
 */
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>

#include "model/Errors.h"
#include "model/IniFile.h"
#include "model/UserDialogs.h"
#include "model/UserNotifier.h"
#include "support/RecordingDialogs.h"
#include "support/LayoutCheck.h"
#include "support/RecordingNotifier.h"
#include "model/ui/UiHelpers.h"
#include "views/DockableWindow.h"
#include "views/DockableWindowControl.h"
#include "views/PseudoSectionSettingsForm.h"
#include "views/PseudoSectionToolFrame.h"
#include "views/logic/PseudoSectionTestProject.h"

namespace qv {
namespace {

using K = TSectionKind;

// How many of the 14 band colours the picture shows inside the section's
// frame (the legend always shows all of them).
int BandColoursInFrame(TPseudoSectionToolBaseFrame& view)
{
    // Maps the axes' corner (MinX, MaxY) and the opposite corner (MaxX, MinY) to pixels, scaling y
    // by the vertical exaggeration. It then gathers every colour inside that box, clamped to the
    // image, and counts how many band colours occur.
    TPseudoSectionLogic& logic = view.Logic();
    const TCadSurfaceDiagram2D& d = logic.CurrentDiagram();
    const double ve = d.Diagram().VerticalExaggeration();
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    logic.Device().W2S({d.Axes().MinX(), d.Axes().MaxY() * ve}, x0, y0);
    logic.Device().W2S({d.Axes().MaxX(), d.Axes().MinY() * ve}, x1, y1);
    const QImage& image = view.Picture();
    std::set<QRgb> shown;
    for (int y = std::max(y0, 0); y <= std::min(y1, image.height() - 1); ++y)
        for (int x = std::max(x0, 0); x <= std::min(x1, image.width() - 1); ++x)
            shown.insert(image.pixel(x, y) | 0xFF000000u);
    int n = 0;
    for (std::uint32_t c : kSectionBandColors)
        n += shown.count(c) ? 1 : 0;
    return n;
}

// The band whose colour the picture has at a section point, -1 for none.
int BandAt(TPseudoSectionToolBaseFrame& view, double x, double y)
{
    TPseudoSectionLogic& logic = view.Logic();
    int sx = 0, sy = 0;
    // Uses the same world-to-screen mapping as above, with y scaled by the vertical exaggeration,
    // for a single point.
    logic.Device().W2S({x, y * logic.CurrentDiagram().Diagram().VerticalExaggeration()}, sx, sy);
    const QRgb c = view.Picture().pixel(sx, sy) | 0xFF000000u;
    for (int i = 0; i < 14; ++i)
        if (kSectionBandColors[static_cast<std::size_t>(i)] == c)
            return i;
    return -1;
}

// Finds a named child of the given type; a missing one records a failure and yields null.
template <class W>
W* Child(QWidget* parent, const char* name)
{
    W* w = parent->findChild<W*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Each test gets fresh error, notifier and dialog recorders, a test project and a host tab
// control.
class PseudoSectionToolFrameTest : public ::testing::Test {
protected:
    TErrors errors;
    ScopedAppErrors scopedErrors{errors};
    test::RecordingNotifier notifier;
    ScopedNotifier scopedNotifier{notifier};
    test::RecordingDialogs dialogs;
    ScopedDialogs scopedDialogs{dialogs};
    test::PseudoSectionTestProject project;
    TDockableWindowControl host;

    PseudoSectionToolFrameTest() { host.resize(1400, 800); }

    TPseudoSectionToolBaseFrame* Open(const test::SurveyTask& t)
    {
        // The view is docked as the host's next tab, shown, and given time to lay out and draw.
        auto* view = new TPseudoSectionToolBaseFrame(*project.Project, project.Task(t));
        host.addPage(new TfDockableWindow(view, &host));
        host.show();
        Settle();
        return view;
    }
    // Three passes of the event loop let queued layout and paint events run.
    static void Settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
};

TEST_F(PseudoSectionToolFrameTest, DocksAsATabAndDrawsTheResistivitySection)
{
    TPseudoSectionToolBaseFrame* view = Open(project.IPLine);
    const std::string caption = "Survey 2026 Task: " + std::to_string(project.IPLine.id) + " Pseudosection";
    // The caption joins the project name, the task id and Pseudosection. The tab carries it, and
    // its tool tip reads Pseudosection tip.
    EXPECT_EQ(TPseudoSectionToolBaseFrame::MakeCaption(*project.Project, project.Task(project.IPLine)), caption);
    EXPECT_TRUE(host.tabExists(caption));
    EXPECT_EQ(host.tabToolTip(0).toStdString(), "Pseudosection tip");

    // The picture fills the picture area and shows the colour bands.
    QWidget* image = Child<QWidget>(view, "Image32");
    EXPECT_EQ(view->Picture().size(), image->size());
    // At least 8 of the 14 band colours inside the frame show that the section was contoured and
    // not left empty.
    EXPECT_GE(BandColoursInFrame(*view), 8);
    EXPECT_EQ(Child<QLineEdit>(view, "txtTitle")->text(), "Line 7 north");
    EXPECT_EQ(Child<QTabWidget>(view, "PropertyPages")->tabText(Child<QTabWidget>(view, "PropertyPages")->currentIndex()),
              "Values");
    // Defaults for resistivity: a logarithmic scale, the max/min range with the user minimum
    // disabled, and the IP sum off.
    EXPECT_TRUE(Child<QRadioButton>(view, "rbLogarithmic")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(view, "rbMaxMin")->isChecked());
    EXPECT_FALSE(Child<QLineEdit>(view, "edtMinVal")->isEnabled());
    EXPECT_FALSE(Child<QCheckBox>(view, "cbSumIP")->isEnabled());
    EXPECT_FALSE(Child<QWidget>(view, "DirectionsRow")->isVisible());
    QMenu* menu = Child<QMenu>(view, "pmChartMenu");
    // Three actions: the first is hidden and the second is the PNG export.
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_FALSE(menu->actions()[0]->isVisible());
    EXPECT_EQ(menu->actions()[1]->text(), "Export as PNG");

    // A resize refits and repaints without rebuilding the section.
    const int executed = view->Logic().ExecuteCount();
    host.resize(1000, 600);
    host.resize(1100, 650);
    Settle();
    EXPECT_EQ(view->Picture().size(), image->size());
    EXPECT_EQ(view->Logic().ExecuteCount(), executed);
    EXPECT_GE(BandColoursInFrame(*view), 8);
}

TEST_F(PseudoSectionToolFrameTest, MeshOptionsRedrawAndThePanelFolds)
{
    TPseudoSectionToolBaseFrame* view = Open(project.IPLine);
    const int executed = view->Logic().ExecuteCount();
    // Each of the two mesh option changes rebuilds once, hence executed + 2.
    Child<QCheckBox>(view, "AntialiasCheck")->setChecked(false);
    EXPECT_FALSE(view->Logic().Device().Antialias());
    Child<QComboBox>(view, "DuplicateProcessingCombo")->setCurrentText("Replace");
    EXPECT_EQ(view->Logic().CurrentDiagram().Mesh().DuplicateProcessing(), TCadMeshDuplicateProcessing::tdReplace);
    EXPECT_EQ(view->Logic().ExecuteCount(), executed + 2);

    // Folding the panel gives the picture the room, without a rebuild.
    QWidget* panel = Child<QWidget>(view, "PropertyPanel");
    auto* expand = Child<QPushButton>(view, "ExpandButton");
    const int width = view->Picture().width();
    expand->click();
    Settle();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(expand->text(), "<");
    EXPECT_GT(view->Picture().width(), width);
    expand->click();
    Settle();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(expand->text(), ">");
    EXPECT_EQ(view->Picture().width(), width);
    EXPECT_EQ(view->Logic().ExecuteCount(), executed + 2);
}

// In the tab of the smallest main window the picture keeps a usable size and
// the panel's rows keep theirs: the view scrolls, and the strip that folds the
// panel stays in sight at the tab's right edge.
TEST_F(PseudoSectionToolFrameTest, InASmallTabThePictureAndThePanelKeepTheirSizes)
{
    // 340 by 330 is smaller than the view needs. The image keeps at least 320 by 240, and the view
    // scrolls instead of squeezing it.
    host.resize(340, 330);
    TPseudoSectionToolBaseFrame* view = Open(project.IPLine);
    QWidget* image = Child<QWidget>(view, "Image32");
    EXPECT_GE(image->width(), 320);
    EXPECT_GE(image->height(), 240);
    EXPECT_EQ(view->Picture().size(), image->size());
    // Each layout fault found in the host is reported as its own failure.
    for (const std::string& fault : test::LayoutFaults(host))
        ADD_FAILURE() << fault;
    auto* expand = Child<QPushButton>(view, "ExpandButton");
    // The fold button's rectangle, mapped into the view, must lie inside the view.
    EXPECT_TRUE(view->rect().contains(QRect(expand->mapTo(view, QPoint(0, 0)), expand->size())));

    expand->click();
    Settle();
    EXPECT_FALSE(Child<QWidget>(view, "PropertyPanel")->isVisible());
    EXPECT_EQ(view->Picture().size(), image->size());
    EXPECT_TRUE(test::LayoutFaults(host).empty());
}

TEST_F(PseudoSectionToolFrameTest, PlotValueControlsSwitchQuantityAndWindow)
{
    TPseudoSectionToolBaseFrame* view = Open(project.IPLine);
    auto* sumIP = Child<QCheckBox>(view, "cbSumIP");
    auto* window = Child<QSpinBox>(view, "spnIPWindowIndex");
    // Plotting IP switches the quantity to chargeability and enables the IP sum. It also caps the
    // window spinner at the project's IP window count and picks the standard-deviation scaling.
    Child<QRadioButton>(view, "rdoPlotIP")->click();
    EXPECT_EQ(view->Logic().CurrentKind(), K::Chargeability);
    EXPECT_TRUE(sumIP->isEnabled());
    EXPECT_EQ(window->maximum(), test::PseudoSectionTestProject::kIPWindows);
    EXPECT_TRUE(Child<QRadioButton>(view, "rbStdDev")->isChecked());
    EXPECT_TRUE(Child<QSpinBox>(view, "spnNoOfStdDev")->isEnabled());

    // Summing the windows disables the window choice and its label; turning the sum off enables
    // them again.
    sumIP->setChecked(true);
    EXPECT_FALSE(window->isEnabled());
    EXPECT_FALSE(Child<QLabel>(view, "lblIPWindows")->isEnabled());
    sumIP->setChecked(false);
    EXPECT_TRUE(window->isEnabled());
    // Choosing window 7 makes the first point's value the IP of window 7 in the dataset's first IP
    // record.
    window->setValue(7);
    EXPECT_EQ(view->Logic().CurrentDiagram().PointList().Points(0)->Value,
              project.Task(project.IPLine).Dataset().IP[0].IP(7));
    EXPECT_GE(BandColoursInFrame(*view), 6);

    // Back on resistivity, both IP controls are disabled and the max/min scaling returns.
    Child<QRadioButton>(view, "rdoPlotResistivity")->click();
    EXPECT_EQ(view->Logic().CurrentKind(), K::Resistivity);
    EXPECT_FALSE(sumIP->isEnabled());
    EXPECT_FALSE(window->isEnabled());
    EXPECT_TRUE(Child<QRadioButton>(view, "rbMaxMin")->isChecked());
}

TEST_F(PseudoSectionToolFrameTest, RefusedEntriesShowAMessageAndKeepThePicture)
{
    TPseudoSectionToolBaseFrame* view = Open(project.IPLine);
    const QImage before = view->Picture();
    // User-defined min/max enables the min edit. A non-numeric min is refused with a message, and
    // the edit no longer holds abc.
    Child<QRadioButton>(view, "rbMaxMinUserDef")->click();
    auto* minEdit = Child<QLineEdit>(view, "edtMinVal");
    EXPECT_TRUE(minEdit->isEnabled());
    minEdit->setText("abc");
    Child<QPushButton>(view, "UpdateButton")->click();
    EXPECT_EQ(notifier.Texts(), std::vector<std::string>{"Value user defined min/max must be numeric"});
    EXPECT_NE(minEdit->text(), "abc");

    notifier.Messages.clear();
    const int executed = view->Logic().ExecuteCount();
    // Turning auto X off lets the label interval be typed. 0 is refused, nothing is rebuilt, and
    // the tick distance stays 50.
    Child<QCheckBox>(view, "AutoXCheck")->setChecked(false);
    Child<QLineEdit>(view, "txtLabelIntervalX")->setText("0");
    Child<QPushButton>(view, "btnUpdateGeometricalLimits")->click();
    EXPECT_EQ(notifier.Texts(), std::vector<std::string>{"The label interval must be greater than 0"});
    EXPECT_EQ(view->Logic().ExecuteCount(), executed);
    EXPECT_EQ(view->Logic().CurrentDiagram().Axes().TickDistanceX(), 50);

    // Valid entries are applied in one rebuild, and the new min X is used.
    Child<QLineEdit>(view, "txtLabelIntervalX")->setText("25");
    Child<QLineEdit>(view, "XMinEdit")->setText("-50");
    Child<QPushButton>(view, "btnUpdateGeometricalLimits")->click();
    EXPECT_EQ(view->Logic().CurrentDiagram().Axes().MinX(), -50);
    EXPECT_EQ(view->Logic().ExecuteCount(), executed + 1);
    EXPECT_EQ(errors.Count(), 0);
}

TEST_F(PseudoSectionToolFrameTest, ClosingTheTabWritesBothSettingsFilesWhichTheNextViewReads)
{
    TPseudoSectionToolBaseFrame* view = Open(project.ResistivityLine);
    // This line has no IP data, so the IP choice is disabled.
    EXPECT_FALSE(Child<QRadioButton>(view, "rdoPlotIP")->isEnabled());
    Child<QRadioButton>(view, "rbLinear")->click();
    Child<QCheckBox>(view, "AutoYCheck")->setChecked(false);
    Child<QLineEdit>(view, "YMinEdit")->setText("-20");
    Child<QPushButton>(view, "btnUpdateGeometricalLimits")->click();
    // QPointer lets the test see that closing the page destroys the view.
    QPointer<TPseudoSectionToolBaseFrame> guard = view;
    host.closePage(0);
    EXPECT_TRUE(guard.isNull());
    // The "/" of the task's name does not lead out of the project folder.
    const auto res = project.Folder / "Wenner 2_east_Resistivity.ini";
    // Closing writes one settings file per quantity, named after the task with its slash turned
    // into an underscore. Linear scaling is stored as ScalingOption 0.
    ASSERT_TRUE(std::filesystem::exists(res));
    EXPECT_TRUE(std::filesystem::exists(project.Folder / "Wenner 2_east_Chargeability.ini"));
    EXPECT_EQ(TIniFile(res).ReadString("LocalProperties_Resistivity", "ScalingOption", ""), "0");

    // A second view of the same task reads the file back, so the linear scale and the Y min of -20
    // return.
    TPseudoSectionToolBaseFrame* again = Open(project.ResistivityLine);
    EXPECT_TRUE(Child<QRadioButton>(again, "rbLinear")->isChecked());
    EXPECT_EQ(Child<QLineEdit>(again, "YMinEdit")->text(), "-20");
    EXPECT_EQ(errors.Count(), 0);
}

TEST_F(PseudoSectionToolFrameTest, ExportsACroppedPNGAndCopiesToTheClipboard)
{
    TPseudoSectionToolBaseFrame* view = Open(project.IPLine);
    const std::string file = (project.Folder / "section.png").string();
    // The queued answer is the file name that the save dialog returns.
    dialogs.Answers.push_back(file);
    view->ExportAsPNG();
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    // One save request is made, with its filter given as description|pattern.
    EXPECT_EQ(dialogs.Requests[0].Filter, "Portable Network Graphics File|*.png");
    QImage saved;
    ASSERT_TRUE(saved.load(QString::fromStdString(file), "PNG"));
    // The saved PNG is smaller than the picture because it is the picture cropped to its content,
    // compared pixel for pixel in ARGB32.
    EXPECT_LT(saved.width(), view->Picture().width());
    EXPECT_LT(saved.height(), view->Picture().height());
    // The whole picture, cropped to its content.
    EXPECT_EQ(saved.convertToFormat(QImage::Format_ARGB32), CropImageToContent(view->Picture()).convertToFormat(QImage::Format_ARGB32));
    // Cancelled: nothing written, nothing said.
    view->ExportAsPNG();
    EXPECT_TRUE(notifier.Messages.empty());

    // The clipboard gets the cropped picture as well, the same size as the saved file.
    view->CopyToClipboard();
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), saved.size());
}

TEST_F(PseudoSectionToolFrameTest, SettingsDialogEditsACopyUntilApply)
{
    TPseudoSectionToolBaseFrame* view = Open(project.IPLine);
    TCadSurfaceDiagram2D& diagram = view->Logic().CurrentDiagram();
    const TCadAxesValues before = diagram.Axes().Values();
    {
        // The dialog edits a copy of the diagram, so Cancel leaves the axes values equal to those
        // read before it opened.
        TfrmPseudoSectionSettings dialog(view, diagram, project.Task(project.IPLine));
        EXPECT_EQ(dialog.windowTitle(), "Pseudosection settings");
        auto* autoX = Child<QCheckBox>(&dialog, "AutoXCheck");
        EXPECT_FALSE(autoX->isChecked());
        EXPECT_FALSE(Child<QCheckBox>(&dialog, "AutoYCheck")->isChecked());
        EXPECT_TRUE(Child<QLineEdit>(&dialog, "XMinEdit")->isEnabled());
        autoX->setChecked(true);
        // Turning auto X on disables the min edit.
        EXPECT_FALSE(Child<QLineEdit>(&dialog, "XMinEdit")->isEnabled());
        Child<QPushButton>(&dialog, "btnCancel")->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    EXPECT_TRUE(diagram.Axes().Values() == before);

    TfrmPseudoSectionSettings dialog(view, diagram, project.Task(project.IPLine));
    dialog.show();
    // QV_SECTION_PNG_DIR, when set, names a folder for a picture of the dialog.
    if (const char* folder = std::getenv("QV_SECTION_PNG_DIR"))
        dialog.grab().save(QString::fromLocal8Bit(folder) + "/pseudosection-settings.png");
    Child<QLineEdit>(&dialog, "txtLabelsTextX")->setText("Chainage [m]");
    // A non-numeric exaggeration is refused with a message, and the dialog stays open. With 2,
    // Apply accepts and writes both the X label unit and the exaggeration into the diagram.
    Child<QLineEdit>(&dialog, "txtVerticalExaggeration")->setText("two");
    Child<QPushButton>(&dialog, "btnApply")->click();
    EXPECT_EQ(notifier.Texts(), std::vector<std::string>{"Only numerical values are allowed for bounds, intervals, etc"});
    EXPECT_TRUE(dialog.isVisible());
    Child<QLineEdit>(&dialog, "txtVerticalExaggeration")->setText("2");
    Child<QPushButton>(&dialog, "btnApply")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(diagram.Axes().LabelUnitX(), "Chainage [m]");
    EXPECT_EQ(diagram.Diagram().VerticalExaggeration(), 2);
}

TEST_F(PseudoSectionToolFrameTest, BoreholeAndTomographyTasksShowAnEmptyFrame)
{
    // A single hole puts every focus point at one distance: no area to
    // contour, an empty frame.
    TPseudoSectionToolBaseFrame* hole = Open(project.Borehole);
    // There are no triangles to contour and no band colour inside the frame.
    EXPECT_FALSE(hole->Logic().CurrentDiagram().Triangle().HasTriangles());
    EXPECT_EQ(BandColoursInFrame(*hole), 0);

    // The built cross-hole survey focuses every reading midway between its
    // two holes: again one distance, an empty frame.
    TPseudoSectionToolBaseFrame* crossHole = Open(project.Tomography);
    EXPECT_FALSE(crossHole->Logic().CurrentDiagram().Triangle().HasTriangles());
    EXPECT_EQ(BandColoursInFrame(*crossHole), 0);
    if (const char* folder = std::getenv("QV_SECTION_PNG_DIR")) {
        hole->grab().save(QString::fromLocal8Bit(folder) + "/pseudosection-borehole.png");
        crossHole->grab().save(QString::fromLocal8Bit(folder) + "/pseudosection-tomography.png");
    }
    // An empty frame is not an error: no message and no recorded error.
    EXPECT_TRUE(notifier.Messages.empty());
    EXPECT_EQ(errors.Count(), 0);
}

TEST_F(PseudoSectionToolFrameTest, ChartSettingsRedrawOnlyWhenApplied)
{
    TPseudoSectionToolBaseFrame* view = Open(project.IPLine);
    const int executed = view->Logic().ExecuteCount();
    // Queues a click for the next event-loop pass, which the modal dialog's own loop runs. So it
    // must be queued before ShowChartSettings opens the dialog. For Apply, it changes the title
    // first.
    auto answer = [](const char* button) {
        QTimer::singleShot(0, [button] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            if (std::string(button) == "btnApply")
                dialog->findChild<QLineEdit*>("txtTitle")->setText("From the dialog");
            dialog->findChild<QPushButton*>(button)->click();
        });
    };
    answer("btnCancel");
    view->ShowChartSettings();
    // Cancel rebuilds nothing.
    EXPECT_EQ(view->Logic().ExecuteCount(), executed);
    answer("btnApply");
    view->ShowChartSettings();
    // Apply rebuilds once, and the title reaches both the diagram and the view's title edit.
    EXPECT_EQ(view->Logic().ExecuteCount(), executed + 1);
    EXPECT_EQ(view->Logic().CurrentDiagram().Diagram().Title(), "From the dialog");
    EXPECT_EQ(Child<QLineEdit>(view, "txtTitle")->text(), "From the dialog");
}

// The sample project's multiple-gradient line with IP: the conductive,
// chargeable block must show where the earth model puts it, in the lowest
// resistivity bands and the highest chargeability bands, and the resistive
// cover near the surface away from it. QV_SECTION_PNG_DIR=/tmp saves both
// pictures to look at.
TEST(PseudoSectionPictures, TheAnomalyShowsWhereTheModelPutsIt)
{
    TErrors errors;
    ScopedAppErrors scopedErrors(errors);
    test::RecordingNotifier notifier;
    ScopedNotifier scopedNotifier(notifier);
    const auto folder = test::makeTempFolder("sample");
    const auto tasks = test::WriteSampleProject(folder, {});
    const test::SurveyTask* line = nullptr;
    // If there are several multiple-gradient tasks, the last one in the list is used.
    for (const auto& t : tasks)
        if (t.kind == test::SurveyKind::MultipleGradient)
            line = &t;
    ASSERT_NE(line, nullptr);
    // Built here without a fixture: the project is read directly, and a host of 1600 by 900
    // carries the view.
    TInternalProject project(folder, folder / "project.db");
    project.SetName("Sample survey");
    project.InitTasks();
    TInternalTask* task = nullptr;
    for (auto& t : project.Tasks())
        if (t->TaskId() == line->id)
            task = t.get();
    ASSERT_NE(task, nullptr);

    TDockableWindowControl host;
    host.resize(1600, 900);
    auto* view = new TPseudoSectionToolBaseFrame(project, *task);
    host.addPage(new TfDockableWindow(view, &host));
    host.show();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();

    // 63 gaps of 2.5 m give a line of 157.5 m.
    const double length = 63 * 2.5;  // 64 electrodes
    // The block sits 0.55 × 157.5 = 86.625 m along the line and 0.1 × 157.5 + 2 = 17.75 m deep.
    const double blockX = 0.55 * length, blockDepth = 0.1 * length + 2;
    const char* folderToSave = std::getenv("QV_SECTION_PNG_DIR");
    EXPECT_GE(BandColoursInFrame(*view), 10);
    // At the block the resistivity picture shows band 3 or lower. Near the surface, at 23.625 m
    // along and 7 m deep, it shows band 8 or higher.
    EXPECT_LE(BandAt(*view, blockX, -blockDepth), 3);
    EXPECT_GE(BandAt(*view, 0.15 * length, -7), 8);
    if (folderToSave)
        view->grab().save(QString::fromLocal8Bit(folderToSave) + "/pseudosection-resistivity.png");

    // With summed IP plotted, the block must be in band 9 or higher and the cover point in band 6
    // or lower.
    view->findChild<QRadioButton*>("rdoPlotIP")->click();
    view->findChild<QCheckBox*>("cbSumIP")->setChecked(true);
    EXPECT_EQ(view->Logic().CurrentKind(), K::Chargeability);
    EXPECT_GE(BandColoursInFrame(*view), 8);
    EXPECT_GE(BandAt(*view, blockX, -blockDepth), 9);
    EXPECT_LE(BandAt(*view, 0.15 * length, -7), 6);
    if (folderToSave)
        view->grab().save(QString::fromLocal8Bit(folderToSave) + "/pseudosection-chargeability.png");
    EXPECT_TRUE(notifier.Messages.empty());
}

}  // namespace
}  // namespace qv
