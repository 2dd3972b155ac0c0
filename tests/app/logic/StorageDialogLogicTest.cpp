/*
 * Tests TStorageDialogLogic, which holds the state of a dialog for choosing where tree-view files
 * are stored. That state is a kind (1 ticks the shared choice, 2 the free one), the stored path, a
 * list of recent folders and a default folder. Each test builds the logic from those four values,
 * drives it through its click and edit methods, and reads back which controls are enabled, the
 * selected path and what OK commits. The browse test swaps the process-wide notifier and dialog
 * services for recording ones through scoped guards, so no real window opens.
 */
#include <filesystem>
#include <gtest/gtest.h>

#include "app/logic/StorageDialogLogic.h"
#include "model/UserDialogs.h"
#include "model/UserNotifier.h"
#include "support/RecordingDialogs.h"
#include "support/RecordingNotifier.h"
#include "support/isolated_environment.h"

namespace qv {
namespace {

// The default folder, passed as the last constructor argument. Choosing the shared kind selects
// it, and kind 1 stored with exactly this path counts as unchanged.
const std::string kDefault = "/home/op/Documents/Quendaline";

TEST(StorageDialog, OkFollowsWhetherTheChoiceDiffersFromTheStoredOne)
{
    // The empty entry in the middle shows that empty recent entries are tolerated. "/data/b" is
    // the stored folder used by most cases below.
    const std::vector<std::string> recent = {"/data/a", "", "/data/b"};
    // Opened and left alone.
    EXPECT_FALSE(TStorageDialogLogic(1, kDefault, recent, kDefault).OkEnabled());
    // OK stays off whenever the kind and path the dialog opens with equal the stored ones.
    EXPECT_FALSE(TStorageDialogLogic(2, "/data/b", recent, kDefault).OkEnabled());
    // Kind 3 is turned into 2 at once, so there is something to confirm.
    TStorageDialogLogic three(3, "/data/b", recent, kDefault);
    EXPECT_TRUE(three.OkEnabled());
    EXPECT_TRUE(three.FreeChecked());
    // ProjTreeBase already reads 2 straight after construction, before any OkClicked.
    EXPECT_EQ(three.ProjTreeBase(), 2);
    // Shared storage stored with another folder than the default one.
    EXPECT_TRUE(TStorageDialogLogic(1, "/data/a", recent, kDefault).OkEnabled());

    // Shared, then free, then back to the stored folder: nothing changed.
    TStorageDialogLogic d(2, "/data/b", recent, kDefault);
    // Switching to shared replaces the selection with the default folder and disables the combo.
    // Since kind 1 differs from the stored kind 2, OK turns on.
    d.SharedClicked();
    EXPECT_EQ(d.SelectedPath(), kDefault);
    EXPECT_FALSE(d.ComboEnabled());
    EXPECT_TRUE(d.OkEnabled());
    d.FreeClicked();
    EXPECT_TRUE(d.BrowseEnabled());
    // Going back to free restores "/data/b" rather than keeping the default folder, so the state
    // again equals the stored one and OK goes off.
    EXPECT_FALSE(d.OkEnabled());
    // OK compares against the stored values rather than tracking edits: another folder turns it
    // on, and the stored one turns it off again.
    d.ComboChosen("/data/a");
    EXPECT_TRUE(d.OkEnabled());
    d.ComboChosen("/data/b");
    EXPECT_FALSE(d.OkEnabled());

    // An unknown kind ticks neither choice.
    TStorageDialogLogic odd(7, "/data/a", recent, kDefault);
    EXPECT_FALSE(odd.SharedChecked());
    EXPECT_FALSE(odd.FreeChecked());
    // With neither choice ticked, there is nothing to confirm.
    EXPECT_FALSE(odd.OkEnabled());
}

TEST(StorageDialog, TypedTextMustNameAnAbsoluteFolder)
{
    // One text per case and whether IsValidPathText should accept it.
    struct Case {
        const char* text;
        bool valid;
    };
    // Accepted texts are absolute, including the root alone, non-ASCII names and a leading double
    // slash. Refused texts are relative or tilde paths, the empty text, the wildcards * and ?, and
    // tab or newline characters.
    for (const Case c : {Case{"/data/new storage", true}, Case{"/", true}, Case{"/média/Ölçüm", true},
                         Case{"data/relative", false}, Case{"~/storage", false}, Case{"", false},
                         Case{"/data/*", false}, Case{"/data/a?", false}, Case{"/data/tab\there", false},
                         Case{"/data/line\nbreak", false}, Case{"//server/share", true}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TStorageDialogLogic::IsValidPathText(c.text), c.valid);
        // A fresh dialog for each case, so an earlier case's edit cannot leave a selection behind.
        TStorageDialogLogic d(2, "/data/b", {"/data/b"}, kDefault);
        d.ComboTextEdited(c.text);
        // Invalid text empties the selected path instead of keeping the previous one, and OK
        // follows the validity.
        EXPECT_EQ(d.SelectedPath(), c.valid ? c.text : "");
        EXPECT_EQ(d.OkEnabled(), c.valid);
    }
}

TEST(StorageDialog, RecentFoldersComeMostRecentFirstWithoutEmptyOnes)
{
    // The list is given oldest first: the result is its reverse with both empty entries dropped,
    // so {"/a","","/b","/c",""} becomes {"/c","/b","/a"}.
    TStorageDialogLogic d(2, "/c", {"/a", "", "/b", "/c", ""}, kDefault);
    EXPECT_EQ(d.RecentFolders(), (std::vector<std::string>{"/c", "/b", "/a"}));
    // The combo shows the stored folder because it is in the list.
    EXPECT_EQ(d.ComboText(), "/c");
    // A stored folder missing from the list is still the selected path.
    TStorageDialogLogic missing(2, "/elsewhere", {"/a"}, kDefault);
    // The stored folder is kept as the selection even though it is absent from the list; only the
    // combo text is empty.
    EXPECT_EQ(missing.SelectedPath(), "/elsewhere");
    EXPECT_EQ(missing.ComboText(), "");
}

TEST(StorageDialog, OkTakesTheSelectedFolderAndKind)
{
    // The dialog starts with the shared kind and the default folder, then the user switches to
    // free and types a new folder.
    TStorageDialogLogic d(1, kDefault, {}, kDefault);
    d.FreeClicked();
    d.ComboTextEdited("/data/new");
    // OkClicked commits kind 2 and the typed folder into ProjTreeBase and ProjTreePath.
    d.OkClicked();
    EXPECT_EQ(d.ProjTreeBase(), 2);
    EXPECT_EQ(d.ProjTreePath(), "/data/new");
}

TEST(StorageDialog, BrowseStartsAtTheTypedFolderAndLeavesTheCurrentFolderAlone)
{
    test::RecordingNotifier notifier;
    ScopedNotifier scopedNotifier(notifier);
    test::RecordingDialogs dialogs;
    ScopedDialogs scopedDialogs(dialogs);
    // Kept so the end of the test can check that browsing never changed the process's working
    // directory.
    const auto cwd = std::filesystem::current_path();
    // A real folder, so browsing from it raises no complaint.
    const auto existing = test::makeTempFolder("browse");

    TStorageDialogLogic d(2, "/data/b", {"/data/b"}, kDefault);
    d.ComboTextEdited(existing.string());
    // The answer the recording folder picker will give to the next request.
    dialogs.Answers.push_back("/data/picked");
    // Returns true here, where the typed folder exists.
    EXPECT_TRUE(d.BrowseClicked());
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Kind, "folder");
    EXPECT_EQ(dialogs.Requests[0].Caption, "Select Tree View Files Path");
    // The picker starts at the typed text, not at the stored folder.
    EXPECT_EQ(dialogs.Requests[0].Initial, existing.string());
    EXPECT_TRUE(notifier.Messages.empty());
    // The picked folder replaces both the combo text and the selection, and it differs from the
    // stored one, so OK turns on.
    EXPECT_EQ(d.ComboText(), "/data/picked");
    EXPECT_EQ(d.SelectedPath(), "/data/picked");
    EXPECT_TRUE(d.OkEnabled());

    // A folder that does not exist is said so; the picker opens all the same.
    d.ComboTextEdited("/no/such/folder");
    // A missing folder makes BrowseClicked return false and show the message below, yet a second
    // picker request is still recorded.
    EXPECT_FALSE(d.BrowseClicked());
    EXPECT_EQ(notifier.Texts(), (std::vector<std::string>{"The given path is either incorrect or not existing"}));
    EXPECT_EQ(dialogs.Requests.size(), 2u);
    // The combo keeps the typed text after this second browse.
    EXPECT_EQ(d.ComboText(), "/no/such/folder");
    EXPECT_EQ(std::filesystem::current_path(), cwd);

    // The information box shows the logic's own InfoText as an information-kind message.
    d.InfoClicked();
    EXPECT_EQ(notifier.Messages.back().Kind, TMessageKind::mkInformation);
    EXPECT_EQ(notifier.Messages.back().Text, TStorageDialogLogic::InfoText());
}

}  // namespace
}  // namespace qv
