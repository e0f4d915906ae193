// The dropped paths of a drag-and-drop data object.
#pragma once

#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace filelist {

// The local paths of a drop of files and folders, in the order the drag source
// lists them; a folder comes without a trailing "/" (the root stays "/").
// nullopt when the data offers no file list (text, pictures, web links): the
// list then refuses the drop.
std::optional<std::vector<std::string>> LocalPathsFromMime(const QMimeData& mime);

}  // namespace filelist
