/*
 * Tests for the command that adds files picked in an open dialog, and for the helper that packs
 * the dialog's picks into one result string. A ScriptedOpenDialog hands back queued result strings
 * or throws a set error number, and it records the settings each call shows it with. A
 * FakeMessageBoxService holds the boxes each test expects. The packed result is either a single
 * path, or a folder followed by bare names, with NUL characters between them. The buffer-size
 * cases count characters, not bytes, against the limit the dialog is given.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "fake_message_box.h"
#include "file_paths.h"
#include "open_dialog.h"
#include "open_files_command.h"
#include "qt_open_dialog.h"
#include "scripted_open_dialog.h"
#include "vector_items.h"

using ::testing::HasSubstr;

namespace {

// Joins the parts with a single NUL between each and none at the ends, e.g. {"/data","a","b"}
// gives "/data\0a\0b"; the separator is keyed on the part's position, so an empty first part still
// gets one.
std::string Nul(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty() || &p != parts.begin()) out += '\0';
        out += p;
    }
    return out;
}

TEST(AddFilesFromOpenDialog, ShowsTheDialogWithItsSettingsEveryTime) {
    VectorItems items;
    ScriptedOpenDialog dialog;
    FakeMessageBoxService boxes;
    // Two empty results stand for two cancels, one for each call below.
    dialog.results = {"", ""};
    filelist::AddFilesFromOpenDialog(items, dialog, boxes);
    filelist::AddFilesFromOpenDialog(items, dialog, boxes);
    ASSERT_EQ(dialog.shown.size(), 2u);
    for (const auto& s : dialog.shown) {
        EXPECT_EQ(s.fileName, "");
        // Pinning both the literal and the OR of the named flags checks that those constants
        // combine to this exact value.
        EXPECT_EQ(s.flags, 2621953);
        EXPECT_EQ(s.flags, platform::kOfnReadOnly | platform::kOfnAllowMultiSelect |
                               platform::kOfnExplorer | platform::kOfnLongNames);
        EXPECT_EQ(s.title, "Add File(s) - Use Ctrl & Shift to select multiple files");
        EXPECT_EQ(s.filter,
                  "Workbooks (*.xl* *.ods *.ots *.csv *.txt)|*.xl*;*.ods;*.ots;*.csv;*.txt|"
                  "Excel Files (*.xl*)|*.xl*|");
        EXPECT_EQ(s.maxFileSize, 30000);
    }
    // Checked after both calls, so neither cancel appended anything or raised a box.
    EXPECT_TRUE(items.paths.empty()) << "cancel adds nothing";
    EXPECT_TRUE(boxes.Shown().empty()) << "cancel shows nothing";
}

// The dialog's first entry shows every kind the host reads, in any letter
// case, and nothing else; the "*.xl*" entry stays as the second one.
TEST(AddFilesFromOpenDialog, FilterListsEveryKindTheHostReads) {
    const std::string filter = filelist::kOpenFilesFilter;
    EXPECT_EQ(platform::QtNameFilters(filter),
              (std::vector<std::string>{"Workbooks (*.xl* *.ods *.ots *.csv *.txt)",
                                        "Excel Files (*.xl*)"}));
    // Skips the first entry's label; end is the '|' that closes its pattern list, so only that
    // entry's patterns are split.
    const size_t first = filter.find('|') + 1;
    std::vector<std::string> patterns;
    // Splits on ';' and caps each piece at end, e.g. "*.xl*;*.ods;*.ots;*.csv;*.txt" gives five
    // patterns; at passes end after the last one and the loop stops.
    for (size_t at = first, end = filter.find('|', first); at < end;) {
        const size_t semi = std::min(filter.find(';', at), end);
        patterns.push_back(filter.substr(at, semi - at));
        at = semi + 1;
    }
    const auto shown = [&](const std::string& name) {
        return std::any_of(patterns.begin(), patterns.end(),
                           [&](const std::string& p) { return fsutil::MatchesPattern(name, p); });
    };
    // Upper-case names such as "OLD.XLS" must match the lower-case patterns, so MatchesPattern is
    // required to ignore letter case.
    for (const char* name : {"a.xlsx", "a.xlsm", "a.xltx", "a.xltm", "a.xls", "a.xlt", "a.xlsb",
                             "a.ods", "a.ots", "a.csv", "a.txt", "OLD.XLS", "Book.ODS"})
        EXPECT_TRUE(shown(name)) << name;
    // "xlsx" has no dot, so no "*.ext" pattern matches it.
    for (const char* name : {"a.numbers", "a.pdf", "a.docx", "a.odt", "xlsx"})
        EXPECT_FALSE(shown(name)) << name;
    // The label and pattern pairs end with a trailing '|', which the expected suffix includes.
    EXPECT_TRUE(filter.ends_with("|Excel Files (*.xl*)|*.xl*|"));
}

// A single path is appended untouched, even with doubled separators; a NUL list is folder then
// names, each name joined to the folder with exactly one separator, so the root gives
// "/Book1.xlsx" and not "//Book1.xlsx".
TEST(AddFilesFromOpenDialog, AppendsWhatTheDialogReturns) {
    struct Case {
        const char* name;
        std::string result;
        std::vector<std::string> expected;
    } cases[] = {
        {"one file, unchanged", "/data/Book1.xlsx", {"/data/Book1.xlsx"}},
        {"one file keeps doubled separators", "/data//Book1.xlsx", {"/data//Book1.xlsx"}},
        {"several in a folder",
         Nul({"/data", "Book1.xlsx", "Book2.xls"}),
         {"/data/Book1.xlsx", "/data/Book2.xls"}},
        {"several in the root, one separator each",
         Nul({"/", "Book1.xlsx", "Book2.xlsx", "Book3.xlsx"}),
         {"/Book1.xlsx", "/Book2.xlsx", "/Book3.xlsx"}},
        {"dialog order kept", Nul({"/d", "z.xlsx", "a.xlsx"}), {"/d/z.xlsx", "/d/a.xlsx"}},
        {"any name is taken", Nul({"/d", "notes.txt", "a.xlsx"}), {"/d/notes.txt", "/d/a.xlsx"}},
    };
    for (const Case& c : cases) {
        VectorItems items;
        ScriptedOpenDialog dialog;
        FakeMessageBoxService boxes;
        dialog.results = {c.result};
        filelist::AddFilesFromOpenDialog(items, dialog, boxes);
        EXPECT_EQ(items.paths, c.expected) << c.name;
    }
}

// No duplicate check is made: the same path from two calls gives two entries.
TEST(AddFilesFromOpenDialog, SameFileTwiceGivesTwoItems) {
    VectorItems items;
    ScriptedOpenDialog dialog;
    FakeMessageBoxService boxes;
    dialog.results = {"/data/Book1.xlsx", "/data/Book1.xlsx"};
    filelist::AddFilesFromOpenDialog(items, dialog, boxes);
    filelist::AddFilesFromOpenDialog(items, dialog, boxes);
    EXPECT_EQ(items.paths, (std::vector<std::string>{"/data/Book1.xlsx", "/data/Book1.xlsx"}));
}

// The too-small-buffer error number leads to an OK-only box with this text and an empty third
// argument; the items already in the list stay as they were.
TEST(AddFilesFromOpenDialog, TooManyFilesShowsTheMessageAndAddsNothing) {
    VectorItems items;
    items.paths = {"/kept.xlsx"};
    ScriptedOpenDialog dialog;
    dialog.throwNumber = platform::kBufferTooSmall;
    FakeMessageBoxService boxes;
    boxes.Expect(
        "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.",
        platform::kOkOnly, std::string());
    filelist::AddFilesFromOpenDialog(items, dialog, boxes);
    EXPECT_EQ(items.paths, (std::vector<std::string>{"/kept.xlsx"}));
}

// Any other thrown number goes to the error box under the command's tag, with 108 and "dialog
// failed", and adds nothing.
TEST(AddFilesFromOpenDialog, OtherDialogFailureIsReportedAtItsLine) {
    VectorItems items;
    ScriptedOpenDialog dialog;
    dialog.throwNumber = 32755;
    FakeMessageBoxService boxes;
    boxes.ExpectErrorBox(filelist::kOpenFilesTag, 108, "dialog failed");
    filelist::AddFilesFromOpenDialog(items, dialog, boxes);
    EXPECT_TRUE(items.paths.empty());
}

// No picks give "", one pick gives its full path, and several give their shared folder, NUL, then
// the bare names; for files in the root the folder is "/".
TEST(OpenDialogResult, SingleAndSeveralFiles) {
    EXPECT_EQ(platform::OpenDialogResult({}, 30000), "");
    EXPECT_EQ(platform::OpenDialogResult({"/data/a.xlsx"}, 30000), "/data/a.xlsx");
    EXPECT_EQ(platform::OpenDialogResult({"/data/a.xlsx", "/data/b.xlsx"}, 30000),
              Nul({"/data", "a.xlsx", "b.xlsx"}));
    EXPECT_EQ(platform::OpenDialogResult({"/a.xlsx", "/b.xlsx"}, 30000),
              Nul({"/", "a.xlsx", "b.xlsx"}));
}

TEST(OpenDialogResult, FailsWith20476PastTheBufferSize) {
    // folder (5) + NUL + "a.xlsx" NUL + "b.xlsx" NUL + NUL = 21 characters.
    const std::vector<std::string> two = {"/data/a.xlsx", "/data/b.xlsx"};
    // 21 is the exact total, so it fits; 20 is one short, and it must throw a DialogError numbered
    // 20476.
    EXPECT_NO_THROW(platform::OpenDialogResult(two, 21));
    try {
        platform::OpenDialogResult(two, 20);
        ADD_FAILURE() << "no error past the limit";
    } catch (const platform::DialogError& e) {
        EXPECT_EQ(e.Number(), 20476);
    }
    // Characters, not bytes: "é" is one character.
    const std::vector<std::string> accented = {"/d/\xc3\xa9.xlsx", "/d/b.xlsx"};
    // "/d" (2) + NUL + "é.xlsx" (6) + NUL + "b.xlsx" (6) + NUL + NUL = 18; the accented byte pair
    // counts as one character.
    EXPECT_NO_THROW(platform::OpenDialogResult(accented, 2 + 1 + 7 + 7 + 1));
    // A single path needs its own length plus two NULs.
    EXPECT_NO_THROW(platform::OpenDialogResult({"/d/a.xlsx"}, 11));
    EXPECT_THROW(platform::OpenDialogResult({"/d/a.xlsx"}, 10), platform::DialogError);
}

TEST(OpenDialogResult, ManyLongNamesPassTheDefaultLimitOnlyUpTo30000) {
    std::vector<std::string> paths;
    // "/data" NUL, then 294 names of 101 characters and their NULs, then NUL:
    // 6 + 294 * 102 + 1 = 29995 characters fit; one more name does not.
    const std::string name(95, 'x');
    // Each name is 95 'x' + three digits ("000" to "293", from substr(1) of 1000+i) + ".xl" = 101
    // characters, and every name is distinct.
    for (int i = 0; i < 294; ++i)
        paths.push_back("/data/" + name + std::to_string(1000 + i).substr(1) + ".xl");
    EXPECT_NO_THROW(platform::OpenDialogResult(paths, 30000));
    // The extra 101-character name brings the total to 29995 + 102 = 30097, past 30000.
    paths.push_back("/data/" + name + "999.xm");
    EXPECT_THROW(platform::OpenDialogResult(paths, 30000), platform::DialogError);
}

}  // namespace
