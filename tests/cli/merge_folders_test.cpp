// quorvane-merge over folder trees: long and odd folder names are merged, hidden
// files and folders are left out whatever their kind, and a folder that cannot
// be read is named on standard error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "embedded_host.h"
#include "merge_cli.h"
#include "temp_folder.h"
#include "unprivileged_run.h"
#include "xlsx_maker.h"

using ::testing::HasSubstr;
using ::testing::UnorderedElementsAreArray;

namespace {

namespace fs = std::filesystem;

struct MergeFolders : ::testing::Test {
    TempFolder temp;
    const std::string dir = temp.Root();
    std::ostringstream out, err;

    // A workbook at `rel` (below the test's folder) holding the one number `value` at A1.
    void book(const std::string& rel, double value) {
        const std::string path = dir + "/" + rel;
        fs::create_directories(fs::path(path).parent_path());
        XlsxMaker m(path);
        XlsxMaker::Fill(m.Sheet("Data"), 1, 1, value);
    }
    int run(std::vector<std::string> args) {
        out.str(""), err.str("");
        return cli::RunMerge(args, out, err, false);
    }
    // Column A of the merged sheet, down to its first empty cell.
    std::vector<std::string> columnA(const std::string& output) {
        auto app = hosts.Create();
        auto sheet = app->GetWorkbooks().Open(output)->GetSheets().Item(1);
        std::vector<std::string> values;
        for (int row = 1;; ++row) {
            const std::string v = sheet->Range("A" + std::to_string(row))->Formula();
            if (v.empty()) break;
            values.push_back(v);
        }
        return values;
    }
    // A chain of folders below `top` whose path (ending with "/") has `length` bytes.
    std::string folderOfLength(const std::string& top, size_t length) {
        std::string path = temp.Dir(top) + "/";
        while (path.size() < length) {
            const size_t missing = length - path.size();
            path += std::string(missing - 1 > 200 ? 150 : missing - 1, 'd') + "/";
            fs::create_directory(path);
        }
        return path;
    }
    host::embedded::EmbeddedHostFactory hosts;
};

TEST_F(MergeFolders, EveryFolderIsMergedWhateverItsNameAndPathLength) {
    const std::vector<std::string> oddNames = {
        "tab\tname", "line\nbreak", "what?", "star*",       "c1\xC2\x85",
        "bad\xFF",   "\x01start",   "\x7F",  "back\\slash",
    };
    std::vector<std::string> expected;
    int value = 1;
    for (const std::string& name : oddNames) {
        book("in/" + name + "/inner/b.xlsx", value);
        expected.push_back(std::to_string(value++));
    }
    // File names are taken as their bytes too.
    book("in/odd \xFE file?.xlsx", value);
    expected.push_back(std::to_string(value++));
    // Past 260 bytes, and nested close to the system's limit of 4095.
    for (const size_t length : {size_t{261}, size_t{600}, size_t{PATH_MAX - 100}}) {
        const std::string folder = folderOfLength("in/long" + std::to_string(length), length);
        ASSERT_EQ(folder.size(), length);
        book(folder.substr(dir.size() + 1) + "deep.xlsx", value);
        expected.push_back(std::to_string(value++));
    }

    const std::string output = dir + "/merged.xlsx";
    ASSERT_EQ(run({"-q", "-o", output, dir + "/in"}), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    EXPECT_THAT(columnA(output), UnorderedElementsAreArray(expected));
}

TEST_F(MergeFolders, HiddenFilesAndFoldersAreLeftOutWhateverTheirKind) {
    book("in/shown.xlsx", 1);
    book("in/.hidden.xlsx", 2);
    book("in/.readonly.xlsx", 3);
    ::chmod((dir + "/in/.readonly.xlsx").c_str(), 0444);
    book("elsewhere/linked.xlsx", 4);
    fs::create_symlink(dir + "/elsewhere/linked.xlsx", dir + "/in/.link.xlsx");
    fs::create_symlink(dir + "/elsewhere/linked.xlsx", dir + "/in/link.xlsx");  // shown: taken
    book("in/.folder/a.xlsx", 5);
    book("in/.readonly-folder/b.xlsx", 6);
    ::chmod((dir + "/in/.readonly-folder").c_str(), 0555);
    book("other/c.xlsx", 7);
    temp.Link("in/.linked-folder", dir + "/other");
    book("in/sub/.hidden-below.xlsx", 8);
    book("in/sub/d.xlsx", 9);

    const std::string output = dir + "/merged.xlsx";
    ASSERT_EQ(run({"-q", "-o", output, dir + "/in"}), 0) << err.str();
    EXPECT_THAT(columnA(output), UnorderedElementsAreArray({"1", "4", "9"}));

    // What is named on the command line is taken as it is, hidden or not.
    ASSERT_EQ(run({"-q", "-o", output, dir + "/in/.readonly.xlsx", dir + "/in/.readonly-folder"}),
              0)
        << err.str();
    EXPECT_THAT(columnA(output), UnorderedElementsAreArray({"3", "6"}));
}

TEST_F(MergeFolders, AFolderThatCannotBeReadIsNamedOnStandardError) {
    book("in/top.xlsx", 1);
    book("in/open/a.xlsx", 2);
    book("in/locked/b.xlsx", 3);
    book("in/unsearchable/c.xlsx", 4);
    book("in/no\nentry/d.xlsx", 5);
    ::chmod((dir + "/in/locked").c_str(), 0);
    ::chmod((dir + "/in/unsearchable").c_str(), 0444);
    ::chmod((dir + "/in/no\nentry").c_str(), 0);
    const std::string output = temp.Dir("out") + "/merged.xlsx";
    ::chmod((dir + "/out").c_str(), 0777);  // the unprivileged run writes here

    const std::optional<std::string> result = RunUnprivileged([&] {
        std::ostringstream o, e;
        const int status = cli::RunMerge({"-q", "-o", output, dir + "/in"}, o, e, false);
        return std::to_string(status) + "\n" + e.str();
    });
    if (!result) GTEST_SKIP() << kNoUnprivilegedUser;
    const std::string text = *result;
    const size_t cut = text.find('\n');
    ASSERT_NE(cut, std::string::npos) << text;
    // The readable files are merged; what was left out makes it a partial run.
    EXPECT_EQ(text.substr(0, cut), "1") << text;
    std::vector<std::string> lines;
    std::istringstream rest(text.substr(cut + 1));
    for (std::string line; std::getline(rest, line);) lines.push_back(line);
    const std::string in = dir + "/in/";
    EXPECT_THAT(lines,
                UnorderedElementsAreArray({
                    "quorvane-merge: cannot read folder " + in + "locked/: Permission denied",
                    "quorvane-merge: cannot read folder " + in + "no\\x0Aentry/: Permission denied",
                    "quorvane-merge: cannot read folder " + in + "unsearchable/: Permission denied",
                }));
    EXPECT_THAT(columnA(output), UnorderedElementsAreArray({"1", "2"}));
}

}  // namespace
