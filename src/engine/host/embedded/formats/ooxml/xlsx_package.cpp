#include "xlsx_package.h"

#include <algorithm>
#include <cctype>

#include "read_common.h"
#include "xml_values.h"

namespace host::io::xlsx {

namespace {

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string percentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() &&
            std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string relsPartOf(std::string_view part) {
    const auto slash = part.rfind('/');
    const std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
    return partDir(part) + "_rels/" + std::string(file) + ".rels";
}

class RelsHandler : public XmlHandler {
  public:
    RelsHandler(std::string source, Rels& rels) : source_(std::move(source)), rels_(rels) {}
    void start(std::string_view name, const XmlAttrs& a) override {
        if (name != "Relationship") return;
        const std::string id(a.view("Id"));
        Rel r{std::string(a.view("Type")), {}, {}};
        if (a.view("TargetMode") != "External")
            r.target = resolveTarget(source_, a.view("Target"));
        else
            r.external = std::string(a.view("Target"));
        if (rels_.byId.emplace(id, std::move(r)).second) rels_.order.push_back(id);
    }
    void end(std::string_view) override {}

  private:
    std::string source_;
    Rels& rels_;
};

}  // namespace

std::string partDir(std::string_view part) {
    const auto slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

std::string resolveTarget(std::string_view sourcePart, std::string_view target) {
    std::string t = percentDecode(target);
    std::replace(t.begin(), t.end(), '\\', '/');
    std::string full = !t.empty() && t.front() == '/' ? t : partDir(sourcePart) + t;
    std::vector<std::string> segs;
    std::size_t pos = 0;
    while (pos <= full.size()) {
        auto next = full.find('/', pos);
        if (next == std::string::npos) next = full.size();
        std::string seg = full.substr(pos, next - pos);
        if (seg == "..") {
            if (!segs.empty()) segs.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segs.push_back(std::move(seg));
        }
        pos = next + 1;
    }
    std::string out;
    for (const auto& s : segs) {
        if (!out.empty()) out += '/';
        out += s;
    }
    return out;
}

bool relIs(const Rel& r, std::string_view kind) {
    return r.type.size() > kind.size() && endsWith(r.type, kind) &&
           r.type[r.type.size() - kind.size() - 1] == '/';
}

const Rel* Rels::find(const std::string& id) const {
    auto it = byId.find(id);
    return it == byId.end() ? nullptr : &it->second;
}

void Package::parse(const std::string& part, XmlHandler& h) { parse(part, h, {}); }

void Package::parse(const std::string& part, XmlHandler& h, const WholeParse& whole) {
    XmlParser p(h);
    try {
        const auto feed = [&](const char* d, std::size_t n) { p.feed(d, n); };
        bool finished = false;
        if (whole) {
            zip_.read(part, feed, [&](const char* d, std::size_t n) {
                finished = whole(p, std::string_view(d, n));
                if (!finished) p.feed(d, n);
            });
        } else {
            zip_.read(part, feed);
        }
        if (!finished) p.finish();
    } catch (const XmlError& e) {
        throw detail::ReadError("the part " + quoted(part) + " cannot be read: " + e.what());
    }
}

bool Package::bytes(const std::string& part, std::size_t limit, std::string& out) {
    out.clear();
    if (!zip_.contains(part)) return false;
    struct TooLarge {};
    try {
        zip_.read(part, [&](const char* d, std::size_t n) {
            if (out.size() + n > limit) throw TooLarge{};
            out.append(d, n);
        });
    } catch (const TooLarge&) {
        out.clear();
        return false;
    }
    return true;
}

Rels Package::rels(const std::string& part) {
    Rels out;
    const std::string relsPart = part.empty() ? "_rels/.rels" : relsPartOf(part);
    if (!zip_.contains(relsPart)) return out;
    RelsHandler h(part, out);
    parse(relsPart, h);
    return out;
}

std::string Package::workbookPart(const std::string& fallback) {
    const Rels root = rels("");
    for (const auto& id : root.order) {
        const Rel& r = root.byId.at(id);
        if (relIs(r, "officeDocument") && !r.target.empty() && zip_.contains(r.target))
            return r.target;
    }
    if (zip_.contains(fallback)) return fallback;
    throw detail::ReadError("the workbook part is missing");
}

std::string Package::related(const Rels& rels, std::string_view kind,
                             const std::string& fallback) const {
    for (const auto& id : rels.order) {
        const Rel& r = rels.byId.at(id);
        if (relIs(r, kind) && !r.target.empty() && zip_.contains(r.target)) return r.target;
    }
    return zip_.contains(fallback) ? fallback : std::string();
}

}  // namespace host::io::xlsx
