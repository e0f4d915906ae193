// Values in the XML of workbook parts: numbers and flags in attributes, text
// with _xHHHH_ escapes. Lenient: an attribute that does not read gives the default.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "xml_sax.h"

namespace host::io::xlsx {

// `s` in double quotes, for error texts.
std::string quoted(std::string_view s);

std::string_view trim(std::string_view s);

// Whole, non-negative decimal number with overflow check.
bool parseUint(std::string_view s, std::uint64_t& out);
bool parseInt(std::string_view s, long long& out);
// A finite number.
bool parseDouble(std::string_view s, double& out);
// A finite number that is the whole text: an optional "+", then what
// from_chars reads (no spaces around it). Plain decimals of at most 15
// digits take an exact fast path.
bool parseNumberText(std::string_view s, double& out);
// "1", "true", "on" / "0", "false", "off"; `dflt` for anything else.
bool parseBool(std::string_view s, bool dflt);

bool attrBool(const XmlAttrs& a, std::string_view name, bool dflt);
int attrInt(const XmlAttrs& a, std::string_view name, int dflt);
double attrDouble(const XmlAttrs& a, std::string_view name, double dflt);
// 0 when absent or not a 32-bit number.
std::uint32_t attrU32(const XmlAttrs& a, std::string_view name);

// Characters XML cannot hold are written as _xHHHH_; this turns them back.
void decodeEscapes(std::string& s);

}  // namespace host::io::xlsx
