/*
 * Tests the list types TKQProjects and TKQFiles and two TKQProject helpers. Both lists return
 * references from Add, treat the last added item as current, give null for any index outside the
 * list, and find items by key: a project by name and instrument path together, a file by name
 * alone. The project helpers format the newest modification time and place the database in the
 * destination folder.
 */
#include <gtest/gtest.h>

#include "instrument/KQProjects.h"

namespace qv {
namespace {

TEST(KQProjects, IndexesOutOfRangeGiveNoDescriptor)
{
    TKQProjects projects;
    EXPECT_EQ(projects.CurrItem(), nullptr);
    EXPECT_EQ(projects.CurrIndex(), -1);
    TKQProject& first = projects.Add("P1");
    TKQProject& second = projects.Add();
    EXPECT_EQ(projects.CurrIndex(), 1);
    EXPECT_EQ(projects.CurrItem(), &second);
    EXPECT_EQ(projects.Item(0), &first);
    EXPECT_EQ(projects.Item(-1), nullptr);
    EXPECT_EQ(projects.Item(projects.Count()), nullptr);
    // A null pointer is refused: Add returns null, and the count stays at two.
    EXPECT_EQ(projects.Add(std::unique_ptr<TKQProject>()), nullptr);
    EXPECT_EQ(projects.Count(), 2);
    // A freshly added project starts with e3ChoiceNew.
    EXPECT_EQ(second.Choice, e3ChoiceNew);

    TKQFiles files;
    EXPECT_EQ(files.CurrItem(), nullptr);
    // The first size exceeds the 32-bit range, and the total below keeps it whole.
    files.Add("a.raw").Size = 3'000'000'000;
    files.Add(std::make_unique<TKQFile>(TKQFile{"/x/b.raw", "b.raw", 5}));
    EXPECT_EQ(files.CurrItem()->Filename, "b.raw");
    EXPECT_EQ(files.Item(2), nullptr);
    EXPECT_EQ(files.IndexOf(TKQFile{"/elsewhere/", "b.raw", 0}), 1);
    EXPECT_EQ(files.IndexOf(TKQFile{"", "c.raw", 0}), -1);
    // ReCalcSizes sums the file sizes into Sizes: three billion plus five.
    files.ReCalcSizes();
    EXPECT_EQ(files.Sizes(), 3'000'000'005);
}

TEST(KQProjects, SameNameInAnotherFolderIsAnotherProject)
{
    TKQProjects projects;
    TKQProject& a = projects.Add("Line");
    a.PathInKQ = "/media/mmcblk0p1/projects/A/";
    TKQProject& b = projects.Add("Line");
    b.PathInKQ = "/media/mmcblk0p1/projects/B/";
    b.DataFiles.Add("1.raw");
    b.DataFiles.Add("2.raw");
    a.DataFiles.Add("3.raw");
    // TotalNoOfFiles counts data files across all projects: two in b and one in a.
    EXPECT_EQ(projects.TotalNoOfFiles(), 3);

    TKQProject probe;
    probe.Name = "Line";
    probe.PathInKQ = "/media/mmcblk0p1/projects/B/";
    EXPECT_EQ(projects.IndexOf(probe), 1);
    probe.PathInKQ = "/media/mmcblk0p1/projects/C/";
    EXPECT_EQ(projects.IndexOf(probe), -1);

    // Deleting a project not in the list, or an index out of range, changes nothing.
    projects.Delete(probe);  // not in the list
    projects.Delete(7);
    EXPECT_EQ(projects.Count(), 2);
    // Deleting by reference removes the matching entry, and its files leave the total.
    projects.Delete(b);
    ASSERT_EQ(projects.Count(), 1);
    EXPECT_EQ(projects.Item(0), &a);
    EXPECT_EQ(projects.TotalNoOfFiles(), 1);

    // Clear also resets the current item to none.
    projects.Clear();
    EXPECT_EQ(projects.Count(), 0);
    EXPECT_EQ(projects.CurrItem(), nullptr);
}

TEST(KQProjects, LatestModIsTheNewestTimeWithItsClock)
{
    TKQProject project;
    // With no times, or only missing ones, the text is NA; missing times are skipped when the
    // newest is picked.
    EXPECT_EQ(project.LatestMod(), "NA");
    project.LastMod = {DateTime()};
    EXPECT_EQ(project.LatestMod(), "NA");
    project.LastMod = {DateTime::FromCivil(2014, 5, 6, 7, 8, 9), DateTime::FromCivil(2015, 1, 2),
                       DateTime(), DateTime::FromCivil(2013, 12, 31, 23, 59, 59)};
    // The newest time wins regardless of its place in the list, and it is printed with seconds.
    EXPECT_EQ(project.LatestMod(), "2015-01-02 00:00:00");
}

TEST(KQProjects, DatabaseLiesInTheDestinationFolder)
{
    TKQProject project;
    project.DestPath = "/data/P_1";
    // The destination path joins the fixed database name whether or not it ends in a separator.
    EXPECT_EQ(project.DBPath(), std::filesystem::path("/data/P_1/project.db"));
    project.DestPath = "/data/P_1/";
    EXPECT_EQ(project.DBPath(), std::filesystem::path("/data/P_1/project.db"));
}

}  // namespace
}  // namespace qv
