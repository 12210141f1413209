// Text for people on a console: columns that line up with Chinese in them,
// sizes as the window shows them, times in UTC.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Columns a text takes on a console: 2 for a wide (East Asian) character, 0
// for a combining mark or a control, 1 for the rest.
int wv_cli_width(const std::u16string& text);

// Rows of cells, rendered with the columns padded to their widest cell and
// two spaces between them; the last column is not padded.
class cli_table {
  public:
    explicit cli_table(std::vector<bool> right_aligned) : right_(std::move(right_aligned)) {}
    void row(std::vector<std::u16string> cells) { rows_.push_back(std::move(cells)); }
    // A line of its own between the rows, outside the columns.
    void line(std::u16string text);
    std::u16string render() const;

  private:
    std::vector<bool> right_;
    std::vector<std::vector<std::u16string>> rows_;
    std::vector<size_t> lines_;
};

// wv_format_size as a string.
std::u16string wv_cli_size(uint64_t bytes);
std::u16string wv_cli_number(uint64_t n);

// A FILETIME as ISO 8601 in UTC, to the second: "2026-01-01T00:00:00Z".
std::string wv_cli_iso8601(uint64_t filetime);

// UTF-16 text as UTF-8; half a surrogate pair becomes U+FFFD (text for
// people only: JSON keeps it, see base/json.h).
std::string wv_cli_utf8(const std::u16string& text);
std::u16string wv_cli_from_utf8(const std::string& text);
