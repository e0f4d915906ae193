// Streams of an OLE compound document (the container of legacy binary
// workbooks), read through libgsf.
#pragma once

#include <string>
#include <vector>

namespace host::io {

// What a compound document holds, as far as a workbook reader cares.
struct CompoundContents {
    bool encrypted = false;          // an encrypted OOXML package or a protected stream
    std::string workbookStream;      // name of the "Workbook" / "Book" stream, if any
    std::vector<std::string> names;  // top-level entries
};

// Opens `path` as a compound document. Throws detail::ReadError with the
// reason when the file's structure is damaged.
CompoundContents compoundContents(const std::string& path);

// Reads a top-level stream of `path` whole, up to `limit` bytes (beyond that,
// or when its sector chain is damaged, throws detail::ReadError).
std::string readCompoundStream(const std::string& path, const std::string& name, std::size_t limit);

}  // namespace host::io
