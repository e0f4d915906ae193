// A folder of its own for one test, in the system's temporary folder, removed
// with everything in it at the end (locked sub-folders included).
//
//     TempFolder tree;
//     tree.File("F/a.xlsx");           // creates F/ and the file
//     tree.Dir("F/Sub");               // creates the folder
//     std::string p = tree / "F/a.xlsx";
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-test-XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr) << "cannot create a temporary folder";
        root_ = made ? made : "";
        // Readable by every user, so a test may also scan it as another user.
        if (!root_.empty()) ::chmod(root_.c_str(), 0755);
    }
    ~TempFolder() {
        if (root_.empty()) return;
        std::error_code ec;
        // Give locked folders their permissions back so that they can be removed.
        for (auto it = std::filesystem::recursive_directory_iterator(
                 root_, std::filesystem::directory_options::skip_permission_denied, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
        }
        std::filesystem::remove_all(root_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder, without a trailing "/".
    const std::string& Root() const { return root_; }
    // Root() + "/" + rel; nothing is created.
    std::string Path(const std::string& rel) const { return root_ + "/" + rel; }
    std::string operator/(const std::string& rel) const { return Path(rel); }

    // Creates the folder and its parents; its path, without a trailing "/".
    std::string Dir(const std::string& rel) const {
        std::filesystem::create_directories(Path(rel));
        return Path(rel);
    }
    // Creates the file (and its folders) holding `content`.
    std::string File(const std::string& rel, const std::string& content = "x") const {
        std::filesystem::create_directories(std::filesystem::path(Path(rel)).parent_path());
        std::ofstream(Path(rel), std::ios::binary) << content;
        EXPECT_TRUE(std::filesystem::is_regular_file(Path(rel))) << rel;
        return Path(rel);
    }
    // A file with the permission bits `mode`.
    std::string File(const std::string& rel, mode_t mode) const {
        File(rel);
        ::chmod(Path(rel).c_str(), mode);
        return Path(rel);
    }
    // A symbolic link at `rel` to the folder `target`.
    void Link(const std::string& rel, const std::string& target) const {
        std::filesystem::create_directory_symlink(target, Path(rel));
    }

  private:
    std::string root_;
};
