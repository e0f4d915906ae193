/*
 * Checks fsutil's path queries against a real temporary tree: file and existence tests, a
 * three-state folder test, attribute numbers, doubled-separator collapsing, case-blind wildcard
 * matching, listing a folder's files, and escaping paths for display. OnDisk builds regular files,
 * folders, fifos, listening Unix sockets and symlinks, and closes its socket descriptors at
 * TearDown. Some tests chmod entries to 0. When run as root, the unreadable-folder test forks a
 * child that drops to user and group 65534, because root can read any folder.
 */
#include "file_paths.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using fsutil::FileAttributes;
using fsutil::IsExistingFile;
using fsutil::IsFolder;
using fsutil::ListFolderFiles;
using fsutil::MatchesPattern;
using fsutil::NormalizePath;
using fsutil::PathExists;
using fsutil::Tri;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// A temporary folder tree, removed at the end of the test.
// Queries on a real folder tree in a temporary folder.
class OnDisk : public ::testing::Test {
  protected:
    // Closes every descriptor Socket opened, so the listening sockets do not outlive the test.
    void TearDown() override {
        for (int fd : sockets_) ::close(fd);
    }
    std::string P(const std::string& rel) const { return tree_.Path(rel); }
    std::string File(const std::string& rel, const std::string& content = "x") {
        return tree_.File(rel, content);
    }
    std::string Dir(const std::string& rel) { return tree_.Dir(rel); }
    // Creates parent folders, then a fifo with mode 0600. The tests never open it, since opening a
    // fifo for reading blocks without a writer.
    std::string Fifo(const std::string& rel) {
        fs::create_directories(fs::path(P(rel)).parent_path());
        EXPECT_EQ(::mkfifo(P(rel).c_str(), 0600), 0);
        return P(rel);
    }
    // Binds and listens on a Unix socket at the path. The path must be shorter than sun_path, so
    // the zero-filled addr keeps a terminating zero.
    std::string Socket(const std::string& rel) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_GE(fd, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::string path = P(rel);
        EXPECT_LT(path.size(), sizeof(addr.sun_path));
        std::copy(path.begin(), path.end(), addr.sun_path);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        EXPECT_EQ(::listen(fd, 1), 0);
        sockets_.push_back(fd);
        return path;
    }
    TempFolder tree_;
    // A reference into tree_. It is declared after tree_ so that tree_ is built first.
    const std::string& root_ = tree_.Root();
    std::vector<int> sockets_;
};

bool RunningAsRoot() { return ::geteuid() == 0; }

// Symlinks are followed for the file and folder tests, and a dangling link counts as missing. An
// unreadable file is still a file. A fifo, a socket and /dev/null exist but are neither file nor
// folder (Tri::False). Tri::Empty marks a missing path or an empty text.
TEST_F(OnDisk, QueriesOnEveryKindOfEntry) {
    const std::string file = File("book.xlsx");
    const std::string folder = Dir("sub");
    const std::string fifo = Fifo("pipe");  // opening it for reading would block
    const std::string sock = Socket("sock");
    const std::string unreadable = File("secret.xlsx");
    ::chmod(unreadable.c_str(), 0);
    std::error_code ec;
    fs::create_symlink(file, P("link-to-file"), ec);
    fs::create_symlink(folder, P("link-to-folder"), ec);
    fs::create_symlink(P("nowhere"), P("dangling"), ec);
    ASSERT_FALSE(ec) << ec.message();

    struct Case {
        std::string path;
        bool isFile;
        bool exists;
        Tri folder;
    };
    const std::vector<Case> cases = {
        {file, true, true, Tri::False},
        {folder, false, true, Tri::True},
        {folder + "/", false, true, Tri::True},
        {root_, false, true, Tri::True},
        {"/", false, true, Tri::True},
        {P("missing.xlsx"), false, false, Tri::Empty},
        {P("missing/deeper"), false, false, Tri::Empty},
        {file + "/x", false, false, Tri::Empty},
        {"", false, false, Tri::Empty},
        {fifo, false, true, Tri::False},
        {sock, false, true, Tri::False},
        {"/dev/null", false, true, Tri::False},
        {unreadable, true, true, Tri::False},
        {P("link-to-file"), true, true, Tri::False},
        {P("link-to-folder"), false, true, Tri::True},
        {P("dangling"), false, false, Tri::Empty},
    };
    // IsTrue holds only for Tri::True.
    for (const Case& c : cases) {
        EXPECT_EQ(IsExistingFile(c.path), c.isFile) << c.path;
        EXPECT_EQ(PathExists(c.path), c.exists) << c.path;
        EXPECT_EQ(IsFolder(c.path), c.folder) << c.path;
        EXPECT_EQ(fsutil::IsTrue(IsFolder(c.path)), c.folder == Tri::True) << c.path;
    }
}

// As the cases show, a plain file gives 32, chmod 0444 adds 1 (33), a leading dot adds 2 (34, and
// 35 with both), and a folder gives 16, or 18 with a dot. A fifo gives 0 and a missing path -1.
// Symlinks give 1024 plus 16 when the target is a folder (1040) and 2 for a dot name (1026), but
// never the target file's 32.
TEST_F(OnDisk, AttributeValues) {
    const std::string plain = File("plain.xlsx");
    const std::string hidden = File(".hidden");
    const std::string hiddenRo = File(".hidden-ro");
    ::chmod(hiddenRo.c_str(), 0444);
    const std::string ro = File("ro.xlsx");
    ::chmod(ro.c_str(), 0444);
    const std::string folder = Dir("folder");
    const std::string hiddenFolder = Dir(".config");
    const std::string fifo = Fifo("pipe");
    std::error_code ec;
    fs::create_symlink(plain, P("link"), ec);
    fs::create_symlink(folder, P("dirlink"), ec);
    fs::create_symlink(plain, P(".hlink"), ec);
    ASSERT_FALSE(ec) << ec.message();

    const std::vector<std::pair<std::string, int>> cases = {
        {plain, 32},        {hidden, 34},       {hiddenRo, 35},       {ro, 33},
        {folder, 16},       {folder + "/", 16}, {hiddenFolder, 18},   {hiddenFolder + "/", 18},
        {fifo, 0},          {P("link"), 1024},  {P("dirlink"), 1040}, {P(".hlink"), 1026},
        {P("missing"), -1}, {"", -1},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(FileAttributes(path), expected) << path;
    }
}

// Each "//" found scanning left to right becomes "/", and the scan goes on after it. So "a///b"
// becomes "a//b" and "a////b" becomes "a//b". The argument itself is left unchanged.
TEST(NormalizePath, CollapsesPairsLeftToRight) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"/home/u/Book.xlsx", "/home/u/Book.xlsx"},
        {"/data//Book.xlsx", "/data/Book.xlsx"},
        {"a//b", "a/b"},
        {"a///b", "a//b"},
        {"a////b", "a//b"},
        {"a/////b", "a///b"},
        {"//x", "/x"},
        {"///x", "//x"},
        {"/", "/"},
        {"//", "/"},
        {"///", "//"},
        {"////", "//"},
        {"dir//", "dir/"},
        {"no/separators/doubled", "no/separators/doubled"},
        {"Données//日本.xlsx", "Données/日本.xlsx"},
    };
    for (const auto& [in, expected] : cases) {
        std::string arg = in;
        EXPECT_EQ(NormalizePath(arg), expected) << '"' << in << '"';
        EXPECT_EQ(arg, in);
    }
}

// '*' matches any run and '?' one character, so two-byte "é" counts as one. Case is ignored,
// including "Ä" against "ä". A trailing ".*" also matches a name with no dot, which is why
// "README" matches "*.*" and "Book" matches "Book.*".
TEST(MatchesPattern, WildcardsWithoutRegardToCase) {
    struct Case {
        std::string name, pattern;
        bool match;
    };
    const std::vector<Case> cases = {
        {"Book.xlsx", "*.xlsx", true}, {"A.XLSX", "*.xlsx", true},
        {"a.xlsx", "*.XLSX", true},    {"Book.xls", "*.xlsx", false},
        {"Book.xlsx", "*.xls", false}, {"Book.xlsm", "*.xl*", true},
        {"README", "*.*", true},       {"a.b.c", "*.*", true},
        {".hidden", "*.*", true},      {"x", "*", true},
        {"ab.txt", "??.txt", true},    {"abc.txt", "??.txt", false},
        {"a.txt", "??.txt", false},    {"Book", "Book.*", true},
        {"Book.csv", "*.csv", true},   {"ÄRGER.xlsx", "ärger.*", true},
        {"é.xlsx", "?.xlsx", true},    {"tab.xlsx.bak", "*.xlsx", false},
        {"x.xlsx", "*.*.xlsx", false}, {"Book1.xlsx", "book?.xlsx", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
    }
}

// Folders, fifos and sockets are never listed, even with matching names. Hidden and unreadable
// files are.
TEST_F(OnDisk, ListsOnlyMatchingFilesNotFolders) {
    Dir("only/a.xlsx");
    Dir("only/b.xlsx");
    Dir("only/c");
    EXPECT_THAT(ListFolderFiles(P("only"), "*.xlsx"), IsEmpty());
    EXPECT_THAT(ListFolderFiles(P("only"), "*.*"), IsEmpty());

    File("mix/one.xlsx");
    File("mix/TWO.XLSX");
    File("mix/.hidden.xlsx");
    File("mix/notes.txt");
    File("mix/README");
    Dir("mix/folder.xlsx");
    Fifo("mix/pipe.xlsx");
    Socket("mix/s.xlsx");
    const std::string unreadable = File("mix/locked.xlsx");
    ::chmod(unreadable.c_str(), 0);

    EXPECT_THAT(ListFolderFiles(P("mix"), "*.xlsx"),
                UnorderedElementsAre("one.xlsx", "TWO.XLSX", ".hidden.xlsx", "locked.xlsx"));
    EXPECT_THAT(ListFolderFiles(P("mix"), "*.*"),
                UnorderedElementsAre("one.xlsx", "TWO.XLSX", ".hidden.xlsx", "locked.xlsx",
                                     "notes.txt", "README"));
    EXPECT_THAT(ListFolderFiles(P("mix"), "*.csv"), IsEmpty());
}

// One or more trailing separators on the folder give the same listing.
TEST_F(OnDisk, FolderWithOrWithoutTrailingSeparator) {
    File("f/a.xlsx");
    EXPECT_THAT(ListFolderFiles(P("f"), "*.*"), ElementsAre("a.xlsx"));
    EXPECT_THAT(ListFolderFiles(P("f/"), "*.*"), ElementsAre("a.xlsx"));
    EXPECT_THAT(ListFolderFiles(P("f//"), "*.*"), ElementsAre("a.xlsx"));
}

// Names are ordered without regard to case, with uppercase first on a tie ("A.xlsx" before
// "a.xlsx"). Digits compare as characters, so "report-10" comes before "report-2".
TEST_F(OnDisk, ListsInNameOrderWithoutRegardToCase) {
    for (const char* name :
         {"b.xlsx", "A.xlsx", "report-10.xlsx", "a.xlsx", "report-2.xlsx", "C.xlsx"})
        File(std::string("ord/") + name);
    EXPECT_THAT(
        ListFolderFiles(P("ord"), "*.xlsx"),
        ElementsAre("A.xlsx", "a.xlsx", "b.xlsx", "C.xlsx", "report-10.xlsx", "report-2.xlsx"));
}

// 150 names check that a long listing loses or repeats nothing.
TEST_F(OnDisk, ManyFilesAreReturnedExactly) {
    std::set<std::string> made;
    for (int i = 1; i <= 150; ++i) {
        std::string name = "Book" + std::to_string(i) + ".xlsx";
        File("many/" + name);
        made.insert(name);
    }
    File("many/other.txt");
    std::vector<std::string> listed = ListFolderFiles(P("many"), "*.xlsx");
    EXPECT_EQ(listed.size(), 150u);
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), made);
}

// A missing folder, or a file in its place, gives an empty list instead of an error.
TEST_F(OnDisk, MissingFolderGivesNothing) {
    EXPECT_THAT(ListFolderFiles(P("missing"), "*.*"), IsEmpty());
    EXPECT_THAT(ListFolderFiles(P("missing/"), "*.*"), IsEmpty());
    // A file where the folder should be is no folder either.
    EXPECT_THAT(ListFolderFiles(File("plain"), "*.*"), IsEmpty());
}

// An empty folder text means "/", so every listed name must be a file directly under the root.
TEST_F(OnDisk, EmptyFolderTextMeansTheRoot) {
    // "" becomes "/": the listing of the root holds no folders, only files.
    for (const std::string& name : ListFolderFiles("", "*.*")) {
        EXPECT_TRUE(IsExistingFile("/" + name)) << name;
    }
}

// The text of the failure ListFolderFiles throws, or "" when it throws none.
std::string ListingFailure(const std::string& folder) {
    // Only runtime_error is caught; any other exception leaves the test.
    try {
        ListFolderFiles(folder, "*.*");
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// The failure text names the folder with a trailing separator added.
TEST_F(OnDisk, UnreadableFolderIsAFailureNamingIt) {
    File("closed/a.xlsx");
    ::chmod(P("closed").c_str(), 0);
    const std::string expected = "Permission denied: " + P("closed/");
    if (!RunningAsRoot()) {
        EXPECT_EQ(ListingFailure(P("closed")), expected);
        return;
    }
    // Root reads every folder: ask as an ordinary user in a child process.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool ok =
            ::setgid(65534) == 0 && ::setuid(65534) == 0 && ListingFailure(P("closed")) == expected;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A link to itself makes listing fail with a message ending in the folder name. The path counts as
// missing and as no folder, yet FileAttributes still reports 1024 as for other links.
TEST_F(OnDisk, SymlinkLoopIsAFailureNamingIt) {
    std::error_code ec;
    fs::create_symlink(P("loop"), P("loop"), ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_THAT(ListingFailure(P("loop")), ::testing::EndsWith(": " + P("loop/")));
    EXPECT_FALSE(IsExistingFile(P("loop")));
    EXPECT_FALSE(PathExists(P("loop")));
    EXPECT_EQ(IsFolder(P("loop")), Tri::Empty);
    EXPECT_EQ(FileAttributes(P("loop")), 1024);
}

// Names that are not valid UTF-8 are listed and found byte for byte.
TEST_F(OnDisk, NonUtf8NamesRoundTrip) {
    const std::string name = "bad\xff\xfe.xlsx";
    File("raw/" + name);
    EXPECT_THAT(ListFolderFiles(P("raw"), "*.xlsx"), ElementsAre(name));
    EXPECT_TRUE(IsExistingFile(P("raw/") + name));
}

TEST(PrintablePath, ShowsWhatCouldBreakTheLineOrSteerTheTerminalAsEscapes) {
    struct Case {
        std::string path;
        std::string shown;
    };
    const Case cases[] = {
        {"", ""},
        {"/data/Reports 2021/what?*/", "/data/Reports 2021/what?*/"},
        {"/data/\xC3\x9C"
         "bersicht/\xE6\x9C\x88/",
         "/data/\xC3\x9C"
         "bersicht/\xE6\x9C\x88/"},
        {"/a\nb/", "/a\\x0Ab/"},
        {"/tab\there", "/tab\\x09here"},
        {std::string("/nul\0x", 6), "/nul\\x00x"},
        {"/esc\x1B[31mred", "/esc\\x1B[31mred"},
        {"/del\x7F", "/del\\x7F"},
        {"/c1\xC2\x9B", "/c1\\u009B"},         // CSI as a UTF-8 character
        {"/bad\xFF\x9B/", "/bad\\xFF\\x9B/"},  // bytes that are no UTF-8
        {"/cut\xE6\x9C", "/cut\\xE6\\x9C"},
        {"/overlong\xC0\xAF", "/overlong\\xC0\\xAF"},
        {"/back\\slash", "/back\\slash"},
    };
    for (const Case& c : cases) EXPECT_EQ(fsutil::PrintablePath(c.path), c.shown) << c.shown;
}

}  // namespace
