/*
 * Tests GetSubDirectories2016, which extends a list of folder paths, each ending in "/", with
 * their sub-folders level by level on real trees built in a TempFolder. ScanTest connects the scan
 * to a FakeMessageBoxService that fails on any unscripted box, and to a CountingPump whose
 * callback can delete folders at a chosen yield. It also supplies an attributes callback that some
 * tests set per path. Permission tests run the scan through RunUnprivileged and read the result
 * back as text lines. Other cases cover order, links and loops, path-length limits, failures, the
 * unreadable callback and hidden folders.
 */
#include "folder_scan.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fake_message_box.h"
#include "temp_folder.h"
#include "unprivileged_run.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

// Creates the folder; its path ending with "/", as the scan's folder lists hold them.
std::string Folder(const TempFolder& tree, const std::string& rel) { return tree.Dir(rel) + "/"; }

// Counts every yield of the scan and passes the running count to onCall, so a test can act at an
// exact point. Call 1 comes before the first starting folder is tested; call 2 comes after that
// folder has been listed.
class CountingPump : public platform::EventPump {
  public:
    void ProcessEvents() override {
        ++calls;
        if (onCall) onCall(calls);
    }
    int calls = 0;
    std::function<void(int)> onCall;
};

class ScanTest : public ::testing::Test {
  protected:
    // folders is taken by value. The scan extends this copy in place, and it is returned with the
    // starting folders still first.
    std::vector<std::string> Scan(std::vector<std::string> folders, bool recurse = true) {
        fsutil::GetSubDirectories2016(folders, recurse,
                                      fsutil::ScanServices{errorBox, pump, attributes});
        return folders;
    }

    TempFolder tree;
    FakeMessageBoxService boxes;  // fails on any box a test did not script
    platform::ErrorBox errorBox{boxes};
    CountingPump pump;
    // Left empty unless a test assigns it. When set, it gets paths in the scan's own form, with
    // sub-folders ending in "/".
    std::function<int(const std::string&)> attributes;
};

TEST_F(ScanTest, ListsTheTreeBreadthFirst) {
    const std::string f = Folder(tree, "F");
    Folder(tree, "F/A/B/C");
    EXPECT_THAT(Scan({f}), ElementsAre(f, f + "A/", f + "A/B/", f + "A/B/C/"));
}

// Expected order: F's children a, b, c by name, then the second level grouped by parent in that
// same order (a1 and a2 under a, then b1), then deep. The file inside F/a is never listed.
TEST_F(ScanTest, OneLevelAfterAnotherInParentOrderAndNameOrder) {
    const std::string f = Folder(tree, "F");
    for (const char* d : {"b/b1", "a/a2", "a/a1/deep", "c"}) Folder(tree, std::string("F/") + d);
    tree.File("F/a/file.xlsx");  // files are no folders
    EXPECT_THAT(Scan({f}), ElementsAre(f, f + "a/", f + "b/", f + "c/", f + "a/a1/", f + "a/a2/",
                                       f + "b/b1/", f + "a/a1/deep/"));
}

// Found folders are appended only after every starting folder. They are grouped by starting-folder
// order, so y's child precedes x's because y was given first.
TEST_F(ScanTest, SeveralStartingFoldersKeepTheirOrderBeforeTheFoundOnes) {
    const std::string x = Folder(tree, "X"), y = Folder(tree, "Y");
    Folder(tree, "X/x1");
    Folder(tree, "Y/y1");
    EXPECT_THAT(Scan({y, x}), ElementsAre(y, x, y + "y1/", x + "x1/"));
}

TEST_F(ScanTest, WithoutRecursionOnlyOneLevelIsAdded) {
    const std::string f = Folder(tree, "F");
    Folder(tree, "F/A/B");
    EXPECT_THAT(Scan({f}, false), ElementsAre(f, f + "A/"));
}

TEST_F(ScanTest, AFolderWithoutSubFoldersStaysAlone) {
    const std::string f = Folder(tree, "F");
    tree.File("F/Book1.xlsx");
    EXPECT_THAT(Scan({f}), ElementsAre(f));
}

// Neither a file path with a slash nor a missing path is a folder. Both get no children but remain
// in the list, and no box appears, since none is scripted.
TEST_F(ScanTest, PathsThatAreNoFolderAreSkippedAndKept) {
    const std::string file = tree.File("plain.txt");
    const std::string missing = tree.Path("missing/");
    EXPECT_THAT(Scan({file + "/", missing}), ElementsAre(file + "/", missing));
}

TEST_F(ScanTest, YieldsOncePerExaminedFolderSubFolderAndMergedFolder) {
    const std::string f = Folder(tree, "F");
    Folder(tree, "F/a");
    Folder(tree, "F/b");
    Scan({f});
    // F examined (1), a and b read (2), a and b examined one level down (2),
    // a and b merged (2).
    EXPECT_EQ(pump.calls, 7);
}

// Names include control characters, a newline, a tab, a backslash, bytes above ASCII and an
// invalid byte; each must come back byte for byte. Every mark.txt holds its folder's name, so
// reading it through the listed path proves that path reaches the right folder.
TEST_F(ScanTest, SubFoldersWithAnyNameAreTakenAndTheirPathsOpenThem) {
    const std::string f = Folder(tree, "F");
    std::vector<std::string> names = {
        "\x01start",
        "line\nbreak",
        "tab\tname",
        " lead space",
        "*star",
        "back\\slash",
        "c1\xC2\x85",
        "ok",
        "what?",
        "\x7F",
        "\xC3\x9C"
        "bersicht",
        "bad\xFF",
    };
    // Sub-folders of one parent come in name order, byte by byte.
    std::sort(names.begin(), names.end());
    // expected holds the first level in sorted name order, followed by every inner folder in that
    // same order.
    std::vector<std::string> expected{f};
    for (const std::string& name : names) {
        Folder(tree, "F/" + name + "/inner");
        tree.File("F/" + name + "/inner/mark.txt", name);
        expected.push_back(f + name + "/");
    }
    for (const std::string& name : names) expected.push_back(f + name + "/inner/");

    const std::vector<std::string> found = Scan({f});
    EXPECT_THAT(found, ElementsAreArray(expected));
    // The path handed on opens the very folder: the file inside reads back.
    for (const std::string& folder : found) {
        if (!folder.ends_with("/inner/")) continue;
        std::ifstream in(folder + "mark.txt", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(folder, f + text + "/inner/") << FakeMessageBoxService::Printable(folder);
    }
}

// Builds a chain of folders under `base` so that the last one's path (ending
// with "/") has exactly `length` characters.
std::string FolderOfLength(const TempFolder& tree, const std::string& top, size_t length) {
    std::string path = Folder(tree, top);
    while (path.size() < length) {
        const size_t missing = length - path.size();  // characters still to add, "/" included
        // Names of 100 'd's are added while more than 201 characters remain, then one name fills
        // the rest exactly. For example, from a 60-character path to 259: missing is 199, so one
        // name of 198 'd's plus "/" gives 259.
        const size_t nameLength = missing - 1 > 200 ? 100 : missing - 1;
        path += std::string(nameLength, 'd') + "/";
        std::filesystem::create_directory(path);
    }
    EXPECT_EQ(path.size(), length);
    return path;
}

TEST_F(ScanTest, LongPathsAreListedToTheSystemLimit) {
    const std::string f = Folder(tree, "F");
    std::vector<std::string> expected;
    for (const size_t length : {size_t{259}, size_t{260}, size_t{261}, size_t{1000}}) {
        // A folder of that length is listed: its sub-folder is found.
        const std::string folder = FolderOfLength(tree, "F/l" + std::to_string(length), length);
        expected.push_back(folder + "x/");
        std::filesystem::create_directory(expected.back());
    }
    // A folder of the longest path the system takes is found too.
    expected.push_back(FolderOfLength(tree, "F/longest", PATH_MAX - 1));

    // Only membership is checked, because the chains add many intermediate folders whose order is
    // not under test.
    const std::vector<std::string> found = Scan({f});
    for (const std::string& p : expected) {
        EXPECT_THAT(found, ::testing::Contains(p)) << p.size() << " bytes";
    }
}

// Makes the folder `name` inside `parent` through a handle on the parent, so its
// path may pass the system's limit; removes it again at the end.
class FolderPastTheLimit {
  public:
    // The parent's path is already long. Opening it and calling mkdirat with a bare name means the
    // over-long full path is never handed to a call. EXPECT is used instead of ASSERT so that the
    // destructor still runs after a failure.
    FolderPastTheLimit(const std::string& parent, const std::string& name) : name_(name) {
        fd_ = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY);
        EXPECT_GE(fd_, 0) << parent.size();
        EXPECT_EQ(::mkdirat(fd_, name.c_str(), 0755), 0);
    }
    ~FolderPastTheLimit() {
        ::unlinkat(fd_, name_.c_str(), AT_REMOVEDIR);
        ::close(fd_);
    }

  private:
    std::string name_;
    int fd_ = -1;
};

TEST_F(ScanTest, AFolderPastTheSystemLimitIsToldNotDroppedInSilence) {
    const std::string f = Folder(tree, "F");
    // fits makes parent + fits + "/" exactly PATH_MAX - 1 bytes, the longest accepted path. With
    // PATH_MAX 4096, fits is 94 characters and that path is 4095 bytes, while the 200-character
    // tooLong name goes past the limit.
    const std::string parent = FolderOfLength(tree, "F/p", 4000);
    const std::string fits(PATH_MAX - 1 - parent.size() - 1, 'k');  // "/" ends it
    const std::string tooLong(200, 'q');
    FolderPastTheLimit made(parent, tooLong);
    std::filesystem::create_directory(parent + fits);

    std::vector<std::pair<std::string, std::string>> told;
    std::vector<std::string> folders{f};
    // The attribute callback stays empty here and only unreadable is set. The over-long folder
    // must therefore be reported through that callback, with no box.
    fsutil::ScanServices services{errorBox, pump, {}};
    services.unreadable = [&](const std::string& folder, const std::string& reason) {
        told.emplace_back(folder, reason);
    };
    fsutil::GetSubDirectories2016(folders, true, services);

    EXPECT_THAT(folders, ::testing::Contains(parent + fits + "/"));
    EXPECT_THAT(folders, ::testing::Not(::testing::Contains(parent + tooLong + "/")));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, parent + tooLong + "/");
    EXPECT_THAT(told[0].second, HasSubstr("longer than the system's limit of 4095 bytes"));
}

// up, self and again lead to folders already listed, so they add nothing. b/side reaches a by
// another path and is listed once. Its own entries resolve to folders already seen and are not
// followed.
TEST_F(ScanTest, SymbolicLinkLoopsEnd) {
    const std::string f = Folder(tree, "F");
    Folder(tree, "F/a");
    Folder(tree, "F/b");
    tree.Link("F/a/up", f);                    // back to the start
    tree.Link("F/a/self", tree.Path("F/a"));   // to itself
    tree.Link("F/a/again", tree.Path("F/a"));  // a second way round
    tree.Link("F/b/side", tree.Path("F/a"));   // to a sibling: followed once
    EXPECT_THAT(Scan({f}), ElementsAre(f, f + "a/", f + "b/", f + "b/side/"));
}

// A link is listed under its own path, and the target's children appear beneath it, so Other/sub
// shows up as ext/sub/.
TEST_F(ScanTest, LinksToFoldersElsewhereAreFollowed) {
    const std::string f = Folder(tree, "F");
    Folder(tree, "Other/sub");
    tree.Link("F/ext", tree.Path("Other"));
    tree.Link("F/broken", tree.Path("Gone"));  // a link to nothing is no folder
    EXPECT_THAT(Scan({f}), ElementsAre(f, f + "ext/", f + "ext/sub/"));
}

TEST_F(ScanTest, AMutualLinkLoopEnds) {
    const std::string f = Folder(tree, "F");
    Folder(tree, "X");
    Folder(tree, "F/c");
    tree.Link("F/a", tree.Path("X"));
    tree.Link("X/b", tree.Path("F/c"));
    tree.Link("F/c/l", tree.Path("X"));
    // F/a/b/l would be X again and F/c/l/b would be F/c again.
    EXPECT_THAT(Scan({f}), ElementsAre(f, f + "a/", f + "c/", f + "a/b/", f + "c/l/"));
}

// attributes returns c.attributes only for sub's path and 16 for every other path, so that one
// value decides the case. When sub is left out, its inner folder is never reached either.
TEST_F(ScanTest, HiddenAndSystemFoldersAreLeftOutByTheirWholeAttributeValue) {
    struct Case {
        int attributes;
        bool returned;
    };
    for (const Case& c : {Case{22, false}, Case{1046, false}, Case{54, true}, Case{23, true},
                          Case{18, true}, Case{16, true}}) {
        const std::string f = Folder(tree, "F" + std::to_string(c.attributes));
        const std::string sub = Folder(tree, "F" + std::to_string(c.attributes) + "/sys");
        Folder(tree, "F" + std::to_string(c.attributes) + "/sys/inner");
        attributes = [&](const std::string& p) { return p == sub ? c.attributes : 16; };
        std::vector<std::string> expected{f};
        if (c.returned) expected = {f, sub, sub + "inner/"};
        EXPECT_THAT(Scan({f}), ElementsAreArray(expected)) << "attributes " << c.attributes;
    }
}

// f gets 22 here and sub gets 16, yet sub is never listed, because f itself is not read.
TEST_F(ScanTest, AHiddenSystemStartingFolderStaysButIsNotListed) {
    const std::string f = Folder(tree, "F");
    Folder(tree, "F/sub");
    attributes = [&](const std::string& p) { return p == f ? 22 : 16; };
    EXPECT_THAT(Scan({f}), ElementsAre(f));
}

// The real root is scanned one level deep. Finding /tmp/ among the results shows the root was read
// although its value is 22.
TEST_F(ScanTest, TheRootIsListedWhateverItsAttributes) {
    attributes = [](const std::string& p) { return p == "/" ? 22 : 16; };
    const std::vector<std::string> found = Scan({"/"}, false);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(), "/");
    EXPECT_THAT(found, ::testing::Contains("/tmp/"));
}

// Removing F at call 1 makes the test of the first starting folder fail. This yields the one
// scripted box, whose tag, number and text must match, and F is then removed from the list.
TEST_F(ScanTest, FailureBeforeTheFirstListingShowsTheBoxThenDropsTheFolder) {
    const std::string f = Folder(tree, "F");
    // The folder vanishes while the scan yields before testing it.
    pump.onCall = [&](int call) {
        if (call == 1) std::filesystem::remove_all(f);
    };
    boxes.ExpectErrorBox(fsutil::kScanTag, 116, "Path not found");
    EXPECT_THAT(Scan({f}), ElementsAre());
}

// By call 2, A has already been listed. B vanishes before its turn and is dropped without a box
// (none is scripted), and C is still scanned.
TEST_F(ScanTest, FailureAfterTheFirstListingDropsTheFolderSilently) {
    const std::string a = Folder(tree, "A"), b = Folder(tree, "B"), c = Folder(tree, "C");
    pump.onCall = [&](int call) {
        if (call == 2) std::filesystem::remove_all(b);
    };
    EXPECT_THAT(Scan({a, b, c}), ElementsAre(a, c));
}

// The permission part needs a user for whom permissions apply (see
// RunUnprivileged): the scan's result comes back as lines of text.
struct PermissionRun {
    std::vector<std::string> folders;
    int boxes = 0;
    std::vector<std::string> told;  // "folder: reason"
};

class CountingBoxes : public platform::MessageBoxService {
  public:
    int MsgBox(const std::string&, int, const std::string&) override {
        return ++shown, platform::kOk;
    }
    std::optional<std::string> InputBox(const std::string&, const std::string&,
                                        const std::string&) override {
        ++shown;
        return std::nullopt;
    }
    int shown = 0;
};

std::optional<PermissionRun> ScanAsUnprivileged(const std::vector<std::string>& start,
                                                bool tell = false) {
    // The lambda's result can come back only as text. It writes the box count, the number of told
    // lines, each told line, then each folder, one per line.
    std::optional<std::string> text = RunUnprivileged([&start, tell] {
        CountingBoxes boxes;
        platform::ErrorBox errorBox(boxes);
        platform::NullEventPump pump;
        std::vector<std::string> folders = start;
        std::vector<std::string> told;
        fsutil::ScanServices services{errorBox, pump, {}};
        if (tell) {
            services.unreadable = [&](const std::string& folder, const std::string& reason) {
                told.push_back(folder + ": " + reason);
            };
        }
        fsutil::GetSubDirectories2016(folders, true, services);
        std::string out = std::to_string(boxes.shown) + "\n" + std::to_string(told.size()) + "\n";
        for (const std::string& t : told) out += t + "\n";
        for (const std::string& f : folders) out += f + "\n";
        return out;
    });
    // Callers skip the test on nullopt. Empty text gives a run with zero boxes and no folders.
    if (!text) return std::nullopt;
    std::istringstream lines(*text);
    PermissionRun run;
    std::string line;
    if (!std::getline(lines, line)) return run;
    run.boxes = std::stoi(line);
    std::getline(lines, line);
    // The told count decides how many lines are read as told entries; every remaining line is
    // taken as a folder.
    for (int n = std::stoi(line); n > 0 && std::getline(lines, line); --n) run.told.push_back(line);
    while (std::getline(lines, line)) run.folders.push_back(line);
    return run;
}

TEST(ScanPermissions, FoldersThatCannotBeListedAreDroppedWithoutAMessage) {
    TempFolder tree;
    const std::string f = Folder(tree, "F");
    Folder(tree, "F/locked1/inner");
    Folder(tree, "F/locked2/inner");
    Folder(tree, "F/open/sub");
    Folder(tree, "G");
    const std::string closed = Folder(tree, "Closed");
    Folder(tree, "Closed/inner");
    // Mode 0 denies reading and entering these folders to a user without privileges.
    for (const char* d : {"F/locked1", "F/locked2", "Closed"}) ::chmod(tree.Path(d).c_str(), 0);

    std::optional<PermissionRun> run = ScanAsUnprivileged({f, closed, tree.Path("G/")});
    if (!run) GTEST_SKIP() << kNoUnprivilegedUser;
    EXPECT_EQ(run->boxes, 0);
    // Both locked siblings and the closed starting folder are dropped; the rest
    // is scanned.
    EXPECT_THAT(run->folders, ElementsAre(f, tree.Path("G/"), f + "open/", f + "open/sub/"));
}

// Mode 0444 lets names be read but not entered, and it is reported with the same reason as mode 0.
// told lists the closed starting folder first, then sub-folders in scan order.
TEST(ScanPermissions, EveryFolderLeftOutIsToldWithItsReason) {
    TempFolder tree;
    const std::string f = Folder(tree, "F");
    Folder(tree, "F/locked/inner");
    Folder(tree, "F/unsearchable/inner");  // names can be read, nothing reached
    Folder(tree, "F/open/sub");
    const std::string closed = Folder(tree, "Closed");
    ::chmod(tree.Path("F/locked").c_str(), 0);
    ::chmod(tree.Path("F/unsearchable").c_str(), 0444);
    ::chmod(closed.c_str(), 0);

    std::optional<PermissionRun> run = ScanAsUnprivileged({f, closed}, true);
    if (!run) GTEST_SKIP() << kNoUnprivilegedUser;
    EXPECT_EQ(run->boxes, 0);
    EXPECT_THAT(run->folders, ElementsAre(f, f + "open/", f + "open/sub/"));
    EXPECT_THAT(run->told,
                ElementsAre(closed + ": Permission denied", f + "locked/: Permission denied",
                            f + "unsearchable/: Permission denied"));
}

// Call 2 removes B before it is examined. The unreadable callback gets B with "Path not found",
// and no box is expected.
TEST_F(ScanTest, AFolderThatVanishesIsToldAsNotFound) {
    const std::string a = Folder(tree, "A"), b = Folder(tree, "B");
    pump.onCall = [&](int call) {
        if (call == 2) std::filesystem::remove_all(b);
    };
    std::vector<std::string> told;
    std::vector<std::string> folders{a, b};
    fsutil::ScanServices services{errorBox, pump, {}};
    services.unreadable = [&](const std::string& folder, const std::string& reason) {
        told.push_back(folder + ": " + reason);
    };
    fsutil::GetSubDirectories2016(folders, true, services);
    EXPECT_THAT(folders, ElementsAre(a));
    EXPECT_THAT(told, ElementsAre(b + ": Path not found"));
}

// With leaveOutHidden, names starting with a dot are dropped together with everything inside them,
// whether plain, read-only or a link. The dotted starting folder is kept. Names sort byte by byte,
// so dotted names come first.
TEST_F(ScanTest, HiddenSubFoldersAreLeftOutOnlyWhenAskedWhateverTheirKind) {
    const std::string f = Folder(tree, ".F");  // a hidden folder handed in is listed
    Folder(tree, ".F/.plain/inner");
    Folder(tree, ".F/.readonly/inner");
    Folder(tree, ".F/shown/inner");
    Folder(tree, "Elsewhere/inner");
    tree.Link(".F/.link", tree.Path("Elsewhere"));
    tree.Link(".F/link", tree.Path("Elsewhere"));
    ::chmod(tree.Path(".F/.readonly").c_str(), 0555);

    struct Case {
        bool leaveOutHidden;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {false,
         {f, f + ".link/", f + ".plain/", f + ".readonly/", f + "link/", f + "shown/",
          f + ".link/inner/", f + ".plain/inner/", f + ".readonly/inner/", f + "link/inner/",
          f + "shown/inner/"}},
        {true, {f, f + "link/", f + "shown/", f + "link/inner/", f + "shown/inner/"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> folders{f};
        fsutil::ScanServices services{errorBox, pump, {}};
        services.leaveOutHidden = c.leaveOutHidden;
        fsutil::GetSubDirectories2016(folders, true, services);
        EXPECT_THAT(folders, ElementsAreArray(c.expected)) << "leaveOutHidden " << c.leaveOutHidden;
    }
}

}  // namespace
