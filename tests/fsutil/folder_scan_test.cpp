#include "folder_scan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <sstream>

#include "fake_message_box.h"
#include "temp_folder.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

// Creates the folder; its path ending with "/", as the scan's folder lists hold them.
std::string Folder(const TempFolder& tree, const std::string& rel) { return tree.Dir(rel) + "/"; }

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
    std::vector<std::string> Scan(std::vector<std::string> folders, bool recurse = true) {
        fsutil::GetSubDirectories2016(folders, recurse,
                                      fsutil::ScanServices{errorBox, pump, attributes});
        return folders;
    }

    TempFolder tree;
    FakeMessageBoxService boxes;  // fails on any box a test did not script
    platform::ErrorBox errorBox{boxes};
    CountingPump pump;
    std::function<int(const std::string&)> attributes;
};

TEST_F(ScanTest, ListsTheTreeBreadthFirst) {
    const std::string f = Folder(tree, "F");
    Folder(tree, "F/A/B/C");
    EXPECT_THAT(Scan({f}), ElementsAre(f, f + "A/", f + "A/B/", f + "A/B/C/"));
}

TEST_F(ScanTest, OneLevelAfterAnotherInParentOrderAndNameOrder) {
    const std::string f = Folder(tree, "F");
    for (const char* d : {"b/b1", "a/a2", "a/a1/deep", "c"}) Folder(tree, std::string("F/") + d);
    tree.File("F/a/file.xlsx");  // files are no folders
    EXPECT_THAT(Scan({f}), ElementsAre(f, f + "a/", f + "b/", f + "c/", f + "a/a1/", f + "a/a2/",
                                       f + "b/b1/", f + "a/a1/deep/"));
}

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

TEST(HasUnsafeChars, RefusesControlCharactersQuestionMarksAndBytesThatAreNoCharacters) {
    struct Case {
        std::string name;
        bool unsafe;
    };
    const Case cases[] = {
        {"", false},
        {"Reports 2021", false},
        {"\xC3\x9C"
         "bersicht",
         false},                              // Latin letter beyond ASCII
        {"\xE6\x9C\x88\xE5\xA0\xB1", false},  // CJK
        {"~$tmp (copy) #1", false},
        {"tab\there", true},
        {std::string("nul\0x", 5), true},
        {"\x1F", true},
        {" ", false},
        {"del\x7F", true},
        {"c1 \xC2\x85 control", true},  // U+0085
        {"\xC2\x9F", true},             // U+009F
        {"\xC2\xA0", false},            // U+00A0, first code after the C1 controls
        {"what?", true},
        {"bad \xFF byte", true},
        {"cut \xE6\x9C", true},
        {"overlong \xC0\xAF", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fsutil::HasUnsafeChars(c.name), c.unsafe)
            << FakeMessageBoxService::Printable(c.name);
    }
}

TEST_F(ScanTest, SubFoldersWithRefusedNamesAreNotTaken) {
    const std::string f = Folder(tree, "F");
    for (const char* name : {"ok", "tab\tname", "line\nbreak", "what?", "c1\xC2\x85", "bad\xFF",
                             "\xC3\x9C"
                             "bersicht"}) {
        Folder(tree, std::string("F/") + name);
        Folder(tree, std::string("F/") + name + "/inner");
    }
    EXPECT_THAT(Scan({f}), ElementsAre(f, f + "ok/",
                                       f + "\xC3\x9C"
                                           "bersicht/",
                                       f + "ok/inner/",
                                       f + "\xC3\x9C"
                                           "bersicht/inner/"));
}

// Builds a chain of folders under `base` so that the last one's path (ending
// with "/") has exactly `length` characters.
std::string FolderOfLength(const TempFolder& tree, const std::string& top, size_t length) {
    std::string path = Folder(tree, top);
    while (path.size() < length) {
        const size_t missing = length - path.size();  // characters still to add, "/" included
        const size_t nameLength = missing - 1 > 200 ? 100 : missing - 1;
        path += std::string(nameLength, 'd') + "/";
        std::filesystem::create_directory(path);
    }
    EXPECT_EQ(path.size(), length);
    return path;
}

TEST_F(ScanTest, APathOf260CharactersOrMoreIsNotListed) {
    const std::string f = Folder(tree, "F");
    const std::string short259 = FolderOfLength(tree, "F/s", 259);
    const std::string long260 = FolderOfLength(tree, "F/t", 260);
    Folder(tree, short259.substr(tree.Path("").size()) + "x/y");
    Folder(tree, long260.substr(tree.Path("").size()) + "z");

    const std::vector<std::string> found = Scan({f});
    auto has = [&](const std::string& p) {
        return std::find(found.begin(), found.end(), p) != found.end();
    };
    EXPECT_TRUE(has(short259));
    EXPECT_TRUE(has(short259 + "x/")) << "a 259-character folder is listed";
    EXPECT_FALSE(has(short259 + "x/y/")) << "its sub-folder has a path over 260 characters";
    EXPECT_TRUE(has(long260)) << "a long folder is still taken";
    EXPECT_FALSE(has(long260 + "z/")) << "but not listed";
}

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

TEST_F(ScanTest, AHiddenSystemStartingFolderStaysButIsNotListed) {
    const std::string f = Folder(tree, "F");
    Folder(tree, "F/sub");
    attributes = [&](const std::string& p) { return p == f ? 22 : 16; };
    EXPECT_THAT(Scan({f}), ElementsAre(f));
}

TEST_F(ScanTest, TheRootIsListedWhateverItsAttributes) {
    attributes = [](const std::string& p) { return p == "/" ? 22 : 16; };
    const std::vector<std::string> found = Scan({"/"}, false);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(), "/");
    EXPECT_THAT(found, ::testing::Contains("/tmp/"));
}

TEST_F(ScanTest, FailureBeforeTheFirstListingShowsTheBoxThenDropsTheFolder) {
    const std::string f = Folder(tree, "F");
    // The folder vanishes while the scan yields before testing it.
    pump.onCall = [&](int call) {
        if (call == 1) std::filesystem::remove_all(f);
    };
    boxes.ExpectErrorBox(fsutil::kScanTag, 116, "Path not found");
    EXPECT_THAT(Scan({f}), ElementsAre());
}

TEST_F(ScanTest, FailureAfterTheFirstListingDropsTheFolderSilently) {
    const std::string a = Folder(tree, "A"), b = Folder(tree, "B"), c = Folder(tree, "C");
    pump.onCall = [&](int call) {
        if (call == 2) std::filesystem::remove_all(b);
    };
    EXPECT_THAT(Scan({a, b, c}), ElementsAre(a, c));
}

// The permission part needs a user for whom permissions apply: as root it runs
// the scan in a child process that has become the user "nobody".
struct PermissionRun {
    std::vector<std::string> folders;
    int boxes = 0;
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

std::optional<PermissionRun> ScanAsUnprivileged(const std::vector<std::string>& start) {
    auto scan = [&start] {
        CountingBoxes boxes;
        platform::ErrorBox errorBox(boxes);
        platform::NullEventPump pump;
        PermissionRun run{start, 0};
        fsutil::GetSubDirectories2016(run.folders, true, fsutil::ScanServices{errorBox, pump, {}});
        run.boxes = boxes.shown;
        return run;
    };
    if (::geteuid() != 0) return scan();

    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) return std::nullopt;
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::close(fds[0]);
        if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(3);
        PermissionRun run = scan();
        std::string out = std::to_string(run.boxes) + "\n";
        for (const std::string& f : run.folders) out += f + "\n";
        const char* p = out.data();
        size_t left = out.size();
        while (left > 0) {
            ssize_t n = ::write(fds[1], p, left);
            if (n <= 0) ::_exit(4);
            p += n;
            left -= static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the unprivileged scan failed, status " << status;
        return PermissionRun{};
    }
    std::istringstream lines(text);
    PermissionRun run;
    std::string line;
    std::getline(lines, line);
    run.boxes = std::stoi(line);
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
    for (const char* d : {"F/locked1", "F/locked2", "Closed"}) ::chmod(tree.Path(d).c_str(), 0);

    std::optional<PermissionRun> run = ScanAsUnprivileged({f, closed, tree.Path("G/")});
    if (!run) GTEST_SKIP() << "running as root and no unprivileged user to scan as";
    EXPECT_EQ(run->boxes, 0);
    // Both locked siblings and the closed starting folder are dropped; the rest
    // is scanned.
    EXPECT_THAT(run->folders, ElementsAre(f, tree.Path("G/"), f + "open/", f + "open/sub/"));
}

}  // namespace
