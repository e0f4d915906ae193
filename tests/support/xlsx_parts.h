// Test helper: the parts of a written zip (xlsx) file by name, and one element
// of a part as text, so that a test compares whole elements or whole parts
// with EXPECT_EQ and a failure shows both sides.
//
//     auto parts = testxlsx::readParts(path);
//     EXPECT_EQ(testxlsx::element(parts["xl/workbook.xml"], "sheets"), "<sheets>...</sheets>");
//     EXPECT_EQ(testxlsx::element(sheet, "c", "r=\"A1\""), "<c r=\"A1\"><v>1</v></c>");
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace testxlsx {

// Every part of a zip file, by name; a file that is no zip fails the test.
inline std::map<std::string, std::string> readParts(const std::string& file) {
    std::map<std::string, std::string> parts;
    int err = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CHECKCONS | ZIP_RDONLY, &err);
    if (z == nullptr) {
        ADD_FAILURE() << "not a zip: " << file;
        return parts;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
        std::string data(st.size, '\0');
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        EXPECT_EQ(zip_fread(f, data.data(), st.size), static_cast<zip_int64_t>(st.size)) << st.name;
        zip_fclose(f);
        parts[st.name] = data;
    }
    zip_discard(z);
    return parts;
}

// The names of the parts, in order.
inline std::vector<std::string> partNames(const std::map<std::string, std::string>& parts) {
    std::vector<std::string> names;
    for (const auto& [name, xml] : parts) names.push_back(name);
    return names;
}

namespace detail {

inline bool startsAt(std::string_view xml, std::size_t at, std::string_view text) {
    return at <= xml.size() && xml.substr(at, text.size()) == text;
}

// Whether a start tag of element `name` begins at `at` (which holds '<').
inline bool opens(std::string_view xml, std::size_t at, std::string_view name) {
    const std::size_t after = at + 1 + name.size();
    return startsAt(xml, at + 1, name) && after < xml.size() &&
           (xml[after] == ' ' || xml[after] == '>' || xml[after] == '/');
}

// The '>' that ends the tag beginning at `at`, past quoted attribute values.
inline std::size_t tagEnd(std::string_view xml, std::size_t at) {
    char quote = 0;
    for (std::size_t i = at + 1; i < xml.size(); ++i) {
        if (quote != 0) {
            if (xml[i] == quote) quote = 0;
        } else if (xml[i] == '"' || xml[i] == '\'') {
            quote = xml[i];
        } else if (xml[i] == '>') {
            return i;
        }
    }
    return std::string_view::npos;
}

// Where the element whose start tag ends at `end` ends (one past its end
// tag), counting elements of the same name inside it.
inline std::size_t elementEnd(std::string_view xml, std::size_t end, std::string_view name) {
    int depth = 1;
    std::size_t at = end + 1;
    while (depth > 0) {
        at = xml.find('<', at);
        if (at == std::string_view::npos) return at;
        if (xml.substr(at, 2) == "</" && startsAt(xml, at + 2, name) &&
            startsAt(xml, at + 2 + name.size(), ">")) {
            --depth;
            at += 3 + name.size();
        } else if (opens(xml, at, name)) {
            const std::size_t e = tagEnd(xml, at);
            if (e == std::string_view::npos) return e;
            if (xml[e - 1] != '/') ++depth;
            at = e + 1;
        } else {
            ++at;
        }
    }
    return at;
}

}  // namespace detail

// The first element `name` in `xml` whose start tag holds `attribute` (the
// whole attribute, such as r="A1") when one is given: from its start tag to
// its end tag, as written. "(no <name attribute>)" when there is none.
inline std::string element(std::string_view xml, std::string_view name,
                           std::string_view attribute = {}) {
    const std::string wanted = " " + std::string(attribute);
    for (std::size_t at = xml.find('<'); at != std::string_view::npos; at = xml.find('<', at + 1)) {
        if (!detail::opens(xml, at, name)) continue;
        const std::size_t end = detail::tagEnd(xml, at);
        if (end == std::string_view::npos) break;
        const std::string_view tag = xml.substr(at, end + 1 - at);
        if (!attribute.empty() && tag.find(wanted) == std::string_view::npos) continue;
        if (xml[end - 1] == '/') return std::string(tag);
        const std::size_t close = detail::elementEnd(xml, end, name);
        if (close == std::string_view::npos) break;
        return std::string(xml.substr(at, close - at));
    }
    std::string none = "(no <" + std::string(name);
    if (!attribute.empty()) none += wanted;
    return none + ">)";
}

}  // namespace testxlsx
