// Removal of a file a search listed (large files, duplicates): only the file
// the user was shown, and only to the Recycle Bin.
#include "clean/clean.h"
#include "tools/tools.h"

int wv_tool_recycle_unchanged(const char16_t* path, uint64_t size, uint64_t last_write,
                              uint32_t* error) {
    uint32_t ignored = 0;
    if (!error) error = &ignored;
    *error = os::error_invalid_parameter;
    if (!path || !path[0]) return 0;
    os::file_attribute_data ad{};
    if (!os::get_file_attributes_ex(path, &ad)) {
        *error = os::get_last_error();
        return 0;
    }
    // Another file under the same name, a folder or a link in its place, or
    // new contents: what the user decided about is not there any more.
    const uint64_t now_size = (uint64_t(ad.size_high) << 32) | ad.size_low;
    if ((ad.attributes & (os::file_attribute_directory | os::file_attribute_reparse_point)) ||
        now_size != size || ad.last_write_time != last_write) {
        *error = WV_ERR_CHANGED;
        return 0;
    }
    return wv_clean_one(path, 0, error);
}
