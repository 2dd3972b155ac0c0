/*
 * Checks the project explorer widget: the drawn tree with its pictures and Ids, the elided storage
 * label, the letter labels of projects, the information panel's pages, keeping the selection
 * across redraws, renaming in place, which nodes may collapse, the signals of double- and
 * right-clicks, adding and removing nodes, connected instruments, and how the info panel handles
 * markup and scrolling. The fixture builds the explorer over the shared storage and services,
 * sizes it, shows it and draws the tree before each test. Helpers find child widgets by object
 * name, drive the F2 editor and send mouse events. Outline renders a subtree as text so whole
 * trees can be compared at once.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "app/ExplorerImages.h"
#include "app/ExplorerInfoPanel.h"
#include "app/ProjectExplorer.h"
#include "app/logic/ExplorerFixtures.h"
#include "instrument/live/StandInAccess.h"
#include "model/TextFile.h"
#include "support/ShownText.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class ProjectExplorerTest : public ::testing::Test {
protected:
    // Points the settings at the storage folder and clears earlier messages, so each test sees
    // only its own; the explorer is sized and shown before the first draw, so drawing happens at
    // that width.
    void SetUp() override
    {
        services.ini.SetProjTreeDir(storage.Store.string());
        services.notifier.Messages.clear();
        explorer = std::make_unique<TProjectExplorer>(&storage.Projects, &storage.Instruments);
        explorer->resize(900, 900);
        explorer->show();
        explorer->RedrawProjectTree();
    }

    QTreeWidget* Tree() { return explorer->tree(); }
    // The storage node is the single top-level item; Group and Instrument index their parent's
    // children by position, so they name different objects after a redraw that reorders them.
    QTreeWidgetItem* Root() { return Tree()->topLevelItem(0); }
    QTreeWidgetItem* Groups() { return explorer->GroupsRootNode(); }
    QTreeWidgetItem* Group(int i) { return Groups()->child(i); }
    QTreeWidgetItem* Instrument(int i) { return explorer->InstrumentsRootNode()->child(i); }

    // Every node below `from`, one line each: indent, text, picture, Id.
    static std::string Outline(QTreeWidgetItem* from, int depth = 0)
    {
        // Assumes every item is a TNodeTreeItem. Each line has two spaces per depth level, the
        // text, " #", the image index and the node's Id; the groups node at depth 1 comes out as "
        // Project Groups #1 1".
        auto* item = static_cast<TNodeTreeItem*>(from);
        std::string out = std::string(std::size_t(depth) * 2, ' ') + item->text(0).toStdString() + " #" +
                          std::to_string(item->ImageIndex()) + " " + std::to_string(item->Node().Id()) + "\n";
        for (int i = 0; i < from->childCount(); ++i)
            out += Outline(from->child(i), depth + 1);
        return out;
    }

    std::string Text(const char* name)
    {
        auto* label = explorer->findChild<QLabel*>(QString::fromLatin1(name));
        // A missing label is recorded as a failure that names it, and an empty string is returned
        // so the test can go on.
        EXPECT_NE(label, nullptr) << name;
        return label ? label->text().toStdString() : std::string();
    }
    bool Shown(const char* name)
    {
        auto* w = explorer->findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w && w->isVisible();
    }
    // Unlike Text and Shown, this has no null check.
    bool Ticked(const char* name) { return explorer->findChild<QCheckBox*>(QString::fromLatin1(name))->isChecked(); }

    void Select(QTreeWidgetItem* item) { Tree()->setCurrentItem(item); }

    // Starts editing with F2; the editor's first text, or nothing when no
    // editor opened. With `entered`, types it and presses Return.
    std::optional<std::string> EditWithF2(QTreeWidgetItem* item, const char* entered = nullptr)
    {
        Select(item);
        QTest::keyClick(Tree(), Qt::Key_F2);
        // The in-place editor is found by its object name among the tree's children.
        auto* editor = Tree()->findChild<QLineEdit*>(QStringLiteral("edtNodeName"));
        if (!editor)
            return std::nullopt;
        const std::string first = editor->text().toStdString();
        if (entered) {
            editor->setText(QString::fromUtf8(entered));
            QTest::keyClick(editor, Qt::Key_Return);
        } else {
            // With no text given, Escape closes the editor without a commit.
            QTest::keyClick(editor, Qt::Key_Escape);
        }
        // The editor commits on a queued call, and the message follows on another.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        // Destroys the closed editor now, so that a later call does not find the old one still
        // waiting for deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return first;
    }

    QPoint Centre(QTreeWidgetItem* item)
    {
        // Scrolls first so the item's rectangle lies inside the viewport and its centre can be
        // hit.
        Tree()->scrollToItem(item);
        return Tree()->visualItemRect(item).center();
    }

    // What the window system sends for a double-click: press, release,
    // double-click, release.
    void DoubleClick(QTreeWidgetItem* item)
    {
        const QPoint at = Centre(item);
        // The click supplies the press and the first release; the double-click and second release
        // are then built by hand with the same local and global positions.
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, at);
        const QPointF global = Tree()->viewport()->mapToGlobal(QPointF(at));
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(Tree()->viewport(), &dbl);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, {}, {});
        QApplication::sendEvent(Tree()->viewport(), &release);
    }

    test::ExplorerServices services;
    test::ExplorerStorage storage;
    std::unique_ptr<TProjectExplorer> explorer;
};

TEST_F(ProjectExplorerTest, DrawsGroupsProjectsTasksAndInstrumentsWithTheirPictures)
{
    // Ids are positions in the handler's lists: tasks run 0 to 9 whatever their labels say, as
    // with "99) Empty line" at 9; the unavailable "Gone line" is 0 in its own list while the other
    // projects count 0 to 3; the groups and instruments nodes are 1 and 2.
    const std::string expected = "(" + storage.Store.string() + ") #0 0\n" + R"(  Project Groups #1 1
    North #1 0
      A) Line one #4 0
        1) Gradient line 1 #8 0
        2) Dipole-dipole line 1 #8 1
        3) Wenner line 1 #8 2
        4) Schlumberger line 1 #8 3
        5) Pole-dipole line 1 #8 4
        6) Pole-pole line 1 #8 5
        7) Multi-channel line 1 #8 6
        8) Borehole BH1 #9 7
        9) Crosshole BH1-BH2 #8 8
        99) Empty line #8 9
      B) Far line #3 1
        1) Gradient line 1 #8 0
      C) Old line #5 2
        1) Gradient line 1 #8 0
      Gone line #4 0
      D) Resting #6 3
        1) Gradient line 1 #8 0
    South #1 1
      A) Line two #4 0
        1) Gradient line 1 #8 0
        2) Dipole-dipole line 1 #8 1
  KQ Instruments #1 2
    1234 #11 0
    5678 #11 1
)";
    EXPECT_EQ(Outline(Root()), expected);
    EXPECT_TRUE(Root()->isExpanded());
    EXPECT_TRUE(Groups()->isExpanded());
    EXPECT_TRUE(explorer->InstrumentsRootNode()->isExpanded());
    // Only the fixed nodes are open after a draw; groups stay closed.
    EXPECT_FALSE(Group(0)->isExpanded());
    EXPECT_EQ(Tree()->currentItem(), Groups());

    // The nodes refer to the handlers' objects.
    TInternalProjectGroup& north = storage.Group(0);
    EXPECT_EQ(NodeOf(Group(0))->Group(), &north);
    EXPECT_EQ(NodeOf(Group(0)->child(1))->Project(), north.Item(1));
    // The fourth child of North is the first entry of its list of unavailable projects, not of its
    // projects.
    EXPECT_EQ(NodeOf(Group(0)->child(3))->UnavailableProject(), north.UnavailableProjects()[0].get());
    EXPECT_EQ(NodeOf(Group(0)->child(0)->child(7))->Task(), north.Item(0)->Tasks()[7].get());
    EXPECT_EQ(NodeOf(Instrument(1))->Instrument(), storage.Instruments.Item(1));

    // Folders show the open picture while expanded.
    auto* groupItem = static_cast<TNodeTreeItem*>(Group(0));
    // Collapsed, the group shows picture 1; expanded, picture 2.
    EXPECT_EQ(groupItem->ExpandedImageIndex(), 2);
    Group(0)->setExpanded(true);
    EXPECT_EQ(Group(0)->icon(0).cacheKey(), ExplorerImage(imgFolderOpen).cacheKey());
    Group(0)->setExpanded(false);
    EXPECT_EQ(Group(0)->icon(0).cacheKey(), ExplorerImage(imgFolder).cacheKey());

    // A project that needs an update and rests shows both.
    north.Item(2)->SetDormant(true);
    // UpdateNode redraws only this node; "Old line" showed 5 for needing an update, and with
    // resting added it shows 7.
    explorer->UpdateNode(Group(0)->child(2));
    EXPECT_EQ(static_cast<TNodeTreeItem*>(Group(0)->child(2))->ImageIndex(), 7);
}

TEST_F(ProjectExplorerTest, TheStorageFolderIsShortenedInTheMiddleToTheTreeWidth)
{
    const std::string full = "(" + storage.Store.string() + ")";
    EXPECT_EQ(Root()->text(0).toStdString(), full);
    // At 140 pixels the label is cut in the middle: the opening "(/" and the last four characters
    // stay.
    explorer->resize(140, 900);
    const QString narrow = Root()->text(0);
    EXPECT_TRUE(narrow.contains(QStringLiteral("...")));
    EXPECT_TRUE(narrow.startsWith(QStringLiteral("(/")));
    EXPECT_TRUE(narrow.endsWith(QString::fromStdString(full.substr(full.size() - 4))));
    // The text must fit within the tree width less 30 pixels, with 10 pixels of slack.
    EXPECT_LE(QFontMetrics(Tree()->font()).horizontalAdvance(narrow), Tree()->width() - 30 + 10);
    // Widening again restores the whole path, so the label is worked out from the full path each
    // time the width changes.
    explorer->resize(900, 900);
    EXPECT_EQ(Root()->text(0).toStdString(), full);
}

TEST_F(ProjectExplorerTest, TwentySeventhProjectIsLabelledAAAndRenamedWithoutItsLetters)
{
    auto& many = *storage.Projects.ProjectGroups().emplace_back(
        std::make_unique<TInternalProjectGroup>("Many", storage.Store / "North"));
    // Twenty-seven links of South's project into a fourth group, the third in the list, index 2.
    for (int i = 0; i < 27; ++i)
        storage.Projects.AddProjectFromInstrumentToProjectGroup("", storage.Store / "South" / "Line2" / "project.db",
                                                                "Line2", many, false);
    explorer->RedrawProjectTree();
    // Letters run A to Z for indexes 0 to 25, and the 27th project, index 26, gets AA.
    QTreeWidgetItem* aa = Group(2)->child(26);
    EXPECT_EQ(aa->text(0).toStdString(), "AA) Line two");
    EXPECT_EQ(Group(2)->child(25)->text(0).toStdString(), "Z) Line two");

    // The editor starts with the bare name, and the letter is put back after the rename.
    EXPECT_EQ(EditWithF2(aa, "Resurvey"), "Line two");
    EXPECT_EQ(many.Item(26)->Name(), "Resurvey");
    EXPECT_EQ(aa->text(0).toStdString(), "AA) Resurvey");
}

TEST_F(ProjectExplorerTest, InformationPanelFollowsTheSelectedNode)
{
    TExplorerInfoPanel* panel = explorer->InfoPanel();
    EXPECT_EQ(Text("lblOther1"), "Number of Project Groups:");
    // The groups node is current after the first draw, so this page already shows.
    EXPECT_EQ(Text("lblOther1Text"), "2");
    EXPECT_FALSE(Shown("imgInfo"));

    Select(Group(0));
    EXPECT_EQ(panel->Page(), TInfoPage::Other);
    EXPECT_EQ(Text("lblOther1"), "Number of Projects:");
    // Five, matching the five child nodes of North, the unavailable project among them.
    EXPECT_EQ(Text("lblOther1Text"), "5");

    Select(Group(0)->child(0));
    EXPECT_EQ(panel->Page(), TInfoPage::Project);
    EXPECT_TRUE(Shown("pnlProjectInfo"));
    EXPECT_FALSE(Shown("pnlOther"));
    EXPECT_EQ(Text("lblProjectNameText"), "Line one");
    // The path label is elided; its full text is the project folder with a trailing separator.
    EXPECT_EQ(explorer->findChild<TElidedLabel*>("lblPathText")->FullText().toStdString(),
              (storage.Store / "North" / "Line1").string() + "/");
    EXPECT_EQ(Text("lblDateTimeText"), "2026-05-14 09:30:00");
    EXPECT_EQ(Text("lblDBVerText"), "3");
    EXPECT_FALSE(Shown("lblDBUpdate"));
    EXPECT_EQ(Text("lblNoOfTasksText"), "10");
    EXPECT_TRUE(Ticked("chkHasData"));
    EXPECT_TRUE(Ticked("chkHasRaw"));
    EXPECT_FALSE(Ticked("chkDormant"));
    // The dormant box only shows the state; it cannot be ticked here.
    EXPECT_FALSE(explorer->findChild<QCheckBox*>("chkDormant")->isEnabled());

    // "Old line" has database version 2 and shows the update note, unlike "Line one" at version 3.
    Select(Group(0)->child(2));
    EXPECT_EQ(Text("lblDBVerText"), "2");
    EXPECT_TRUE(Shown("lblDBUpdate"));
    EXPECT_EQ(Text("lblDBUpdate"), "Note! Update needed");
    Select(Group(0)->child(4));
    EXPECT_TRUE(Ticked("chkDormant"));
    EXPECT_FALSE(Ticked("chkHasRaw"));

    // A task with data, then one without: nothing of the first stays.
    Select(Group(0)->child(0)->child(0));
    EXPECT_EQ(panel->Page(), TInfoPage::Task);
    EXPECT_EQ(Text("lblTaskNameText"), "Gradient line 1");
    EXPECT_EQ(Text("lblTaskCreatedText"), "2026-05-14 09:30:00");
    EXPECT_EQ(Text("lblArrayText"), "Multiple gradient array");
    EXPECT_EQ(Text("lblSpreadText"), "Line 64.xml");
    EXPECT_EQ(Text("lblProtocolText"), "Grad4x.xml");
    EXPECT_EQ(Text("lblECSpaceText"), "X: 2.5   Y: 0   Z: 0");
    EXPECT_NE(Text("lblTaskNoOfText"), "0");
    // Moving to a task without data must clear every field the previous task filled, not leave it
    // standing.
    Select(Group(0)->child(0)->child(9));
    EXPECT_EQ(Text("lblTaskNameText"), "Empty line");
    EXPECT_EQ(Text("lblTaskNoOfText"), "0");
    EXPECT_EQ(Text("lblECSpaceText"), "");
    EXPECT_EQ(Text("lblSpreadText"), "");
    EXPECT_EQ(Text("lblProtocolText"), "");

    // The unavailable project says what is missing and where.
    Select(Group(0)->child(3));
    // The unavailable project uses the general page, with its name and, on a sixth row, the
    // missing database path.
    EXPECT_EQ(panel->Page(), TInfoPage::Other);
    EXPECT_EQ(Text("lblOther1Text"), "Gone line");
    EXPECT_TRUE(Shown("lblOther6Text"));
    EXPECT_NE(Text("lblOther6Text").find((storage.Store / "North" / "Gone" / "project.db").string()),
              std::string::npos);

    Select(explorer->InstrumentsRootNode());
    EXPECT_EQ(Text("lblOther1"), "Number of Instruments:");
    EXPECT_EQ(Text("lblOther1Text"), "2");
    // The sixth row is hidden again for a node that does not use it.
    EXPECT_FALSE(Shown("lblOther6Text"));

    // Selecting an instrument node makes that instrument the handler's current one, moving the
    // index from 0 to 1.
    storage.Instruments.SetCurrIndex(0);
    Select(Instrument(1));
    EXPECT_EQ(panel->Page(), TInfoPage::Instrument);
    EXPECT_EQ(Text("lblInstrText"), "5678");
    EXPECT_EQ(Text("lblStatusText"), "Not connected");
    EXPECT_EQ(Text("lblIPText"), "-");
    EXPECT_EQ(Text("lblRevisionText"), "-");
    EXPECT_EQ(storage.Instruments.CurrIndex(), 1);

    // The storage node shows no page at all.
    Select(Root());
    EXPECT_EQ(panel->Page(), TInfoPage::None);
    for (const char* page : {"pnlOther", "pnlProjectInfo", "pnlTaskInfo", "pnlInstrumentInfo"})
        EXPECT_FALSE(Shown(page)) << page;
    EXPECT_TRUE(services.notifier.Messages.empty());
}

TEST_F(ProjectExplorerTest, ATaskWhoseDatabaseVanishedShowsNothingAndIsReported)
{
    // The task without a time reads it again, and its database has gone.
    Select(Group(0)->child(0)->child(0));
    ASSERT_EQ(Text("lblTaskNameText"), "Gradient line 1");
    fs::remove(storage.Store / "North" / "Line1" / "project.db");
    // The empty task is read from the database again, which now fails: the page stays, every field
    // is blank, and one warning is raised.
    Select(Group(0)->child(0)->child(9));
    EXPECT_EQ(explorer->InfoPanel()->Page(), TInfoPage::Task);
    for (const char* label : {"lblTaskNameText", "lblTaskCreatedText", "lblArrayText", "lblSpreadText",
                              "lblProtocolText", "lblTaskNoOfText", "lblECSpaceText"})
        EXPECT_EQ(Text(label), "") << label;
    ASSERT_EQ(services.notifier.Messages.size(), 1u);
    EXPECT_EQ(services.notifier.Messages[0].Kind, TMessageKind::mkWarning);
    // The last entry in the error list names the unit and procedure it came from.
    const TError* entry = services.errors.Errors().Item(services.errors.Errors().Count() - 1);
    EXPECT_EQ(entry->CodeUnit, "Mainform");
    EXPECT_EQ(entry->Proc, "tvProjectExplorerChange");
}

TEST_F(ProjectExplorerTest, TheSelectionSurvivesARedraw)
{
    struct Case {
        const char* what;
        std::function<QTreeWidgetItem*()> node;
    };
    // Each case selects a node, redraws and checks the node at the same position is selected again
    // with an unchanged subtree; c.node() is run again after the redraw, so it finds the new item.
    const Case cases[] = {
        {"a task", [&] { return Group(1)->child(0)->child(1); }},
        // Not the first project of the last group that has one.
        {"the first project of the first group", [&] { return Group(0)->child(0); }},
        {"a project after the unavailable one", [&] { return Group(0)->child(4); }},
        {"the unavailable project", [&] { return Group(0)->child(3); }},
        {"a group", [&] { return Group(1); }},
        {"an instrument", [&] { return Instrument(1); }},
        {"the storage node", [&] { return Root(); }},
        {"the instruments node", [&] { return explorer->InstrumentsRootNode(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Select(c.node());
        const std::string outline = Outline(Tree()->currentItem());
        explorer->RedrawProjectTree();
        EXPECT_EQ(Tree()->currentItem(), c.node());
        EXPECT_EQ(Outline(Tree()->currentItem()), outline);
    }

    // Across a reload of every object, when the tree was cleared first.
    Select(Group(1)->child(0)->child(1));
    // ClearTree before HardReset, so the old items do not point at objects that the reload
    // replaces; the selection is still restored, now on the reloaded task.
    explorer->ClearTree();
    storage.Projects.HardReset();
    explorer->RedrawProjectTree();
    EXPECT_EQ(Tree()->currentItem(), Group(1)->child(0)->child(1));
    EXPECT_EQ(NodeOf(Tree()->currentItem())->Task(), storage.Group(1).Item(0)->Tasks()[1].get());
    EXPECT_EQ(Text("lblTaskNameText"), "Dipole-dipole line 1");

    // A group that moved in the list stays selected; the restored node's
    // values are shown as they are now.
    Select(Group(1));
    EXPECT_EQ(Text("lblOther1Text"), "1");
    // Putting a group in front moves South to index 2, and linking "Old" to it raises its count
    // from 1 to 2; the selection follows South by name, and the panel shows its new count.
    storage.Projects.ProjectGroups().insert(storage.Projects.ProjectGroups().begin(),
                                            std::make_unique<TInternalProjectGroup>("First", ""));
    storage.Projects.AddProjectFromInstrumentToProjectGroup("", storage.Store / "North" / "Old" / "project.db", "Old",
                                                            storage.Group(2), false);
    explorer->RedrawProjectTree();
    EXPECT_EQ(Tree()->currentItem()->text(0).toStdString(), "South");
    EXPECT_EQ(Text("lblOther1Text"), "2");
    // After the objects were reloaded, by its position.
    ASSERT_TRUE(storage.Projects.Save());
    // After saving and reloading, the selection is found again by position, which is South's new
    // index 2.
    explorer->ClearTree();
    storage.Projects.HardReset();
    explorer->RedrawProjectTree();
    EXPECT_EQ(Tree()->currentItem(), Group(2));
}

TEST_F(ProjectExplorerTest, TreeBusyLeavesThePanelAlone)
{
    Select(Group(0));
    {
        // While the busy guard lives, selection changes leave the panel on North's page and count.
        TTreeBusy busy(*explorer);
        Select(Group(1)->child(0));
        EXPECT_EQ(explorer->InfoPanel()->Page(), TInfoPage::Other);
        EXPECT_EQ(Text("lblOther1Text"), "5");
    }
    EXPECT_FALSE(explorer->TreeBusy());
    // Once the guard has gone, the panel is refilled by an explicit call; the test checks no
    // automatic refill.
    explorer->FillInfoPanel(Tree()->currentItem());
    EXPECT_EQ(Text("lblProjectNameText"), "Line two");
}

TEST_F(ProjectExplorerTest, AnEmptyStorageAndNoStorageAtAll)
{
    TProjectHandler projects;
    // A new empty folder, so no groups or instruments are loaded.
    projects.SetProjectsDir(test::makeTempFolder("empty"));
    projects.LoadProjectGroups();
    TInstrumentHandler instruments;
    TProjectExplorer empty(&projects, &instruments);
    empty.resize(300, 600);
    empty.show();
    empty.RedrawProjectTree();
    QTreeWidget* tree = empty.tree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    // Even empty, the storage node holds both fixed nodes, and the groups node is selected with a
    // count of 0.
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0).toStdString(), "Project Groups");
    EXPECT_EQ(tree->topLevelItem(0)->child(1)->text(0).toStdString(), "KQ Instruments");
    EXPECT_EQ(tree->currentItem(), empty.GroupsRootNode());
    EXPECT_EQ(empty.findChild<QLabel*>("lblOther1Text")->text().toStdString(), "0");

    // The empty-tree form drops the groups node; the root has blank text and holds one help node
    // with picture 12 and Id 1.
    empty.DrawEmptyTree();
    EXPECT_EQ(empty.GroupsRootNode(), nullptr);
    ASSERT_NE(empty.EmptyNode(), nullptr);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), QString());
    EXPECT_EQ(root->child(0), empty.EmptyNode());
    EXPECT_EQ(static_cast<TNodeTreeItem*>(empty.EmptyNode())->ImageIndex(), 12);
    EXPECT_EQ(NodeOf(empty.EmptyNode())->Id(), 1);
    tree->setCurrentItem(empty.EmptyNode());
    // Selecting the help node shows the info picture and the message on how to set a storage path.
    EXPECT_TRUE(empty.findChild<QLabel*>("imgInfo")->isVisible());
    EXPECT_EQ(empty.findChild<QLabel*>("lblOther1")->text(), QString());
    QLabel* help = empty.findChild<QLabel*>("lblOther6Text");
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->text().toStdString(),
              "There is no folder path defined for tree view data storage!\nOpen the Data Storage Path dialog\n"
              "(File/Data Storage... menu item)\nand define a new or select an existing storage path.");
}

TEST_F(ProjectExplorerTest, RenamingGroupsAndProjectsInPlace)
{
    const std::string fileBefore = ReadFileBytes(storage.Projects.ProjectsFile());
    TInternalProjectGroup& north = storage.Group(0);
    struct Case {
        const char* entered;
        const char* name;
        const char* message;  // "" for none
    };
    // The cases run in order, each from the name the one before left. An empty name is refused and
    // North stays. "South" clashes with the second group and becomes South(0); entering "South"
    // again gives South(1) while the group is itself South(0). Entering its own current name gives
    // no message.
    const Case groupCases[] = {
        {"", "North", "Empty string is not allowed for Projectgroup names"},
        {"South", "South(0)", "Projectgroup already exists.\nUsing following name instead: South(0)"},
        {"South", "South(1)", "Projectgroup already exists.\nUsing following name instead: South(1)"},
        {"South(1)", "South(1)", ""},
        {"Central", "Central", ""},
    };
    for (const auto& c : groupCases) {
        SCOPED_TRACE(c.entered);
        services.notifier.Messages.clear();
        const std::string before = north.Name();
        // The editor always starts with the name the group had before this case.
        EXPECT_EQ(EditWithF2(Group(0), c.entered), before);
        EXPECT_EQ(north.Name(), c.name);
        EXPECT_EQ(Group(0)->text(0).toStdString(), c.name);
        if (*c.message) {
            ASSERT_EQ(services.notifier.Messages.size(), 1u);
            EXPECT_EQ(services.notifier.Messages[0].Kind, TMessageKind::mkError);
            EXPECT_EQ(services.notifier.Messages[0].Text, c.message);
        } else {
            EXPECT_TRUE(services.notifier.Messages.empty());
        }
    }

    // A project's editor holds its name only; the label keeps its letter.
    QTreeWidgetItem* line1 = Group(0)->child(0);
    EXPECT_EQ(EditWithF2(line1, "Line 1 (resurvey)"), "Line one");
    EXPECT_EQ(north.Item(0)->Name(), "Line 1 (resurvey)");
    EXPECT_EQ(line1->text(0).toStdString(), "A) Line 1 (resurvey)");
    EXPECT_EQ(Text("lblProjectNameText"), "Line 1 (resurvey)");
    // An empty name leaves a project as it was, with no message, unlike a group.
    EXPECT_EQ(EditWithF2(line1, ""), "Line 1 (resurvey)");
    EXPECT_EQ(north.Item(0)->Name(), "Line 1 (resurvey)");
    EXPECT_EQ(line1->text(0).toStdString(), "A) Line 1 (resurvey)");
    EXPECT_TRUE(services.notifier.Messages.empty());
    // Escape keeps everything.
    EXPECT_EQ(EditWithF2(Group(0)->child(2)), "Old line");
    EXPECT_EQ(Group(0)->child(2)->text(0).toStdString(), "C) Old line");

    // Not editable: a linked project, the unavailable one, tasks and fixed nodes.
    for (QTreeWidgetItem* item : {Group(0)->child(1), Group(0)->child(3), Group(0)->child(0)->child(0), Root(),
                                  Groups(), Instrument(0)}) {
        const std::string text = item->text(0).toStdString();
        EXPECT_EQ(EditWithF2(item, "Renamed"), std::nullopt) << text;
        EXPECT_EQ(item->text(0).toStdString(), text);
    }
    // The projects file is written with the next save, not here.
    EXPECT_EQ(ReadFileBytes(storage.Projects.ProjectsFile()), fileBefore);
}

TEST_F(ProjectExplorerTest, CollapsingDoubleClickAndRightClick)
{
    // The storage node stays open, by program, keyboard and double-click.
    Root()->setExpanded(false);
    EXPECT_TRUE(Root()->isExpanded());
    Select(Root());
    QTest::keyClick(Tree(), Qt::Key_Left);
    EXPECT_TRUE(Root()->isExpanded());
    DoubleClick(Root());
    EXPECT_TRUE(Root()->isExpanded());
    Groups()->setExpanded(false);
    EXPECT_FALSE(Groups()->isExpanded());
    Groups()->setExpanded(true);

    // The spies record the explorer's requests, so the test checks what is asked for without
    // opening any views.
    QSignalSpy summary(explorer.get(), &TProjectExplorer::projectSummaryRequested);
    QSignalSpy table(explorer.get(), &TProjectExplorer::taskTableRequested);
    QSignalSpy popup(explorer.get(), &TProjectExplorer::popupRequested);

    // A project opens its summary and toggles.
    QTreeWidgetItem* line1 = Group(0)->child(0);
    Group(0)->setExpanded(true);
    // A double-click on a collapsed project expands it and asks once for its summary.
    DoubleClick(line1);
    EXPECT_TRUE(line1->isExpanded());
    ASSERT_EQ(summary.count(), 1);
    EXPECT_EQ(summary[0][0].value<TInternalProject*>(), storage.Group(0).Item(0));

    // A task without data only toggles; one with data asks for its table.
    DoubleClick(line1->child(9));
    EXPECT_EQ(table.count(), 0);
    DoubleClick(line1->child(2));
    ASSERT_EQ(table.count(), 1);
    EXPECT_EQ(table[0][0].value<TInternalProject*>(), storage.Group(0).Item(0));
    EXPECT_EQ(table[0][1].toInt(), 2);
    EXPECT_EQ(explorer->RecordedSelection().TaskIndex, 2);
    EXPECT_EQ(summary.count(), 1);

    // A right-click selects the node and records what the commands act on.
    explorer->ClearRecordedSelection();
    QTreeWidgetItem* task = Group(1)->child(0)->child(1);
    // Both parents are opened so the task has a row on screen to aim at.
    Group(1)->setExpanded(true);
    Group(1)->child(0)->setExpanded(true);
    // The context-menu signal is emitted directly at the task's centre; handling it selects the
    // node, records its project and task index, and refreshes the panel before the popup request.
    emit Tree()->customContextMenuRequested(Centre(task));
    ASSERT_EQ(popup.count(), 1);
    EXPECT_EQ(popup[0][0].value<QTreeWidgetItem*>(), task);
    EXPECT_EQ(Tree()->currentItem(), task);
    EXPECT_EQ(explorer->RecordedSelection().Project, storage.Group(1).Item(0));
    EXPECT_EQ(explorer->RecordedSelection().TaskIndex, 1);
    EXPECT_EQ(Text("lblTaskNameText"), "Dipole-dipole line 1");

    storage.Instruments.SetCurrIndex(0);
    // A right-click on an instrument also makes it the handler's current instrument.
    emit Tree()->customContextMenuRequested(Centre(Instrument(1)));
    EXPECT_EQ(popup.count(), 2);
    EXPECT_EQ(storage.Instruments.CurrIndex(), 1);

    // Below the last node nothing is chosen.
    emit Tree()->customContextMenuRequested(QPoint(5, Tree()->viewport()->height() - 2));
    EXPECT_EQ(popup.count(), 2);
    EXPECT_EQ(Tree()->currentItem(), Instrument(1));
}

TEST_F(ProjectExplorerTest, NodesAddedAndRemovedByCommands)
{
    auto& groups = storage.Projects.ProjectGroups();
    TInternalProjectGroup* added = groups.emplace_back(std::make_unique<TInternalProjectGroup>("West", "")).get();
    // The new node goes under the groups node with Id 2, the index given, and the closed folder
    // picture.
    QTreeWidgetItem* node = explorer->AddGroupNode(added, 2);
    EXPECT_EQ(node->parent(), Groups());
    EXPECT_EQ(NodeOf(node)->Id(), 2);
    EXPECT_EQ(Outline(node), "West #1 2\n");

    // The neighbour is the previous sibling, else the parent.
    EXPECT_EQ(TProjectExplorer::SelectNeighbourNode(node), Group(1));
    EXPECT_EQ(TProjectExplorer::SelectNeighbourNode(Group(0)), Groups());
    EXPECT_EQ(TProjectExplorer::SelectNeighbourNode(Root()), nullptr);
    // Deleting the node selects its neighbour, here the previous group.
    explorer->DeleteNode(node);
    EXPECT_EQ(Groups()->childCount(), 2);
    EXPECT_EQ(Tree()->currentItem(), Group(1));

    TInternalInstrument same("5678");
    // A separate object with the same serial finds the node, so the match is by serial number, not
    // by object.
    EXPECT_EQ(explorer->FindInstrumentNode(same), Instrument(1));
    TInternalInstrument other("9999");
    EXPECT_EQ(explorer->FindInstrumentNode(other), nullptr);

    // After the first instrument's node goes, selecting the next one makes
    // that very instrument current, not the one at the node's old position.
    storage.Instruments.DeleteInstrument(*storage.Instruments.Item(0));
    explorer->DeleteNode(Instrument(0));
    // Selecting the instruments node first makes the next selection a real change.
    Select(explorer->InstrumentsRootNode());
    Select(Instrument(0));
    EXPECT_EQ(storage.Instruments.CurrIndex(), 0);
    EXPECT_EQ(storage.Instruments.CurrItem()->SerialNumber(), "5678");
}

TEST_F(ProjectExplorerTest, AConnectedInstrument)
{
    QV_REQUIRE_STAND_IN();
    test::StandInInstrument standIn;
    ScopedInstrumentAccess access(test::AccessTo(standIn));
    ASSERT_EQ(storage.Instruments.ConnectNewInstrument(test::AddressOf(standIn)), eNewExists);
    explorer->RedrawProjectTree();
    EXPECT_EQ(static_cast<TNodeTreeItem*>(Instrument(0))->ImageIndex(), 10);
    EXPECT_EQ(static_cast<TNodeTreeItem*>(Instrument(1))->ImageIndex(), 11);
    Select(Instrument(0));
    EXPECT_EQ(Text("lblStatusText"), "Connected");
    EXPECT_EQ(Text("lblIPText"), test::AddressOf(standIn));
    EXPECT_EQ(Text("lblRevisionText"), "REV2");
    EXPECT_EQ(Text("lblFWVersionText"), "2.3.1");
    EXPECT_EQ(Text("lblTXVersionText"), "1.07");

    storage.Instruments.DisconnectInstrument(*storage.Instruments.Item(0));
    // After the disconnect, an update of that node alone brings back the not-connected picture.
    explorer->UpdateNode(Instrument(0));
    EXPECT_EQ(static_cast<TNodeTreeItem*>(Instrument(0))->ImageIndex(), 11);
}

TEST(ExplorerInfoPanel, NamesFromProjectsAndInstrumentsAreShownAsWritten)
{
    TExplorerInfoPanel panel;
    panel.resize(400, 500);
    // Each markup sample fills every field of each page; LabelsTakingMarkup must come back empty,
    // so no label would read the text as rich text.
    for (const char* t : test::kMarkupTexts) {
        SCOPED_TRACE(t);
        const std::string s = t;
        panel.ShowOther({"Project:", s, true, s});
        EXPECT_EQ(test::LabelsTakingMarkup(panel), std::vector<std::string>());
        panel.ShowProject({s, s, s, s, false, s, true, s});
        EXPECT_EQ(test::LabelsTakingMarkup(panel), std::vector<std::string>());
        panel.ShowTask({s, s, s, s, s, s, s, s});
        EXPECT_EQ(test::LabelsTakingMarkup(panel), std::vector<std::string>());
        panel.ShowInstrument({s, s, s, s, s, s});
        EXPECT_EQ(test::LabelsTakingMarkup(panel), std::vector<std::string>());
    }
}

// The tree keeps 437 pixels in a tall explorer and gives way to the
// Properties panel in a low one, as long as the user has not dragged the
// splitter; after a drag the tree keeps the height the user gave it.
TEST_F(ProjectExplorerTest, TheTreeGivesWayToThePropertiesInALowExplorerUntilTheUserDragsTheSplitter)
{
    auto* split = explorer->findChild<QSplitter*>(QStringLiteral("spltLeft"));
    ASSERT_NE(split, nullptr);
    const auto treeAt = [&](int height) {
        explorer->resize(250, height);
        QApplication::processEvents();
        return split->sizes().value(0);
    };
    // The explorer's height outside the splitter, so a target splitter height can be turned into
    // an explorer height.
    const int outside = explorer->height() - split->height();
    EXPECT_EQ(treeAt(900), 437);
    // A splitter of 530 pixels plus its handle leaves the tree 330, 200 below; going tall again
    // gives 437 back, so this sizing is undone while the user has not dragged.
    EXPECT_EQ(treeAt(530 + outside + split->handleWidth()), 330);
    EXPECT_EQ(treeAt(900), 437);

    // The user drags the handle 100 pixels up.
    QSplitterHandle* handle = split->handle(1);
    const QPoint from = handle->rect().center();
    // A drag of 100 pixels up on the handle between tree and panel; 337 is allowed 2 pixels either
    // way.
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    QTest::mouseMove(handle, from - QPoint(0, 100));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from - QPoint(0, 100));
    const int dragged = split->sizes().value(0);
    EXPECT_NEAR(dragged, 337, 2);
    // After the drag the tree keeps the dragged height in both a low and a tall explorer.
    EXPECT_EQ(treeAt(530 + outside + split->handleWidth()), dragged);
    EXPECT_EQ(treeAt(900), dragged);
}

// In a low window the panel scrolls the page shown only when that page is
// taller than the room: a short page never scrolls for a taller one.
TEST(ExplorerInfoPanel, ScrollsOnlyWhenThePageShownIsTallerThanItsRoom)
{
    auto* panel = new TExplorerInfoPanel;
    QScrollArea area;
    area.setFrameShape(QFrame::NoFrame);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setWidgetResizable(true);
    // The scroll area takes ownership of the panel, which is why the panel is created with new and
    // never deleted here.
    area.setWidget(panel);
    area.resize(250, 80);
    area.show();
    const auto scrolls = [&] {
        // Events are processed first so the layout settles before the scroll bar is checked.
        QApplication::processEvents();
        return area.verticalScrollBar()->isVisible();
    };
    const TTaskPanelTexts task{"Task 1", "2026-05-04 10:00", "Wenner", "Prot", "Spread", "120", "5 m", "0"};
    panel->ShowOther({"Number of Project Groups:", "3", false, ""});
    EXPECT_FALSE(scrolls()) << "a one-row page";
    panel->ShowTask(task);
    EXPECT_TRUE(scrolls()) << "eight rows";
    // An empty page must not scroll although the eight-row task page did just before, so hidden
    // pages add no height.
    panel->ShowNone();
    EXPECT_FALSE(scrolls()) << "an empty page";
    // At 400 pixels the same eight-row page fits and no scroll bar shows.
    area.resize(250, 400);
    panel->ShowTask(task);
    EXPECT_FALSE(scrolls()) << "eight rows with room for them";
}

}  // namespace
}  // namespace qv
