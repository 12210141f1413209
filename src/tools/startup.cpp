// Startup entries: the Run and RunOnce values and the user's Startup folder,
// and disabling or enabling an entry the way Windows does it.
//
// Invariant: an entry's own value or file is never changed or deleted. Its
// state lives in its approval value (tools.h, WV_STARTUP_APPROVED), which
// Task Manager and Settings read and write too, so a disabled entry stays
// disabled after a new listing and everywhere else, and can always be
// enabled again.
#include <cstring>

#include "base/text.h"
#include "fs/fs.h"
#include "os/own.h"
#include "tools/tools.h"

static const char16_t k_run[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
static const char16_t k_run_once[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

static constexpr size_t k_path = 1024;
static constexpr uint32_t k_name_cap = 256;
static constexpr uint32_t k_data_cap = 4096;
static constexpr size_t k_command_cap = sizeof(wv_startup_item::command) / sizeof(char16_t);
static constexpr uint8_t k_enabled = 0x02;
static constexpr uint8_t k_disabled = 0x03;

static bool is_dot(const char16_t* n) {
    return n[0] == u'.' && (n[1] == 0 || (n[1] == u'.' && n[2] == 0));
}

static uint32_t view_flag(int32_t view) {
    return view == 32 ? os::key_wow64_32key : os::key_wow64_64key;
}

// The text of REG_SZ / REG_EXPAND_SZ data, up to its first zero, unexpanded.
// Registry data need not be terminated; the command is cut if it must be.
static void copy_text(char16_t* dst, size_t cap, const uint8_t* data, uint32_t len) {
    size_t n = 0;
    for (uint32_t i = 0; i + 1 < len && n + 1 < cap; i += 2) {
        char16_t ch = char16_t(data[i] | (data[i + 1] << 8));
        if (!ch) break;
        dst[n++] = ch;
    }
    dst[n] = 0;
}

bool wv_startup_approval_key(const wv_startup_item* item, char16_t* out, uint32_t cap) {
    if (!item || !out || cap == 0) return false;
    const char16_t* leaf = nullptr;
    if (item->source == WV_STARTUP_FOLDER)
        leaf = u"StartupFolder";
    else if (item->source == WV_STARTUP_RUN)
        leaf = item->view == 32 ? u"Run32" : u"Run";
    if (!leaf) {
        out[0] = 0;
        return false;
    }
    return wv::format(out, cap, u"%s\\%s", WV_STARTUP_APPROVED, leaf);
}

// The root an entry's approval lives under: the user's for folder entries.
static os::hkey approval_root(const wv_startup_item& it) {
    return it.source == WV_STARTUP_FOLDER ? os::hkey_current_user : it.root;
}

// Reads an entry's state from its approval value, if Windows keeps one.
static void read_state(os::hkey approvals, wv_startup_item* it) {
    it->enabled = 1;
    if (!approvals) return;
    uint8_t data[64];
    uint32_t type = 0, len = sizeof data;
    if (os::reg_query_value_ex(approvals, it->name, &type, data, &len) == 0 && len >= 1)
        it->enabled = (data[0] & 1) ? 0 : 1;
}

static os::own_key open_approvals(const wv_startup_item& probe) {
    char16_t key[k_path];
    os::own_key k;
    if (wv_startup_approval_key(&probe, key, k_path) &&
        os::reg_open_key_ex(approval_root(probe), key, 0, os::key_read | os::key_wow64_64key,
                            k.put()) != 0)
        k.release(); // nothing was opened
    return k;
}

static void read_run_key(os::hkey root, const char16_t* key_path, uint32_t source, int32_t view,
                         wv_startup_item* records, uint32_t* count, uint32_t capacity) {
    if (!key_path || !records || !count) return;
    os::own_key key;
    if (os::reg_open_key_ex(root, key_path, 0, os::key_read | view_flag(view), key.put()) != 0) {
        key.release(); // nothing was opened
        return;
    }
    wv_startup_item probe{};
    probe.source = source;
    probe.root = root;
    probe.view = view;
    const os::own_key approvals = open_approvals(probe);
    for (uint32_t index = 0; *count < capacity; ++index) {
        char16_t name[k_name_cap];
        uint32_t name_len = k_name_cap;
        int32_t r =
            os::reg_enum_value(key.get(), index, name, &name_len, nullptr, nullptr, nullptr);
        // A longer name is passed over, never cut: a cut name would make a
        // toggle act on another entry.
        if (r == int32_t(os::error_more_data)) continue;
        if (r != 0) break;
        wv_startup_item& it = records[*count];
        std::memset(&it, 0, sizeof it);
        wv::str_copy(it.name, k_name_cap, name);
        it.source = source;
        it.root = root;
        it.view = view;
        uint8_t data[k_data_cap];
        uint32_t type = os::reg_none, len = sizeof data;
        if (os::reg_query_value_ex(key.get(), name, &type, data, &len) == 0 &&
            (type == os::reg_sz || type == os::reg_expand_sz))
            copy_text(it.command, k_command_cap, data, len);
        it.type = type;
        read_state(approvals.get(), &it);
        ++*count;
    }
}

void try_read_run_key(os::hkey root, const char16_t* key_path, uint32_t source,
                      wv_startup_item* records, uint32_t* count, uint32_t capacity) {
    read_run_key(root, key_path, source, 64, records, count, capacity);
}

uint32_t wv_tool_startup_list(wv_startup_item* records, uint32_t capacity) {
    if (!records || capacity == 0) return 0;
    uint32_t count = 0;
    read_run_key(os::hkey_current_user, k_run, WV_STARTUP_RUN, 64, records, &count, capacity);
    read_run_key(os::hkey_local_machine, k_run, WV_STARTUP_RUN, 64, records, &count, capacity);
    read_run_key(os::hkey_local_machine, k_run, WV_STARTUP_RUN, 32, records, &count, capacity);
    read_run_key(os::hkey_current_user, k_run_once, WV_STARTUP_RUNONCE, 64, records, &count,
                 capacity);

    char16_t folder[260];
    if (os::sh_get_folder_path(os::csidl_startup, folder) < 0) return count;
    char16_t pattern[k_path];
    if (!wv_path_join(pattern, k_path, folder, u"*")) return count;
    os::find_data fd;
    const os::own_find h(os::find_first_file(pattern, &fd));
    if (!h) return count;
    wv_startup_item probe{};
    probe.source = WV_STARTUP_FOLDER;
    const os::own_key approvals = open_approvals(probe);
    do {
        if (is_dot(fd.name)) continue;
        if (count >= capacity) break;
        wv_startup_item& it = records[count];
        std::memset(&it, 0, sizeof it);
        wv::str_copy(it.name, k_name_cap, fd.name);
        wv_path_join(it.command, k_command_cap, folder, fd.name);
        it.source = WV_STARTUP_FOLDER;
        read_state(approvals.get(), &it);
        ++count;
    } while (os::find_next_file(h.get(), &fd));
    return count;
}

// The entry is still there: its Run value, or its file in the folder.
static uint32_t entry_present(const wv_startup_item& it) {
    if (it.source == WV_STARTUP_FOLDER)
        return os::get_file_attributes(it.command) != os::invalid_file_attributes
                   ? 0
                   : os::error_file_not_found;
    os::own_key key;
    int32_t r =
        os::reg_open_key_ex(it.root, k_run, 0, os::key_query_value | view_flag(it.view), key.put());
    if (r != 0) {
        key.release(); // nothing was opened
        return uint32_t(r);
    }
    r = os::reg_query_value_ex(key.get(), it.name, nullptr, nullptr, nullptr);
    return r == 0 ? 0 : os::error_file_not_found;
}

static int refuse(wv_startup_item* item, uint32_t code) {
    item->last_error = code;
    return 0;
}

int wv_tool_startup_toggle(wv_startup_item* item) {
    if (!item) return 0;
    if (item->source == WV_STARTUP_RUNONCE) return refuse(item, os::error_not_supported);
    const bool registry = item->source == WV_STARTUP_RUN;
    if (!registry && item->source != WV_STARTUP_FOLDER)
        return refuse(item, os::error_invalid_parameter);
    if (registry && item->root != os::hkey_current_user && item->root != os::hkey_local_machine)
        return refuse(item, os::error_invalid_parameter);
    if (registry && item->view != 64 && !(item->view == 32 && item->root == os::hkey_local_machine))
        return refuse(item, os::error_invalid_parameter);
    char16_t key_path[k_path];
    if (!item->name[0] || !wv_startup_approval_key(item, key_path, k_path))
        return refuse(item, os::error_invalid_parameter);
    if (uint32_t why = entry_present(*item)) return refuse(item, why);

    uint8_t value[WV_STARTUP_APPROVAL_SIZE] = {};
    const bool disable = item->enabled != 0;
    value[0] = disable ? k_disabled : k_enabled;
    if (disable) {
        // When it was disabled, as Task Manager records it.
        uint64_t now = os::get_system_time_as_file_time();
        for (int i = 0; i < 8; ++i) value[4 + i] = uint8_t(now >> (8 * i));
    }
    os::own_key key;
    int32_t r = os::reg_create_key_ex(approval_root(*item), key_path,
                                      os::key_set_value | os::key_wow64_64key, key.put());
    if (r != 0) {
        key.release(); // nothing was opened
        return refuse(item, uint32_t(r));
    }
    r = os::reg_set_value_ex(key.get(), item->name, os::reg_binary, value, sizeof value);
    key.reset();
    if (r != 0) return refuse(item, uint32_t(r));
    item->enabled = disable ? 0 : 1;
    item->last_error = 0;
    return 1;
}
