// The journal of the Recycle Bin guards: what a start of either program does
// with the journal of a run that never ended (journals left by hand, on both
// backends), what it never touches, and runs "killed" at known points of a
// request through the simulated Windows' hooks.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/text.h"
#include "bin_probe.h"
#include "clean/journal.h"
#include "clean_support.h"
#include "scan/results.h"

using tfx::narrow;
using tfx::u16;

namespace {

constexpr int k_recycle = 0;
using bytes = std::vector<uint8_t>;

u16 num(uint32_t i) {
    return tfx::u(std::to_string(i).c_str());
}

bytes utf16(const u16& s) {
    return tfx::utf16_bytes(s, false);
}

bytes contents(uint8_t seed) {
    bytes b(300);
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(seed + i * 7);
    return b;
}

// The shell's Recycle Bin request for one file, as the clean makes it.
bool shell_recycle(const u16& path) {
    u16 from = path + u16(1, u'\0');
    os::sh_file_op op{
        os::fo_delete, from.c_str(), nullptr,
        uint16_t(os::fof_silent | os::fof_noconfirmation | os::fof_allowundo | os::fof_noerrorui),
        0};
    return os::sh_file_operation(&op) == 0;
}

// Which file a path names, as a journal line gives it: its index.
u16 file_id(const u16& path) {
    os::handle h = os::create_file(
        path.c_str(), os::file_read_attributes,
        os::file_share_read | os::file_share_write | os::file_share_delete, os::open_existing, 0);
    uint64_t index = 0;
    const bool ok = h != os::invalid_handle && os::nt_query_file_index(h, &index) == 0;
    if (h != os::invalid_handle) os::close_handle(h);
    EXPECT_TRUE(ok) << narrow(path);
    return tfx::u(std::to_string(index).c_str());
}

bool has_guard(const u16& dir) {
    for (const u16& name : tfx::list(dir))
        if (name.find(u".welvo-keep") != u16::npos) return true;
    return false;
}

struct Journal : testing::Test {
    tfx::scratch s;
    const u16 folder = s.path(u"journals");
    const u16 dir = s.path(u"files");

    void SetUp() override {
        wv_journal_set_folder(folder.c_str());
        ASSERT_TRUE(tfx::make_dirs(dir));
    }
    void TearDown() override { wv_journal_set_folder(nullptr); }

    // A journal as a run that never ended leaves it: its first line, then
    // `lines`.
    bool leave_journal(const u16& name, const u16& lines) const {
        return tfx::write_file(folder + u"\\" + name, utf16(u"\uFEFF"
                                                            u"Welvo clean journal 1\n" +
                                                            lines));
    }
    static u16 guard(const u16& path, const u16& suffix = u".welvo-keep") {
        return u"\\\\?\\" + path + suffix;
    }
    // A guard's line; `id` is the file's as file_id() gives it.
    static u16 line(uint32_t id, uint32_t links, const u16& file, const u16& path, const u16& g) {
        return u"+" + num(id) + u"\t" + num(links) + u"\t" + file + u"\t" + path + u"\t" + g +
               u"\n";
    }
};

} // namespace

TEST_F(Journal, AStartSettlesEveryGuardAJournalRecords) {
    struct tc {
        const char* what;
        std::function<void(const u16& path)> left; // what the run did before it ended
        uint32_t links;                            // the file's names before its guard
        bool at_path;                              // afterwards its contents are at its path
        bool in_bin;
        bool guard_left;
    };
    const auto make_guard = [](const u16& p) {
        ASSERT_TRUE(tfx::make_hard_link(p + u".welvo-keep", p));
    };
    const tc cases[] = {
        {"ended before the shell acted", make_guard, 1, true, false, false},
        {"ended after the shell recycled the file",
         [&](const u16& p) {
             make_guard(p);
             ASSERT_TRUE(shell_recycle(p));
         },
         1, false, true, false},
        {"ended after the shell deleted the file for good",
         [&](const u16& p) {
             make_guard(p);
             ASSERT_TRUE(os::delete_file(p.c_str()));
         },
         1, true, false, false},
        {"the same for a file with a second name of the user's",
         [&](const u16& p) {
             ASSERT_TRUE(tfx::make_hard_link(p + u".mine", p));
             make_guard(p);
             ASSERT_TRUE(os::delete_file(p.c_str()));
         },
         2, true, false, false},
        {"ended after settling the guard, before saying so",
         [](const u16& p) { ASSERT_TRUE(shell_recycle(p)); }, 1, false, true, false},
        {"another file took the name since",
         [&](const u16& p) {
             make_guard(p);
             ASSERT_TRUE(os::delete_file(p.c_str()));
             ASSERT_TRUE(tfx::write_file(p, contents(99)));
         },
         1, false, false, true},
    };
    u16 lines;
    std::vector<u16> paths;
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        paths.push_back(dir + u"\\f" + num(i) + u".tmp");
        ASSERT_TRUE(tfx::write_file(paths[i], contents(uint8_t(i))));
        lines += line(i + 1, cases[i].links, file_id(paths[i]), paths[i], guard(paths[i]));
        cases[i].left(paths[i]);
    }
    ASSERT_TRUE(leave_journal(u"clean-0000000000000001-0.journal", lines));

    wv_recovery r{};
    ASSERT_EQ(wv_clean_recover(&r), 0u);
    EXPECT_EQ(r.journals, 1u);
    EXPECT_EQ(r.held, 0u);
    EXPECT_EQ(r.put_back, 2u);
    EXPECT_EQ(r.dropped, 2u);
    EXPECT_EQ(r.kept, 1u);
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        const tc& c = cases[i];
        SCOPED_TRACE(c.what);
        const u16 keep = paths[i] + u".welvo-keep";
        if (c.at_path) EXPECT_EQ(tfx::read_all(paths[i]), contents(uint8_t(i)));
        EXPECT_EQ(bin::holds(paths[i]), c.in_bin);
        EXPECT_EQ(tfx::exists(keep), c.guard_left);
        if (c.guard_left) EXPECT_EQ(tfx::read_all(keep), contents(uint8_t(i)));
    }
    // The guard kept is tried again at every start, and goes back once its
    // name is free.
    EXPECT_EQ(tfx::list(folder).size(), 1u);
    const u16 taken = paths.back();
    ASSERT_TRUE(os::delete_file(taken.c_str()));
    ASSERT_EQ(wv_clean_recover(&r), 0u);
    EXPECT_EQ(r.put_back, 1u);
    EXPECT_EQ(tfx::read_all(taken), contents(uint8_t(std::size(cases) - 1)));
    EXPECT_FALSE(has_guard(dir));
    EXPECT_TRUE(tfx::list(folder).empty());
}

TEST_F(Journal, AStartTouchesNoGuardItsJournalsDoNotRecord) {
    const u16 a = dir + u"\\settled.tmp", b = dir + u"\\older.tmp", c = dir + u"\\named.tmp",
              d = dir + u"\\cut.tmp", e = dir + u"\\other.tmp", g = dir + u"\\taken.tmp";
    std::map<u16, u16> id;
    for (const u16& p : {a, b, c, d, e}) {
        ASSERT_TRUE(tfx::write_file(p, contents(1)));
        id[p] = file_id(p);
        ASSERT_TRUE(tfx::make_hard_link(p + u".welvo-keep", p));
        ASSERT_TRUE(os::delete_file(p.c_str())); // each guard the only name of its file
    }
    // g's first guard name was taken by an older run's file: the run
    // recorded it, then recorded and made the next one, and g went to the bin.
    ASSERT_TRUE(tfx::write_file(g + u".welvo-keep", contents(42)));
    ASSERT_TRUE(tfx::write_file(g, contents(2)));
    id[g] = file_id(g);
    ASSERT_TRUE(tfx::make_hard_link(g + u".welvo-keep2", g));
    ASSERT_TRUE(shell_recycle(g));
    // a: its line settled; b: no journal names it; c: a line that names e's
    // guard for c; d: a line cut short as the run ended.
    const u16 journal = folder + u"\\clean-0000000000000002-0.journal";
    const bytes written =
        utf16(u"\uFEFF"
              u"Welvo clean journal 1\n" +
              line(1, 1, id[a], a, guard(a)) + u"-1\n" + line(2, 1, id[e], c, guard(e)) +
              line(3, 1, id[g], g, guard(g)) + line(4, 1, id[g], g, guard(g, u".welvo-keep2")) +
              line(5, 1, id[d], d, guard(d)).substr(0, 30));
    ASSERT_TRUE(tfx::write_file(journal, written));
    // Not journals: another name, and a file of another kind under the name.
    const bytes other = utf16(line(1, 1, id[b], b, guard(b)));
    ASSERT_TRUE(tfx::write_file(folder + u"\\notes.txt", other));
    ASSERT_TRUE(tfx::write_file(folder + u"\\clean-1-0.journal", other));
    wv_recovery r{};
    ASSERT_EQ(wv_clean_recover(&r), 0u);
    EXPECT_EQ(r.put_back + r.kept, 0u);
    EXPECT_EQ(r.dropped, 1u); // g's own guard
    for (const u16& p : {a, b, c, d, e}) {
        EXPECT_FALSE(tfx::exists(p)) << narrow(p);
        EXPECT_TRUE(tfx::exists(p + u".welvo-keep")) << narrow(p);
    }
    EXPECT_EQ(tfx::read_all(g + u".welvo-keep"), contents(42));
    EXPECT_FALSE(tfx::exists(g + u".welvo-keep2"));
    EXPECT_TRUE(bin::holds(g));
    // The line for c and the one cut short are told; both files are kept
    // aside as they were, under names no start reads again.
    EXPECT_EQ(r.set_aside, 2u);
    EXPECT_EQ(r.refused, 1u);
    EXPECT_EQ(r.unreadable, 2u); // the cut line, and the file that is no journal
    EXPECT_EQ(tfx::read_all(journal + u".aside"), written);
    EXPECT_EQ(tfx::read_all(folder + u"\\clean-1-0.journal.aside"), other);
    EXPECT_EQ(tfx::read_all(folder + u"\\notes.txt"), other);
    EXPECT_EQ(tfx::list(folder).size(), 3u);
    ASSERT_EQ(wv_clean_recover(&r), 0u);
    EXPECT_EQ(r.set_aside + r.refused + r.unreadable + r.dropped, 0u);
    EXPECT_EQ(tfx::list(folder).size(), 3u);
}

namespace {

// A journal line written by hand, aimed at a user's file, and what must
// come of it: the file untouched, a sentinel beside it untouched.
struct claim_case {
    const char* what;
    bool sim_only;
    // Plants what the line points at; returns the line.
    std::function<u16(const u16& dir, const u16& victim)> plant;
    bool refused; // told (else left alone quietly: the name holds another file)
    bool kept;    // a rightful line whose guard cannot go yet: tried again at each start
};

} // namespace

// A journal is a claim to check, not an order: lines written by hand that
// name a user's file in every way a tester found are refused or left alone,
// and the file and its neighbour stay as they were. The journal is kept
// aside and told once.
TEST_F(Journal, ALineWrittenByHandNeverReachesAUsersFile) {
    const auto guard_of = [](const u16& path) { return u"\\\\?\\" + path + u".welvo-keep"; };
    const claim_case cases[] = {
        {"its guard a Unix link to the only copy of a document (Wine)", true,
         [&](const u16& d, const u16& victim) {
             EXPECT_TRUE(tfx::set_under_wine(true));
             EXPECT_TRUE(tfx::make_unix_link(d + u"\\x.tmp.welvo-keep", victim));
             return line(1, 1, file_id(victim), d + u"\\x.tmp", guard_of(d + u"\\x.tmp"));
         },
         true, false},
        {"its guard a symbolic link to the only copy of a document", true,
         [&](const u16& d, const u16& victim) {
             EXPECT_TRUE(tfx::make_symlink(d + u"\\x.tmp.welvo-keep", victim, false));
             return line(1, 1, file_id(victim), d + u"\\x.tmp", guard_of(d + u"\\x.tmp"));
         },
         true, false},
        {"its path a Unix link to the guard, a user's file of two names (Wine)", true,
         [&](const u16& d, const u16& victim) {
             EXPECT_TRUE(tfx::set_under_wine(true));
             const u16 named = d + u"\\y.txt.welvo-keep";
             EXPECT_TRUE(tfx::make_hard_link(named, victim));
             EXPECT_TRUE(tfx::make_unix_link(d + u"\\y.txt", named));
             return line(1, 1, file_id(named), d + u"\\y.txt", guard_of(d + u"\\y.txt"));
         },
         true, false},
        {"no names before its guard: the only copy would go as if the bin held it", false,
         [&](const u16& d, const u16&) {
             const u16 named = d + u"\\report.docx.welvo-keep";
             EXPECT_TRUE(tfx::write_file(named, contents(77)));
             return line(1, 0, file_id(named), d + u"\\report.docx",
                         guard_of(d + u"\\report.docx"));
         },
         true, false},
        {"its path another file, its guard a user's file of two names", false,
         [&](const u16& d, const u16& victim) {
             const u16 named = d + u"\\notes.txt.welvo-keep";
             EXPECT_TRUE(tfx::make_hard_link(named, victim));
             EXPECT_TRUE(tfx::write_file(d + u"\\notes.txt", contents(78)));
             return line(1, 1, file_id(named), d + u"\\notes.txt", guard_of(d + u"\\notes.txt"));
         },
         false, true},
        {"its guard in another folder", false,
         [&](const u16& d, const u16& victim) {
             return line(1, 1, file_id(victim), d + u"\\sub\\victim.docx", u"\\\\?\\" + victim);
         },
         true, false},
        {"its guard the victim's own name with a suffix of the tester's", false,
         [&](const u16&, const u16& victim) {
             const u16 base = victim.substr(0, victim.size() - 5); // "...\\victim"
             return line(1, 1, file_id(victim), base, u"\\\\?\\" + victim);
         },
         true, false},
        {"its path spelt with a '..' to elsewhere", false,
         [&](const u16& d, const u16& victim) {
             const u16 named = d + u"\\z.txt.welvo-keep";
             EXPECT_TRUE(tfx::make_hard_link(named, victim));
             const u16 path = d + u"\\sub\\..\\z.txt";
             return line(1, 1, file_id(named), path, guard_of(path));
         },
         true, false},
        {"its guard a folder", false,
         [&](const u16& d, const u16& victim) {
             EXPECT_TRUE(tfx::make_dirs(d + u"\\w.tmp.welvo-keep"));
             return line(1, 1, file_id(victim), d + u"\\w.tmp", guard_of(d + u"\\w.tmp"));
         },
         true, false},
        {"the index of another file", false,
         [&](const u16& d, const u16& victim) {
             const u16 named = d + u"\\v.txt.welvo-keep";
             EXPECT_TRUE(tfx::write_file(named, contents(79)));
             EXPECT_TRUE(tfx::make_hard_link(d + u"\\v.txt", named));
             return line(1, 1, file_id(victim), d + u"\\v.txt", guard_of(d + u"\\v.txt"));
         },
         false, false},
    };
    for (const claim_case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.sim_only && !tfx::sim_backend()) continue; // its Unix link: win.cli_links
        tfx::scratch t;
        const u16 d = t.path(u"Documents");
        ASSERT_TRUE(tfx::make_dirs(d + u"\\sub"));
        const u16 victim = d + u"\\victim.docx", sentinel = d + u"\\sentinel.docx";
        ASSERT_TRUE(tfx::write_file(victim, contents(11)));
        ASSERT_TRUE(tfx::write_file(sentinel, contents(12)));
        const u16 text = c.plant(d, victim);
        const std::vector<u16> planted = tfx::list(d);
        ASSERT_TRUE(leave_journal(u"clean-00000000000000c1-0.journal", text));
        wv_recovery r{};
        ASSERT_EQ(wv_clean_recover(&r), 0u);
        tfx::set_under_wine(false);
        EXPECT_EQ(tfx::read_all(victim), contents(11));
        EXPECT_EQ(tfx::read_all(sentinel), contents(12));
        EXPECT_EQ(tfx::list(d), planted); // nothing renamed, removed or made
        EXPECT_EQ(r.put_back + r.dropped, 0u);
        EXPECT_EQ(r.kept, c.kept ? 1u : 0u);
        EXPECT_EQ(r.refused, c.refused ? 1u : 0u);
        EXPECT_EQ(r.set_aside, c.refused ? 1u : 0u);
        // Told once: a later start reads nothing of it again, unless it
        // names a guard still to try.
        ASSERT_EQ(wv_clean_recover(&r), 0u);
        EXPECT_EQ(r.refused + r.set_aside, 0u);
        EXPECT_EQ(r.journals, c.kept ? 1u : 0u);
        EXPECT_EQ(tfx::list(d), planted);
        for (const u16& n : tfx::list(folder)) os::delete_file((folder + u"\\" + n).c_str());
    }
}

// A journal kept aside still hands on the guards it rightly names that
// could not be settled yet: they go on in a journal of their own, and a
// later start settles them.
TEST_F(Journal, AJournalKeptAsideHandsOnTheGuardsStillToSettle) {
    const u16 p = dir + u"\\taken.tmp";
    ASSERT_TRUE(tfx::write_file(p, contents(5)));
    const u16 id = file_id(p);
    ASSERT_TRUE(tfx::make_hard_link(p + u".welvo-keep", p));
    ASSERT_TRUE(os::delete_file(p.c_str()));      // the shell deleted it for good
    ASSERT_TRUE(tfx::write_file(p, contents(6))); // and another file took its name
    ASSERT_TRUE(leave_journal(u"clean-00000000000000c2-0.journal",
                              line(1, 1, id, p, guard(p)) + u"garbage\n"));
    wv_recovery r{};
    ASSERT_EQ(wv_clean_recover(&r), 0u);
    EXPECT_EQ(r.kept, 1u);
    EXPECT_EQ(r.unreadable, 1u);
    EXPECT_EQ(r.set_aside, 1u);
    std::vector<u16> names = tfx::list(folder);
    ASSERT_EQ(names.size(), 2u); // the one kept aside, and the one that goes on
    EXPECT_EQ(tfx::read_all(p + u".welvo-keep"), contents(5));
    ASSERT_TRUE(os::delete_file(p.c_str()));
    ASSERT_EQ(wv_clean_recover(&r), 0u);
    EXPECT_EQ(r.put_back, 1u);
    EXPECT_EQ(r.set_aside, 0u);
    EXPECT_EQ(tfx::read_all(p), contents(5));
    EXPECT_FALSE(has_guard(dir));
    names = tfx::list(folder);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].ends_with(u".journal.aside")) << narrow(names[0]);
}

// What each front end tells the user once: files put back, journals kept
// aside and where; nothing when there is nothing to tell.
TEST(Recovery, TellsOnlyWhatTheUserShouldHear) {
    wv_recovery r{};
    char16_t text[2048];
    r.journals = 2;
    r.dropped = 5;
    r.kept = 1;
    EXPECT_FALSE(wv_recovery_text(&r, text, 2048));
    EXPECT_EQ(text[0], 0);
    r.put_back = 2;
    wv::str_copy(r.put_back_to, 1024, u"C:\\Temp\\a.tmp");
    ASSERT_TRUE(wv_recovery_text(&r, text, 2048));
    EXPECT_NE(narrow(text).find("2 个文件"), std::string::npos) << narrow(text);
    EXPECT_NE(narrow(text).find("C:\\Temp\\a.tmp"), std::string::npos);
    r.set_aside = 1;
    r.refused = 1;
    r.unreadable = 2;
    wv::str_copy(r.aside, 1024, u"C:\\Welvo\\clean-1-0.journal.aside");
    ASSERT_TRUE(wv_recovery_text(&r, text, 2048));
    EXPECT_NE(narrow(text).find("3 行"), std::string::npos) << narrow(text);
    EXPECT_NE(narrow(text).find("clean-1-0.journal.aside"), std::string::npos);
    EXPECT_FALSE(wv_recovery_text(nullptr, text, 2048));
}

// The same during a clean: a guard name another run left is passed over and
// left as it is.
TEST_F(Journal, ACleanPassesOverAGuardNameAnotherRunLeft) {
    const u16 p = dir + u"\\f.tmp";
    ASSERT_TRUE(tfx::write_file(p, contents(3)));
    ASSERT_TRUE(tfx::write_file(p + u".welvo-keep", contents(42)));
    uint32_t error = 1;
    EXPECT_EQ(wv_clean_one(p.c_str(), k_recycle, &error), 1);
    EXPECT_EQ(error, 0u);
    EXPECT_TRUE(bin::holds(p));
    EXPECT_EQ(tfx::read_all(p + u".welvo-keep"), contents(42));
    EXPECT_FALSE(tfx::exists(p + u".welvo-keep2"));
    EXPECT_TRUE(tfx::list(folder).empty());
}

// A running program holds its journal without sharing: a start of another
// program cannot open it and leaves it, with its guards, alone.
TEST_F(Journal, AJournalAnotherProgramHoldsIsLeftAlone) {
    const u16 p = dir + u"\\held.tmp";
    ASSERT_TRUE(tfx::write_file(p, contents(5)));
    const u16 id = file_id(p);
    ASSERT_TRUE(tfx::make_hard_link(p + u".welvo-keep", p));
    ASSERT_TRUE(os::delete_file(p.c_str()));
    const u16 journal = folder + u"\\clean-0000000000000003-0.journal";
    ASSERT_TRUE(leave_journal(u"clean-0000000000000003-0.journal", line(1, 1, id, p, guard(p))));
    os::handle held = os::create_file(journal.c_str(), os::generic_write | os::delete_access, 0,
                                      os::open_existing, 0);
    ASSERT_NE(held, os::invalid_handle);
    wv_recovery r{};
    ASSERT_EQ(wv_clean_recover(&r), 0u);
    EXPECT_EQ(r.held, 1u);
    EXPECT_EQ(r.journals, 0u);
    EXPECT_FALSE(tfx::exists(p));
    EXPECT_TRUE(tfx::exists(p + u".welvo-keep"));
    os::close_handle(held);
    ASSERT_EQ(wv_clean_recover(&r), 0u);
    EXPECT_EQ(r.put_back, 1u);
    EXPECT_EQ(tfx::read_all(p), contents(5));
    EXPECT_TRUE(tfx::list(folder).empty());
}

// A clean writes each request's guards in one write before it makes them,
// cuts them away once they are settled, holds its journal for as long as it
// runs, and leaves none behind.
TEST_F(Journal, ACleanWritesOneRequestAtATimeAndLeavesNothing) {
    ct::scan_ctx ctx;
    wv_category* c = ctx.category(u"junk");
    std::vector<u16> files, ids;
    for (uint32_t i = 0; i < 150; ++i) {
        files.push_back(dir + u"\\f" + num(i) + u".tmp");
        ASSERT_TRUE(tfx::make_file(files.back(), 8));
        ids.push_back(file_id(files.back()));
        ctx.file(c, files.back(), 8);
    }
    uint32_t requests = 0;
    u16 journal;
    wv_recovery during{};
    const bool hooked = tfx::set_recycle_hook([&](const std::vector<u16>&) {
        if (++requests != 1) return;
        const std::vector<u16> names = tfx::list(folder);
        ASSERT_EQ(names.size(), 1u);
        journal = folder + u"\\" + names[0];
        EXPECT_TRUE(tfx::start_io_log(journal));
        // Another program starting now leaves the run's journal alone.
        EXPECT_EQ(wv_clean_recover(&during), 0u);
    });
    ct::slots r(1);
    EXPECT_EQ(wv_clean_execute(&ctx.scan, k_recycle, r.r.data(), 1, nullptr), 150u);
    tfx::set_recycle_hook(nullptr);
    EXPECT_FALSE(has_guard(dir));
    EXPECT_TRUE(tfx::list(folder).empty());
    if (!hooked) return; // the rest looks into the run through the shell's hook
    EXPECT_EQ(requests, 3u);
    EXPECT_EQ(during.held, 1u);
    EXPECT_EQ(during.put_back + during.dropped, 0u);
    // Logged from the first request on: one write for each later request.
    const std::vector<tfx::io_event> log = tfx::io_log(journal);
    std::vector<bytes> writes;
    for (const tfx::io_event& e : log)
        if (!e.flush) writes.push_back(e.bytes);
    ASSERT_EQ(writes.size(), 2u);
    u16 expected;
    for (uint32_t i = 64; i < 128; ++i)
        expected += line(i + 1, 1, ids[i], files[i], guard(files[i]));
    EXPECT_EQ(writes[0], utf16(expected));
}

namespace {

// A run ended from the shell's hook at a known point of its second request:
// what the shell did with that request's first files, then the end of the
// process (its handles closed) and a start of the program. The rest of the
// ended run still goes on in the test, unable to write its journal: it
// makes no new guard.
struct crash_case {
    const char* what;
    uint32_t shell_did; // of the request's files, how many the shell took
    uint64_t bin_max;   // what the bin takes; larger files are deleted for good
    bool in_settling;   // ended after the request, at its first guard's removal
};

} // namespace

TEST_F(Journal, AKilledCleanLeavesEveryFileInPlaceOrInTheBinAndNoGuard) {
    TFX_SIM_ONLY("the run is ended through the simulation's hooks; the console program is killed "
                 "on the Windows tier");
    const crash_case cases[] = {
        {"before the shell acted", 0, ~uint64_t(0), false},
        {"after the shell recycled part of the request", 5, ~uint64_t(0), false},
        {"after the shell deleted large files for good", 9, 100, false},
        {"while the guards were being removed", 0, ~uint64_t(0), true},
    };
    for (const crash_case& cc : cases) {
        SCOPED_TRACE(cc.what);
        tfx::scratch t;
        ct::scan_ctx ctx;
        wv_category* c = ctx.category(u"junk");
        std::vector<u16> files;
        for (uint32_t i = 0; i < 80; ++i) {
            files.push_back(t.path(u"f" + num(i) + u".tmp"));
            const uint64_t size = i % 2 ? 500 : 8; // the odd ones too large for a small bin
            ASSERT_TRUE(tfx::write_file(files.back(), bytes(size, uint8_t(i))));
            ctx.file(c, files.back(), size);
        }
        ASSERT_TRUE(tfx::set_recycle_bin(true, cc.bin_max));
        uint32_t requests = 0;
        bool ended = false, in_hook = false;
        wv_recovery r{};
        // What the start found and left, before the ended run goes on.
        auto end_run = [&] {
            ended = true;
            ASSERT_TRUE(tfx::end_process());
            EXPECT_EQ(wv_clean_recover(&r), 0u);
            for (const u16& p : files) EXPECT_NE(tfx::exists(p), bin::holds(p)) << narrow(p);
            EXPECT_FALSE(has_guard(t.root()));
            EXPECT_TRUE(tfx::list(folder).empty());
        };
        tfx::set_recycle_hook([&](const std::vector<u16>& paths) {
            if (ended || in_hook || ++requests != 2 || cc.in_settling) return;
            in_hook = true;
            for (uint32_t i = 0; i < cc.shell_did && i < paths.size(); ++i) shell_recycle(paths[i]);
            in_hook = false;
            end_run();
        });
        tfx::set_unlink_hook([&](const u16& path) {
            if (!ended && cc.in_settling && requests == 2 && path.ends_with(u".welvo-keep"))
                end_run();
        });
        ct::slots res(1);
        wv_clean_execute(&ctx.scan, k_recycle, res.r.data(), 1, nullptr);
        tfx::set_recycle_hook(nullptr);
        tfx::set_unlink_hook(nullptr);
        tfx::set_recycle_bin(true);
        ASSERT_TRUE(ended);
        EXPECT_EQ(r.journals, 1u);
        EXPECT_EQ(r.kept, 0u);
        for (uint32_t i = 0; i < files.size(); ++i) {
            const bool here = tfx::exists(files[i]), binned = bin::holds(files[i]);
            EXPECT_TRUE(here != binned) << narrow(files[i]);
            if (here) EXPECT_EQ(tfx::read_all(files[i]), bytes(i % 2 ? 500 : 8, uint8_t(i)));
        }
        // The first request went whole; the large files the shell deleted
        // for good are back.
        for (uint32_t i = 0; i < 64; ++i) EXPECT_TRUE(bin::holds(files[i]) || cc.bin_max < 500);
        // (Of the request's files the even ones are small.)
        EXPECT_EQ(r.put_back, cc.bin_max < 500 ? cc.shell_did / 2 : 0u);
        EXPECT_FALSE(has_guard(t.root()));
        EXPECT_TRUE(tfx::list(folder).empty());
    }
}

// Putting a file back can fail: the file is then kept under its guard's
// name, its outcome says so, and the journal keeps it for the next start.
TEST_F(Journal, AFileThatCannotGoBackStaysUnderItsGuardAndTheNextStartPutsItBack) {
    TFX_SIM_ONLY("a folder that refuses new names once the guard is made is set up by fault "
                 "injection");
    const u16 big = dir + u"\\big.tmp";
    ASSERT_TRUE(tfx::write_file(big, contents(7)));
    ct::scan_ctx ctx;
    wv_category* c = ctx.category(u"junk");
    wv_file* f = ctx.file(c, big, 300);
    ASSERT_TRUE(tfx::set_recycle_bin(true, 100)); // the shell deletes it for good
    tfx::set_recycle_hook(
        [&](const std::vector<u16>&) { ASSERT_TRUE(tfx::inject(dir, tfx::fault::create_denied)); });
    ct::slots r(1);
    EXPECT_EQ(wv_clean_execute(&ctx.scan, k_recycle, r.r.data(), 1, nullptr), 0u);
    tfx::set_recycle_hook(nullptr);
    tfx::set_recycle_bin(true);
    EXPECT_EQ(f->outcome, WV_FILE_FAILED);
    EXPECT_EQ(f->error, WV_ERR_KEPT_AS_GUARD);
    char16_t reason[1024];
    wv_clean_error_reason(f->error, reason, 1024);
    EXPECT_NE(narrow(reason).find(".welvo-keep"), std::string::npos) << narrow(reason);
    EXPECT_FALSE(tfx::exists(big));
    EXPECT_EQ(tfx::read_all(big + u".welvo-keep"), contents(7));
    EXPECT_EQ(tfx::list(folder).size(), 1u);

    ASSERT_TRUE(tfx::clear_faults(dir));
    wv_recovery rec{};
    ASSERT_EQ(wv_clean_recover(&rec), 0u);
    EXPECT_EQ(rec.put_back, 1u);
    EXPECT_EQ(tfx::read_all(big), contents(7));
    EXPECT_FALSE(has_guard(dir));
    EXPECT_TRUE(tfx::list(folder).empty());
}

// Without a place for the journal, nothing is handed to the shell.
TEST_F(Journal, NoJournalNoRecycling) {
    ASSERT_TRUE(tfx::write_file(folder, contents(1))); // a file where the folder should be
    wv_journal_set_folder((folder + u"\\sub").c_str());
    const u16 p = dir + u"\\x.tmp";
    ASSERT_TRUE(tfx::write_file(p, contents(2)));
    uint32_t error = 0;
    EXPECT_EQ(wv_clean_one(p.c_str(), k_recycle, &error), 0);
    EXPECT_EQ(error, WV_ERR_NO_JOURNAL);
    EXPECT_EQ(tfx::read_all(p), contents(2));
    EXPECT_FALSE(bin::holds(p));
    EXPECT_FALSE(has_guard(dir));
}
