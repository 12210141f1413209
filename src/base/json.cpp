#include "base/json.h"

#include <cstdio>

namespace wv {

static void append_utf8(uint32_t c, std::string* out) {
    if (c < 0x80) {
        out->push_back(char(c));
    } else if (c < 0x800) {
        out->push_back(char(0xC0 | (c >> 6)));
        out->push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(char(0xE0 | (c >> 12)));
        out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(char(0x80 | (c & 0x3F)));
    } else {
        out->push_back(char(0xF0 | (c >> 18)));
        out->push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(char(0x80 | (c & 0x3F)));
    }
}

static void append_unit_escape(uint32_t unit, std::string* out) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(unit));
    out->append(buf);
}

void json_escape(const char16_t* s, std::string* out) {
    if (!s || !out) return;
    for (size_t i = 0; s[i]; ++i) {
        uint32_t c = s[i];
        switch (c) {
            case u'"':
                out->append("\\\"");
                continue;
            case u'\\':
                out->append("\\\\");
                continue;
            case u'\b':
                out->append("\\b");
                continue;
            case u'\f':
                out->append("\\f");
                continue;
            case u'\n':
                out->append("\\n");
                continue;
            case u'\r':
                out->append("\\r");
                continue;
            case u'\t':
                out->append("\\t");
                continue;
            default:
                break;
        }
        if (c < 0x20) {
            append_unit_escape(c, out);
        } else if (c >= 0xD800 && c <= 0xDBFF && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            append_utf8(0x10000 + ((c - 0xD800) << 10) + (uint32_t(s[i + 1]) - 0xDC00), out);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            append_unit_escape(c, out); // half a pair: kept exactly, see json.h
        } else {
            append_utf8(c, out);
        }
    }
}

void json_writer::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (open_.empty()) {
        ++values_;
        return;
    }
    if (open_.back()) out_.push_back(',');
    open_.back() = true;
}

void json_writer::open(char c) {
    before_value();
    out_.push_back(c);
    open_.push_back(false);
}

void json_writer::close(char c) {
    if (!open_.empty()) open_.pop_back();
    out_.push_back(c);
}

void json_writer::begin_object() {
    open('{');
}
void json_writer::end_object() {
    close('}');
}
void json_writer::begin_array() {
    open('[');
}
void json_writer::end_array() {
    close(']');
}

void json_writer::key(const char* name) {
    if (!open_.empty()) {
        if (open_.back()) out_.push_back(',');
        open_.back() = true;
    }
    out_.push_back('"');
    for (const char* p = name; p && *p; ++p) {
        if (*p == '"' || *p == '\\') out_.push_back('\\');
        out_.push_back(*p);
    }
    out_.append("\":");
    after_key_ = true;
}

void json_writer::string(const char16_t* s) {
    if (!s) {
        null();
        return;
    }
    before_value();
    out_.push_back('"');
    json_escape(s, &out_);
    out_.push_back('"');
}

void json_writer::string_utf8(const char* s) {
    if (!s) {
        null();
        return;
    }
    before_value();
    out_.push_back('"');
    for (const char* p = s; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20) {
            append_unit_escape(c, &out_);
            continue;
        }
        if (c == '"' || c == '\\') out_.push_back('\\');
        out_.push_back(char(c));
    }
    out_.push_back('"');
}

void json_writer::number(uint64_t v) {
    before_value();
    out_.append(std::to_string(v));
}

void json_writer::number_signed(int64_t v) {
    before_value();
    out_.append(std::to_string(v));
}

void json_writer::boolean(bool v) {
    before_value();
    out_.append(v ? "true" : "false");
}

void json_writer::null() {
    before_value();
    out_.append("null");
}

} // namespace wv
