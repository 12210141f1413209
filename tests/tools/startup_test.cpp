#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "base/text.h"
#include "support/fixture.h"
#include "tools/tools.h"

using tfx::narrow;
using tfx::u16;

namespace {

const u16 k_run = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const u16 k_run_once = u"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

using bytes = std::vector<uint8_t>;

// Stores exactly `data`: Windows would count a terminator into string data
// that lacks one if a zero unit followed it in memory.
bool set_value(os::hkey root, const u16& key, const u16& name, uint32_t type, const bytes& data,
               int view = 64) {
    os::hkey k;
    const uint32_t flag = view == 32 ? os::key_wow64_32key : os::key_wow64_64key;
    if (os::reg_create_key_ex(root, key.c_str(), os::key_all_access | flag, &k)) return false;
    bytes guarded = data;
    guarded.insert(guarded.end(), {0xFF, 0xFF});
    bool ok =
        os::reg_set_value_ex(k, name.c_str(), type, guarded.data(), uint32_t(data.size())) == 0;
    os::reg_close_key(k);
    return ok;
}

// The value's type and data, or type reg_none and no data when it is absent.
std::pair<uint32_t, bytes> get_value(os::hkey root, const u16& key, const u16& name) {
    os::hkey k;
    if (os::reg_open_key_ex(root, key.c_str(), 0, os::key_read | os::key_wow64_64key, &k))
        return {os::reg_none, {}};
    uint32_t type = 0, len = 0;
    bytes data;
    if (os::reg_query_value_ex(k, name.c_str(), &type, nullptr, &len) == 0) {
        data.resize(len);
        os::reg_query_value_ex(k, name.c_str(), &type, data.data(), &len);
    } else {
        type = os::reg_none;
    }
    os::reg_close_key(k);
    return {type, data};
}

// Values a test plants in the real Run keys, removed again when it ends (the
// Windows tier writes the throw-away prefix's own HKCU Run key).
const u16 k_approved = WV_STARTUP_APPROVED;

void delete_value(os::hkey root, const u16& key, const u16& name) {
    os::hkey k;
    if (os::reg_open_key_ex(root, key.c_str(), 0, os::key_set_value | os::key_wow64_64key, &k) ==
        0) {
        os::reg_delete_value(k, name.c_str());
        os::reg_close_key(k);
    }
}

class planted {
  public:
    ~planted() {
        for (const auto& [root, key, name] : values_) {
            delete_value(root, key, name);
            // And the state a toggle wrote for it (the Windows tier writes
            // the throw-away prefix's own keys).
            for (const char16_t* leaf : {u"\\Run", u"\\StartupFolder"})
                delete_value(root, k_approved + leaf, name);
        }
    }
    void track(os::hkey root, const u16& key, const u16& name) {
        values_.emplace_back(root, key, name);
    }
    bool set(os::hkey root, const u16& key, const u16& name, uint32_t type, const bytes& data) {
        track(root, key, name);
        return set_value(root, key, name, type, data);
    }
    bool text(os::hkey root, const u16& key, const u16& name, const u16& s,
              uint32_t type = os::reg_sz) {
        return set(root, key, name, type, tfx::utf16_bytes(s));
    }

  private:
    std::vector<std::tuple<os::hkey, u16, u16>> values_;
};

struct listing {
    std::vector<wv_startup_item> items;
    uint32_t n = 0;
    explicit listing(uint32_t cap = 256) : items(cap) {
        n = wv_tool_startup_list(items.data(), cap);
    }
    wv_startup_item* find(const u16& name, os::hkey root) {
        for (uint32_t i = 0; i < n; ++i)
            if (items[i].name == name && items[i].root == root) return &items[i];
        return nullptr;
    }
    int position(const u16& name) const {
        for (uint32_t i = 0; i < n; ++i)
            if (items[i].name == name) return int(i);
        return -1;
    }
};

u16 startup_folder() {
    char16_t buf[260];
    return os::sh_get_folder_path(os::csidl_startup, buf) >= 0 ? u16(buf) : u16();
}

const os::hkey hkcu = os::hkey_current_user;
const os::hkey hklm = os::hkey_local_machine;

} // namespace

TEST(StartupList, ReadsRunKeysThenTheFolderKeepingTextsUnexpanded) {
    planted p;
    ASSERT_TRUE(p.text(hkcu, k_run, u"WelvoT sz", u"C:\\a.exe /x"));
    ASSERT_TRUE(
        p.text(hkcu, k_run, u"WelvoT exp", u"%ProgramFiles%\\App\\app.exe", os::reg_expand_sz));
    ASSERT_TRUE(p.set(hkcu, k_run, u"WelvoT bin", os::reg_binary, {1, 2, 3}));
    const u16 folder = startup_folder();
    ASSERT_FALSE(folder.empty());
    const bool folder_made = !tfx::exists(folder);
    ASSERT_TRUE(tfx::make_dirs(folder));
    ASSERT_TRUE(tfx::make_file(folder + u"\\welvo-test.lnk", 40));
    ASSERT_TRUE(tfx::make_dirs(folder + u"\\welvo-test-dir"));
    ASSERT_TRUE(tfx::make_file(folder + u"\\welvo-desktop.ini", 10, os::file_attribute_hidden));

    listing l;
    tfx::remove_tree(folder + u"\\welvo-test.lnk");
    tfx::remove_tree(folder + u"\\welvo-test-dir");
    tfx::remove_tree(folder + u"\\welvo-desktop.ini");
    if (folder_made) tfx::remove_tree(folder);

    wv_startup_item* sz = l.find(u"WelvoT sz", hkcu);
    wv_startup_item* exp = l.find(u"WelvoT exp", hkcu);
    wv_startup_item* bin = l.find(u"WelvoT bin", hkcu);
    ASSERT_TRUE(sz && exp && bin);
    EXPECT_EQ(narrow(sz->command), "C:\\a.exe /x");
    EXPECT_EQ(narrow(exp->command), "%ProgramFiles%\\App\\app.exe");
    EXPECT_EQ(exp->type, os::reg_expand_sz);
    EXPECT_EQ(narrow(bin->command), "");
    EXPECT_EQ(bin->type, os::reg_binary);
    for (wv_startup_item* it : {sz, exp, bin}) {
        EXPECT_EQ(it->source, WV_STARTUP_RUN);
        EXPECT_EQ(it->enabled, 1u);
        EXPECT_EQ(it->view, 64);
    }
    for (const char16_t* n : {u"welvo-test.lnk", u"welvo-test-dir", u"welvo-desktop.ini"}) {
        wv_startup_item* it = l.find(n, nullptr);
        ASSERT_TRUE(it) << narrow(n);
        EXPECT_EQ(it->source, WV_STARTUP_FOLDER);
        EXPECT_EQ(it->enabled, 1u);
        EXPECT_EQ(it->command, folder + u"\\" + n);
        EXPECT_LT(l.position(u"WelvoT bin"), l.position(n));
    }
    // Records come by source: HKCU Run, HKLM Run (64-bit, then 32-bit view),
    // HKCU RunOnce, the folder.
    auto rank = [](const wv_startup_item& it) {
        return it.source == WV_STARTUP_FOLDER    ? 4
               : it.source == WV_STARTUP_RUNONCE ? 3
               : it.root == hklm                 ? (it.view == 32 ? 2 : 1)
                                                 : 0;
    };
    for (uint32_t i = 1; i < l.n; ++i) EXPECT_LE(rank(l.items[i - 1]), rank(l.items[i]));
}

TEST(StartupList, MachineKeyAndRunOnceOnTheStandardMachine) {
    TFX_SIM_ONLY("writes HKLM Run and needs to know which keys exist");
    planted p;
    ASSERT_TRUE(p.text(hklm, k_run, u"WelvoT machine", u"C:\\m.exe"));
    ASSERT_TRUE(p.text(hkcu, k_run, u"WelvoT user", u"C:\\u.exe"));
    // No RunOnce key at all: nothing from it, and no error.
    listing without;
    ASSERT_EQ(without.n, 2u);
    EXPECT_EQ(without.items[0].root, hkcu);
    EXPECT_EQ(without.items[1].root, hklm);
    EXPECT_EQ(narrow(without.items[1].command), "C:\\m.exe");

    ASSERT_TRUE(p.text(hkcu, k_run_once, u"WelvoT once", u"C:\\o.exe"));
    // A 32-bit program's entry, in WOW6432Node.
    ASSERT_TRUE(
        set_value(hklm, k_run, u"WelvoT x86", os::reg_sz, tfx::utf16_bytes(u"C:\\x86.exe"), 32));
    listing with;
    ASSERT_EQ(with.n, 4u);
    EXPECT_EQ(narrow(with.items[2].name), "WelvoT x86");
    EXPECT_EQ(with.items[2].root, hklm);
    EXPECT_EQ(with.items[2].view, 32);
    EXPECT_EQ(with.items[3].source, WV_STARTUP_RUNONCE);
    EXPECT_EQ(with.items[3].root, hkcu);
}

TEST(StartupList, CapacityEndsTheListing) {
    planted p;
    for (const char16_t* n : {u"WelvoT 1", u"WelvoT 2", u"WelvoT 3", u"WelvoT 4"})
        ASSERT_TRUE(p.text(hkcu, k_run, n, u"C:\\x.exe"));
    listing l(3);
    ASSERT_EQ(l.n, 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(l.items[i].root, hkcu);
        EXPECT_EQ(l.items[i].source, WV_STARTUP_RUN);
    }
    wv_startup_item one;
    EXPECT_EQ(wv_tool_startup_list(nullptr, 3), 0u);
    EXPECT_EQ(wv_tool_startup_list(&one, 0), 0u);
}

TEST(StartupList, OverlongNamesAreSkippedAndOverlongDataListedWithoutCommand) {
    tfx::reg_scratch r;
    ASSERT_TRUE(r.set_string(u"", u16(300, u'n').c_str(), u"C:\\long-name.exe"));
    ASSERT_TRUE(r.set_string(u"", u"after", u"C:\\after.exe"));
    // 2,048 units with no terminating zero: the data fits, the text is cut.
    ASSERT_TRUE(
        set_value(hkcu, r.key(), u"full", os::reg_sz, tfx::utf16_bytes(u16(2048, u'c'), false)));
    ASSERT_TRUE(r.set(u"", u"huge", os::reg_sz, tfx::utf16_bytes(u16(3000, u'h'))));
    std::vector<wv_startup_item> items(8);
    uint32_t n = 0;
    try_read_run_key(hkcu, r.key().c_str(), WV_STARTUP_RUN, items.data(), &n, 8);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(narrow(items[0].name), "after");
    EXPECT_EQ(narrow(items[0].command), "C:\\after.exe");
    EXPECT_EQ(narrow(items[1].name), "full");
    EXPECT_EQ(items[1].command, u16(2047, u'c'));
    EXPECT_EQ(narrow(items[2].name), "huge");
    EXPECT_EQ(narrow(items[2].command), "");
    // A full array adds nothing more.
    try_read_run_key(hkcu, r.key().c_str(), WV_STARTUP_RUN, items.data(), &n, 3);
    EXPECT_EQ(n, 3u);
    // A missing key adds nothing.
    try_read_run_key(hkcu, r.key(u"missing").c_str(), WV_STARTUP_RUN, items.data(), &n, 8);
    EXPECT_EQ(n, 3u);
}

namespace {

// The approval value Windows keeps for an entry, or nothing.
bytes approval(os::hkey root, const u16& leaf, const u16& name) {
    return get_value(root, k_approved + u"\\" + leaf, name).second;
}

} // namespace

TEST(StartupToggle, DisableAndEnableWriteTheApprovalAndLeaveTheEntryAlone) {
    planted p;
    ASSERT_TRUE(p.text(hkcu, k_run, u"WelvoT user", u"C:\\u.exe", os::reg_expand_sz));
    const u16 folder = startup_folder();
    ASSERT_FALSE(folder.empty());
    const bool folder_made = !tfx::exists(folder);
    ASSERT_TRUE(tfx::make_dirs(folder));
    ASSERT_TRUE(tfx::make_file(folder + u"\\WelvoT link.lnk", 40));
    p.track(hkcu, k_approved + u"\\StartupFolder", u"WelvoT link.lnk");

    const struct {
        const char16_t* name;
        const char16_t* leaf;
        os::hkey root;
    } cases[] = {{u"WelvoT user", u"Run", hkcu}, {u"WelvoT link.lnk", u"StartupFolder", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.name));
        listing l;
        wv_startup_item* it = l.find(c.name, c.root);
        ASSERT_TRUE(it);
        ASSERT_EQ(it->enabled, 1u);
        EXPECT_EQ(wv_tool_startup_toggle(it), 1);
        EXPECT_EQ(it->enabled, 0u);
        EXPECT_EQ(it->last_error, 0u);
        const bytes off = approval(hkcu, c.leaf, c.name);
        ASSERT_EQ(off.size(), 12u);
        EXPECT_EQ(off[0], 0x03);
        uint64_t when = 0;
        for (int i = 0; i < 8; ++i) when |= uint64_t(off[4 + i]) << (8 * i);
        if (tfx::sim_backend())
            EXPECT_EQ(when, 0x01DC7A1E2B400000ull); // the simulated clock
        else
            EXPECT_GT(when, 0x01DC7A1E2B400000ull); // after 2026-01-01
        // Disabled for good: a new listing says so.
        listing again;
        ASSERT_TRUE(again.find(c.name, c.root));
        EXPECT_EQ(again.find(c.name, c.root)->enabled, 0u);

        EXPECT_EQ(wv_tool_startup_toggle(it), 1);
        EXPECT_EQ(it->enabled, 1u);
        EXPECT_EQ(approval(hkcu, c.leaf, c.name), (bytes{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        listing third;
        EXPECT_EQ(third.find(c.name, c.root)->enabled, 1u);
    }
    // The entries themselves never changed.
    EXPECT_EQ(get_value(hkcu, k_run, u"WelvoT user"),
              std::make_pair(os::reg_expand_sz, tfx::utf16_bytes(u"C:\\u.exe")));
    EXPECT_TRUE(tfx::exists(folder + u"\\WelvoT link.lnk"));
    tfx::remove_tree(folder + u"\\WelvoT link.lnk");
    if (folder_made) tfx::remove_tree(folder);
}

TEST(StartupToggle, StatesWrittenByOthersAreRead) {
    planted p;
    const struct {
        const char16_t* name;
        bytes value;
        uint32_t enabled;
    } cases[] = {
        {u"WelvoT tm-off", {3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, 0},
        {u"WelvoT odd", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {u"WelvoT on", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
        {u"WelvoT six", {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
        {u"WelvoT empty", {}, 1},
        {u"WelvoT short", {9}, 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(p.text(hkcu, k_run, c.name, u"C:\\x.exe"));
        ASSERT_TRUE(set_value(hkcu, k_approved + u"\\Run", c.name, os::reg_binary, c.value));
    }
    listing l;
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.name));
        ASSERT_TRUE(l.find(c.name, hkcu));
        EXPECT_EQ(l.find(c.name, hkcu)->enabled, c.enabled);
    }
}

TEST(StartupToggle, RefusalsSayWhyAndChangeNothing) {
    planted p;
    ASSERT_TRUE(p.text(hkcu, k_run_once, u"WelvoT once", u"C:\\o.exe"));
    ASSERT_TRUE(p.text(hkcu, k_run, u"WelvoT gone", u"C:\\g.exe"));
    listing l;
    wv_startup_item* once = l.find(u"WelvoT once", hkcu);
    wv_startup_item* gone = l.find(u"WelvoT gone", hkcu);
    ASSERT_TRUE(once && gone);

    // RunOnce: Windows keeps no approval for it.
    EXPECT_EQ(wv_tool_startup_toggle(once), 0);
    EXPECT_EQ(once->last_error, os::error_not_supported);
    EXPECT_EQ(once->enabled, 1u);
    EXPECT_TRUE(approval(hkcu, u"Run", u"WelvoT once").empty());
    char16_t key[300];
    EXPECT_FALSE(wv_startup_approval_key(once, key, 300));

    // Deleted by someone else since the listing: nothing is written for it.
    delete_value(hkcu, k_run, u"WelvoT gone");
    EXPECT_EQ(wv_tool_startup_toggle(gone), 0);
    EXPECT_EQ(gone->last_error, os::error_file_not_found);
    EXPECT_EQ(gone->enabled, 1u);
    EXPECT_TRUE(approval(hkcu, u"Run", u"WelvoT gone").empty());

    // Records that name no entry.
    wv_startup_item no_root = *gone;
    no_root.root = nullptr;
    wv_startup_item bad_source = *gone;
    bad_source.source = 7;
    wv_startup_item user32 = *gone; // HKCU has no 32-bit Run key of its own
    user32.view = 32;
    for (wv_startup_item* it : {&no_root, &bad_source, &user32}) {
        EXPECT_EQ(wv_tool_startup_toggle(it), 0);
        EXPECT_EQ(it->last_error, os::error_invalid_parameter);
        EXPECT_EQ(it->enabled, 1u);
    }
    EXPECT_EQ(wv_tool_startup_toggle(nullptr), 0);
}

TEST(StartupToggle, MachineEntriesUseTheMachineKeysAndNeedTheRight) {
    TFX_SIM_ONLY("writes HKLM, and Wine runs as an administrator whom no key refuses");
    planted p;
    ASSERT_TRUE(p.text(hklm, k_run, u"WelvoT machine", u"C:\\m.exe"));
    ASSERT_TRUE(
        set_value(hklm, k_run, u"WelvoT x86", os::reg_sz, tfx::utf16_bytes(u"C:\\x86.exe"), 32));
    listing l;
    wv_startup_item* machine = l.find(u"WelvoT machine", hklm);
    wv_startup_item* x86 = l.find(u"WelvoT x86", hklm);
    ASSERT_TRUE(machine && x86);
    EXPECT_EQ(wv_tool_startup_toggle(machine), 1);
    EXPECT_EQ(approval(hklm, u"Run", u"WelvoT machine")[0], 0x03);
    EXPECT_TRUE(approval(hkcu, u"Run", u"WelvoT machine").empty());
    EXPECT_EQ(wv_tool_startup_toggle(x86), 1);
    EXPECT_EQ(approval(hklm, u"Run32", u"WelvoT x86")[0], 0x03);
    EXPECT_TRUE(approval(hklm, u"Run", u"WelvoT x86").empty());

    // Without the right to write the machine's approvals (a standard user).
    ASSERT_TRUE(tfx::reg_deny(hklm, k_approved + u"\\Run"));
    EXPECT_EQ(wv_tool_startup_toggle(machine), 0);
    EXPECT_EQ(machine->last_error, os::error_access_denied);
    EXPECT_EQ(machine->enabled, 0u);
}
