/*
 * Tests BrowseForFolder through a Recorder that stands in for the folder dialog. Each call logs
 * the start folder and prompt it received and hands back a scripted answer. The tests check how
 * the chosen path is trimmed, which start folder the dialog opens at, and what BrowseStartFolder
 * keeps between calls.
 */
#include "folder_browser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Dialog() captures this, so the Recorder must outlive the dialog it returns. The dialog returns
// whatever answer holds at the moment of the call.
struct Recorder {
    std::optional<std::string> answer;
    std::vector<std::pair<std::string, std::string>> calls;  // start folder, prompt
    fsutil::FolderDialog Dialog() {
        return [this](const std::string& start, const std::string& prompt) {
            calls.emplace_back(start, prompt);
            return answer;
        };
    }
};

TEST(BrowseForFolder, ReturnsTheChosenFolderWithoutTrailingSeparatorExceptTheRoot) {
    struct Case {
        std::optional<std::string> chosen;
        std::string result;
    };
    // The chosen path is cut at its first NUL and loses trailing separators, but a path made only
    // of separators becomes "/". A NUL in first place leaves nothing, the same result as a cancel.
    const Case cases[] = {
        {std::nullopt, ""},   // cancelled
        {std::string(), ""},  // an item without a path
        {"/home/user/Data", "/home/user/Data"},
        {"/home/user/Data/", "/home/user/Data"},
        {"/", "/"},
        {"//", "/"},
        {std::string("/srv/a\0junk", 11), "/srv/a"},
        {std::string("\0/srv", 5), ""},
    };
    for (const Case& c : cases) {
        Recorder r;
        r.answer = c.chosen;
        EXPECT_EQ(fsutil::BrowseForFolder(r.Dialog(), "Please select folder:", "/tmp"), c.result)
            << (c.chosen ? *c.chosen : "(cancel)");
        ASSERT_EQ(r.calls.size(), 1u);
        EXPECT_EQ(r.calls[0].second, "Please select folder:");
    }
}

TEST(BrowseForFolder, OpensAtTheStartFolderOrTheDialogsDefault) {
    const std::string existing = std::filesystem::temp_directory_path().string();
    struct Case {
        std::string start;
        std::string opened;
    };
    for (const Case& c :
         {Case{existing, existing}, Case{"", ""}, Case{existing + "/no such folder 7f3a", ""}}) {
        Recorder r;
        fsutil::BrowseForFolder(r.Dialog(), "Please select folder:", c.start);
        ASSERT_EQ(r.calls.size(), 1u);
        EXPECT_EQ(r.calls[0].first, c.opened) << c.start;
    }
}

// The kept start folder gets a NUL appended even when the dialog is cancelled. An empty start
// therefore leaves a string holding only that NUL.
TEST(BrowseForFolder, KeepsTheLastStartFolderWithATrailingNul) {
    Recorder r;  // cancels
    EXPECT_EQ(fsutil::BrowseForFolder(r.Dialog(), "Please select folder:", "/first"), "");
    EXPECT_EQ(fsutil::BrowseStartFolder(), std::string("/first\0", 7));
    fsutil::BrowseForFolder(r.Dialog(), "Please select folder:", "");
    EXPECT_EQ(fsutil::BrowseStartFolder(), std::string("\0", 1));
}

}  // namespace
