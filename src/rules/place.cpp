// Where the rules file lives, and its import: the one I/O edge of the rules
// besides reading a file and detection.
#include "base/mem.h"
#include "base/text.h"
#include "fs/fs.h"
#include "os/os.h"
#include "places/places.h"
#include "rules/rules_internal.h"
#include "whitelist/settings.h"

namespace {

constexpr uint32_t k_cap = wv::rules::k_path;

uint32_t in_folder(const char16_t* folder, char16_t* out, uint32_t cap) {
    char16_t path[k_cap];
    if (!wv_path_join(path, k_cap, folder, WV_RULES_FILE_NAME) || !wv::str_copy(out, cap, path))
        return os::error_filename_exced_range;
    return 0;
}

// The last-write time of a file that is there, or false.
bool written(const char16_t* path, uint64_t* when) {
    os::file_attribute_data a;
    if (!os::get_file_attributes_ex(path, &a) || (a.attributes & os::file_attribute_directory))
        return false;
    *when = a.last_write_time;
    return true;
}

// Writes the bytes to `file` through "<file>.tmp", flushed, then swapped in.
uint32_t write_swapped(const char16_t* file, const uint8_t* bytes, uint32_t size) {
    char16_t tmp[k_cap];
    if (!wv::str_copy(tmp, k_cap, file) || !wv::str_append(tmp, k_cap, u".tmp"))
        return os::error_filename_exced_range;
    os::handle h =
        os::create_file(tmp, os::generic_write, 0, os::create_always, os::file_attribute_normal);
    if (h == os::invalid_handle) return os::get_last_error();
    uint32_t why = 0;
    for (uint32_t at = 0; !why && at < size;) {
        const uint32_t chunk = size - at > (1u << 20) ? (1u << 20) : size - at;
        uint32_t n = 0;
        if (!os::write_file(h, bytes + at, chunk, &n))
            why = os::get_last_error();
        else if (n != chunk)
            why = os::error_disk_full;
        at += chunk;
    }
    // The swap must not make a file visible whose contents are not on disk.
    if (!why && !os::flush_file_buffers(h)) why = os::get_last_error();
    os::close_handle(h);
    if (!why) why = wv_settings_replace(tmp, file);
    if (why) os::delete_file(tmp);
    return why;
}

} // namespace

uint32_t wv_rules_place_beside(char16_t* out, uint32_t cap) {
    if (!out || cap == 0) return os::error_invalid_parameter;
    char16_t folder[k_cap];
    if (uint32_t why = wv_places_program_folder(folder, k_cap)) return why;
    return in_folder(folder, out, cap);
}

uint32_t wv_rules_place_local(char16_t* out, uint32_t cap) {
    if (!out || cap == 0) return os::error_invalid_parameter;
    char16_t folder[k_cap];
    if (uint32_t why = wv_places_data_folder(folder, k_cap)) return why;
    return in_folder(folder, out, cap);
}

uint32_t wv_rules_locate(char16_t* out, uint32_t cap) {
    if (!out || cap == 0) return os::error_invalid_parameter;
    char16_t beside[k_cap], local[k_cap];
    uint64_t tb = 0, tl = 0;
    const bool has_beside = wv_rules_place_beside(beside, k_cap) == 0 && written(beside, &tb);
    const bool has_local = wv_rules_place_local(local, k_cap) == 0 && written(local, &tl);
    const char16_t* pick = has_beside && (!has_local || tb >= tl) ? beside
                           : has_local                            ? local
                                                                  : nullptr;
    if (!pick) return os::error_file_not_found;
    return wv::str_copy(out, cap, pick) ? 0 : os::error_filename_exced_range;
}

uint32_t wv_rules_import(const char16_t* source, const wv_rules_env* env,
                         wv_rules_import_info* info) {
    if (!source || !source[0] || !info) return os::error_invalid_parameter;
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    if (uint32_t why = wv::rules::read_whole(source, &bytes, &size)) return why;
    // The count of bad lines depends on what the variables stand for: this
    // machine's, unless the caller has its own.
    wv_rules_env* own = env ? nullptr : wv_rules_env_create();
    wv_rules* r = wv_rules_parse(bytes, size, env ? env : own);
    wv_rules_env_destroy(own);
    if (!r) {
        wv::mem_free(bytes);
        return os::error_not_enough_memory;
    }
    const uint32_t entries = r->entry_count, bad = r->diag_total;
    wv_rules_destroy(r);
    if (entries == 0) {
        wv::mem_free(bytes);
        return WV_ERR_RULES_EMPTY;
    }
    char16_t target[k_cap];
    uint32_t why = wv_rules_place_beside(target, k_cap);
    if (!why) why = write_swapped(target, bytes, size);
    if (why) {
        // The program's folder is not the user's to write (Program Files, a
        // read-only share): the local place instead.
        char16_t folder[k_cap];
        why = wv_places_data_folder(folder, k_cap);
        if (!why && !os::create_directory(folder) &&
            os::get_last_error() != os::error_already_exists)
            why = os::get_last_error();
        if (!why) why = in_folder(folder, target, k_cap);
        if (!why) why = write_swapped(target, bytes, size);
    }
    wv::mem_free(bytes);
    if (why) return why;
    wv::str_copy(info->path, 1024, target);
    info->entries = entries;
    info->bad_lines = bad;
    return 0;
}

void wv_rules_import_error_text(uint32_t code, char16_t* out, uint32_t cap) {
    if (!out || cap == 0) return;
    if (code == WV_ERR_RULES_EMPTY) {
        wv::str_copy(out, cap, u"不是规则文件：其中没有可读取的条目（[名称] 段）。");
        return;
    }
    if (code == 223) {
        char16_t text[128];
        wv::format(text, 128, u"文件过大：规则文件最多 %u MB。",
                   unsigned(WV_RULES_MAX_FILE_BYTES >> 20));
        wv::str_copy(out, cap, text);
        return;
    }
    char16_t sys[512];
    if (!os::format_message(code, sys, 512)) wv::format(sys, 512, u"系统错误 %u", unsigned(code));
    wv::str_copy(out, cap, u"无法导入规则文件：");
    wv::str_append(out, cap, sys);
}
