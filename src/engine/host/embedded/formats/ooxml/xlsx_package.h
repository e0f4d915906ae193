// The OOXML package of a workbook: its parts in the zip container, the
// relationships between them, and reading a part through a SAX handler.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xml_sax.h"
#include "zip_archive.h"

namespace host::io::xlsx {

// The folder of a part with its trailing "/", empty at the root.
std::string partDir(std::string_view part);

// Resolves a relationship target against the part that holds it: relative to
// the part's folder, or from the package root when it starts with '/'.
std::string resolveTarget(std::string_view sourcePart, std::string_view target);

struct Rel {
    std::string type;
    std::string target;    // resolved part name, empty for external targets
    std::string external;  // the target as written, for external targets
};

// Whether a relationship is of `kind` ("worksheet", "styles" ...): transitional
// and strict relationship types differ in their base only.
bool relIs(const Rel& r, std::string_view kind);

// The relationships of one part, by id and in the order written.
struct Rels {
    std::unordered_map<std::string, Rel> byId;
    std::vector<std::string> order;

    const Rel* find(const std::string& id) const;
    bool empty() const { return byId.empty(); }
};

class Package {
  public:
    explicit Package(ZipArchive& zip) : zip_(zip) {}

    bool contains(const std::string& part) const { return zip_.contains(part); }
    // Streams a part through `h`; a part that is not well-formed XML throws
    // detail::ReadError naming it.
    void parse(const std::string& part, XmlHandler& h);
    // Parses the bytes of a part held whole in memory itself: feeds them all to
    // the parser and finishes it, returning true; or feeds nothing and returns false.
    using WholeParse = std::function<bool(XmlParser&, std::string_view)>;
    // As above; a part inflated whole in memory is offered to `whole` first.
    void parse(const std::string& part, XmlHandler& h, const WholeParse& whole);
    // The bytes of a part into `out`; false (and `out` empty) when it is missing
    // or larger than `limit`.
    bool bytes(const std::string& part, std::size_t limit, std::string& out);
    // The relationships of `part` ("" for the package's own); none when it has no .rels part.
    Rels rels(const std::string& part);
    // The main workbook part: the package's office document, or `fallback`
    // when the package names none that exists.
    std::string workbookPart(const std::string& fallback = "xl/workbook.xml");
    // The first existing part related to `source` as `kind`, else `fallback`
    // if it exists, else "".
    std::string related(const Rels& rels, std::string_view kind, const std::string& fallback) const;

  private:
    ZipArchive& zip_;
};

}  // namespace host::io::xlsx
