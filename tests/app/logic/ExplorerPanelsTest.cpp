/*
 * Checks the texts the explorer's Properties panel shows: number and revision formatting, fixed
 * captions, and panels for projects, tasks, an unavailable project and an instrument. Project and
 * task values are read from the fixture storage's databases, so they trace back to what the
 * fixture wrote.
 */
#include <gtest/gtest.h>

#include "app/logic/ExplorerFixtures.h"
#include "app/logic/ExplorerPanels.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

TEST(ExplorerPanels, SpacingAndRevision)
{
    EXPECT_EQ(SpacingText({2.5, 0, 0}), "X: 2.5   Y: 0   Z: 0");
    // Up to four decimals are kept and trailing zeros dropped: a third gives 0.3333, 1.23456
    // rounds to 1.2346, and -0.00004 rounds to a plain 0 with no sign.
    EXPECT_EQ(SpacingText({1.0 / 3, -0.00004, 1.23456}), "X: 0.3333   Y: 0   Z: 1.2346");

    EXPECT_EQ(RevisionText(eREVNone), "-");
    EXPECT_EQ(RevisionText(eREV1), "REV1");
    EXPECT_EQ(RevisionText(eREV2), "REV2");
}

TEST(ExplorerPanels, FixedTexts)
{
    EXPECT_EQ(GroupsRootPanel(3).Caption, "Number of Project Groups:");
    EXPECT_EQ(GroupsRootPanel(3).Value, "3");
    EXPECT_EQ(GroupPanel(0).Caption, "Number of Projects:");
    EXPECT_EQ(InstrumentsRootPanel(2).Caption, "Number of Instruments:");
    // The panel for a missing storage path has no caption or value, only the picture and the note.
    const TOtherPanelTexts help = NoStoragePanel();
    EXPECT_TRUE(help.Caption.empty() && help.Value.empty());
    EXPECT_TRUE(help.ShowPicture);
    EXPECT_EQ(help.Note,
              "There is no folder path defined for tree view data storage!\nOpen the Data Storage Path dialog\n"
              "(File/Data Storage... menu item)\nand define a new or select an existing storage path.");
}

TEST(ExplorerPanels, ProjectTaskAndUnavailableProjectFromAStorage)
{
    test::ExplorerServices services;
    test::ExplorerStorage storage;
    TInternalProjectGroup& north = storage.Group(0);

    // An unlinked project names the folder its database lies in, not just
    // the database's file name.
    TInternalProject& line1 = *north.Item(0);
    const TProjectPanelTexts p = ProjectPanel(line1);
    EXPECT_EQ(p.Name, "Line one");
    EXPECT_EQ(p.Path, (storage.Store / "North" / "Line1").string() + "/");
    EXPECT_EQ(p.DateTime, "2026-05-14 09:30:00");
    EXPECT_EQ(p.DBVersion, "3");
    EXPECT_FALSE(p.UpdateNeeded);
    EXPECT_EQ(p.NoOfTasks, std::to_string(test::ExplorerStorage::kLineOneTasks));
    EXPECT_TRUE(p.HasData);
    EXPECT_EQ(p.NoOfData, "(No of Data Points: " + std::to_string(line1.NoOfDataPoints()) + ")");
    EXPECT_TRUE(p.HasRaw);
    EXPECT_FALSE(p.Dormant);

    // The fixture deleted the version rows from 3 up in "Old line", so its highest version is 2
    // and it is flagged for an update.
    const TProjectPanelTexts old = ProjectPanel(*north.Item(2));
    EXPECT_EQ(old.DBVersion, "2");
    EXPECT_TRUE(old.UpdateNeeded);
    // Index 3 is "Resting" and index 1 is "Far line", because the removed "Gone line" has left the
    // project list.
    EXPECT_TRUE(ProjectPanel(*north.Item(3)).Dormant);
    EXPECT_EQ(ProjectPanel(*north.Item(1)).Path, (storage.Elsewhere / "Far").string() + "/");

    // A project without tasks shows an empty date.
    fs::create_directories(storage.Store / "Bare");
    // The database has a schema version but no tasks.
    test::ProjectDbBuilder(storage.Store / "Bare" / "project.db").schemaVersion(3).Close();
    TInternalProject bare(storage.Store / "Bare", storage.Store / "Bare" / "project.db");
    bare.InitTasks();
    const TProjectPanelTexts b = ProjectPanel(bare);
    EXPECT_EQ(b.DateTime, "");
    EXPECT_EQ(b.NoOfTasks, "0");
    EXPECT_FALSE(b.HasData);
    EXPECT_EQ(b.NoOfData, "(No of Data Points: 0)");

    // The settings are found whatever their case; the task has data, so its
    // spacing shows.
    TInternalTask& first = *line1.Tasks()[0];
    const TTaskPanelTexts t = TaskPanel(first);
    EXPECT_EQ(t.Name, "Gradient line 1");
    EXPECT_EQ(t.Created, "2026-05-14 09:30:00");
    EXPECT_EQ(t.Array, "Multiple gradient array");
    // The spread path is stored in Windows form and the protocol path in POSIX form, and each
    // panel keeps only the file name after the last separator of either kind.
    EXPECT_EQ(t.Spread, "Line 64.xml");
    EXPECT_EQ(t.Protocol, "Grad4x.xml");
    EXPECT_EQ(t.NoOfDataPoints, std::to_string(first.NDataPoints()));
    EXPECT_EQ(t.Spacing, "X: 2.5   Y: 0   Z: 0");
    EXPECT_EQ(t.Profiling, "");

    // Task ids run from 1 in list order, so id 8 sits at index 7.
    TInternalTask& borehole = *line1.Tasks()[test::ExplorerStorage::kBoreholeTaskId - 1];
    EXPECT_EQ(TaskPanel(borehole).Array, "Borehole tomography");
    EXPECT_EQ(TaskPanel(borehole).Spacing, "X: 0   Y: 0   Z: 0.5");

    TInternalTask& empty = *line1.Tasks().back();
    const TTaskPanelTexts e = TaskPanel(empty);
    EXPECT_EQ(e.Name, "Empty line");
    // This task has no time and no data, so its created and spacing texts are empty and no spread
    // shows.
    EXPECT_EQ(e.Created, "");
    EXPECT_EQ(e.NoOfDataPoints, "0");
    EXPECT_EQ(e.Spacing, "");
    EXPECT_EQ(e.Spread, "");

    ASSERT_EQ(north.UnavailableProjects().size(), 1u);
    const TOtherPanelTexts gone = UnavailableProjectPanel(*north.UnavailableProjects()[0]);
    EXPECT_EQ(gone.Caption, "Project:");
    EXPECT_EQ(gone.Value, "Gone line");
    EXPECT_NE(gone.Note.find((storage.Store / "North" / "Gone" / "project.db").string()), std::string::npos)
        << gone.Note;
    EXPECT_NE(gone.Note.find("until it is removed"), std::string::npos);
}

TEST(ExplorerPanels, InstrumentWithoutConnection)
{
    // No storage or services are needed: the instrument is built directly and never connected, so
    // the address shows a dash and the firmware and TX texts stay empty.
    TInternalInstrument instrument("1234");
    instrument.SetRevision(eREV2);
    const TInstrumentPanelTexts t = InstrumentPanel(instrument);
    EXPECT_EQ(t.Instrument, "1234");
    EXPECT_EQ(t.Status, "Not connected");
    EXPECT_EQ(t.IP, "-");
    EXPECT_EQ(t.Revision, "REV2");
    EXPECT_EQ(t.Firmware, "");
    EXPECT_EQ(t.TX, "");
}

}  // namespace
}  // namespace qv
