/*
 * Tests for the electrode layout table tool, run against a small project database written to a
 * temporary folder for each test. The fixture writes the project, opens it, and docks one view per
 * test through Open. Helpers read the grid's model cell by cell, and they reopen the database
 * through a second project to see what was really stored. Tests drive the view through its model,
 * its buttons and the clipboard. They then check what the notifier and dialog stubs inherited from
 * test::ViewFixture recorded.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <fstream>

#include "model/ElectrodeLayout.h"
#include "views/ProjectSummaryFixtures.h"
#include "views/ViewElectrodeArrayDataInTableTool.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::ProjectDbBuilder;

// Task 1: four electrodes at 0, 2, 4 and 6 m with a stored layout "Survey"
// of three points; task 2: the same line without layouts; task 3: a
// tomography task.
fs::path WriteLayoutProject()
{
    const fs::path folder = test::makeTempFolder("layouts");
    ProjectDbBuilder b(folder / "project.db");
    // Tasks 1 and 2 share kind code 3 and task 3 uses 12; the import test relies on task 3
    // offering only the .xyz file kind.
    for (const auto& [task, code] : {std::pair{1, 3}, std::pair{2, 3}, std::pair{3, 12}}) {
        b.task(task, "Line " + std::to_string(task), "2026-05-14 09:30:00", {2, 0, 1}, code);
        b.session(task, task, "2026-05-14 09:30:00");
        ProjectDbBuilder::Measure m;
        // Measure ids 100, 200, 300 and point ids 10, 20, 30 keep the rows of the three tasks
        // apart in the one database.
        m.id = 100 * task;
        m.session = task;
        b.measure(m);
        b.dpMeasure(m.id);
        b.point({10 * task, task, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 0, -1}, "", 1});
        b.value(10 * task, task, m.id, test::dtResistance, 0, 1, 12);
    }
    // Only task 1 gets a layout, and it has three points for four electrodes. That gives the
    // mismatch warning and leaves the fourth row without new coordinates.
    b.ecLayout(1, "Survey", false, {{0, 0, 10}, {2.1, 0, 10.5}, {4.2, 0, 11}});
    // The builder is closed before the fixture opens the same database as a project.
    b.Close();
    return folder;
}

struct LayoutViewTest : ::testing::Test, test::ViewFixture {
    // Members initialise in declaration order, so the folder exists before project is opened from
    // it.
    fs::path folder = WriteLayoutProject();
    // "Survey" is the project name that shows up in the captions checked below.
    std::unique_ptr<TInternalProject> project = test::OpenProject(folder, "Survey");
    // The views go before the project they show, as in the main window.
    void TearDown() override { host.closeAllWindows(); }

    // taskIndex indexes Tasks() from zero, so Open(0) shows task 1 and Open(2) the tomography
    // task.
    TViewElectrodeArrayDataInTableTool* Open(int taskIndex)
    {
        TInternalTask* task = project->Tasks()[std::size_t(taskIndex)].get();
        return Dock(new TViewElectrodeArrayDataInTableTool(project.get(), task, nullptr));
    }
    // The display texts are read, so numbers come out as the grid formats them; for example
    // 12.34567 reads as "12.346".
    static std::vector<std::string> Row(TViewElectrodeArrayDataInTableTool* v, int row)
    {
        std::vector<std::string> out;
        QAbstractItemModel* m = v->eadProfGrid->model();
        for (int c = 0; c < m->columnCount(); ++c)
            out.push_back(m->index(row, c).data().toString().toStdString());
        return out;
    }
    static bool Editable(TViewElectrodeArrayDataInTableTool* v, int row, int column)
    {
        QAbstractItemModel* m = v->eadProfGrid->model();
        return m->flags(m->index(row, column)) & Qt::ItemIsEditable;
    }
    static bool Edit(TViewElectrodeArrayDataInTableTool* v, int row, int column, const char* text)
    {
        QAbstractItemModel* m = v->eadProfGrid->model();
        // The return value is the model's acceptance; tests read false as a refused edit.
        return m->setData(m->index(row, column), QString::fromUtf8(text), Qt::EditRole);
    }
    // The stored layouts, read by a second project over the same database.
    std::vector<TElectrodeLayout> Stored(int taskIndex)
    {
        ScopedAppErrors quiet;
        auto again = test::OpenProject(folder, "again");
        TInternalTask& t = *again->Tasks()[std::size_t(taskIndex)];
        // Layouts are read explicitly, so what comes back is the database content and not the
        // first project's memory.
        t.readElectrodeCoordinateData();
        std::vector<TElectrodeLayout> out;
        for (int i = 0; i < t.ElectrodeCoordinateData().Count(); ++i)
            out.push_back(*t.ElectrodeCoordinateData().Item(i));
        return out;
    }
};

TEST_F(LayoutViewTest, AShorterLayoutWarnsAndOnlyItsRowsEdit)
{
    auto* v = Open(0);
    // Columns 0 to 2 hold the electrode position and columns 3 to 5 the layout's New X, Y, Z. Row
    // 3 is blank there because the layout has only three points.
    EXPECT_EQ(v->Caption(), "Survey Task:1 Electrode Array Data");
    EXPECT_EQ(v->getHint(), "Line 1");
    EXPECT_EQ(notifier.Texts(), (std::vector<std::string>{
                                    "Warning: Number of positions and number of imported coordinates differ!"}));
    ASSERT_EQ(v->eadProfGrid->model()->rowCount(), 4);
    EXPECT_EQ(v->eadProfGrid->model()->headerData(3, Qt::Horizontal).toString().toStdString(), "New X");
    EXPECT_EQ(Row(v, 1), (std::vector<std::string>{"2", "0", "0", "2.1", "0", "10.5"}));
    EXPECT_EQ(Row(v, 3), (std::vector<std::string>{"6", "0", "0", "", "", ""}));
    // Only the New columns of rows that have a layout point are editable.
    EXPECT_TRUE(Editable(v, 2, 5));
    EXPECT_FALSE(Editable(v, 3, 3));
    EXPECT_FALSE(Editable(v, 0, 0));
    EXPECT_FALSE(v->btnSaveChanges->isEnabled());
    EXPECT_TRUE(v->DeleteLayout->isEnabled());
    // The fixed columns are drawn in a different foreground colour from the editable ones.
    const QColor grey = v->eadProfGrid->model()->index(0, 0).data(Qt::ForegroundRole).value<QColor>();
    const QColor black = v->eadProfGrid->model()->index(0, 3).data(Qt::ForegroundRole).value<QColor>();
    EXPECT_NE(grey, black);
}

TEST_F(LayoutViewTest, EditsStoreTheExactNumberAndRefuseWhatIsNoNumber)
{
    auto* v = Open(0);
    notifier.Messages.clear();
    // The grid shows three decimals while the layout keeps the exact typed value.
    EXPECT_TRUE(Edit(v, 0, 3, "12.34567"));
    EXPECT_EQ(Row(v, 0)[3], "12.346");
    EXPECT_EQ(v->Grid().Layout()->data[0].X, 12.34567);
    EXPECT_TRUE(v->btnSaveChanges->isEnabled());
    // A leading space and exponent form are accepted: " 1e3" becomes 1000.
    EXPECT_TRUE(Edit(v, 1, 4, " 1e3"));
    EXPECT_EQ(v->Grid().Layout()->data[1].Y, 1000);
    // Refused are a comma decimal, nan, inf, empty text, an overflowing exponent and a trailing
    // unit. Each refusal gives one message naming the column and the row counted from 1, so row
    // index 2 reads "row 3".
    for (const char* bad : {"12,5", "nan", "inf", "", "1e999", "3 m"}) {
        notifier.Messages.clear();
        EXPECT_FALSE(Edit(v, 2, 5, bad)) << bad;
        ASSERT_EQ(notifier.Messages.size(), 1u) << bad;
        EXPECT_EQ(notifier.Messages[0].Text,
                  std::string("This cell was not changed:\nNew Z, row 3: \"") + bad + "\" is not a number");
    }
    // After all six refusals the point keeps its stored Z of 11.
    EXPECT_EQ(v->Grid().Layout()->data[2].Z, 11);
    EXPECT_EQ(Row(v, 2)[5], "11");
}

TEST_F(LayoutViewTest, LeavingAnUnchangedCellKeepsItsExactNumber)
{
    auto* v = Open(0);
    ASSERT_TRUE(Edit(v, 1, 3, "2.123456"));
    // Saving first disables Save, so any later re-enabling would show up.
    v->btnSaveChanges->click();
    ASSERT_FALSE(v->btnSaveChanges->isEnabled());
    const QModelIndex cell = v->eadProfGrid->model()->index(1, 3);
    ASSERT_EQ(cell.data().toString().toStdString(), "2.123");
    notifier.Messages.clear();

    // The user opens the editor on the cell and leaves it without typing.
    v->eadProfGrid->setCurrentIndex(cell);
    v->eadProfGrid->edit(cell);
    auto* editor = v->eadProfGrid->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // The editor opens on the rounded text, not on 2.123456.
    ASSERT_EQ(editor->text().toStdString(), "2.123");
    // What Enter does: the delegate hands the editor's text to the model.
    emit v->eadProfGrid->itemDelegate()->commitData(editor);

    // Committing the unchanged rounded text must not replace 2.123456 by 2.123 or mark the layout
    // changed.
    EXPECT_EQ(v->Grid().Layout()->data[1].X, 2.123456);
    EXPECT_FALSE(v->btnSaveChanges->isEnabled());
    EXPECT_TRUE(notifier.Messages.empty());
    // A typed change still takes.
    EXPECT_TRUE(Edit(v, 1, 3, "2.5"));
    EXPECT_EQ(v->Grid().Layout()->data[1].X, 2.5);
    EXPECT_TRUE(v->btnSaveChanges->isEnabled());
}

TEST_F(LayoutViewTest, PasteSetsCellByCellAndNamesTheRefusedOnes)
{
    auto* v = Open(0);
    notifier.Messages.clear();
    // Pasting at row 1, column 3 maps the three clipboard lines onto rows 1 to 3 and columns New X
    // to New Z.
    v->eadProfGrid->setCurrentIndex(v->eadProfGrid->model()->index(1, 3));
    QApplication::clipboard()->setText(QStringLiteral("7\t8\t9\r\n1,5\t2\t3\r\n4\t5\t6\r\n"));
    QTest::keyClick(v->eadProfGrid, Qt::Key_V, Qt::ControlModifier);
    const auto& d = v->Grid().Layout()->data;
    // Row 2 keeps X 4.2 because "1,5" is refused, yet still takes Y 2 and Z 3. Every cell of row 3
    // is refused because that row has no layout point.
    EXPECT_EQ(d[1], (TPosition{7, 8, 9}));
    EXPECT_EQ(d[2], (TPosition{4.2, 2, 3}));
    EXPECT_EQ(Row(v, 2)[4], "2");
    // All refused cells are gathered into one message, in paste order.
    ASSERT_EQ(notifier.Messages.size(), 1u);
    EXPECT_EQ(notifier.Messages[0].Text,
              "These cells were not changed:\nNew X, row 3: \"1,5\" is not a number\n"
              "New X, row 4: no layout point to set\nNew Y, row 4: no layout point to set\n"
              "New Z, row 4: no layout point to set");
    EXPECT_TRUE(v->btnSaveChanges->isEnabled());

    // Nothing accepted leaves Save as it was.
    auto* other = Open(0);
    notifier.Messages.clear();
    // None of these cells is accepted, so Save stays disabled on this second view.
    other->PasteText("x\ty");
    EXPECT_FALSE(other->btnSaveChanges->isEnabled());
}

TEST_F(LayoutViewTest, AddSaveAndReopenGiveTheStoredValues)
{
    auto* v = Open(1);
    EXPECT_TRUE(notifier.Messages.empty());
    // Task 2 has no layout: the New columns show 0, in grey, and cannot be edited.
    EXPECT_EQ(Row(v, 0), (std::vector<std::string>{"0", "0", "0", "0", "0", "0"}));
    EXPECT_FALSE(Editable(v, 0, 3));
    EXPECT_EQ(v->eadProfGrid->model()->index(0, 3).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
    // No layout: Clear and Delete ask nothing.
    v->ClearDataButtonClick();
    v->DeleteLayoutClick();
    EXPECT_TRUE(notifier.Questions.empty());
    EXPECT_FALSE(v->DeleteLayout->isEnabled());

    // An empty name and a cancelled dialog each give the non-empty-name message. The third name,
    // which contains a line break, shows as "Topography".
    dialogs.Answers = {std::string(""), std::nullopt, std::string("Top\nography")};
    v->AddLayoutButtonClick();
    v->AddLayoutButtonClick();
    EXPECT_EQ(notifier.Texts(), (std::vector<std::string>(2, "Must enter a non-empty name!")));
    v->AddLayoutButtonClick();
    ASSERT_EQ(dialogs.Requests.size(), 3u);
    EXPECT_EQ(dialogs.Requests[0].Caption, "Layout name");
    EXPECT_EQ(dialogs.Requests[0].Filter, "Please enter name of new layout:");
    EXPECT_EQ(dialogs.Requests[0].Initial, "New layout");
    EXPECT_EQ(v->layoutComboBox->currentText().toStdString(), "Topography");
    // A freshly added layout is unsaved, so Save is enabled.
    EXPECT_TRUE(v->btnSaveChanges->isEnabled());
    // Row 3 exists in the new layout, which gets one point per electrode; four are stored below.
    EXPECT_TRUE(Edit(v, 3, 5, "-2.75"));
    v->btnSaveChangesClick();
    EXPECT_FALSE(v->btnSaveChanges->isEnabled());

    const auto stored = Stored(1);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, "Topography");
    ASSERT_EQ(stored[0].data.size(), 4u);
    EXPECT_EQ(stored[0].data[3], (TPosition{0, 0, -2.75}));
}

TEST_F(LayoutViewTest, ClosingWithUnsavedEditsAsksToSaveOrDiscard)
{
    struct Case {
        TAnswer answer;
        const char* typed;
        double stored;
    };
    // Saved, then a later edit dropped: the saved value stays.
    for (const Case& c : {Case{TAnswer::aYes, "99", 99}, Case{TAnswer::aNo, "55", 99}}) {
        auto* v = Open(0);
        ASSERT_TRUE(Edit(v, 0, 5, c.typed));
        notifier.Questions.clear();
        notifier.Answers = {c.answer};
        // The last page is the view just opened.
        host.closePage(host.count() - 1);
        ASSERT_EQ(notifier.Questions.size(), 1u);
        EXPECT_EQ(notifier.Questions[0], "The electrode coordinates of task Line 1 have changes that are not saved. "
                                         "Save them?");
        EXPECT_EQ(Stored(0)[0].data[0].Z, c.stored);
        // The task holds what is stored: exports never see dropped edits.
        EXPECT_EQ(project->Tasks()[0]->ElectrodeCoordinateData().Item(0)->data[0].Z, c.stored);
    }
    // Nothing edited: nothing asked.
    Open(0);
    notifier.Questions.clear();
    host.closePage(host.count() - 1);
    EXPECT_TRUE(notifier.Questions.empty());
}

TEST_F(LayoutViewTest, ClearAndDeleteAskFirstAndStoreAtOnce)
{
    auto* v = Open(0);
    // Answering no to both questions leaves the database with its one layout.
    notifier.Answers = {TAnswer::aNo, TAnswer::aNo};
    v->DeleteLayoutClick();
    v->ClearDataButtonClick();
    EXPECT_EQ(notifier.Questions, (std::vector<std::string>{"Are you sure you want to delete current layout?",
                                                            "Are you sure you want to clear all data?"}));
    EXPECT_EQ(Stored(0).size(), 1u);

    dialogs.Answers = {std::string("Second")};
    v->AddLayoutButtonClick();
    v->btnSaveChangesClick();
    ASSERT_EQ(Stored(0).size(), 2u);
    notifier.Answers = {TAnswer::aYes};
    v->DeleteLayoutClick();  // the shown one: "Second"
    ASSERT_EQ(Stored(0).size(), 1u);
    EXPECT_EQ(Stored(0)[0].name, "Survey");
    EXPECT_EQ(v->layoutComboBox->count(), 1);

    notifier.Answers = {TAnswer::aYes};
    // Clearing removes every stored layout at once, empties the combo box and turns the New X cell
    // back to 0.
    v->ClearDataButtonClick();
    EXPECT_TRUE(Stored(0).empty());
    EXPECT_EQ(v->layoutComboBox->count(), 0);
    EXPECT_FALSE(v->DeleteLayout->isEnabled());
    EXPECT_EQ(Row(v, 0)[3], "0");
}

TEST_F(LayoutViewTest, ImportOffersTheFileKindsOfTheTask)
{
    const fs::path dir = test::makeTempFolder("coords");
    {
        std::ofstream bad(dir / "broken.xyz");
        bad << "this is no coordinate file\n";
    }
    // The stored last directory is offered as the dialog's starting folder.
    ini->SetLastUsedDir("/nowhere");
    auto* line = Open(1);
    dialogs.Answers = {(dir / "broken.xyz").string()};
    line->ImportFromFileButtonClick();
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Filter, "Electrode coordinate files|*.xyz|Topography text files|*.txt");
    EXPECT_EQ(dialogs.Requests[0].Initial, "/nowhere");
    EXPECT_EQ(notifier.Texts().back(), "Invalid fileformat in file  broken.xyz !");
    // The folder of the chosen file becomes the last directory even though the file failed to
    // parse.
    EXPECT_EQ(ini->LastUsedDir(), dir.string());

    auto* tomography = Open(2);
    tomography->ImportFromFileButtonClick();  // cancelled
    // Only the filter of the task-3 request is checked.
    EXPECT_EQ(dialogs.Requests.back().Filter, "Electrode coordinate files|*.xyz");
}

}  // namespace
}  // namespace qv
