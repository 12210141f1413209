// A small writer of one JSON document (RFC 8259) as UTF-8 text, for the
// console program's --json output.
//
// Invariant: the text is always a prefix of a well-formed document; commas
// and quotes are placed by the writer, never by the caller. Strings arrive
// as UTF-16 and leave as UTF-8 with the escapes the RFC requires. A UTF-16
// unit that is half of a pair without its other half (a name NTFS allows,
// yet no Unicode text) is written as its own \uXXXX escape, so the exact
// name reaches a script instead of a replacement character that names
// another file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wv {

class json_writer {
  public:
    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // The name of the next member of the object being written.
    void key(const char* name);
    // A UTF-16 string; null writes null.
    void string(const char16_t* s);
    void string(const std::u16string& s) { string(s.c_str()); }
    // A UTF-8 string (the caller's own texts, such as "recycle").
    void string_utf8(const char* s);
    void number(uint64_t v);
    void number_signed(int64_t v);
    void boolean(bool v);
    void null();

    // The document so far; complete() tells whether it is whole.
    const std::string& text() const { return out_; }
    bool complete() const { return open_.empty() && values_ == 1 && !after_key_; }

  private:
    void before_value();
    void open(char c);
    void close(char c);

    std::string out_;
    std::vector<bool> open_; // per open container: a member was written already
    uint32_t values_ = 0;    // values written at the top level
    bool after_key_ = false;
};

// Appends `s` to `out` as the body of a JSON string (without the quotes).
void json_escape(const char16_t* s, std::string* out);

} // namespace wv
