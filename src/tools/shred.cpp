// The file shredder: overwrites a file in place, pass after pass, flushing
// each pass, then deletes it.
//
// Invariant: success means every pass reached the whole file and the file is gone.
// Anything that stops the shredder before its first write leaves the file as
// it was; a failure during the passes leaves it, partly overwritten, in place.
#include "base/mem.h"
#include "base/text.h"
#include "catalogue/catalogue.h"
#include "clean/clean.h"
#include "fs/fs.h"
#include "os/own.h"
#include "tools/tools.h"

static constexpr uint32_t k_block = 65536;
static constexpr size_t k_path = 1024;

// A small generator of our own (splitmix64): every random pass draws a fresh
// block, and calls on different threads share no state.
static uint64_t next_random(uint64_t* state) {
    uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

static void fill_block(uint8_t* block, int pass, uint64_t* rng) {
    switch (pass % 3) {
        case 0:
            for (uint32_t i = 0; i < k_block; ++i) block[i] = 0x00;
            break;
        case 1:
            for (uint32_t i = 0; i < k_block; ++i) block[i] = 0xFF;
            break;
        default:
            for (uint32_t i = 0; i < k_block; i += 8) {
                uint64_t r = next_random(rng);
                for (int b = 0; b < 8; ++b) block[i + b] = uint8_t(r >> (8 * b));
            }
    }
}

// Refusals that need the open file. Another name (a hard link) would keep
// the overwritten contents after this one is deleted, and a path that leads
// through a junction may end in a protected folder whatever it looks like.
static uint32_t unsafe_to_overwrite(os::handle h, const char16_t* path) {
    os::file_information info;
    if (!os::get_file_information_by_handle(h, &info)) return os::get_last_error();
    if (info.number_of_links != 1) return WV_SHRED_LINKED;
    // The open may have gone through a link that does not show as one (a
    // Unix symbolic link under Wine): then it holds another file.
    if (!wv_handle_is_at(h, path)) return WV_ERR_REDIRECTED;
    char16_t final_path[k_path];
    uint32_t n = os::get_final_path_name_by_handle(h, final_path, k_path);
    if (n == 0 || n >= k_path) return WV_ERR_REDIRECTED;
    const char16_t* p = final_path;
    if (p[0] == u'\\' && p[1] == u'\\' && p[2] == u'?' && p[3] == u'\\') p += 4;
    return wv_blacklist_match(p) ? WV_ERR_PROTECTED : 0;
}

// One pass: the block written from the start to the size, then a flush (also
// after a failed write, for what did get written).
static bool write_pass(os::handle h, const uint8_t* block, uint64_t size) {
    bool ok = os::set_file_pointer_ex(h, 0, os::file_begin, nullptr);
    for (uint64_t done = 0; ok && done < size;) {
        uint32_t chunk = size - done < k_block ? uint32_t(size - done) : k_block;
        uint32_t written = 0;
        ok = os::write_file(h, block, chunk, &written) && written > 0;
        done += written;
    }
    // A pass that may not have reached the disk was not done as asked.
    bool flushed = os::flush_file_buffers(h);
    return ok && flushed;
}

int wv_tool_file_shred(const char16_t* path, int passes) {
    return wv_tool_file_shred_ex(path, passes) == 0 ? 1 : 0;
}

uint32_t wv_tool_file_shred_ex(const char16_t* path, int passes) {
    if (!path || !path[0]) return os::error_invalid_parameter;
    if (wv_blacklist_match(path)) return WV_ERR_PROTECTED;
    const uint32_t attrs = os::get_file_attributes(path);
    if (attrs == os::invalid_file_attributes) return os::get_last_error();
    if (attrs & os::file_attribute_directory) return WV_SHRED_NOT_FILE;
    // Read-only files are refused here as well as by the open below, which
    // not every platform enforces for an administrator. A symbolic link is
    // refused: its target would be overwritten and only the link deleted.
    if (attrs & os::file_attribute_readonly) return WV_SHRED_READ_ONLY;
    if (attrs & os::file_attribute_reparse_point) return WV_SHRED_LINKED;

    // The right to delete comes with the open, so that the file overwritten
    // is the file deleted, through this handle, not whatever the path names
    // by then.
    os::own_handle h(os::create_file(path, os::generic_write | os::delete_access, 0,
                                     os::open_existing, os::file_attribute_normal));
    if (!h) return os::get_last_error();
    uint64_t size = 0;
    if (uint32_t why = unsafe_to_overwrite(h.get(), path)) return why;
    if (!os::get_file_size_ex(h.get(), &size)) return os::get_last_error();
    auto* block = static_cast<uint8_t*>(wv::mem_alloc_zero(k_block));
    if (!block) return os::error_not_enough_memory;

    uint64_t rng = (uint64_t(os::get_tick_count()) << 32) ^ size ^ uint64_t(uintptr_t(block));
    bool ok = true;
    for (int pass = 0; pass < passes && ok; ++pass) {
        fill_block(block, pass, &rng);
        ok = write_pass(h.get(), block, size);
    }
    wv::mem_free(block);
    if (!ok) return WV_SHRED_INCOMPLETE;
    // The file goes with its handle.
    return os::set_file_delete_disposition(h.get(), true) ? 0 : WV_SHRED_NOT_DELETED;
}

const char16_t* wv_tool_shred_words(uint32_t error) {
    switch (error) {
        case os::error_file_not_found:
        case os::error_path_not_found:
            return u"文件已不存在";
        case os::error_access_denied:
            return u"无权限，未粉碎";
        case os::error_sharing_violation:
        case 33: // ERROR_LOCK_VIOLATION
            return u"正在被其他程序使用，未粉碎";
        case WV_SHRED_NOT_FILE:
            return u"是文件夹，不能粉碎";
        case WV_SHRED_READ_ONLY:
            return u"只读文件，未粉碎";
        case WV_SHRED_LINKED:
            return u"是链接或有多个名称，未粉碎";
        case WV_ERR_PROTECTED:
            return u"受保护的位置，未粉碎";
        case WV_ERR_REDIRECTED:
            return u"无法确认位置，未粉碎";
        case WV_SHRED_INCOMPLETE:
            return u"覆盖未完成，文件仍在（已部分覆盖）";
        case WV_SHRED_NOT_DELETED:
            return u"已覆盖，但未能删除";
        default:
            return u"未能粉碎";
    }
}
