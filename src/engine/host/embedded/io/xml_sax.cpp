#include "xml_sax.h"

#include <expat.h>

#include <climits>

namespace host::io {

XmlParser::XmlParser(XmlHandler& handler) : p_(XML_ParserCreate(nullptr)), h_(handler) {
    if (!p_) throw XmlError("out of memory");
    XML_SetUserData(p_, this);
    XML_SetElementHandler(p_, &XmlParser::onStart, &XmlParser::onEnd);
    XML_SetCharacterDataHandler(p_, &XmlParser::onText);
    XML_SetStartDoctypeDeclHandler(p_, &XmlParser::onDoctype);
    XML_SetEntityDeclHandler(p_, &XmlParser::onEntityDecl);
    XML_SetParamEntityParsing(p_, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlParser::~XmlParser() { XML_ParserFree(p_); }

void XmlParser::onStart(void* self, const char* name, const char** attrs) {
    auto* me = static_cast<XmlParser*>(self);
    try {
        me->h_.start(localName(name), XmlAttrs(attrs));
    } catch (...) {
        me->pending_ = std::current_exception();
        XML_StopParser(me->p_, XML_FALSE);
    }
}

void XmlParser::onEnd(void* self, const char* name) {
    auto* me = static_cast<XmlParser*>(self);
    try {
        me->h_.end(localName(name));
    } catch (...) {
        me->pending_ = std::current_exception();
        XML_StopParser(me->p_, XML_FALSE);
    }
}

void XmlParser::onText(void* self, const char* s, int len) {
    auto* me = static_cast<XmlParser*>(self);
    try {
        me->h_.text(std::string_view(s, static_cast<std::size_t>(len)));
    } catch (...) {
        me->pending_ = std::current_exception();
        XML_StopParser(me->p_, XML_FALSE);
    }
}

void XmlParser::onDoctype(void* self, const char*, const char*, const char*, int) {
    auto* me = static_cast<XmlParser*>(self);
    me->refusal_ = "it has a DOCTYPE, which is not allowed";
    XML_StopParser(me->p_, XML_FALSE);
}

void XmlParser::onEntityDecl(void* self, const char*, int, const char*, int, const char*,
                             const char*, const char*, const char*) {
    auto* me = static_cast<XmlParser*>(self);
    me->refusal_ = "it declares entities, which is not allowed";
    XML_StopParser(me->p_, XML_FALSE);
}

void XmlParser::check(int status) {
    if (pending_) std::rethrow_exception(pending_);
    if (!refusal_.empty()) throw XmlError(refusal_);
    if (status != XML_STATUS_OK) {
        throw XmlError("malformed XML at line " + std::to_string(XML_GetCurrentLineNumber(p_)) +
                       ": " + XML_ErrorString(XML_GetErrorCode(p_)));
    }
}

void XmlParser::feed(const char* data, std::size_t size) {
    while (size > 0) {
        const int n = size > INT_MAX / 2 ? INT_MAX / 2 : static_cast<int>(size);
        check(XML_Parse(p_, data, n, XML_FALSE));
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

long long XmlParser::consumed() const { return XML_GetCurrentByteIndex(p_); }

void XmlParser::finish() { check(XML_Parse(p_, "", 0, XML_TRUE)); }

}  // namespace host::io
