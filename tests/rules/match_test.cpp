// What a rule takes: masks, path patterns, exclusions, the guard for the
// user's own folders, and the folders a root names on disk.
#include <gtest/gtest.h>

#include "places/places.h"
#include "rules/rules_support.h"

using rt::u16;

TEST(RulesMatch, Masks) {
    struct row {
        const char16_t* masks;
        const char16_t* name;
        bool match;
    };
    const u16 zh_mask = tfx::u("缓存*"), zh_name = tfx::u("缓存1");
    const row rows[] = {
        {u"*", u"anything", true},
        {u"*.log", u"a.log", true},
        {u"*.log", u"A.LOG", true},
        {u"*.log", u"a.log.bak", false},
        {u"*.log*", u"a.log.1", true},
        {u"*.*", u"no_dot", true}, // as in a Windows file search
        {u"*.", u"no_dot", false},
        {u"data_?", u"data_1", true},
        {u"data_?", u"data_12", false},
        {u"f_*.tmp", u"f_.tmp", true},
        {u"*a*b*c", u"xxaxxbxxcx", false},
        {u"*a*b*c", u"aabbcc", true},
        {u"*.tmp;*.log;index", u"index", true},
        {u"*.tmp;*.log;index", u"index.html", false},
        {u"*.tmp;*.log", u"x.dat", false},
        {u"thumbs.db", u"Thumbs.db", true},
        {zh_mask.c_str(), zh_name.c_str(), true},
        {u"", u"a", false},
    };
    for (const row& r : rows)
        EXPECT_EQ(wv_rules_mask_match(r.masks, r.name), r.match)
            << tfx::narrow(r.masks) << " ~ " << tfx::narrow(r.name);
}

TEST(RulesMatch, PathPatterns) {
    struct row {
        const char16_t* pattern;
        const char16_t* path;
        bool match;
    };
    const row rows[] = {
        {u"C:\\A\\*\\Cache", u"C:\\A\\Default\\Cache", true},
        {u"C:\\A\\*\\Cache", u"c:\\a\\profile 1\\cache", true},
        {u"C:\\A\\*\\Cache", u"C:\\A\\x\\y\\Cache", false}, // '*' stays in its segment
        {u"C:\\A\\*\\Cache", u"C:\\A\\Default\\Cache\\sub", false},
        {u"C:\\A\\*\\Cache", u"C:\\A\\Default", false},
        {u"C:\\A\\Pro*", u"C:/A/Profile", true},
        {u"C:\\A\\Pro?", u"C:\\A\\Prof", true},
        {u"C:\\A", u"C:\\A", true},
        {u"C:\\A", u"C:\\AB", false},
    };
    for (const row& r : rows)
        EXPECT_EQ(wv_rules_path_match(r.pattern, r.path), r.match)
            << tfx::narrow(r.pattern) << " ~ " << tfx::narrow(r.path);
}

// FileKey reach and exclusions on paths, from rules read in the format.
TEST(RulesMatch, TakenAndKept) {
    rt::scratch_env se;
    rt::rules_ptr rules = rt::parse("[T *]\n"
                                    "FileKey1=C:\\Data\\App|*.tmp;*.log\n"
                                    "FileKey2=C:\\Data\\App\\Cache|*|RECURSE\n"
                                    "ExcludeKey1=FILE|C:\\Data\\App\\Cache|keep.bin\n"
                                    "ExcludeKey2=PATH|C:\\Data\\App\\Cache\\Pinned|*\n"
                                    "ExcludeKey3=PATH|C:\\Data\\App\\Cache\\*\\Notes|*.txt\n"
                                    "ExcludeKey4=FILE|C:\\Data\\App\\important.log\n",
                                    se.env.get());
    ASSERT_TRUE(rules);
    ASSERT_EQ(rules->diag_total, 0u);
    const wv_rules_entry& e = rules->entries[0];
    ASSERT_EQ(e.file_count, 2u);
    ASSERT_EQ(e.exclusion_count, 4u);
    struct row {
        const char16_t* path;
        int rule;      // the rule that should take it, or -1
        bool excluded; // kept by an exclusion
    };
    const row rows[] = {
        {u"C:\\Data\\App\\a.tmp", 0, false},
        {u"C:\\Data\\App\\a.dat", -1, false},
        {u"C:\\Data\\App\\sub\\a.tmp", -1, false}, // FileKey1 does not descend
        {u"C:\\Data\\App\\important.log", 0, true},
        {u"C:\\Data\\App\\Cache\\x", 1, false},
        {u"C:\\Data\\App\\Cache\\d\\e\\x", 1, false},
        {u"C:\\Data\\App\\Cache\\keep.bin", 1, true},
        {u"C:\\Data\\App\\Cache\\d\\keep.bin", 1, false}, // FILE covers its folder only
        {u"C:\\Data\\App\\Cache\\Pinned\\x", 1, true},
        {u"C:\\Data\\App\\Cache\\Pinned\\d\\x", 1, true}, // PATH covers what lies below
        {u"C:\\Data\\App\\Cache\\p1\\Notes\\n.txt", 1, true},
        {u"C:\\Data\\App\\Cache\\p1\\Notes\\deep\\n.txt", 1, true},
        {u"C:\\Data\\App\\Cache\\p1\\Notes\\n.bin", 1, false},
        {u"C:\\Data\\AppX\\a.tmp", -1, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(tfx::narrow(r.path));
        EXPECT_EQ(wv_rules_file_taken(&e.files[0], u"C:\\Data\\App", r.path), r.rule == 0);
        EXPECT_EQ(wv_rules_file_taken(&e.files[1], u"C:\\Data\\App\\Cache", r.path), r.rule == 1);
        EXPECT_EQ(wv_rules_excluded(&e, r.path), r.excluded);
    }
    EXPECT_TRUE(wv_rules_dir_excluded(&e, u"C:\\Data\\App\\Cache\\Pinned"));
    EXPECT_TRUE(wv_rules_dir_excluded(&e, u"C:\\Data\\App\\Cache\\Pinned\\d"));
    EXPECT_FALSE(wv_rules_dir_excluded(&e, u"C:\\Data\\App\\Cache\\p1\\Notes")); // *.txt only
    EXPECT_FALSE(wv_rules_dir_excluded(&e, u"C:\\Data\\App\\Cache"));
}

// The guard on the machine's own folders, wherever they are (the simulated
// Ann's or Wine's user's): each folder, its ancestors for a rule that
// descends, the same folders of any profile, and names that may be them.
TEST(RulesMatch, UserFoldersAreOutOfReach) {
    rt::env_ptr env(wv_rules_env_create());
    ASSERT_TRUE(env);
    auto folder = [](const os::guid& id) {
        char16_t buf[1024];
        EXPECT_EQ(os::sh_get_known_folder_path(id, buf, 1024), os::s_ok);
        return u16(buf);
    };
    const u16 profile = folder(os::folderid_profile), docs = folder(os::folderid_documents),
              local = folder(os::folderid_local_app_data), desk = folder(os::folderid_desktop),
              roaming = folder(os::folderid_roaming_app_data);
    const u16 users = profile.substr(0, profile.find_last_of(u'\\'));
    struct row {
        u16 root;
        bool recursive;
        bool reaches;
    };
    const row rows[] = {
        {profile, false, true},
        {docs, false, true},
        {docs + u"\\My Games\\Logs", true, false},
        {desk, false, true},
        {folder(os::folderid_downloads), false, true},
        {folder(os::folderid_music), false, true},
        {folder(os::folderid_pictures), false, true},
        {folder(os::folderid_videos), false, true},
        {local, false, true},
        {local + u"\\Temp", true, false},
        {roaming, false, true},
        {roaming + u"\\Vendor\\Cache", true, false},
        {profile + u"\\AppData", true, true},   // Local and Roaming lie below
        {profile + u"\\AppData", false, false}, // only the files right in AppData
        {profile + u"\\*", false, true},
        {profile + u"\\Doc*", false, true},
        {profile + u"\\Vendor*", true, false},
        {profile + u"\\DOCUME~1", false, true}, // a short name may be Documents
        {users + u"\\*\\Documents", false, true},
        {users + u"\\Someone Else\\Desktop", false, true},
        {users + u"\\Someone Else\\Desktop\\App", false, false},
        {users, true, true},
        {u"C:", false, true},
        {u"D:\\", false, true},
        {u"D:\\Games\\Cache", true, false},
        {u"C:\\Windows\\Temp", true, false},
        // A wildcard that can stand for a guarded folder at its place...
        {profile + u"\\*\\Work", true, true},
        {profile + u"\\D*\\Drafts", false, true},
        {profile + u"\\DOCUME~1\\Drafts", false, true},
        {users + u"\\*\\AppData\\Local\\Vendor", true, true}, // the '*' can be the profile
        // ...or wildcards alone right below one, as good as the folder whole.
        {roaming + u"\\*", true, true},
        {roaming + u"\\*", false, true},
        {roaming + u"\\?*\\*", true, true},
        {docs + u"\\*", true, true},
        {profile + u"\\*", true, true},
        // Names that only look alike are judged by what they match.
        {profile + u"\\Analog *", true, false},
        {roaming + u"\\Deezer*", true, false},
        {roaming + u"\\*\\Cache", true, false},
        {local + u"\\Vendor\\*", true, false},
        // Every known folder of the user, not six.
        {folder(os::folderid_saved_games), true, true},
        {folder(os::folderid_saved_games) + u"\\Game\\Shader Cache", true, false},
        {folder(os::folderid_favorites), false, true},
        {folder(os::folderid_contacts), false, true},
        {folder(os::folderid_links), false, true},
        {folder(os::folderid_saved_searches), false, true},
        {folder(os::folderid_local_app_data_low), false, true},
        {folder(os::folderid_local_app_data_low) + u"\\*", true, true},
    };
    for (const row& r : rows)
        EXPECT_EQ(wv_rules_reaches_own_folder(env.get(), r.root.c_str(), r.recursive), r.reaches)
            << tfx::narrow(r.root) << (r.recursive ? " (descending)" : "");

    // The folder a refused root could reach is named.
    char16_t reached[1024];
    EXPECT_TRUE(wv_rules_guarded_reach(env.get(), (roaming + u"\\*").c_str(), true, reached, 1024));
    EXPECT_EQ(u16(reached), roaming);
    EXPECT_TRUE(
        wv_rules_guarded_reach(env.get(), (profile + u"\\Sav*").c_str(), false, reached, 1024));
    EXPECT_EQ(u16(reached), folder(os::folderid_saved_games));
    EXPECT_TRUE(wv_rules_guarded_reach(env.get(), u"D:", true, reached, 1024));
    EXPECT_EQ(u16(reached), u"D:\\");
}

// Welvo's own places are out of reach with everything below them; the
// protected places too, which leave out only the rule.
TEST(RulesMatch, WelvosOwnAndProtectedPlaces) {
    tfx::scratch s;
    ASSERT_TRUE(tfx::make_dirs(s.path(u"data")));
    wv_places_set_data_folder(s.path(u"data").c_str());
    char16_t program[1024];
    ASSERT_EQ(wv_places_program_folder(program, 1024), 0u);
    rt::env_ptr env(wv_rules_env_create());
    wv_places_set_data_folder(nullptr);
    ASSERT_TRUE(env);
    char16_t reached[1024];
    for (const u16& root : {u16(program), u16(program) + u"\\welvo.ini", s.path(u"data"),
                            s.path(u"data\\journals\\x")}) {
        EXPECT_TRUE(wv_rules_guarded_reach(env.get(), root.c_str(), false, reached, 1024))
            << tfx::narrow(root);
    }
    EXPECT_FALSE(wv_rules_reaches_own_folder(env.get(), s.path(u"data-other").c_str(), true));
    const std::string text = "[P *]\nFileKey1=C:\\Program Files|*.log\n"
                             "FileKey2=C:\\ProgramD*|*.log\n"
                             "FileKey3=" +
                             tfx::narrow(s.path(u"cache")) +
                             "|*.log\n"
                             "[W *]\nFileKey1=" +
                             tfx::narrow(program) + "|welvo.ini\n";
    rt::rules_ptr r = rt::parse(text, env.get());
    ASSERT_TRUE(r);
    const wv_rules_entry* p = wv_rules_find(r.get(), u"P *");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->flags & WV_ENTRY_UNSAFE, 0u); // only its two rules are left out
    ASSERT_EQ(p->file_count, 1u);
    EXPECT_EQ(u16(p->files[0].root), s.path(u"cache"));
    const wv_rules_entry* w = wv_rules_find(r.get(), u"W *");
    ASSERT_TRUE(w);
    EXPECT_NE(w->flags & WV_ENTRY_UNSAFE, 0u);
    uint32_t protected_lines = 0;
    for (uint32_t i = 0; i < r->diag_count; ++i)
        protected_lines += r->diags[i].code == WV_RULES_PROTECTED_PLACE;
    EXPECT_EQ(protected_lines, 2u);
}

// A root with wildcards names existing folders only, never through a link.
TEST(RulesMatch, RootsOnDisk) {
    rt::scratch_env se;
    for (const char16_t* d :
         {u"Local\\Cedar\\User Data\\Default\\Cache", u"Local\\Cedar\\User Data\\Profile 1\\Cache",
          u"Local\\Cedar\\User Data\\Empty"})
        ASSERT_TRUE(se.dir.dir(d));
    ASSERT_TRUE(se.dir.file(u"Local\\Cedar\\User Data\\Cache", 1));      // a file, not a profile
    ASSERT_TRUE(se.dir.file(u"Local\\Cedar\\User Data\\Odd\\Cache", 1)); // Cache as a file
    rt::rules_ptr rules = rt::parse("[C *]\n"
                                    "FileKey1=%LocalAppData%\\Cedar\\User Data\\*\\Cache|*\n"
                                    "FileKey2=%LocalAppData%\\Cedar\\User Data\\Prof*|*\n"
                                    "FileKey3=%LocalAppData%\\Cedar\\Nowhere\\*|*\n",
                                    se.env.get());
    ASSERT_TRUE(rules);
    const wv_rules_entry& e = rules->entries[0];
    ASSERT_EQ(e.file_count, 3u);
    auto roots = [&](const wv_rules_file* f, uint32_t max) {
        std::vector<u16> out;
        wv_rules_expand_root(
            se.env.get(), f, max,
            [](const char16_t* p, void* u) {
                static_cast<std::vector<u16>*>(u)->push_back(p);
                return true;
            },
            &out);
        std::sort(out.begin(), out.end());
        return out;
    };
    const u16 data = se.path(u"Local\\Cedar\\User Data");
    EXPECT_EQ(roots(&e.files[0], 32),
              (std::vector<u16>{data + u"\\Default\\Cache", data + u"\\Profile 1\\Cache"}));
    EXPECT_EQ(roots(&e.files[0], 1).size(), 1u);
    EXPECT_EQ(roots(&e.files[1], 32), (std::vector<u16>{data + u"\\Profile 1"}));
    EXPECT_TRUE(roots(&e.files[2], 32).empty());
}

TEST(RulesMatch, LinksLeadNowhereNear) {
    TFX_SIM_ONLY("Wine cannot make junctions");
    rt::scratch_env se;
    const u16 docs = se.path(u"Profile\\Documents");
    ASSERT_TRUE(se.dir.file(u"Profile\\Documents\\letter.doc", 10));
    ASSERT_TRUE(se.dir.dir(u"Local\\App\\real\\Cache"));
    ASSERT_TRUE(tfx::make_junction(se.path(u"Local\\App\\link"), se.path(u"Profile")));
    ASSERT_TRUE(tfx::make_junction(se.path(u"Local\\Docs"), docs));
    rt::rules_ptr rules = rt::parse("[L *]\n"
                                    "FileKey1=%LocalAppData%\\App\\*\\Documents|*\n"
                                    "FileKey2=%LocalAppData%\\Docs|*\n"
                                    "FileKey3=%LocalAppData%\\App\\*\\Cache|*\n",
                                    se.env.get());
    ASSERT_TRUE(rules);
    const wv_rules_entry& e = rules->entries[0];
    ASSERT_EQ(e.file_count, 3u);
    std::vector<u16> seen;
    auto keep = [](const char16_t* p, void* u) {
        static_cast<std::vector<u16>*>(u)->push_back(p);
        return true;
    };
    // A wildcard does not go through the link to the profile...
    EXPECT_EQ(wv_rules_expand_root(se.env.get(), &e.files[0], 32, keep, &seen), 0u);
    // ...and a root that is itself a link into Documents is checked where it leads.
    EXPECT_EQ(wv_rules_expand_root(se.env.get(), &e.files[1], 32, keep, &seen), 0u);
    EXPECT_EQ(wv_rules_expand_root(se.env.get(), &e.files[2], 32, keep, &seen), 1u);
    EXPECT_EQ(seen, (std::vector<u16>{se.path(u"Local\\App\\real\\Cache")}));

    // Nor does detection find a program through a link.
    rt::rules_ptr detect = rt::parse("[D *]\n"
                                     "DetectFile=%LocalAppData%\\App\\*\\Documents\\*.doc\n"
                                     "FileKey1=%LocalAppData%\\App\\real\\Cache|*\n",
                                     se.env.get());
    wv_rules_detect(detect.get(), se.env.get());
    EXPECT_FALSE(detect->entries[0].flags & WV_ENTRY_DETECTED);
}

// Where a root really leads decides, for the folder it names, for what each
// wildcard stood for and for the folder its closing wildcards list: a link
// into Documents followed by "\*" is as good as Documents. Junctions, and
// Unix links as Wine shows them (plain folders that lead elsewhere).
TEST(RulesMatch, WhatALinkLeadsToIsJudgedAtScanTime) {
    TFX_SIM_ONLY("Wine cannot make junctions; its Unix links are tried by the console's tests");
    rt::scratch_env se;
    ASSERT_TRUE(se.dir.file(u"Profile\\Documents\\Work\\thesis.docx", 10));
    ASSERT_TRUE(se.dir.dir(u"Local\\Own\\Cache"));
    ASSERT_TRUE(tfx::make_junction(se.path(u"Local\\J"), se.path(u"Profile\\Documents")));
    ASSERT_TRUE(tfx::make_unix_link(se.path(u"Local\\U"), se.path(u"Profile\\Documents")));
    ASSERT_TRUE(tfx::make_unix_link(se.path(u"Local\\P\\x"), se.path(u"Profile")));
    ASSERT_TRUE(tfx::make_unix_link(se.path(u"Local\\Fine"), se.path(u"Local\\Own")));
    rt::rules_ptr rules = rt::parse("[L *]\n"
                                    "FileKey1=%LocalAppData%\\J\\*|*|RECURSE\n"
                                    "FileKey2=%LocalAppData%\\U\\*|*|RECURSE\n"
                                    "FileKey3=%LocalAppData%\\U|*\n"
                                    "FileKey4=%LocalAppData%\\P\\*\\Documents|*\n"
                                    "FileKey5=%LocalAppData%\\Fine\\*|*|RECURSE\n",
                                    se.env.get());
    ASSERT_TRUE(rules);
    const wv_rules_entry& e = rules->entries[0];
    ASSERT_EQ(e.file_count, 5u);
    auto roots = [&](uint32_t k) {
        std::vector<u16> out;
        wv_rules_expand_root(
            se.env.get(), &e.files[k], 32,
            [](const char16_t* p, void* u) {
                static_cast<std::vector<u16>*>(u)->push_back(p);
                return true;
            },
            &out);
        return out;
    };
    for (uint32_t k = 0; k < 4; ++k) EXPECT_TRUE(roots(k).empty()) << "FileKey" << k + 1;
    // A link that leads to a plain folder of an application is fine.
    EXPECT_EQ(roots(4), (std::vector<u16>{se.path(u"Local\\Fine\\Cache")}));
}
