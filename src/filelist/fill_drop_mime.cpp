/*
 * Turns the URLs of a drag or drop into local paths as raw bytes, or nullopt when there is no URL
 * or any URL is non-local or gives an empty path, so a drop is all or nothing.
 */
#include "fill_drop_mime.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMimeData>
#include <QUrl>

namespace filelist {

namespace {

// The path's own bytes: a name that is not UTF-8 comes through unchanged.
std::string LocalPath(const QUrl& url) {
    std::string path;
    // With no host, the percent-decoded URL path gives the name's bytes directly.
    if (url.host().isEmpty()) {
        const QByteArray bytes =
            QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        path.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
    } else {
        path = QFile::encodeName(url.toLocalFile()).toStdString();
    }
    // Trailing slashes go: "/a/b//" becomes "/a/b", and a path of only slashes becomes "/".
    const size_t last = path.find_last_not_of('/');
    if (last == std::string::npos) return path.empty() ? path : "/";
    path.resize(last + 1);
    return path;
}

}  // namespace

std::optional<std::vector<std::string>> LocalPathsFromMime(const QMimeData& mime) {
    if (!mime.hasUrls()) return std::nullopt;
    const QList<QUrl> urls = mime.urls();
    if (urls.isEmpty()) return std::nullopt;
    std::vector<std::string> paths;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) return std::nullopt;
        std::string path = LocalPath(url);
        if (path.empty()) return std::nullopt;
        paths.push_back(std::move(path));
    }
    return paths;
}

}  // namespace filelist
