#include "cli/text.h"

#include <algorithm>
#include <cstdio>

#include "base/size.h"
#include "base/text.h"

namespace {

struct range {
    uint32_t lo, hi;
};

// The wide and fullwidth blocks a console draws two columns wide.
constexpr range k_wide[] = {
    {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
};

// Marks drawn on the character before them, and invisible formatting.
constexpr range k_zero[] = {
    {0x0300, 0x036F}, {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064}, {0xFE00, 0xFE0F},
};

bool in(const range* r, size_t n, uint32_t c) {
    for (size_t i = 0; i < n; ++i)
        if (c >= r[i].lo && c <= r[i].hi) return true;
    return false;
}

// The code point at text[i]; advances i past it.
uint32_t next_code_point(const std::u16string& text, size_t* i) {
    uint32_t c = text[(*i)++];
    if (c >= 0xD800 && c <= 0xDBFF && *i < text.size() && text[*i] >= 0xDC00 && text[*i] <= 0xDFFF)
        c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[(*i)++]) - 0xDC00);
    else if (c >= 0xD800 && c <= 0xDFFF)
        c = 0xFFFD;
    return c;
}

} // namespace

int wv_cli_width(const std::u16string& text) {
    int w = 0;
    for (size_t i = 0; i < text.size();) {
        uint32_t c = next_code_point(text, &i);
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || in(k_zero, sizeof k_zero / sizeof k_zero[0], c))
            continue;
        w += in(k_wide, sizeof k_wide / sizeof k_wide[0], c) ? 2 : 1;
    }
    return w;
}

void cli_table::line(std::u16string text) {
    rows_.push_back({std::move(text)});
    lines_.push_back(rows_.size() - 1);
}

std::u16string cli_table::render() const {
    auto is_line = [&](size_t r) {
        return std::find(lines_.begin(), lines_.end(), r) != lines_.end();
    };
    std::vector<int> width;
    for (size_t r = 0; r < rows_.size(); ++r) {
        if (is_line(r)) continue;
        const auto& cells = rows_[r];
        if (width.size() < cells.size()) width.resize(cells.size(), 0);
        // The last cell of a row is never padded, so it does not widen its column.
        for (size_t c = 0; c + 1 < cells.size(); ++c)
            width[c] = std::max(width[c], wv_cli_width(cells[c]));
    }
    std::u16string out;
    for (size_t r = 0; r < rows_.size(); ++r) {
        const auto& cells = rows_[r];
        if (is_line(r)) {
            out += cells[0] + u"\n";
            continue;
        }
        std::u16string line;
        for (size_t c = 0; c < cells.size(); ++c) {
            const bool last = c + 1 == cells.size();
            const int pad = last ? 0 : width[c] - wv_cli_width(cells[c]);
            const bool right = c < right_.size() && right_[c];
            if (c > 0) line += u"  ";
            if (right) line.append(size_t(pad), u' ');
            line += cells[c];
            if (!right && !last) line.append(size_t(pad), u' ');
        }
        while (!line.empty() && line.back() == u' ') line.pop_back();
        out += line + u"\n";
    }
    return out;
}

std::u16string wv_cli_size(uint64_t bytes) {
    char16_t buf[64];
    wv_format_size(bytes, buf, 64);
    return buf;
}

std::u16string wv_cli_number(uint64_t n) {
    std::u16string s;
    do {
        s.insert(s.begin(), char16_t(u'0' + n % 10));
        n /= 10;
    } while (n);
    return s;
}

std::string wv_cli_iso8601(uint64_t filetime) {
    const uint64_t secs = filetime / 10000000u;
    // Days since 1970-01-01 (1601 to 1970 is 134,774 days), then the civil
    // date by the era method, which holds for days before 1970 too.
    const int64_t days = int64_t(secs / 86400) - 134774;
    const uint64_t rest = secs % 86400;
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    char buf[96]; // room for any 64-bit fields, so the compiler sees no cut
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lldT%02u:%02u:%02uZ", (long long)y,
                  (long long)m, (long long)d, unsigned(rest / 3600), unsigned(rest / 60 % 60),
                  unsigned(rest % 60));
    return buf;
}

std::string wv_cli_utf8(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t c = next_code_point(text, &i);
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::u16string wv_cli_from_utf8(const std::string& text) {
    std::u16string out(text.size() + 1, u'\0');
    if (!wv::utf8_to_utf16(text.data(), text.size(), out.data(), out.size())) return u"\uFFFD";
    out.resize(wv::str_len(out.c_str()));
    return out;
}
