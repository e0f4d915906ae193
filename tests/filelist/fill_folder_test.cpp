/*
 * Checks the command that asks for a file extension, then a folder, and adds the matching files
 * from that folder and its subfolders to the list. Each test scripts FillFixture's context: the
 * fake boxes answer the extension prompt, PickReturns fixes what the picker returns, and the test
 * then checks the listed paths, the pointer's history and the stored "Extension" and "LastFolder"
 * settings. Real temporary trees check filtering and order, while ScriptedSource stands in for the
 * file system to check path joining and what a failing listing does. The prompt comes first, then
 * the picker; the busy pointer is set only once a folder is chosen, and the default pointer is set
 * after the scan.
 */
#include "fill_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "fill_test_support.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

namespace {

using filelist::kExtensionPrompt;
using filelist::kFolderCommandTag;

// `items` is made of the blocks in order; within a block the order is the
// folder's directory order.
void ExpectBlocks(const std::vector<std::string>& items,
                  const std::vector<std::vector<std::string>>& blocks) {
    // at is the index where the next block must start. Within a block only the set matters,
    // because directory order is not fixed. For blocks of sizes 3, 1, 1, 1 over 6 items, the
    // compared slices are [0,3), [3,4), [4,5) and [5,6), and the final check demands at == 6, so
    // no extra item may trail.
    size_t at = 0;
    for (const auto& block : blocks) {
        // Stops the check before the iterators below can run past the end of items.
        ASSERT_LE(at + block.size(), items.size()) << ::testing::PrintToString(items);
        std::vector<std::string> part(items.begin() + static_cast<long>(at),
                                      items.begin() + static_cast<long>(at + block.size()));
        EXPECT_THAT(part, UnorderedElementsAreArray(block)) << ::testing::PrintToString(items);
        at += block.size();
    }
    EXPECT_EQ(at, items.size()) << ::testing::PrintToString(items);
}

class FolderCommandTest : public ::testing::Test, public FillFixture {
  protected:
    void PickReturns(const std::string& folder) {
        // folder is captured by value so the lambda stays valid after PickReturns returns. Each
        // call records the start folder and title, so tests can check where the picker opened.
        ctx.pickFolder = [this, folder](const std::string& start, const std::string& title) {
            pickerCalls.emplace_back(start, title);
            return folder;
        };
    }
    std::vector<std::pair<std::string, std::string>> pickerCalls;
};

TEST_F(FolderCommandTest, CancelOrAnEmptyAnswerAtTheExtensionPromptChangesNothing) {
    // Both a cancelled prompt (no value) and an empty answer must leave settings, list and pointer
    // untouched. If the command went on, FillFixture's default picker would add a failure.
    for (const std::optional<std::string>& answer :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        // The last argument is the default the prompt must show; with no stored extension it is
        // "*".
        boxes.ExpectInput(kExtensionPrompt, answer, "", "*");
        filelist::AddAllFilesInFolder(ctx);  // the default picker fails the test if shown
        boxes.VerifyAllShown();
        EXPECT_EQ(Stored("Extension"), "<absent>");
        EXPECT_EQ(Stored("LastFolder"), "<absent>");
        EXPECT_THAT(items.paths, IsEmpty());
        EXPECT_THAT(pointer.history, IsEmpty());
    }
}

// Cancelling the picker keeps the already given extension but leaves LastFolder as it was. The
// pointer is never touched, because busy is set only after a folder is chosen.
TEST_F(FolderCommandTest, CancelAtThePickerKeepsTheExtensionOnly) {
    temp.settings.SaveSetting("LastFolder", "/srv/last");
    PickReturns("");
    boxes.ExpectInput(kExtensionPrompt, "xls", "", "*");
    filelist::AddAllFilesInFolder(ctx);
    // The picker opens at the stored LastFolder.
    EXPECT_THAT(pickerCalls, ElementsAre(std::pair<std::string, std::string>(
                                 "/srv/last", "Please select folder:")));
    EXPECT_EQ(Stored("Extension"), "xls");
    EXPECT_EQ(Stored("LastFolder"), "/srv/last");
    EXPECT_THAT(items.paths, IsEmpty());
    EXPECT_THAT(pointer.history, IsEmpty());
}

TEST_F(FolderCommandTest, StartsFromTheStoredAnswersAndStoresTheNewOnes) {
    TempFolder tree;
    const std::string other = tree.Dir("Other");
    temp.settings.SaveSetting("Extension", "csv");
    temp.settings.SaveSetting("LastFolder", tree.Root());
    PickReturns(other);
    // The prompt's default "csv" comes from the stored extension. The answer "xl*" replaces it,
    // and the picked folder replaces LastFolder.
    boxes.ExpectInput(kExtensionPrompt, "xl*", "", "csv");
    filelist::AddAllFilesInFolder(ctx);
    ASSERT_EQ(pickerCalls.size(), 1u);
    EXPECT_EQ(pickerCalls[0].first, tree.Root());
    EXPECT_EQ(Stored("Extension"), "xl*");
    EXPECT_EQ(Stored("LastFolder"), other);
    EXPECT_THAT(pointer.history, ElementsAre(filelist::kPointerBusy, filelist::kPointerDefault));
}

// Book files at three depths, with files the command leaves out beside them.
struct WorkbookTree {
    // Folders at three depths (F, F/A and F/C, F/A/B) plus an empty one that adds nothing. Lock
    // files, a hidden file and non-matching names sit beside the books.
    WorkbookTree() {
        tree.File("F/Book1.xlsx");
        tree.File("F/Report.XLSX");
        tree.File("F/~$Book1.xlsx");                // lock file: "~" names are left out
        tree.File("F/.Hidden.xlsx");                // hidden + archive = 34: left out
        // Per the comments above, only the exact attribute 34 is left out, so a hidden file that
        // is also read-only (35) is kept.
        tree.File("F/.HiddenReadOnly.xlsx", 0444);  // 35: taken
        tree.File("F/notes.txt");
        tree.File("F/README");
        tree.File("F/A/Book2.xlsx");
        tree.File("F/A/B/Book3.xlsx");
        tree.File("F/A/B/~tmp.txt");
        tree.File("F/C/Book4.xlsx");
        tree.Dir("F/Empty");
    }
    std::string P(const std::string& rel) const { return tree.Path(rel); }
    TempFolder tree;
};

TEST_F(FolderCommandTest, AddsTheMatchingFilesFolderByFolderLeavingOutTildeAndHiddenArchiveFiles) {
    struct Case {
        std::string answer;
        std::vector<std::string> top, a, c, ab;
    };
    WorkbookTree w;
    // "xlsx" takes Report.XLSX because matching ignores case. "*" also takes notes.txt and README.
    // "txt" takes notes.txt only, since ~tmp.txt starts with "~".
    const Case cases[] = {
        {"xlsx",
         {w.P("F/Book1.xlsx"), w.P("F/Report.XLSX"), w.P("F/.HiddenReadOnly.xlsx")},
         {w.P("F/A/Book2.xlsx")},
         {w.P("F/C/Book4.xlsx")},
         {w.P("F/A/B/Book3.xlsx")}},
        {"*",
         {w.P("F/Book1.xlsx"), w.P("F/Report.XLSX"), w.P("F/.HiddenReadOnly.xlsx"),
          w.P("F/notes.txt"), w.P("F/README")},
         {w.P("F/A/Book2.xlsx")},
         {w.P("F/C/Book4.xlsx")},
         {w.P("F/A/B/Book3.xlsx")}},
        {"txt", {w.P("F/notes.txt")}, {}, {}, {}},
    };
    // The fixture is shared by all cases, so the list and pointer history are cleared before each
    // run.
    for (const Case& c : cases) {
        items.paths.clear();
        pointer.history.clear();
        PickReturns(w.P("F"));
        boxes.ExpectInput(kExtensionPrompt, c.answer);
        filelist::AddAllFilesInFolder(ctx);
        SCOPED_TRACE(c.answer);
        // The block order F, A, C, A/B shows that folders are taken level by level: the picked
        // folder, then its subfolders, then theirs.
        ExpectBlocks(items.paths, {c.top, c.a, c.c, c.ab});
        EXPECT_THAT(pointer.history,
                    ElementsAre(filelist::kPointerBusy, filelist::kPointerDefault));
        EXPECT_EQ(Stored("LastFolder"), w.P("F"));
    }
}

// Nothing is deduplicated. The second prompt's default is "xlsx" because the first run stored it.
TEST_F(FolderCommandTest, RunningTwiceAddsEveryFileTwice) {
    WorkbookTree w;
    PickReturns(w.P("F/A"));
    boxes.ExpectInput(kExtensionPrompt, "xlsx").ExpectInput(kExtensionPrompt, "xlsx", "", "xlsx");
    filelist::AddAllFilesInFolder(ctx);
    filelist::AddAllFilesInFolder(ctx);
    EXPECT_THAT(items.paths, ElementsAre(w.P("F/A/Book2.xlsx"), w.P("F/A/B/Book3.xlsx"),
                                         w.P("F/A/Book2.xlsx"), w.P("F/A/B/Book3.xlsx")));
}

// Even when no file matches, the pointer goes back from busy to default.
TEST_F(FolderCommandTest, AFolderWithNothingToAddStillResetsThePointer) {
    TempFolder tree;
    tree.File("Only/notes.txt");
    PickReturns(tree.Path("Only"));
    boxes.ExpectInput(kExtensionPrompt, "xlsx");
    filelist::AddAllFilesInFolder(ctx);
    EXPECT_THAT(items.paths, IsEmpty());
    EXPECT_THAT(pointer.history, ElementsAre(filelist::kPointerBusy, filelist::kPointerDefault));
}

// The file system as seen by the command, scripted.
struct ScriptedSource {
    // The callbacks capture this, so the ScriptedSource must outlive any use of the returned
    // source. scanTree records the folder list it gets and appends subFolders. listFiles records
    // each call and throws for failingFolder. Every file counts as existing with attribute 32, so
    // none is dropped as hidden.
    filelist::FileSource Source() {
        filelist::FileSource s;
        s.scanTree = [this](std::vector<std::string>& folders) {
            scanned = folders;
            for (const std::string& f : subFolders) folders.push_back(f);
        };
        s.listFiles = [this](const std::string& folder, const std::string& pattern) {
            listed.emplace_back(folder, pattern);
            if (folder == failingFolder) throw std::runtime_error("Disk not ready");
            auto it = files.find(folder);
            return it == files.end() ? std::vector<std::string>{} : it->second;
        };
        s.isExistingFile = [](const std::string&) { return true; };
        s.attributes = [](const std::string&) { return 32; };
        return s;
    }
    std::vector<std::string> subFolders;
    std::map<std::string, std::vector<std::string>> files;
    std::string failingFolder;
    std::vector<std::string> scanned;
    std::vector<std::pair<std::string, std::string>> listed;
};

// Picking "/" gives a scan list of "//". Listing gets "/" and "//Data" (no trailing separator),
// and the added paths still carry single separators: "/Book.xls" and "/Data/Book2.xls".
TEST_F(FolderCommandTest, TheRootFolderGivesSingleSeparators) {
    ScriptedSource disk;
    disk.subFolders = {"//Data/"};
    disk.files = {{"/", {"Book.xls"}}, {"//Data", {"Book2.xls"}}};
    PickReturns("/");
    boxes.ExpectInput(kExtensionPrompt, "xls");
    filelist::AddAllFilesInFolder(ctx, disk.Source());
    EXPECT_THAT(disk.scanned, ElementsAre("//"));
    using Call = std::pair<std::string, std::string>;
    EXPECT_THAT(disk.listed, ElementsAre(Call("/", "*.xls"), Call("//Data", "*.xls")));
    EXPECT_THAT(items.paths, ElementsAre("/Book.xls", "/Data/Book2.xls"));
    EXPECT_EQ(Stored("LastFolder"), "/");
}

// The listing of /d/bad throws. The error box shows the command's tag and the exception text, and
// the command still lists /d/good and resets the pointer.
TEST_F(FolderCommandTest, AFailingStepShowsTheBoxWithItsLineAndTheCommandGoesOn) {
    ScriptedSource disk;
    disk.subFolders = {"/d/bad/", "/d/good/"};
    disk.files = {{"/d", {"a.xlsx"}}, {"/d/good", {"b.xlsx"}}};
    disk.failingFolder = "/d/bad";
    PickReturns("/d");
    boxes.ExpectInput(kExtensionPrompt, "xlsx");
    boxes.ExpectErrorBox(kFolderCommandTag, 120, "Disk not ready");
    filelist::AddAllFilesInFolder(ctx, disk.Source());
    EXPECT_THAT(items.paths, ElementsAre("/d/a.xlsx", "/d/good/b.xlsx"));
    EXPECT_THAT(pointer.history, ElementsAre(filelist::kPointerBusy, filelist::kPointerDefault));
}

// A throwing picker ends the command: the extension given before it stays stored, LastFolder is
// not written and the pointer is never set.
TEST_F(FolderCommandTest, AFailingPickerShowsTheBoxAtItsLineAndEndsTheCommand) {
    ctx.pickFolder = [](const std::string&, const std::string&) -> std::string {
        throw std::runtime_error("Picker failed");
    };
    boxes.ExpectInput(kExtensionPrompt, "xlsx");
    boxes.ExpectErrorBox(kFolderCommandTag, 106, "Picker failed");
    filelist::AddAllFilesInFolder(ctx);
    EXPECT_EQ(Stored("Extension"), "xlsx");
    EXPECT_EQ(Stored("LastFolder"), "<absent>");
    EXPECT_THAT(pointer.history, IsEmpty());
}

// A picked folder that does not exist lists as empty rather than failing, so no error box is
// expected and the pointer is still reset.
TEST_F(FolderCommandTest, AFolderThatCannotBeListedAddsNothingAndShowsNothing) {
    TempFolder tree;
    PickReturns(tree.Path("vanished"));  // gone by the time it is scanned
    boxes.ExpectInput(kExtensionPrompt, "*");
    filelist::AddAllFilesInFolder(ctx);
    EXPECT_THAT(items.paths, IsEmpty());
    EXPECT_THAT(pointer.history, ElementsAre(filelist::kPointerBusy, filelist::kPointerDefault));
}

}  // namespace
