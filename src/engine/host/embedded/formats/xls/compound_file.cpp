#include "compound_file.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>

#include <memory>
#include <mutex>

#include "read_common.h"

namespace host::io {

namespace {

struct Unref {
    void operator()(void* p) const {
        if (p) g_object_unref(p);
    }
};
using InputPtr = std::unique_ptr<GsfInput, Unref>;
using InfilePtr = std::unique_ptr<GsfInfile, Unref>;

// libgsf reports damage it works around (a sector chain that loops or ends
// early) as log warnings. They are caught here, per thread, so that such a
// file is refused with the reason instead of being read in part.
thread_local std::string* gsfWarnings = nullptr;

void onGsfLog(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
    if (gsfWarnings && gsfWarnings->empty() && message) {
        // The first two lines say what is wrong; the rest is advice. One line.
        std::string m = message;
        if (const auto nl = m.find('\n'); nl != std::string::npos) {
            const auto nl2 = m.find('\n', nl + 1);
            if (nl2 != std::string::npos) m.resize(nl2);
            m[nl] = ' ';
        }
        *gsfWarnings = m;
    }
}

// Collects libgsf's warnings while it lives.
class WarningScope {
  public:
    WarningScope() { gsfWarnings = &text_; }
    ~WarningScope() { gsfWarnings = nullptr; }
    WarningScope(const WarningScope&) = delete;
    WarningScope& operator=(const WarningScope&) = delete;
    void check() const {
        if (!text_.empty()) throw detail::ReadError("the compound document is damaged: " + text_);
    }

  private:
    std::string text_;
};

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

InfilePtr open(const std::string& path) {
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        const auto levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE |
                                                        G_LOG_LEVEL_CRITICAL);
        for (const char* domain : {"libgsf:msole", "libgsf"})
            g_log_set_handler(domain, levels, onGsfLog, nullptr);
    });
    GError* err = nullptr;
    InputPtr input(gsf_input_stdio_new(path.c_str(), &err));
    if (!input) {
        const std::string why = err && err->message ? err->message : "it cannot be opened";
        if (err) g_error_free(err);
        throw detail::ReadError("the compound document cannot be opened: " + why);
    }
    InfilePtr ole(gsf_infile_msole_new(input.get(), &err));
    if (!ole) {
        const std::string why = err && err->message ? err->message : "unknown structure";
        if (err) g_error_free(err);
        throw detail::ReadError("the compound document is damaged: " + why);
    }
    return ole;
}

}  // namespace

CompoundContents compoundContents(const std::string& path) {
    WarningScope warnings;
    InfilePtr ole = open(path);
    warnings.check();
    CompoundContents c;
    const int n = gsf_infile_num_children(ole.get());
    for (int i = 0; i < n; ++i) {
        const char* name = gsf_infile_name_by_index(ole.get(), i);
        if (!name) continue;
        c.names.emplace_back(name);
        const std::string l = lower(name);
        if (l == "encryptioninfo" || l == "encryptedpackage") c.encrypted = true;
        if ((l == "workbook" || l == "book") &&
            (c.workbookStream.empty() || lower(c.workbookStream) != "workbook"))
            c.workbookStream = name;
    }
    return c;
}

std::string readCompoundStream(const std::string& path, const std::string& name,
                               std::size_t limit) {
    WarningScope warnings;
    InfilePtr ole = open(path);
    InputPtr stream(gsf_infile_child_by_name(ole.get(), name.c_str()));
    if (!stream) throw detail::ReadError("the stream \"" + name + "\" is missing");
    const gsf_off_t size = gsf_input_size(stream.get());
    if (size < 0) throw detail::ReadError("the stream \"" + name + "\" is damaged");
    if (static_cast<std::uint64_t>(size) > limit)
        throw detail::ReadError("the stream \"" + name + "\" is larger than can be read");
    std::string data(static_cast<std::size_t>(size), '\0');
    std::size_t at = 0;
    while (at < data.size()) {
        const std::size_t chunk = std::min<std::size_t>(data.size() - at, 1u << 16);
        if (!gsf_input_read(stream.get(), chunk, reinterpret_cast<guint8*>(data.data() + at)))
            throw detail::ReadError("the stream \"" + name +
                                    "\" cannot be read: its sector chain is damaged");
        at += chunk;
    }
    warnings.check();
    return data;
}

}  // namespace host::io
