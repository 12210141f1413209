// Community rules in a scan and a clean: what is offered, where, with which
// check marks, what the safety rules still keep, and the folders REMOVESELF
// removes.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "clean/clean.h"
#include "rules_support.h"
#include "scan_support.h"
#include "scan/community.h"
#include "scan/results.h"
#include "scan/scan.h"
#include "whitelist/whitelist.h"

using rt::u16;
using tfx::narrow;

namespace {

// The entries every case here reads, written for these tests.
const char* const k_rules = "[Alpha Cache *]\n"
                            "DetectFile=%LocalAppData%\\Alpha\n"
                            "Warning=Alpha keeps its sign-in here too.\n"
                            "FileKey1=%LocalAppData%\\Alpha\\Cache|*.tmp;*.log\n"
                            "FileKey2=%LocalAppData%\\Alpha\\Deep|*.*|REMOVESELF\n"
                            "FileKey3=%LocalAppData%\\Alpha\\Gone|*.*|REMOVESELF\n"
                            "ExcludeKey1=FILE|%LocalAppData%\\Alpha\\Cache|keep.log\n"
                            "ExcludeKey2=PATH|%LocalAppData%\\Alpha\\Deep\\Saved|*.*\n"
                            "ExcludeKey3=PATH|%LocalAppData%\\Alpha\\Deep\\Hidden|*.bin\n"
                            "\n"
                            "[Beta Missing]\n"
                            "DetectFile=%LocalAppData%\\Beta\n"
                            "FileKey1=%LocalAppData%\\Beta|*.*\n"
                            "\n"
                            "[Gamma Own]\n"
                            "FileKey1=%Documents%|*.*|RECURSE\n"
                            "\n"
                            "[Delta, Comma]\n"
                            "DetectFile=%LocalAppData%\\Alpha\n"
                            "FileKey1=%LocalAppData%\\Delta|*.dat\n"
                            "FileKey2=%LocalAppData%\\Alpha\\Cache|*.tmp\n"
                            "\n"
                            "[Epsilon Protected]\n"
                            "FileKey1=%ProgramFiles%\\WelvoRulesTest|*.*\n";

struct fixture {
    rt::scratch_env se;
    community_ptr c;
    u16 local = se.path(u"Local");

    explicit fixture(const std::string& text = k_rules) {
        wv_rules_env_set_var(se.env.get(), u"ProgramFiles", u"C:\\Program Files", nullptr);
        tfx::make_dirs(local + u"\\Alpha");
        wv_rules* r = wv_rules_parse(text.data(), text.size(), se.env.get());
        c.reset(wv_community_make(r, se.env.release()));
    }
    uint32_t why_not(const char16_t* section) {
        const wv_rules* r = wv_community_rules(c.get());
        const wv_rules_entry* e = wv_rules_find(r, section);
        return e ? wv_community_why_not(c.get(), uint32_t(e - r->entries)) : 99;
    }
};

} // namespace

TEST(Community, OffersDetectedEntriesAfterTheCatalogueUncheckedAsCaution) {
    fixture fx;
    ASSERT_TRUE(fx.c);
    EXPECT_EQ(fx.why_not(u"Alpha Cache *"), 0u);
    EXPECT_EQ(fx.why_not(u"Delta, Comma"), 0u);
    EXPECT_EQ(fx.why_not(u"Beta Missing"), WV_COMMUNITY_NOT_DETECTED);
    EXPECT_EQ(fx.why_not(u"Gamma Own"), WV_COMMUNITY_UNSAFE);
    EXPECT_EQ(wv_community_offered_count(fx.c.get()), 3u);

    const u16& L = fx.local;
    plant(fx.se.path(u"Builtin\\b.tmp"));
    for (const char16_t* rel :
         {u"Alpha\\Cache\\a.tmp", u"Alpha\\Cache\\b.LOG", u"Alpha\\Cache\\keep.log",
          u"Alpha\\Cache\\c.txt", u"Alpha\\Cache\\w.tmp", u"Alpha\\Cache\\sub\\d.tmp",
          u"Alpha\\Deep\\z.bin", u"Alpha\\Deep\\x\\y.bin", u"Alpha\\Deep\\Saved\\s.bin",
          u"Alpha\\Deep\\Hidden\\h.bin", u"Alpha\\Deep\\Hidden\\h.txt", u"Beta\\b.bin",
          u"Delta\\e.dat"})
        plant(L + u"\\" + rel);
    plant(fx.se.path(u"Profile\\Documents\\mine.doc"));
    plant(u"C:\\Program Files\\WelvoRulesTest\\p.bin");
    ASSERT_EQ(wv_whitelist_add((L + u"\\Alpha\\Cache\\w.tmp").c_str()), 1);

    builtin_row row(fx.se.path(u"Builtin"));
    scan_box box;
    box.run(fx.c.get());
    wv_whitelist_remove((L + u"\\Alpha\\Cache\\w.tmp").c_str());
    tfx::remove_tree(u"C:\\Program Files\\WelvoRulesTest");

    std::vector<u16> ids;
    for (uint32_t i = 0; i < wv_scan_categories_in_use(&box.s); ++i)
        ids.push_back(box.s.categories[i].id);
    EXPECT_EQ(ids,
              (std::vector<u16>{u"builtin", u"winapp2:Alpha Cache *", u"winapp2:Delta, Comma"}));

    const wv_category* a = box.find(u"winapp2:Alpha Cache *");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(u16(a->name), u"Alpha Cache");
    EXPECT_EQ(a->risk, 1);
    EXPECT_EQ(a->flags & WV_APP_COMMUNITY, WV_APP_COMMUNITY);
    ASSERT_NE(a->warning, nullptr);
    EXPECT_EQ(u16(a->warning), u"Alpha keeps its sign-in here too.");
    // Not the excluded file, nor a name no mask takes, nor below a folder the
    // rule does not descend into, nor a whitelisted file, nor what the
    // exclusions keep in the REMOVESELF tree.
    EXPECT_EQ(paths_of(a, L), (std::vector<u16>{u"Alpha\\Cache\\a.tmp", u"Alpha\\Cache\\b.LOG",
                                                u"Alpha\\Deep\\Hidden\\h.txt",
                                                u"Alpha\\Deep\\x\\y.bin", u"Alpha\\Deep\\z.bin"}));
    for (const wv_file* f = a->head; f; f = f->next) EXPECT_EQ(f->checked, 0) << narrow(f->path);
    // Two rules of one entry naming the same file list it once.
    EXPECT_EQ(paths_of(box.find(u"winapp2:Delta, Comma"), L),
              (std::vector<u16>{u"Alpha\\Cache\\a.tmp", u"Delta\\e.dat"}));
    EXPECT_EQ(box.find(u"builtin")->flags & WV_APP_COMMUNITY, 0u);
}

TEST(Community, RemoveSelfRemovesTheFoldersItEmptiedAndKeepsTheRest) {
    for (wv_clean_mode mode : {wv_clean_mode::permanent, wv_clean_mode::recycle}) {
        SCOPED_TRACE(mode == wv_clean_mode::permanent ? "permanent" : "recycle");
        fixture fx;
        const u16 deep = fx.local + u"\\Alpha\\Deep";
        const u16 gone = fx.local + u"\\Alpha\\Gone";
        for (const char16_t* rel : {u"\\x\\y\\f.bin", u"\\z.bin", u"\\Saved\\s.bin",
                                    u"\\Kept\\k.bin", u"\\Hidden\\h.bin"})
            plant(deep + rel);
        ASSERT_TRUE(tfx::make_dirs(deep + u"\\Empty\\Inner"));
        plant(gone + u"\\a\\b\\g.bin");
        ASSERT_EQ(wv_whitelist_add((deep + u"\\Kept").c_str()), 1);

        builtin_row row(fx.se.path(u"Builtin"));
        scan_box box;
        box.run(fx.c.get());
        wv_scan_set_all_checked(&box.s, 1);
        std::vector<wv_clean_result> results(wv_scan_categories_in_use(&box.s) + 1);
        wv_clean_execute(&box.s, mode, results.data(), uint32_t(results.size()), nullptr);
        wv_whitelist_remove((deep + u"\\Kept").c_str());

        // Emptied (or empty) folders went, the root of a tree emptied whole
        // last; folders that still hold an excluded or whitelisted file stay,
        // and so do the roots above them.
        EXPECT_FALSE(tfx::exists(deep + u"\\x"));
        EXPECT_FALSE(tfx::exists(deep + u"\\Empty"));
        EXPECT_FALSE(tfx::exists(gone));
        EXPECT_TRUE(tfx::exists(fx.local + u"\\Alpha"));
        EXPECT_EQ(tfx::list(deep), (std::vector<u16>{u"Hidden", u"Kept", u"Saved"}));
        EXPECT_TRUE(tfx::exists(deep + u"\\Saved\\s.bin"));
        EXPECT_TRUE(tfx::exists(deep + u"\\Kept\\k.bin"));
        EXPECT_TRUE(tfx::exists(deep + u"\\Hidden\\h.bin"));
    }
}

TEST(Community, RemoveSelfLeavesFoldersAloneWhenNothingOfTheEntryWasChecked) {
    fixture fx;
    const u16 gone = fx.local + u"\\Alpha\\Gone";
    plant(gone + u"\\a\\g.bin");
    ASSERT_TRUE(tfx::make_dirs(gone + u"\\empty"));
    builtin_row row(fx.se.path(u"Builtin"));
    scan_box box;
    box.run(fx.c.get());
    std::vector<wv_clean_result> results(wv_scan_categories_in_use(&box.s) + 1);
    wv_clean_execute(&box.s, wv_clean_mode::permanent, results.data(), uint32_t(results.size()),
                     nullptr);
    EXPECT_TRUE(tfx::exists(gone + u"\\empty"));
    EXPECT_TRUE(tfx::exists(gone + u"\\a\\g.bin"));
}

TEST(Community, RemoveSelfNeverGoesThroughALink) {
    TFX_SIM_ONLY("junctions");
    fixture fx;
    const u16 gone = fx.local + u"\\Alpha\\Gone";
    plant(gone + u"\\a\\g.bin");
    builtin_row row(fx.se.path(u"Builtin"));
    scan_box box;
    box.run(fx.c.get());
    // Between the scan and the clean a folder the rule descended into becomes
    // a junction to an empty folder of the user's.
    ASSERT_TRUE(tfx::make_dirs(fx.se.path(u"Other\\EmptyButMine")));
    wv_scan_set_all_checked(&box.s, 1);
    std::vector<wv_clean_result> results(wv_scan_categories_in_use(&box.s) + 1);
    tfx::remove_tree(gone + u"\\a");
    ASSERT_TRUE(tfx::make_junction(gone + u"\\a", fx.se.path(u"Other\\EmptyButMine")));
    wv_clean_execute(&box.s, wv_clean_mode::permanent, results.data(), uint32_t(results.size()),
                     nullptr);
    EXPECT_TRUE(tfx::exists(fx.se.path(u"Other\\EmptyButMine")));
    EXPECT_TRUE(tfx::exists(gone + u"\\a"));
}

TEST(Community, InsideTheWindowsFolderOnlyTheCataloguesPlaces) {
    char16_t windows[1024];
    const uint32_t n = os::get_system_windows_directory(windows, 1024);
    ASSERT_TRUE(n > 0 && n < 1024);
    const u16 tag =
        u"WelvoRulesTest-" + tfx::u(std::to_string(os::get_current_process_id()).c_str());
    const std::string text = "[Win Outside]\n"
                             "FileKey1=%WinDir%\\" +
                             narrow(tag) +
                             "|*.*\n"
                             "\n"
                             "[Win Mixed]\n"
                             "FileKey1=%WinDir%\\" +
                             narrow(tag) +
                             "|*.*\n"
                             "FileKey2=%WinDir%\\Temp\\" +
                             narrow(tag) +
                             "|*.*\n"
                             "FileKey3=%WinDir%\\Te*\\" +
                             narrow(tag) + "|*.*\n";
    rt::scratch_env se;
    wv_rules_env_set_var(se.env.get(), u"WinDir", windows, nullptr);
    wv_rules* r = wv_rules_parse(text.data(), text.size(), se.env.get());
    community_ptr c(wv_community_make(r, se.env.release()));
    ASSERT_TRUE(c);
    const wv_rules* rules = wv_community_rules(c.get());
    EXPECT_EQ(wv_community_why_not(c.get(), 0), WV_COMMUNITY_IN_WINDOWS);
    EXPECT_EQ(wv_community_why_not(c.get(), 1), 0u);
    EXPECT_TRUE(wv_community_rule_refused(c.get(), 1, 0));
    EXPECT_FALSE(wv_community_rule_refused(c.get(), 1, 1));
    EXPECT_TRUE(wv_community_rule_refused(c.get(), 1, 2)); // a wildcard on the way in
    uint32_t count = 0;
    const wv_community_note* notes = wv_community_notes(c.get(), &count);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(notes[0].line, rules->entries[0].files[0].line);
    EXPECT_EQ(notes[1].line, rules->entries[1].files[0].line);

    const u16 outside = u16(windows) + u"\\" + tag;
    const u16 place = u16(windows) + u"\\Temp\\" + tag;
    plant(outside + u"\\o.bin");
    plant(place + u"\\t.bin");
    builtin_row row(se.path(u"Builtin"));
    scan_box box;
    box.run(c.get());
    tfx::remove_tree(outside);
    tfx::remove_tree(place);
    EXPECT_EQ(box.find(u"winapp2:Win Outside"), nullptr);
    EXPECT_EQ(paths_of(box.find(u"winapp2:Win Mixed"), u16(windows)),
              (std::vector<u16>{u"Temp\\" + tag + u"\\t.bin"}));
}

// With Windows in a nested folder, a rule that descends from above it through
// a junction would walk into it: the root is left out where it leads, not
// only as spelled.
TEST(Community, NoRuleDescendsIntoTheWindowsFolderThroughALink) {
    char16_t was[1024];
    const uint32_t n = os::get_system_windows_directory(was, 1024);
    ASSERT_TRUE(n > 0 && n < 1024);
    const u16 nest = u"C:\\WelvoNest", link = u"C:\\WelvoNestLink";
    if (!tfx::set_windows_directory(nest + u"\\Windows"))
        GTEST_SKIP() << "the Windows folder can be moved on the simulated backend only";
    plant(nest + u"\\Windows\\sys.bin");
    plant(nest + u"\\beside.bin");
    ASSERT_TRUE(tfx::make_junction(link, nest));
    const std::string text = "[Through Link]\nFileKey1=C:\\WelvoNestLink|*.*|RECURSE\n"
                             "[Spelled Above]\nFileKey1=C:\\WelvoNest\\|*.*|RECURSE\n"
                             "[Beside Only]\nFileKey1=C:\\WelvoNestLink|*.*\n"
                             "[Deep Beside]\nFileKey1=C:\\WelvoNest\\Deep|*.*|RECURSE\n";
    plant(nest + u"\\Deep\\d\\deep.bin");
    fixture fx(text);
    builtin_row row(fx.se.path(u"Builtin"));
    plant(fx.se.path(u"Builtin\\b.tmp"));
    scan_box box;
    box.run(fx.c.get());
    // Where the Windows folder is cannot be read: no rule descends at all.
    tfx::set_windows_directory(u"");
    scan_box blind;
    blind.run(fx.c.get());
    tfx::set_windows_directory(was);
    EXPECT_EQ(paths_of(box.find(u"winapp2:Deep Beside"), nest),
              (std::vector<u16>{u"Deep\\d\\deep.bin"}));
    EXPECT_EQ(blind.find(u"winapp2:Deep Beside"), nullptr);
    EXPECT_NE(blind.find(u"winapp2:Beside Only"), nullptr);
    tfx::remove_tree(link);
    tfx::remove_tree(nest);
    EXPECT_EQ(box.find(u"winapp2:Through Link"), nullptr);
    EXPECT_EQ(box.find(u"winapp2:Spelled Above"), nullptr);
    // Not descending, the link's own files are still taken.
    EXPECT_EQ(paths_of(box.find(u"winapp2:Beside Only"), link), (std::vector<u16>{u"beside.bin"}));
}

TEST(Community, EveryOfferedEntryGetsACategoryBeyond128) {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "[Many " + std::to_string(i) +
                "]\nDetectFile=%LocalAppData%\\Alpha\nFileKey1=" + "%LocalAppData%\\Many\\" +
                std::to_string(i) + "|*.*\n";
    fixture fx(text);
    for (int i = 0; i < 200; ++i)
        plant(fx.local + u"\\Many\\" + tfx::u(std::to_string(i).c_str()) + u"\\f.bin");
    builtin_row row(fx.se.path(u"Builtin"));
    plant(fx.se.path(u"Builtin\\b.tmp"));
    scan_box box;
    box.run(fx.c.get());
    ASSERT_EQ(wv_scan_categories_in_use(&box.s), 201u);
    EXPECT_GE(box.s.category_cap, 201u);
    // The progress a paused scan shows runs over the rules too, never past them.
    EXPECT_EQ(wv_scan_progress_span(&box.s), 201u);
    EXPECT_EQ(box.s.current_index.load(), 200);
    for (uint32_t i = 0; i < 200; ++i)
        EXPECT_EQ(u16(box.s.categories[i + 1].id),
                  u"winapp2:Many " + tfx::u(std::to_string(i).c_str()));
    // The clean's results have room for every category too.
    wv_scan_set_all_checked(&box.s, 1);
    std::vector<wv_clean_result> results(201 + 1);
    EXPECT_EQ(wv_clean_execute(&box.s, wv_clean_mode::permanent, results.data(),
                               uint32_t(results.size()), nullptr),
              201u);
}

TEST(Community, SelectionLimitsTheScanToTheNamedEntries) {
    fixture fx;
    plant(fx.local + u"\\Alpha\\Cache\\a.tmp");
    plant(fx.local + u"\\Delta\\e.dat");
    EXPECT_FALSE(wv_community_select(fx.c.get(), u"No Such Entry"));
    EXPECT_EQ(wv_community_offered_count(fx.c.get()), 3u);
    ASSERT_TRUE(wv_community_select(fx.c.get(), u"Delta, Comma"));
    EXPECT_EQ(wv_community_offered_count(fx.c.get()), 1u);
    // Named, but not offered: named does not make it safe.
    ASSERT_TRUE(wv_community_select(fx.c.get(), u"Gamma Own"));
    EXPECT_EQ(wv_community_offered_count(fx.c.get()), 1u);
    builtin_row row(fx.se.path(u"Builtin"));
    scan_box box;
    box.run(fx.c.get());
    ASSERT_EQ(wv_scan_categories_in_use(&box.s), 1u);
    EXPECT_EQ(u16(box.s.categories[0].id), u"winapp2:Delta, Comma");
}

// The worker scans the rules while the owner reads the results, lets go of
// every reference it holds to the rules, and then stops the run: the worker
// keeps its own reference, stops within an entry, and what it committed is
// whole.
TEST(CommunityConcurrent, OwnerLetsGoAndStopsWhileTheRulesAreScanned) {
    constexpr int k_entries = 2000;
    std::string text;
    for (int i = 0; i < k_entries; ++i)
        text += "[Many " + std::to_string(i) + "]\nFileKey1=%LocalAppData%\\Many\\" +
                std::to_string(i) + "|*.*\n";
    fixture fx(text);
    for (int i = 0; i < k_entries; ++i)
        plant(fx.local + u"\\Many\\" + tfx::u(std::to_string(i).c_str()) + u"\\f.bin");
    builtin_row row(fx.se.path(u"Builtin"));
    plant(fx.se.path(u"Builtin\\b.tmp"));
    scan_box box;
    wv_scan_use_community(&box.s, fx.c.get());
    ASSERT_EQ(wv_scan_start(&box.s), 1);
    fx.c.reset();
    wv_scan_use_community(&box.s, nullptr);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    uint32_t n = 0;
    while ((n = box.s.category_count.load(std::memory_order_acquire)) < 50 &&
           box.s.running.load(std::memory_order_acquire) &&
           std::chrono::steady_clock::now() < deadline) {
        char16_t status[256];
        wv_scan_status(&box.s, status, 256);
        for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(box.s.categories[i].file_count, 1u);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    wv_scan_stop(&box.s);
    wv_scan_wait(&box.s);
    n = box.s.category_count.load();
    EXPECT_GE(n, 50u);
    EXPECT_LT(n, uint32_t(k_entries) + 1) << "the stop came after the last entry";
    for (uint32_t i = 1; i < n; ++i) {
        EXPECT_EQ(u16(box.s.categories[i].id),
                  u"winapp2:Many " + tfx::u(std::to_string(i - 1).c_str()));
        EXPECT_EQ(box.s.categories[i].file_count, 1u);
    }
}
