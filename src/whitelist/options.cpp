// The options section of the settings file (options.h).
#include "whitelist/options.h"

#include <initializer_list>

#include "base/text.h"
#include "catalogue/catalogue.h"
#include "whitelist/settings.h"

static const char16_t* const k_section = u"OPTIONS";
static const char16_t* const k_default_clean = u"default_clean";
static const char16_t* const k_scan_packages = u"scan_package_caches";
static const char16_t* const k_scan_docker = u"scan_docker_cache";

namespace {

// Whether a line's key is `name`, in any ASCII letter case (as the profile
// functions compare keys).
bool key_is(const char16_t* key, size_t len, const char16_t* name) {
    for (size_t i = 0; i < len; ++i)
        if (!name[i] || wv::fold_ascii(key[i]) != wv::fold_ascii(name[i])) return false;
    return name[len] == 0;
}

// 1 or 0 for a yes or a no, -1 for anything else.
int yes_no(const char16_t* v) {
    for (const char16_t* yes : {u"1", u"true", u"yes", u"on"})
        if (wv::str_equal_fold(v, yes)) return 1;
    for (const char16_t* no : {u"0", u"false", u"no", u"off"})
        if (wv::str_equal_fold(v, no)) return 0;
    return -1;
}

struct reading {
    wv_options* out;
    bool seen[3]; // the first line of a key counts, as with the profile functions
};

void read_line(uint32_t, const char16_t* line, void* user) {
    auto* r = static_cast<reading*>(user);
    const char16_t* key;
    size_t len;
    const char16_t* raw;
    char16_t value[64];
    if (!wv_ini_key_value(line, &key, &len, &raw) || !wv_ini_value_text(raw, value, 64)) return;
    if (key_is(key, len, k_default_clean) && !r->seen[0]) {
        r->seen[0] = true;
        if (wv::str_equal_fold(value, u"recycle")) r->out->default_clean = WV_CLEAN_MODE_RECYCLE;
        if (wv::str_equal_fold(value, u"permanent"))
            r->out->default_clean = WV_CLEAN_MODE_PERMANENT;
    } else if (key_is(key, len, k_scan_packages) && !r->seen[1]) {
        r->seen[1] = true;
        if (const int b = yes_no(value); b >= 0) r->out->scan_package_caches = b != 0;
    } else if (key_is(key, len, k_scan_docker) && !r->seen[2]) {
        r->seen[2] = true;
        if (const int b = yes_no(value); b >= 0) r->out->scan_docker_cache = b != 0;
    }
}

bool ours(const char16_t* line, void*) {
    const char16_t* key;
    size_t len;
    const char16_t* raw;
    return wv_ini_key_value(line, &key, &len, &raw) &&
           (key_is(key, len, k_default_clean) || key_is(key, len, k_scan_packages) ||
            key_is(key, len, k_scan_docker));
}

struct writing {
    wv_options options;
    uint32_t why; // a failure of the change itself
};

bool write_change(wv_ini* ini, void* user) {
    auto* w = static_cast<writing*>(user);
    const wv_options* o = &w->options;
    char16_t lines[3][64];
    wv::format(lines[0], 64, u"%s=%s", k_default_clean,
               o->default_clean == WV_CLEAN_MODE_PERMANENT ? u"permanent" : u"recycle");
    wv::format(lines[1], 64, u"%s=%s", k_scan_packages, o->scan_package_caches ? u"1" : u"0");
    wv::format(lines[2], 64, u"%s=%s", k_scan_docker, o->scan_docker_cache ? u"1" : u"0");
    const char16_t* const add[3] = {lines[0], lines[1], lines[2]};
    w->why = wv_ini_replace(ini, k_section, &ours, nullptr, add, 3);
    return w->why == 0;
}

} // namespace

uint32_t wv_options_read(const char16_t* file, wv_options* out) {
    *out = wv_options{};
    wv_ini ini{};
    const uint32_t why = wv_ini_read(file, &ini);
    if (why) return why;
    reading r{out, {}};
    wv_ini_section_lines(&ini, k_section, &read_line, &r);
    wv_ini_free(&ini);
    return 0;
}

uint32_t wv_options_write(const char16_t* file, const wv_options& options) {
    writing w{options, 0};
    const uint32_t why = wv_settings_edit(file, &write_change, &w);
    return why ? why : w.why;
}

uint32_t wv_options_scanned_rows(const wv_options& options) {
    return (options.scan_package_caches ? WV_APP_PACKAGE_CACHE : 0u) |
           (options.scan_docker_cache ? WV_APP_DOCKER_CACHE : 0u);
}
