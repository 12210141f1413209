// The toolbox pages' logic on planted trees: folder checks, the searches and
// the removals to the Recycle Bin run as the pages run them (on a worker
// task), the duplicate marks and their rule, the shredder's list and run,
// and the texts people read. Runs on both backends.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "base/text.h"
#include "clean/clean.h"
#include "support/fixture.h"
#include "ui/toolbox_model.h"

using tfx::narrow;
using tfx::u16;

namespace {

constexpr uint64_t k_mib = 1048576;

// Runs a job on a worker task to its end, as a page does.
void run_task(wv_task_fn fn, void* data) {
    wv_task* t = wv_task_start(fn, data, nullptr, nullptr, nullptr, 1);
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < 6000 && !wv_task_finished(t); ++i) os::sleep(5);
    ASSERT_TRUE(wv_task_finished(t));
    wv_task_release(t, 0);
}

std::string text_of(const char16_t* s) {
    return narrow(s);
}

bool contains(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

uint64_t last_write(const u16& path) {
    os::file_attribute_data ad{};
    os::get_file_attributes_ex(path.c_str(), &ad);
    return ad.last_write_time;
}

} // namespace

TEST(ToolboxInput, FolderTextsArePutRight) {
    const struct {
        const char16_t* in;
        const char* out; // null: refused
    } cases[] = {
        {u"  \"D:\\data\\\"  ", "D:\\data"}, {u"c:", "c:\\"}, {u"C:\\", "C:\\"},
        {u"d:/x/y//", "d:\\x\\y"},           {u"", nullptr},  {u" \t ", nullptr},
    };
    for (const auto& c : cases) {
        char16_t out[64];
        const bool ok = wv_folder_input(c.in, out, 64);
        EXPECT_EQ(ok, c.out != nullptr) << narrow(c.in);
        if (c.out) EXPECT_EQ(narrow(out), c.out) << narrow(c.in);
    }
    const struct {
        const char16_t* dir;
        const char* parent; // null: none
    } parents[] = {{u"C:\\a\\b", "C:\\a"},
                   {u"C:\\a", "C:\\"},
                   {u"C:\\a\\", "C:\\"},
                   {u"C:\\", nullptr},
                   {u"x", nullptr}};
    for (const auto& p : parents) {
        char16_t out[64];
        const bool ok = wv_parent_folder(p.dir, out, 64);
        EXPECT_EQ(ok, p.parent != nullptr) << narrow(p.dir);
        if (p.parent) EXPECT_EQ(narrow(out), p.parent) << narrow(p.dir);
    }
    const struct {
        const char16_t* text;
        uint32_t unit;
        uint64_t bytes; // 0: refused
    } sizes[] = {
        {u"100", 1, 100 * k_mib},
        {u" 1.5 ", 2, 1536 * k_mib},
        {u"512", 0, 512 * 1024},
        {u"0", 1, 0},
        {u"abc", 1, 0},
        {u"1.2.3", 1, 0},
        {u"", 1, 0},
        {u"2000000", 0, 0},
        {u"-5", 1, 0},
    };
    for (const auto& c : sizes) {
        uint64_t bytes = 0;
        EXPECT_EQ(wv_parse_size(c.text, c.unit, &bytes), c.bytes != 0) << narrow(c.text);
        if (c.bytes) EXPECT_EQ(bytes, c.bytes) << narrow(c.text);
    }
}

TEST(ToolboxInput, FolderProblemsAreFoundAndNamed) {
    tfx::scratch s;
    ASSERT_TRUE(s.dir(u"ok"));
    ASSERT_TRUE(s.file(u"file.txt", 10));
    struct row {
        u16 dir;
        bool ok;
        const char* words;
    };
    std::vector<row> cases = {
        {s.path(u"ok"), true, ""},
        {u"", false, "请先"},
        {s.path(u"none"), false, "找不到"},
        {s.path(u"file.txt"), false, "不是文件夹"},
        {u"C:\\Program Files", false, "受保护"},
    };
    if (tfx::sim_backend()) {
        ASSERT_TRUE(s.dir(u"locked"));
        ASSERT_TRUE(tfx::inject(s.path(u"locked"), tfx::fault::list_denied));
        cases.push_back({s.path(u"locked"), false, "没有读取它的权限"});
        // Where a link leads counts, as in the console program.
        ASSERT_TRUE(tfx::make_junction(s.path(u"to system"), u"C:\\Windows\\System32"));
        cases.push_back({s.path(u"to system"), false, "受保护"});
    }
    for (const row& c : cases) {
        const uint32_t error = wv_folder_check(c.dir.c_str());
        EXPECT_EQ(error == 0, c.ok) << narrow(c.dir);
        char16_t text[512];
        wv_folder_problem_text(error, c.dir.c_str(), text, 512);
        EXPECT_TRUE(contains(text_of(text), c.words)) << text_of(text);
        if (!c.ok && !c.dir.empty())
            EXPECT_TRUE(contains(text_of(text), narrow(c.dir).c_str())) << text_of(text);
    }
}

namespace {

// A finished duplicate search made by hand: groups of copies with set times.
struct fake_dups {
    std::vector<wv_dup_candidate> cands;
    std::vector<wv_dup_group> groups;
    std::vector<uint32_t> members;
    wv_dup_job job{};
    fake_dups(const std::vector<std::vector<std::pair<const char16_t*, uint64_t>>>& spec) {
        for (const auto& g : spec) {
            groups.push_back({1000, uint32_t(members.size()), uint32_t(g.size())});
            for (const auto& [path, time] : g) {
                wv_dup_candidate c{};
                wv::str_copy(c.path, 1024, path);
                c.size = 1000;
                c.last_write = time;
                members.push_back(uint32_t(cands.size()));
                cands.push_back(c);
            }
        }
        job.cands = cands.data();
        job.cand_count = uint32_t(cands.size());
        job.groups = groups.data();
        job.group_count = uint32_t(groups.size());
        job.members = members.data();
        job.member_count = uint32_t(members.size());
    }
};

std::vector<int> marks_of(const wv_dup_marks& m) {
    return std::vector<int>(m.marked, m.marked + m.job->member_count);
}

} // namespace

TEST(ToolboxDups, NoGroupCanHaveAllItsCopiesMarked) {
    fake_dups d({{{u"C:\\b\\x", 30}, {u"C:\\A\\x", 10}, {u"C:\\c\\x", 20}},
                 {{u"C:\\z", 5}, {u"C:\\y", 6}}});
    wv_dup_marks m;
    ASSERT_TRUE(wv_dup_marks_init(&m, &d.job));
    EXPECT_TRUE(wv_dup_mark(&m, 0, 1));
    EXPECT_TRUE(wv_dup_mark(&m, 1, 1));
    EXPECT_FALSE(wv_dup_mark(&m, 2, 1)); // the last unmarked copy of its group
    EXPECT_TRUE(wv_dup_mark(&m, 3, 1));
    EXPECT_FALSE(wv_dup_mark(&m, 4, 1));
    EXPECT_EQ(marks_of(m), (std::vector<int>{1, 1, 0, 1, 0}));
    EXPECT_TRUE(wv_dup_mark(&m, 1, 0));
    EXPECT_TRUE(wv_dup_mark(&m, 2, 1)); // now 1 is kept
    uint64_t bytes = 0;
    EXPECT_EQ(wv_dup_marked(&m, &bytes), 3u);
    EXPECT_EQ(bytes, 3000u);
    EXPECT_EQ(wv_dup_wasted(&m), 3000u); // 2 extra copies of one group, 1 of the other

    // Quick choices keep exactly one copy of each group.
    const struct {
        wv_dup_keep rule;
        std::vector<int> want;
    } rules[] = {
        {WV_KEEP_NEWEST, {0, 1, 1, 1, 0}},
        {WV_KEEP_OLDEST, {1, 0, 1, 0, 1}},
        {WV_KEEP_FIRST_PATH, {1, 0, 1, 1, 0}}, // "C:\A\x" before "C:\b\x"; "C:\y"
        {WV_KEEP_ALL, {0, 0, 0, 0, 0}},
    };
    for (const auto& r : rules) {
        wv_dup_choose(&m, r.rule);
        EXPECT_EQ(marks_of(m), r.want) << int(r.rule);
    }
    // A removed copy leaves its group: a group of two with one removed has
    // no copy left to mark, and wastes nothing.
    m.outcome[4] = WV_COPY_REMOVED;
    EXPECT_FALSE(wv_dup_mark(&m, 3, 1));
    EXPECT_FALSE(wv_dup_mark(&m, 4, 1));
    EXPECT_EQ(wv_dup_wasted(&m), 2000u);
    wv_dup_choose(&m, WV_KEEP_NEWEST);
    EXPECT_EQ(marks_of(m), (std::vector<int>{0, 1, 1, 0, 0}));
    wv_dup_marks_free(&m);
}

TEST(ToolboxDups, SearchMarkAndRemoveKeepAChangedGroupWhole) {
    tfx::scratch s;
    const uint64_t size = k_mib + 10;
    for (const char16_t* n : {u"t\\a1", u"t\\x\\a2", u"t\\y\\a3"})
        ASSERT_TRUE(tfx::make_seeded_file(s.path(n), size, 7));
    for (const char16_t* n : {u"t\\b1", u"t\\x\\b2"})
        ASSERT_TRUE(tfx::make_seeded_file(s.path(n), size + 1, 8));
    ASSERT_TRUE(tfx::make_seeded_file(s.path(u"t\\unique"), size + 2, 9));
    wv_dup_job* j = wv_dup_job_new(s.path(u"t").c_str());
    ASSERT_NE(j, nullptr);
    run_task(&wv_dup_job_run, j);
    ASSERT_EQ(j->error, 0u);
    EXPECT_EQ(j->cand_count, 6u);
    ASSERT_EQ(j->group_count, 2u);
    EXPECT_EQ(j->groups[0].count, 2u); // larger size first: the b files
    EXPECT_EQ(j->groups[1].count, 3u);

    wv_dup_marks m;
    ASSERT_TRUE(wv_dup_marks_init(&m, j));
    wv_dup_choose(&m, WV_KEEP_FIRST_PATH); // keeps t\a1 and t\b1
    EXPECT_EQ(wv_dup_wasted(&m), 2 * size + (size + 1));
    // The kept b1 changes after the search: its group must stay whole.
    ASSERT_TRUE(tfx::patch_file(s.path(u"t\\b1"), size + 1, {1}));
    uint32_t member_of[8];
    wv_recycle_job* r = wv_dup_recycle_job_new(&m, member_of, 8);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->count, 5u); // every live copy of both groups
    run_task(&wv_recycle_job_run, r);
    for (uint32_t i = 0; i < r->count; ++i)
        if (!r->items[i].keep) m.outcome[member_of[i]] = r->items[i].outcome;
    EXPECT_EQ(r->removed, 2u);
    EXPECT_EQ(r->failed, 1u);
    for (const char16_t* n : {u"t\\a1", u"t\\b1", u"t\\x\\b2", u"t\\unique"})
        EXPECT_TRUE(tfx::exists(s.path(n))) << narrow(n);
    for (const char16_t* n : {u"t\\x\\a2", u"t\\y\\a3"}) EXPECT_FALSE(tfx::exists(s.path(n)));
    EXPECT_EQ(text_of(wv_recycle_words(WV_ERR_KEPT_GONE)), "保留的副本已变化，本组未移除");
    // What is left: the a group has one copy (no waste), b still two.
    EXPECT_EQ(wv_dup_wasted(&m), size + 1);
    wv_dup_marks_free(&m);
    wv_recycle_job_free(r);

    // A removal list in which a group has no copy to keep removes nothing of it.
    wv_recycle_job* all = wv_recycle_job_new(2);
    ASSERT_NE(all, nullptr);
    for (uint32_t i = 0; i < 2; ++i) {
        const u16 p = s.path(i ? u"t\\x\\b2" : u"t\\b1");
        wv::str_copy(all->items[i].path, 1024, p.c_str());
        all->items[i].size = size + 1 + (i ? 0 : 1);
        all->items[i].last_write = last_write(p);
        all->items[i].group = 0;
    }
    run_task(&wv_recycle_job_run, all);
    EXPECT_EQ(all->removed, 0u);
    EXPECT_TRUE(tfx::exists(s.path(u"t\\b1")) && tfx::exists(s.path(u"t\\x\\b2")));
    wv_recycle_job_free(all);
    wv_dup_job_free(j);
}

TEST(ToolboxShred, TheListRefusesWhatCannotBeShreddedAndTheRunSaysWhatHappened) {
    tfx::scratch s;
    ASSERT_TRUE(s.file(u"a.bin", 70000));
    ASSERT_TRUE(s.file(u"b.bin", 10));
    ASSERT_TRUE(s.file(u"ro.bin", 10));
    ASSERT_TRUE(s.dir(u"folder"));
    wv_shred_list l;
    ASSERT_TRUE(wv_shred_list_init(&l));
    EXPECT_EQ(wv_shred_list_add(&l, s.path(u"a.bin").c_str()), 0u);
    EXPECT_EQ(wv_shred_list_add(&l, s.path(u"b.bin").c_str()), 0u);
    EXPECT_EQ(wv_shred_list_add(&l, s.path(u"ro.bin").c_str()), 0u);
    EXPECT_EQ(wv_shred_list_add(&l, s.path(u"A.BIN").c_str()), WV_SHRED_DUPLICATE);
    EXPECT_EQ(wv_shred_list_add(&l, s.path(u"folder").c_str()), WV_SHRED_NOT_FILE);
    EXPECT_EQ(wv_shred_list_add(&l, s.path(u"none").c_str()), os::error_file_not_found);
    EXPECT_EQ(wv_shred_list_add(&l, u"C:\\Program Files\\x.exe"), WV_ERR_PROTECTED);
    ASSERT_EQ(l.count, 3u);
    EXPECT_EQ(l.items[0].size, 70000u);
    // Made read-only after it was listed.
    ASSERT_TRUE(os::set_file_attributes(s.path(u"ro.bin").c_str(), os::file_attribute_readonly));

    // Asked to stop before it began: nothing is touched (the stop is read
    // before every file).
    wv_shred_job* none = wv_shred_job_new(&l, 3);
    ASSERT_NE(none, nullptr);
    run_task(
        [](wv_task* task) {
            task->stop.store(1);
            wv_shred_job_run(task);
        },
        none);
    EXPECT_EQ(none->done, 0u);
    EXPECT_EQ(none->stopped, 1);
    EXPECT_TRUE(tfx::exists(s.path(u"a.bin")) && tfx::exists(s.path(u"b.bin")));
    wv_shred_job_free(none);

    wv_shred_job* j = wv_shred_job_new(&l, 3);
    ASSERT_NE(j, nullptr);
    run_task(&wv_shred_job_run, j);
    EXPECT_EQ(j->items[0].outcome, WV_SHREDDED);
    EXPECT_EQ(j->items[2].outcome, WV_SHRED_READ_ONLY);
    EXPECT_FALSE(tfx::exists(s.path(u"a.bin")));
    EXPECT_TRUE(tfx::exists(s.path(u"ro.bin")));
    EXPECT_EQ(text_of(wv_shred_words(j->items[0].outcome)), "粉碎完成");
    EXPECT_EQ(text_of(wv_shred_words(j->items[2].outcome)), "只读文件，未粉碎");
    os::set_file_attributes(s.path(u"ro.bin").c_str(), 0);
    wv_shred_job_free(j);

    char16_t text[512];
    wv_shred_confirm_text(2, 70010, 3, text, 512);
    const std::string c = text_of(text);
    EXPECT_TRUE(contains(c, "2 个文件") && contains(c, "覆盖 3 次") && contains(c, "无法恢复") &&
                contains(c, "固态硬盘"))
        << c;
    wv_shred_list_free(&l);
}

TEST(ToolboxTexts, StartupSourcesAndToggleOutcomes) {
    wv_startup_item it{};
    wv::str_copy(it.name, 256, u"Updater");
    const struct {
        uint32_t source;
        os::hkey root;
        int32_t view;
        const char* want;
    } sources[] = {
        {WV_STARTUP_RUN, os::hkey_current_user, 64, "当前用户 Run"},
        {WV_STARTUP_RUN, os::hkey_local_machine, 64, "所有用户 Run"},
        {WV_STARTUP_RUN, os::hkey_local_machine, 32, "所有用户 Run（32 位）"},
        {WV_STARTUP_RUNONCE, os::hkey_current_user, 64, "RunOnce"},
        {WV_STARTUP_FOLDER, nullptr, 0, "启动文件夹"},
    };
    for (const auto& c : sources) {
        it.source = c.source, it.root = c.root, it.view = c.view;
        EXPECT_EQ(text_of(wv_startup_source_text(&it)), c.want);
    }
    const struct {
        int ok;
        uint32_t enabled, error;
        const char* words;
    } outcomes[] = {
        {1, 0, 0, "已禁用“Updater”"},
        {1, 1, 0, "已启用“Updater”"},
        {0, 1, os::error_not_supported, "RunOnce"},
        {0, 1, os::error_access_denied, "管理员权限"},
        {0, 1, os::error_file_not_found, "已不存在"},
        {0, 1, 1234, "系统错误 1234"},
    };
    for (const auto& c : outcomes) {
        it.enabled = c.enabled, it.last_error = c.error;
        char16_t text[512];
        wv_startup_toggle_text(&it, c.ok, text, 512);
        EXPECT_TRUE(contains(text_of(text), c.words)) << text_of(text);
    }
    char16_t note[512];
    wv_startup_unreadable(note, 512);
    EXPECT_EQ(text_of(note), "");
    if (tfx::sim_backend()) {
        ASSERT_TRUE(tfx::reg_deny(os::hkey_local_machine,
                                  u"Software\\Microsoft\\Windows\\CurrentVersion\\Run"));
        wv_startup_unreadable(note, 512);
        EXPECT_TRUE(contains(text_of(note), "无法读取“所有用户 Run”")) << text_of(note);
    }
}

TEST(ToolboxTexts, SystemCommandsSplitIntoTheSystemProgramAndTheirEndsInWords) {
    char16_t program[64], params[256], path[1024];
    ASSERT_TRUE(wv_syscmd_split(u"dism.exe /Online /Cleanup-Image /StartComponentCleanup", program,
                                64, params, 256));
    EXPECT_EQ(narrow(program), "dism.exe");
    EXPECT_EQ(narrow(params), "/Online /Cleanup-Image /StartComponentCleanup");
    ASSERT_TRUE(wv_syscmd_split(u"cleanmgr.exe", program, 64, params, 256));
    EXPECT_EQ(narrow(params), "");
    EXPECT_FALSE(wv_syscmd_split(u"   ", program, 64, params, 256));
    ASSERT_TRUE(wv_syscmd_program_path(u"C:\\Windows\\System32", u"dism.exe", path, 1024));
    EXPECT_EQ(narrow(path), "C:\\Windows\\System32\\dism.exe");
    EXPECT_FALSE(wv_syscmd_program_path(u"C:\\Windows\\System32", u"..\\x.exe", path, 1024));
    EXPECT_FALSE(wv_syscmd_program_path(u"C:\\Windows\\System32", u"D:x.exe", path, 1024));

    const struct {
        uint32_t code;
        const char* words;
    } ends[] = {{0, "已完成（退出代码 0）"},
                {3010, "重新启动电脑后生效"},
                {740, "管理员权限"},
                {87, "退出代码 87（0x00000057）"},
                {0x800F0906u, "0x800F0906"}};
    for (const auto& e : ends) {
        char16_t text[512];
        wv_syscmd_exit_text(e.code, text, 512);
        EXPECT_TRUE(contains(text_of(text), e.words)) << text_of(text);
    }
    char16_t text[512];
    wv_syscmd_start_error_text(1223, u"dism.exe", text, 512);
    EXPECT_TRUE(contains(text_of(text), "已取消")) << text_of(text);
    wv_syscmd_start_error_text(os::error_file_not_found, u"dism.exe", text, 512);
    EXPECT_TRUE(contains(text_of(text), "找不到程序“dism.exe”")) << text_of(text);

    const struct {
        uint64_t ft;
        const char* want;
    } dates[] = {{0, "1601-01-01 00:00"},
                 {0x01DC7A1E2B400000ull, "2025-12-31 06:24"},
                 {133536816000000000ull, "2024-02-29 12:00"}};
    for (const auto& d : dates) {
        wv_filetime_text(d.ft, text, 512);
        EXPECT_EQ(narrow(text), d.want);
    }
    wv_tool_progress p{};
    p.folders = 12, p.files = 3456, p.bytes = 1536;
    wv_progress_text(WV_PHASE_SEARCH, &p, text, 512);
    EXPECT_EQ(narrow(text), "正在查找：已查看 12 个文件夹、3456 个文件，共 1.5 KB");
    wv_tool_progress table{};
    table.bytes = 3 << 20, table.bytes_total = 12 << 20;
    wv_progress_text(WV_PHASE_SEARCH, &table, text, 512);
    EXPECT_EQ(narrow(text), "正在读取文件表：3.0 MB / 12.0 MB");
}
