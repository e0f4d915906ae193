// A real folder tree in a temporary folder, removed with the fixture.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class TempTree {
  public:
    TempTree() {
        char pattern[] = "/tmp/qv-tree-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        EXPECT_NE(made, nullptr) << "cannot create a temporary folder";
        root_ = made ? made : "";
        // Readable by every user, so a test may also scan it as another user.
        ::chmod(root_.c_str(), 0755);
    }
    ~TempTree() {
        std::error_code ec;
        // Give locked folders their permissions back so that they can be removed.
        for (auto it = std::filesystem::recursive_directory_iterator(
                 root_, std::filesystem::directory_options::skip_permission_denied, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
        }
        std::filesystem::remove_all(root_, ec);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // The root, ending with "/".
    std::string Root() const { return root_ + "/"; }
    // Root() + rel.
    std::string Path(const std::string& rel) const { return Root() + rel; }
    // Creates the folder (and its parents); returns its path ending with "/".
    std::string Dir(const std::string& rel) const {
        std::filesystem::create_directories(Path(rel));
        return Path(rel) + (rel.empty() || rel.back() == '/' ? "" : "/");
    }
    std::string File(const std::string& rel, const std::string& content = "x") const {
        std::filesystem::create_directories(std::filesystem::path(Path(rel)).parent_path());
        std::ofstream(Path(rel)) << content;
        return Path(rel);
    }
    void Link(const std::string& rel, const std::string& target) const {
        std::filesystem::create_directory_symlink(target, Path(rel));
    }

  private:
    std::string root_;
};
