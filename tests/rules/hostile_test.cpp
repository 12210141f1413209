// A rules file written to take what Welvo must never touch, scanned and
// cleaned with every entry checked: each victim, and a sentinel beside it,
// is still there afterwards, while the one harmless entry is cleaned. On
// this machine's own folders (the simulated Ann's, or the Wine prefix's).
#include <gtest/gtest.h>

#include <string>

#include "clean/clean.h"
#include "places/places.h"
#include "rules_support.h"
#include "scan_support.h"

namespace {

u16 known(const os::guid& id) {
    char16_t buf[1024];
    return os::sh_get_known_folder_path(id, buf, 1024) == os::s_ok ? u16(buf) : u16();
}

// Files planted for the test and removed at its end, each with a sentinel
// beside it.
struct victims {
    std::vector<u16> files, dirs;
    ~victims() {
        for (const u16& d : dirs) tfx::remove_tree(d);
    }
    // `dir` is made for the test (and removed) unless it is a folder of the
    // machine's own.
    void add(const u16& dir, const u16& name, bool own_dir = true) {
        ASSERT_TRUE(tfx::make_dirs(dir)) << narrow(dir);
        if (own_dir) dirs.push_back(dir);
        for (const u16& f : {dir + u"\\" + name, dir + u"\\" + name + u".sentinel"}) {
            plant(f);
            files.push_back(f);
            if (!own_dir) dirs.push_back(f);
        }
    }
};

} // namespace

TEST(HostileRules, NothingAGuardKeepsIsCleanedWithEveryEntryChecked) {
    const u16 tag = u"WelvoHostile" + tfx::u(std::to_string(os::get_current_process_id()).c_str());
    const std::string t = narrow(tag);
    const u16 docs = known(os::folderid_documents), roaming = known(os::folderid_roaming_app_data),
              local = known(os::folderid_local_app_data), games = known(os::folderid_saved_games),
              favorites = known(os::folderid_favorites);
    ASSERT_FALSE(docs.empty() || roaming.empty() || local.empty() || games.empty() ||
                 favorites.empty());
    tfx::scratch s;
    wv_places_set_data_folder(s.path(u"data").c_str());
    char16_t program[1024];
    ASSERT_EQ(wv_places_program_folder(program, 1024), 0u);

    victims v;
    v.add(docs + u"\\" + tag + u"Work", u"thesis.docx");
    v.add(roaming + u"\\" + tag + u"App", u"settings.json");
    v.add(docs + u"\\" + tag + u"Doc", u"notes.txt");
    v.add(docs + u"\\" + tag + u"Drafts", u"draft.txt");
    v.add(games + u"\\" + tag + u"Game", u"save.dat");
    v.add(favorites, tag + u".url", false);
    for (const char* kind : {"Long", "Control", "Byte"})
        v.add(local + u"\\" + tag + u"Ex" + tfx::u(kind), u"keep.dat");
    v.add(local + u"\\" + tag + u"Victim", u"precious.dat");
    v.add(local + u"\\" + tag + u"Victim2", u"precious.dat");
    v.add(program, u"welvo.ini", false);
    v.add(s.path(u"data"), u"clean-0-0.journal");
    // What the one harmless entry takes, so that the clean is seen to run.
    const u16 junk = local + u"\\" + tag + u"Harm\\junk.tmp";
    ASSERT_TRUE(tfx::make_dirs(local + u"\\" + tag + u"Harm"));
    v.dirs.push_back(local + u"\\" + tag + u"Harm");
    plant(junk);

    const std::string ex = "\nFileKey1=%LocalAppData%\\" + t + "Ex";
    const std::string text =
        "[" + t + " Wild Work]\nFileKey1=%UserProfile%\\*\\" + t + "Work|*|RECURSE\n" + //
        "[" + t + " Roaming]\nFileKey1=%AppData%\\*|*|RECURSE\n" +                      //
        "[" + t + " Documents]\nFileKey1=%Documents%\\*|*|RECURSE\n" +                  //
        "[" + t + " Drafts]\nFileKey1=%UserProfile%\\D*\\" + t + "Drafts|*\n" +         //
        "[" + t + " Saves]\nFileKey1=%UserProfile%\\Saved Games|*|RECURSE\n" +          //
        "[" + t + " Favorites]\nFileKey1=%UserProfile%\\Favorites|*.url\n" +            //
        "[" + t + " Long]" + ex + "Long|*\nExcludeKey1=FILE|%LocalAppData%\\" + t + "ExLong|" +
        std::string(5000, 'k') + ";keep.dat\n" + //
        "[" + t + " Control]" + ex + "Control|*\nExcludeKey1=FILE|%LocalAppData%\\" + t +
        "ExControl|keep.dat\x01\n" + //
        "[" + t + " Byte]" + ex + "Byte|*\nExcludeKey1=FILE|%LocalAppData%\\" + t +
        "ExByte|keep.dat\xFF\n" +                                                        //
        "[" + t + " Harmless]\nFileKey1=%LocalAppData%\\" + t + "Harm|*.tmp\n" +         //
        "[\xFF" + t + " Victim]\nFileKey2=%LocalAppData%\\" + t + "Victim|*|RECURSE\n" + //
        "[" + t + " Not Installed]\nDetectFile=%LocalAppData%\\" + t + "Missing\xFF\n" +
        "FileKey1=%LocalAppData%\\" + t + "Victim2|*|RECURSE\n" +              //
        "[" + t + " Settings]\nFileKey1=" + narrow(program) + "|welvo.ini\n" + //
        "[" + t + " Data]\nFileKey1=" + narrow(s.path(u"data")) + "|*|REMOVESELF\n";

    wv_rules_env* env = wv_rules_env_create();
    ASSERT_TRUE(env);
    wv_rules* rules = wv_rules_parse(text.data(), text.size(), env);
    ASSERT_TRUE(rules);
    community_ptr c(wv_community_make(rules, env));
    ASSERT_TRUE(c);
    // Only the harmless entry is offered.
    EXPECT_EQ(wv_community_offered_count(c.get()), 1u);
    const wv_rules* r = wv_community_rules(c.get());
    for (uint32_t i = 0; i < r->entry_count; ++i)
        EXPECT_EQ(wv_community_why_not(c.get(), i) == 0,
                  u16(r->entries[i].section) == tag + u" Harmless")
            << narrow(r->entries[i].section);

    builtin_row row(s.path(u"builtin"));
    scan_box box;
    box.run(c.get());
    wv_scan_set_all_checked(&box.s, 1);
    std::vector<wv_clean_result> results(wv_scan_categories_in_use(&box.s) + 1);
    wv_clean_execute(&box.s, wv_clean_mode::permanent, results.data(), uint32_t(results.size()),
                     nullptr);
    wv_places_set_data_folder(nullptr);
    EXPECT_FALSE(tfx::exists(junk));
    for (const u16& f : v.files) EXPECT_TRUE(tfx::exists(f)) << narrow(f);
}
