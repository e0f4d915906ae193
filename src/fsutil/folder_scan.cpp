#include "folder_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "error_trap.h"
#include "file_paths.h"

namespace fsutil {

namespace fs = std::filesystem;

namespace {

// Longest path the system takes, in bytes, without its closing NUL.
constexpr size_t kLongestPath = PATH_MAX - 1;
constexpr int kHiddenSystemFolder = 22;           // directory 16 + system 4 + hidden 2
constexpr int kHiddenSystemReparseFolder = 1046;  // the same + reparse point 1024

FsError ToFsError(const std::error_code& ec) {
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) {
        return FsError(kErrPermissionDenied, "Permission denied");
    }
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) {
        return FsError(kErrPathNotFound, "Path not found");
    }
    return FsError(ec.value(), ec.message());
}

bool IsRootFolder(const std::string& path) {
    return !path.empty() && path.find_first_not_of(kSep) == std::string::npos;
}

// The visibility rule: the root always passes; another folder passes unless its
// attribute value is exactly hidden + system (+ reparse point).
bool PassesVisibility(const std::string& path, const ScanServices& services) {
    if (IsRootFolder(path)) return true;
    int attributes = services.attributes ? services.attributes(path) : FileAttributes(path);
    if (attributes < 0) throw FsError(kErrPathNotFound, "Path not found");
    return attributes != kHiddenSystemFolder && attributes != kHiddenSystemReparseFolder;
}

struct DirId {
    dev_t dev;
    ino_t ino;
    bool operator==(const DirId&) const = default;
};

std::optional<DirId> IdOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return DirId{st.st_dev, st.st_ino};
}

// True when the folder `target` is `parent` itself or one of the folders on its
// path: following it would come back round to where the scan already is.
bool LeadsBackUp(const std::string& target, const std::string& parent) {
    std::optional<DirId> id = IdOf(target);
    if (!id) return false;
    for (size_t i = 0; i <= parent.size(); ++i) {
        if (i < parent.size() && parent[i] != kSep) continue;
        std::string prefix = parent.substr(0, i == 0 ? 1 : i);
        if (IdOf(prefix) == id) return true;
    }
    return false;
}

struct SubFolder {
    std::string name;
    bool viaLink = false;
};

// Names of the sub-folders of `folder` (links to folders included), in name
// order; `failure` is set when the listing broke off.
std::vector<SubFolder> ReadSubFolders(const std::string& folder, std::optional<FsError>& failure) {
    std::vector<SubFolder> subs;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        failure = ToFsError(ec);
        return subs;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code entryEc;
        if (it->is_directory(entryEc)) {
            subs.push_back({it->path().filename().string(), it->is_symlink(entryEc)});
        }
    }
    if (ec) failure = ToFsError(ec);
    // A folder that can be read but not searched lists names whose folders and
    // files cannot be reached: it cannot be listed in any useful sense.
    if (!failure && ::faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) != 0 &&
        errno == EACCES) {
        failure = FsError(kErrPermissionDenied, "Permission denied");
        subs.clear();
    }
    std::sort(subs.begin(), subs.end(),
              [](const SubFolder& a, const SubFolder& b) { return a.name < b.name; });
    return subs;
}

class Scan {
  public:
    Scan(std::vector<std::string>& folders, bool recurse, const ScanServices& services)
        : folders_(folders),
          recurse_(recurse),
          services_(services),
          trap_(services.failures, kScanTag) {}

    void Run() {
        trap_.At(100);  // the file-system object: std::filesystem needs no set-up
        trap_.At(104);
        std::vector<std::string> found;

        trap_.At(106);
        // Removing a folder below must not disturb the visit of the others.
        const std::vector<std::string> listing = folders_;
        for (const std::string& v : listing) ListOne(v, found);

        trap_.Line(150, [&] {
            if (recurse_ && !found.empty()) GetSubDirectories2016(found, true, services_);
        });

        trap_.At(152);
        for (const std::string& w : found) {
            if (!trap_.Test(154, [&] { return IsTrue(IsFolder(w)); })) continue;
            trap_.Line(156, [&] { services_.pump.ProcessEvents(); });
            if (trap_.Test(158, [&] { return PassesVisibility(w, services_); })) {
                trap_.Line(160, [&] { folders_.push_back(w); });
            }
        }
    }

  private:
    // A step of the listing phase: before the first enumeration a failure shows
    // the box and counts as passed; after it, the failure ends the work on the
    // folder at hand (see ListOne).
    template <class F>
    bool Step(int line, F&& test) {
        if (enumerationBegun_) {
            trap_.At(line);
            return static_cast<bool>(test());
        }
        return trap_.Test(line, std::forward<F>(test));
    }

    void ListOne(const std::string& v, std::vector<std::string>& found) {
        try {
            if (!Step(108, [&] { return IsTrue(IsFolder(v)); })) return;
            Step(114, [&] {
                services_.pump.ProcessEvents();
                return true;
            });
            if (!Step(116, [&] { return PassesVisibility(v, services_); })) return;

            trap_.At(118);
            enumerationBegun_ = true;
            std::optional<FsError> failure;
            const std::vector<SubFolder> subs = ReadSubFolders(v, failure);
            for (const SubFolder& sub : subs) {
                trap_.At(120);
                services_.pump.ProcessEvents();
                trap_.At(122);
                // Every name is taken as the bytes it holds, so the path handed
                // on opens the same folder.
                const std::string& name = sub.name;
                trap_.At(130);
                if (name == "." || name == "..") continue;
                if (services_.leaveOutHidden && name.front() == '.') continue;
                trap_.At(132);
                std::string path = v + name + kSep;
                if (path.size() > kLongestPath) {
                    Tell(path, "its path is longer than the system's limit of " +
                                   std::to_string(kLongestPath) + " bytes");
                    continue;
                }
                if (sub.viaLink && LeadsBackUp(path, v)) continue;
                trap_.At(134);
                found.push_back(std::move(path));
                trap_.At(136);
            }
            if (failure) throw *failure;
        } catch (const platform::ProcedureAborted&) {
            throw;
        } catch (const FsError& e) {
            trap_.At(138);
            Tell(v, e.what());
            if (e.Number() == kErrPermissionDenied || e.Number() == kErrPathNotFound) Drop(v);
        } catch (const std::exception& e) {
            // Any other failure ends the listing of this folder.
            Tell(v, e.what());
        } catch (...) {
            Tell(v, "unknown failure");
        }
    }

    void Tell(const std::string& folder, const std::string& reason) {
        if (services_.unreadable) services_.unreadable(folder, reason);
    }

    // Removes the first item of the collection that equals `v`.
    void Drop(const std::string& v) {
        trap_.At(140);
        trap_.At(142);
        for (auto it = folders_.begin(); it != folders_.end(); ++it) {
            trap_.At(144);
            if (*it == v) {
                trap_.At(148);
                folders_.erase(it);
                return;
            }
            trap_.At(146);
        }
    }

    std::vector<std::string>& folders_;
    bool recurse_;
    const ScanServices& services_;
    platform::ErrorTrap trap_;
    bool enumerationBegun_ = false;
};

}  // namespace

void GetSubDirectories2016(std::vector<std::string>& folders, bool recurse,
                           const ScanServices& services) {
    Scan(folders, recurse, services).Run();
}

}  // namespace fsutil
