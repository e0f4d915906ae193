#include "file_paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QChar>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

namespace fsutil {

bool IsExistingFile(const std::string& path) {
    // stat never opens the file, so a FIFO or a device cannot block us, and an
    // unreadable file still counts: the question is existence, not access.
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    return S_ISREG(st.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

Tri IsFolder(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return Tri::Empty;
    return S_ISDIR(st.st_mode) ? Tri::True : Tri::False;
}

std::string NormalizePath(const std::string& path) {
    // One pass, left to right, never looking at what it produced: "//" -> "/",
    // so a run of three becomes two and a run of four becomes two.
    std::string out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        out += path[i];
        if (path[i] == kSep && i + 1 < path.size() && path[i + 1] == kSep) ++i;
    }
    return out;
}

namespace {

// The code of the character starting at `s[i]` and its length in bytes; -1 for a
// byte that does not start a valid UTF-8 sequence.
std::pair<long, size_t> DecodeOne(const std::string& s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return {c, 1};
    size_t len = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return {-1, 1};
    long cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc >> 6) != 0x2) return {-1, 1};
        cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr long kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {-1, 1};
    return {cp, len};
}

// Code points of a name for matching; bytes that are not valid UTF-8 become
// values above the Unicode range so that they match only themselves (or "?").
std::u32string Decode(const std::string& s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        auto [code, len] = DecodeOne(s, i);
        if (code < 0) {
            out += static_cast<char32_t>(0x110000 + static_cast<unsigned char>(s[i]));
        } else {
            out += static_cast<char32_t>(QChar::toCaseFolded(static_cast<char32_t>(code)));
        }
        i += len;
    }
    return out;
}

bool Match(const std::u32string& name, const std::u32string& pattern) {
    size_t n = 0, p = 0;
    size_t starP = std::u32string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::u32string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*') ++p;
    return p == pattern.size();
}

}  // namespace

bool MatchesPattern(const std::string& name, const std::string& pattern) {
    std::u32string n = Decode(name);
    std::u32string p = Decode(pattern);
    if (Match(n, p)) return true;
    // As in the platform's file search, a trailing ".*" also matches a name
    // without an extension: "*.*" matches every name.
    if (p.size() >= 2 && p[p.size() - 2] == U'.' && p.back() == U'*') {
        p.resize(p.size() - 2);
        return Match(n, p);
    }
    return false;
}

std::string PrintablePath(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    char buffer[8];
    for (size_t i = 0; i < path.size();) {
        auto [code, len] = DecodeOne(path, i);
        if (code < 0 || code < 0x20 || code == 0x7F) {
            std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned char>(path[i]));
            out += buffer;
        } else if (code >= 0x80 && code <= 0x9F) {
            std::snprintf(buffer, sizeof buffer, "\\u%04lX", code);
            out += buffer;
        } else {
            out.append(path, i, len);
        }
        i += len;
    }
    return out;
}

int FileAttributes(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return -1;

    // The last component decides whether the entry is hidden.
    size_t end = path.find_last_not_of(kSep);
    std::string name;
    if (end != std::string::npos) {
        size_t start = path.find_last_of(kSep, end);
        name = path.substr(start == std::string::npos ? 0 : start + 1,
                           end - (start == std::string::npos ? 0 : start + 1) + 1);
    }
    int attributes = 0;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") attributes |= 2;

    if (S_ISLNK(st.st_mode)) {
        attributes |= 1024;
        struct stat target {};
        if (::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) attributes |= 16;
        return attributes;
    }
    if (S_ISDIR(st.st_mode)) attributes |= 16;
    if (S_ISREG(st.st_mode)) attributes |= 32;
    if ((st.st_mode & S_IWUSR) == 0) attributes |= 1;
    return attributes;
}

std::vector<std::string> ListFolderFiles(std::string folder, const std::string& pattern) {
    if (folder.empty() || folder.back() != kSep) folder += kSep;

    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) {
        int err = errno;
        // No such folder: nothing matches.
        if (err == ENOENT || err == ENOTDIR) return names;
        // Any other failure of the search reaches the caller.
        throw std::runtime_error(std::string(std::strerror(err)) + ": " + folder);
    }
    names.reserve(100);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0) {
                throw std::runtime_error(std::string(std::strerror(errno)) + ": " + folder);
            }
            break;
        }
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (!MatchesPattern(name, pattern)) continue;
        if (IsExistingFile(folder + name)) names.push_back(std::move(name));
    }
    // Name order, as the listing of the platform the program comes from gives it;
    // a Linux directory lists in no useful order, and this order is the merge order.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const auto fold = [](unsigned char c) {
            return static_cast<unsigned char>(std::tolower(c));
        };
        const bool less = std::lexicographical_compare(
            a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) {
                return fold(static_cast<unsigned char>(x)) < fold(static_cast<unsigned char>(y));
            });
        const bool greater = std::lexicographical_compare(
            b.begin(), b.end(), a.begin(), a.end(), [&](char x, char y) {
                return fold(static_cast<unsigned char>(x)) < fold(static_cast<unsigned char>(y));
            });
        return less || (!greater && a < b);
    });
    names.shrink_to_fit();
    return names;
}

}  // namespace fsutil
