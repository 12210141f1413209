// Detection on a machine: the test file against a planted tree and planted
// registry keys in both views, DetectOS ranges, and what each detected entry
// would take.
#include <gtest/gtest.h>

#include "rules/rules_support.h"

using rt::u16;

namespace {

u16 number(uint64_t v) {
    char16_t buf[32];
    wv::format(buf, 32, u"%llu", v);
    return buf;
}

// A class key under HKCU\Software\Classes, which HKEY_CLASSES_ROOT shows.
struct class_key {
    u16 name = u"WelvoTestClass-" + number(os::get_tick_count());
    class_key() {
        os::hkey k;
        if (os::reg_create_key_ex(os::hkey_current_user, (u"Software\\Classes\\" + name).c_str(),
                                  os::key_all_access, &k) == 0)
            os::reg_close_key(k);
    }
    ~class_key() {
        os::reg_delete_tree(os::hkey_current_user, (u"Software\\Classes\\" + name).c_str());
    }
};

struct Detect : ::testing::Test {
    rt::scratch_env se;
    tfx::reg_scratch hkcu;
    rt::hklm_key hklm{number(os::get_tick_count()) + u"-" + number(uint64_t(this) & 0xFFFF)};
    class_key hkcr;
    std::string text = rt::fixture_text(hkcu.key(), hklm.name, hkcr.name);

    void plant() {
        ASSERT_TRUE(hkcu.make(u"Acorn"));
        ASSERT_TRUE(hkcu.make(u"Elm"));
        ASSERT_TRUE(hklm.made);
        ASSERT_TRUE(hklm.add(u"Ginkgo"));
        for (const char16_t* f : {u"Local\\Acorn\\Cache\\a.bin",
                                  u"Local\\Acorn\\Cache\\sub\\b.bin",
                                  u"Local\\Acorn\\x.log",
                                  u"Local\\Acorn\\keep.txt",
                                  u"Roaming\\Birch\\player.ini",
                                  u"Roaming\\Birch\\Logs\\1.log",
                                  u"Local\\Cedar\\User Data\\Default\\Cache\\f1",
                                  u"Local\\Cedar\\User Data\\Profile 1\\Cache\\f2",
                                  u"Local\\Cedar\\User Data\\Other\\f3",
                                  u"Local\\Cedar\\User Data\\Cache",
                                  u"PD\\Dogwood\\Staging\\top.tmp",
                                  u"PD\\Dogwood\\Staging\\a\\b\\c.tmp",
                                  u"Roaming\\Elm\\Temp\\keep.db",
                                  u"Roaming\\Elm\\Temp\\x.db",
                                  u"Roaming\\Elm\\Temp\\sub\\keep.db",
                                  u"Roaming\\Fir Studio\\Thumbs\\t1.png",
                                  u"Roaming\\Fir Studio\\Thumbs\\Pinned\\p.png",
                                  u"Roaming\\Fir Studio\\Thumbs\\Pinned\\deep\\q.png",
                                  u"PF86\\Ginkgo\\Cache\\g.bin",
                                  u"PF86\\Ginkgo\\Cache\\g.txt",
                                  u"Roaming\\Maple\\Cache\\m"})
            ASSERT_TRUE(se.dir.file(f, 3)) << tfx::narrow(f);
    }
};

} // namespace

TEST_F(Detect, FixtureOnAPlantedMachine) {
    plant();
    rt::rules_ptr rules = rt::parse(text, se.env.get());
    ASSERT_TRUE(rules);
    wv_rules_env_set_version(se.env.get(), 10, 0);
    wv_rules_detect(rules.get(), se.env.get());

    struct row {
        const char16_t* section;
        bool detected;
        bool offered;
    };
    const row rows[] = {
        {u"Acorn Editor Cache *", true, true},        // HKCU key
        {u"Birch Player Logs *", true, true},         // a file
        {u"Cedar Profiles Cache *", true, true},      // a folder
        {u"Dogwood Updater *", true, true},           // through %CommonAppData%
        {u"Elm Notes Temp *", true, true},            // HKEY_CURRENT_USER spelled out
        {u"Fir Studio Thumbnails *", true, true},     // a wildcard in the name
        {u"Ginkgo Shared Cache *", true, true},       // only in the 32-bit view
        {u"Hazel Missing *", false, false},           // nothing of it anywhere
        {u"Holly From Ten *", true, true},            // 10.0|
        {u"Ivy Up To Eight One *", false, false},     // |6.3
        {u"Juniper Seven To Ten *", true, true},      // 6.1|10.0
        {u"Kauri After Ten *", false, false},         // 10.1|
        {u"Larch Up To Ten *", true, true},           // |10
        {u"Maple Range And File *", true, true},      // range and file both hold
        {u"Nutmeg Old Windows Only *", false, false}, // the file is there, the range fails
        {u"Oak Always *", true, true},                // no detection at all
        {u"Pine Special *", false, false},            // SpecialDetect is not known
        {u"Quince Typo *", false, false},             // nor is a misspelt key
        {u"Rowan Documents *", true, false},          // detected, but unsafe
        {u"Spruce Profile *", true, false},
        {u"Yew Bad Exclusion *", true, false},   // an exclusion it could not read
        {u"Yucca Other Hive *", true, true},     // HKU never matches, the file does
        {u"Zelkova Classes *", true, true},      // HKCR through HKCU's Classes
        {u"Alder Registry Only *", true, false}, // nothing but registry rules
        {u"Cypress Bad Range *", false, false},
        {u"Cherry Any Case *", true, true},
    };
    for (const row& r : rows) {
        const wv_rules_entry* e = wv_rules_find(rules.get(), r.section);
        ASSERT_TRUE(e) << tfx::narrow(r.section);
        EXPECT_EQ((e->flags & WV_ENTRY_DETECTED) != 0, r.detected) << tfx::narrow(r.section);
        EXPECT_EQ(wv_rules_offered(e), r.offered) << tfx::narrow(r.section);
    }

    // What the detected entries would take from the planted tree.
    struct take {
        const char16_t* section;
        std::vector<u16> files;
    };
    const take takes[] = {
        {u"Acorn Editor Cache *",
         {u"Local\\Acorn\\Cache\\a.bin", u"Local\\Acorn\\Cache\\sub\\b.bin",
          u"Local\\Acorn\\x.log"}},
        {u"Cedar Profiles Cache *",
         {u"Local\\Cedar\\User Data\\Default\\Cache\\f1",
          u"Local\\Cedar\\User Data\\Profile 1\\Cache\\f2"}},
        {u"Dogwood Updater *",
         {u"PD\\Dogwood\\Staging\\a\\b\\c.tmp", u"PD\\Dogwood\\Staging\\top.tmp"}},
        {u"Elm Notes Temp *", {u"Roaming\\Elm\\Temp\\sub\\keep.db", u"Roaming\\Elm\\Temp\\x.db"}},
        {u"Fir Studio Thumbnails *", {u"Roaming\\Fir Studio\\Thumbs\\t1.png"}},
        {u"Ginkgo Shared Cache *", {u"PF86\\Ginkgo\\Cache\\g.bin"}},
    };
    for (const take& t : takes) {
        SCOPED_TRACE(tfx::narrow(t.section));
        std::vector<u16> got =
            rt::collect(se.env.get(), wv_rules_find(rules.get(), t.section), se.dir.root());
        EXPECT_EQ(got, t.files);
    }
}

TEST_F(Detect, RegistryViewsAndMissingKeys) {
    ASSERT_TRUE(hklm.made);
    ASSERT_TRUE(hklm.add(u"Only32"));
    const std::string text32 = "[Reg *]\nDetect=HKLM\\Software\\" + rt::utf8(hklm.name) +
                               "\\Only32\nFileKey1=C:\\Data\\Reg|*.tmp\n";
    rt::rules_ptr rules = rt::parse(text32, se.env.get());
    wv_rules_detect(rules.get(), se.env.get());
    EXPECT_TRUE(rules->entries[0].flags & WV_ENTRY_DETECTED);

    const std::string missing = "[Reg *]\nDetect=HKLM\\Software\\" + rt::utf8(hklm.name) +
                                "\\Absent\nDetect2=HKCU\\" + rt::utf8(hkcu.key()) +
                                "\\Absent\nFileKey1=C:\\Data\\Reg|*.tmp\n";
    rules = rt::parse(missing, se.env.get());
    wv_rules_detect(rules.get(), se.env.get());
    EXPECT_FALSE(rules->entries[0].flags & WV_ENTRY_DETECTED);
}

// Many entries under one folder and one key, which the reader lists once:
// what is there is still found, in either view and in any ASCII case, and
// what is not, or lies in a folder that is not there at all, is not.
TEST_F(Detect, ManyEntriesUnderOneFolderAndKey) {
    ASSERT_TRUE(hklm.made);
    ASSERT_TRUE(hklm.add(u"Many\\App3"));
    ASSERT_TRUE(hklm.add(u"Many\\App7", os::key_wow64_64key));
    ASSERT_TRUE(hkcu.make(u"Many\\App11"));
    ASSERT_TRUE(se.dir.file(u"Local\\Many\\App5", 1));
    ASSERT_TRUE(se.dir.dir(u"Local\\Many\\App9\\Sub"));
    std::string many;
    for (int i = 0; i < 12; ++i) {
        const std::string n = std::to_string(i);
        many += "[Many " + n + " *]\nDetect=HKLM\\Software\\" + rt::utf8(hklm.name) +
                "\\Many\\App" + n + "\nDetect2=HKCU\\" + rt::utf8(hkcu.key()) + "\\Many\\App" + n +
                "\nDetectFile=%LocalAppData%\\Many\\APP" + n + "\nFileKey1=C:\\Data\\M|*\n";
        many += "[Gone " + n + " *]\nDetectFile=%LocalAppData%\\Gone\\App" + n +
                "\nFileKey1=C:\\Data\\G|*\n";
    }
    many += "[Deeper *]\nDetectFile=%LocalAppData%\\Many\\App9\\SUB\nFileKey1=C:\\Data\\D|*\n";
    rt::rules_ptr rules = rt::parse(many, se.env.get());
    ASSERT_TRUE(rules);
    ASSERT_EQ(rules->diag_total, 0u);
    wv_rules_detect(rules.get(), se.env.get());
    std::vector<u16> found;
    for (uint32_t i = 0; i < rules->entry_count; ++i)
        if (rules->entries[i].flags & WV_ENTRY_DETECTED) found.push_back(rules->entries[i].section);
    EXPECT_EQ(found, (std::vector<u16>{u"Many 3 *", u"Many 5 *", u"Many 7 *", u"Many 9 *",
                                       u"Many 11 *", u"Deeper *"}));
}

TEST(DetectOs, Ranges) {
    rt::scratch_env se;
    struct row {
        const char* range;
        uint32_t major, minor;
        bool detected;
    };
    const row rows[] = {
        {"10.0|", 10, 0, true},        {"10.0|", 6, 3, false},  {"|6.3", 6, 3, true},
        {"|6.3", 10, 0, false},        {"6.1|6.3", 6, 2, true}, {"6.1|6.3", 6, 0, false},
        {"6|6", 6, 3, false},          {"6|6.5", 6, 3, true},   {"5.1|5.2", 5, 2, true},
        {" 6.2 | 10.0 ", 10, 0, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.range << " on " << r.major << "." << r.minor);
        rt::rules_ptr rules =
            rt::parse(std::string("[Os *]\nDetectOS=") + r.range + "\nFileKey1=C:\\Data\\Os|*\n",
                      se.env.get());
        ASSERT_EQ(rules->diag_total, 0u);
        wv_rules_env_set_version(se.env.get(), r.major, r.minor);
        wv_rules_detect(rules.get(), se.env.get());
        EXPECT_EQ((rules->entries[0].flags & WV_ENTRY_DETECTED) != 0, r.detected);
    }
}

TEST(DetectSim, DeniedKeyIsThere) {
    TFX_SIM_ONLY("Wine's process is an administrator that no key refuses");
    rt::scratch_env se;
    tfx::reg_scratch hkcu;
    ASSERT_TRUE(hkcu.make(u"Locked"));
    ASSERT_TRUE(tfx::reg_deny(os::hkey_current_user, hkcu.key(u"Locked")));
    rt::rules_ptr rules = rt::parse("[Locked *]\nDetect=HKCU\\" + rt::utf8(hkcu.key()) +
                                        "\\Locked\nFileKey1=C:\\Data\\L|*\n",
                                    se.env.get());
    wv_rules_detect(rules.get(), se.env.get());
    EXPECT_TRUE(rules->entries[0].flags & WV_ENTRY_DETECTED);
}

// The variables and the version come from the machine: the standard
// simulated one, with Documents moved to another drive and an older Windows.
TEST(DetectSim, EnvironmentFromTheMachine) {
    TFX_SIM_ONLY("the real machine's folders and version cannot be moved by a test");
    ASSERT_TRUE(tfx::set_windows_version(6, 1, 7601));
    ASSERT_TRUE(tfx::set_known_folder(os::folderid_documents, u"D:\\Docs"));
    rt::env_ptr env(wv_rules_env_create());
    rt::rules_ptr rules = rt::parse("[Vars *]\nDetectOS=|6.1\n"
                                    "FileKey1=%ProgramFiles%\\V|*\n"
                                    "FileKey2=%CommonProgramFiles%\\V|*\n"
                                    "FileKey3=%Documents%\\V|*\n"
                                    "FileKey4=%LocalLowAppData%\\V|*\n"
                                    "FileKey5=%CommonAppData%\\V|*\n"
                                    "FileKey6=%Public%\\V|*\n"
                                    "FileKey7=%Video%\\V|*\n"
                                    "FileKey8=%WINDIR%\\V|*\n"
                                    "FileKey9=%systemdrive%\\V|*\n"
                                    "FileKey10=%Temp%\\V|*\n"
                                    "[Moved *]\nFileKey1=D:\\Docs|*.tmp\n",
                                    env.get());
    ASSERT_TRUE(rules);
    const wv_rules_entry& e = rules->entries[0];
    std::vector<u16> roots;
    for (uint32_t i = 0; i < e.file_count; ++i) roots.push_back(e.files[i].root);
    EXPECT_EQ(roots, (std::vector<u16>{u"C:\\Program Files\\V", u"C:\\Program Files (x86)\\V",
                                       u"C:\\Program Files\\Common Files\\V",
                                       u"C:\\Program Files (x86)\\Common Files\\V", u"D:\\Docs\\V",
                                       u"C:\\Users\\Ann\\AppData\\LocalLow\\V",
                                       u"C:\\ProgramData\\V", u"C:\\Users\\Public\\V",
                                       u"C:\\Users\\Ann\\Videos\\V", u"C:\\Windows\\V", u"C:\\V",
                                       u"C:\\Users\\Ann\\AppData\\Local\\Temp\\V"}));
    EXPECT_TRUE(rules->entries[1].flags & WV_ENTRY_UNSAFE); // Documents where it now lies
    wv_rules_detect(rules.get(), env.get());
    EXPECT_TRUE(e.flags & WV_ENTRY_DETECTED);
    tfx::set_windows_version(10, 0, 19045);
    env.reset(wv_rules_env_create());
    wv_rules_detect(rules.get(), env.get());
    EXPECT_FALSE(e.flags & WV_ENTRY_DETECTED);
}
