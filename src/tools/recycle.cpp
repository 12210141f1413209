// Removal of a file a search listed (large files, duplicates): only the file
// the user was shown, and only to the Recycle Bin.
#include "clean/clean.h"
#include "tools/tools.h"

uint32_t wv_tool_recycle_unchanged(wv_journal* journal, const char16_t* path, uint64_t size,
                                   uint64_t last_write) {
    if (!path || !path[0]) return os::error_invalid_parameter;
    os::file_attribute_data ad{};
    if (!os::get_file_attributes_ex(path, &ad)) return os::get_last_error();
    // Another file under the same name, a folder or a link in its place, or
    // new contents: what the user decided about is not there any more.
    const uint64_t now_size = (uint64_t(ad.size_high) << 32) | ad.size_low;
    if ((ad.attributes & (os::file_attribute_directory | os::file_attribute_reparse_point)) ||
        now_size != size || ad.last_write_time != last_write)
        return WV_ERR_CHANGED;
    return wv_clean_recycle(journal, path);
}
