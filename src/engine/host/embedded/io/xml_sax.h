// A thin streaming layer over expat for the workbook parts. Elements and
// attributes are matched on their local names (any prefix dropped), so
// prefixed, unprefixed and strict-namespace documents read alike. A document
// with a DOCTYPE is refused: entities are never declared, hence never expanded.
#pragma once

#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

struct XML_ParserStruct;

namespace host::io {

// The reason only; the caller adds the file name.
class XmlError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The name after the last ':', found in one pass (names are short: a call
// to strlen and a search back cost more).
inline std::string_view localName(const char* qname) {
    const char* start = qname;
    const char* c = qname;
    for (; *c; ++c)
        if (*c == ':') start = c + 1;
    return std::string_view(start, static_cast<std::size_t>(c - start));
}

// Attributes of a start tag: expat's NULL-terminated name/value array.
class XmlAttrs {
  public:
    explicit XmlAttrs(const char** a) : a_(a) {}
    // Value of the attribute with this local name, or null.
    const char* get(std::string_view local) const {
        for (const char** p = a_; *p; p += 2)
            if (isLocal(*p, local)) return p[1];
        return nullptr;
    }
    // Whether the qualified name `qname` has the local name `local`.
    static bool isLocal(const char* qname, std::string_view local) {
        const char* start = qname;
        const char* c = qname;
        for (; *c; ++c)
            if (*c == ':') start = c + 1;
        return std::string_view(start, static_cast<std::size_t>(c - start)) == local;
    }
    std::string_view view(std::string_view local) const {
        const char* v = get(local);
        return v ? std::string_view(v) : std::string_view();
    }
    const char** raw() const { return a_; }

  private:
    const char** a_;
};

class XmlHandler {
  public:
    virtual ~XmlHandler() = default;
    virtual void start(std::string_view name, const XmlAttrs& attrs) = 0;
    virtual void end(std::string_view name) = 0;
    virtual void text(std::string_view) {}
};

// Feeds a document to a handler chunk by chunk. Exceptions thrown by the
// handler stop the parse and come out of feed()/finish() unchanged; malformed
// XML throws XmlError.
class XmlParser {
  public:
    explicit XmlParser(XmlHandler& handler);
    ~XmlParser();
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;

    void feed(const char* data, std::size_t size);
    void finish();
    // How many bytes of what was fed form complete tokens: the offset where a
    // token not yet complete starts, or the end of all that was fed.
    long long consumed() const;

  private:
    void check(int status);
    static void onStart(void* self, const char* name, const char** attrs);
    static void onEnd(void* self, const char* name);
    static void onText(void* self, const char* s, int len);
    static void onDoctype(void* self, const char*, const char*, const char*, int);
    static void onEntityDecl(void* self, const char*, int, const char*, int, const char*,
                             const char*, const char*, const char*);

    XML_ParserStruct* p_;
    XmlHandler& h_;
    std::exception_ptr pending_;
    std::string refusal_;
};

}  // namespace host::io
