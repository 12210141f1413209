// welvo-cli's commands over the engine, on a planted profile: what each
// reports (the JSON read back by a real parser), what it changes on disk and
// in the registry, and its exit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <regex>

#include "catalogue/catalogue.h"
#include "cli_support.h"
#include "places/places.h"
#include "tools/jobs.h"
#include "tools/tools.h"
#include "whitelist/options.h"

using namespace clitest;

namespace {

// The four categories the tests plant: two start checked, two do not (a
// cookie row, and a caution row).
const u16 k_only = u"sys_temp_user,chrome_cache,chrome_cookie,npm_cache";

class CliCommands : public testing::Test {
  protected:
    void SetUp() override {
        const u16 profile = s.path(u"Ann");
        temp = profile + u"\\Temp";
        local = profile + u"\\Local";
        roaming = profile + u"\\Roaming";
        for (const u16& d : {temp, local, roaming}) ASSERT_TRUE(tfx::make_dirs(d));
        guards.emplace_back(new tfx::env_guard(u"TEMP", temp));
        guards.emplace_back(new tfx::env_guard(u"TMP", temp));
        guards.emplace_back(new tfx::env_guard(u"LOCALAPPDATA", local));
        guards.emplace_back(new tfx::env_guard(u"APPDATA", roaming));
        guards.emplace_back(new tfx::env_guard(u"USERPROFILE", profile));
        const u16 chrome = local + u"\\Google\\Chrome\\User Data\\Default";
        a_tmp = temp + u"\\a.tmp";
        b_log = temp + u"\\sub\\b.log";
        cache = chrome + u"\\Cache\\data_1";
        cookies = chrome + u"\\Cookies";
        npm = roaming + u"\\npm-cache\\x.tgz";
        ASSERT_TRUE(tfx::make_dirs(temp + u"\\sub"));
        ASSERT_TRUE(tfx::make_dirs(chrome + u"\\Cache"));
        ASSERT_TRUE(tfx::make_dirs(roaming + u"\\npm-cache"));
        ASSERT_TRUE(tfx::make_file(a_tmp, 100));
        ASSERT_TRUE(tfx::make_file(b_log, 200));
        ASSERT_TRUE(tfx::make_file(cache, 300));
        ASSERT_TRUE(tfx::make_file(cookies, 50));
        ASSERT_TRUE(tfx::make_file(npm, 400));
        // Junk to be cleaned is older than a day (the temporary-file rows
        // keep younger files).
        for (const u16& p : {a_tmp, b_log, cache, cookies, npm}) ASSERT_TRUE(tfx::age(p, 8 * 24));
        ini = s.path(u"welvo.ini");
    }

    // Every command that reads the whitelist gets the test's own file.
    std::vector<u16> with_ini(std::vector<u16> args) const {
        args.push_back(u"--ini");
        args.push_back(ini);
        return args;
    }
    std::vector<u16> checked() const { return {a_tmp, b_log, cache}; }
    std::vector<u16> unchecked() const { return {cookies, npm}; }

    tfx::scratch s;
    std::vector<std::unique_ptr<tfx::env_guard>> guards;
    u16 temp, local, roaming, ini;
    u16 a_tmp, b_log, cache, cookies, npm;
};

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(CliList, TellsTheCatalogueWithTheEnginesDefaults) {
    const result r = run({u"list", u"--json"});
    ASSERT_EQ(r.code, WV_EXIT_OK) << r.err;
    ASSERT_FALSE(r.doc.is_discarded()) << r.out;
    EXPECT_FALSE(r.mixed);
    const json& cats = r.doc["categories"];
    ASSERT_EQ(cats.size(), wv_apps_count());
    size_t templates = 0;
    std::map<std::string, bool> checked;
    for (uint32_t i = 0; i < wv_apps_count(); ++i) {
        const wv_app* app = wv_apps_get(i);
        EXPECT_EQ(cats[i]["id"], u8(app->id));
        EXPECT_EQ(cats[i]["name"], u8(app->name));
        EXPECT_EQ(cats[i]["risk"], app->risk);
        templates += cats[i]["templates"].size();
        checked[cats[i]["id"]] = cats[i]["checked_by_default"];
    }
    EXPECT_EQ(templates, 113u);
    EXPECT_EQ(cats[3]["templates"][1], "%WINDIR%\\System32\\winevt\\Logs");
    EXPECT_TRUE(checked["sys_temp_user"]);
    EXPECT_TRUE(checked["chrome_cache"]);
    for (const char* id : {"chrome_cookie", "edge_history", "wechat_recv", "qq_recv",
                           "sys_prefetch", "npm_cache", "docker_cache"})
        EXPECT_FALSE(checked[id]) << id;

    const result text = run({u"list"});
    EXPECT_EQ(text.code, WV_EXIT_OK);
    EXPECT_TRUE(has(text.out, "sys_temp_user")) << text.out;
    EXPECT_TRUE(has(text.out, "用户临时文件 %TEMP%"));
    EXPECT_TRUE(has(text.out, "    %LOCALAPPDATA%\\Google\\Chrome\\User Data\\*\\Cookies\n"));
}

TEST_F(CliCommands, ScanReportsWhatTheEngineFoundWithTheCheckMarks) {
    const result r = run(with_ini({u"scan", u"--only", k_only, u"--files", u"--json"}));
    ASSERT_EQ(r.code, WV_EXIT_OK) << r.err;
    ASSERT_FALSE(r.doc.is_discarded()) << r.out;
    const json& cats = r.doc["categories"];
    ASSERT_EQ(cats.size(), 4u) << r.out;
    const char* ids[] = {"sys_temp_user", "chrome_cache", "chrome_cookie", "npm_cache"};
    const uint64_t files[] = {2, 1, 1, 1}, bytes[] = {300, 300, 50, 400};
    std::map<u16, bool> marks;
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(cats[i]["id"], ids[i]);
        EXPECT_EQ(cats[i]["name"], u8(wv_apps_find(tfx::u(ids[i]).c_str())->name));
        EXPECT_EQ(cats[i]["files"], files[i]);
        EXPECT_EQ(cats[i]["bytes"], bytes[i]);
        EXPECT_EQ(cats[i]["truncated"], false);
        EXPECT_EQ(cats[i]["risk"], i == 3 ? 1 : 0);
        for (const json& it : cats[i]["items"]) marks[wv_cli_from_utf8(it["path"])] = it["checked"];
    }
    ASSERT_EQ(marks.size(), 5u);
    for (const u16& p : checked()) EXPECT_TRUE(marks[p]) << u8(p);
    for (const u16& p : unchecked()) EXPECT_FALSE(marks[p]) << u8(p);

    // Without --files: the figures only.
    const result brief = run(with_ini({u"scan", u"--only", k_only, u"--json"}));
    ASSERT_EQ(brief.code, WV_EXIT_OK);
    EXPECT_FALSE(brief.doc["categories"][0].contains("items"));

    const result text = run(with_ini({u"scan", u"--only", k_only}));
    ASSERT_EQ(text.code, WV_EXIT_OK);
    EXPECT_TRUE(has(text.out, "共 5 个文件，1.0 KB；已勾选 3 个文件，预计可释放 600 B。"))
        << text.out;
}

TEST_F(CliCommands, CleanWithoutYesRemovesNothing) {
    const result j = run(with_ini({u"clean", u"--to", u"permanent", u"--only", k_only, u"--json"}));
    ASSERT_EQ(j.code, WV_EXIT_OK) << j.err;
    EXPECT_EQ(j.doc["dry_run"], true);
    EXPECT_EQ(j.doc["mode"], "permanent");
    EXPECT_EQ(j.doc["removed"], 3);
    EXPECT_EQ(j.doc["freed_bytes"], 600);
    EXPECT_TRUE(j.doc["failed"].is_array() && j.doc["failed"].empty());

    const result t = run(with_ini({u"clean", u"--to", u"recycle", u"--only", k_only}));
    ASSERT_EQ(t.code, WV_EXIT_OK);
    EXPECT_TRUE(has(t.out, "试运行")) << t.out;
    for (const u16& p : checked()) EXPECT_TRUE(has(t.out, u8(p))) << u8(p);
    for (const u16& p : unchecked()) EXPECT_FALSE(has(t.out, u8(p))) << u8(p);
    EXPECT_TRUE(has(t.out, "共 3 个文件，600 B。"));

    for (const u16& p : checked()) EXPECT_TRUE(tfx::exists(p)) << u8(p);
    for (const u16& p : unchecked()) EXPECT_TRUE(tfx::exists(p)) << u8(p);
}

// The dry run's figures, per category and in total, are what the clean
// with --yes then reports.
TEST_F(CliCommands, DryRunJsonTellsPerCategoryWhatTheCleanThenDoes) {
    const std::vector<u16> args = {u"clean", u"--to", u"permanent", u"--only", k_only, u"--json"};
    const result dry = run(with_ini(args));
    ASSERT_EQ(dry.code, WV_EXIT_OK) << dry.err;
    std::vector<u16> yes = args;
    yes.push_back(u"--yes");
    const result done = run(with_ini(yes));
    ASSERT_EQ(done.code, WV_EXIT_OK) << done.err;
    using figures = std::map<std::string, std::pair<uint64_t, uint64_t>>;
    auto per_category = [](const json& doc) {
        figures f;
        for (const json& c : doc["categories"])
            f[c["id"]] = {c["removed"].get<uint64_t>(), c["freed_bytes"].get<uint64_t>()};
        return f;
    };
    const figures want = {{"sys_temp_user", {2, 300}}, {"chrome_cache", {1, 300}}};
    EXPECT_EQ(per_category(dry.doc), want) << dry.out;
    EXPECT_EQ(per_category(done.doc), want) << done.out;
    EXPECT_EQ(dry.doc["removed"], done.doc["removed"]);
    EXPECT_EQ(dry.doc["freed_bytes"], done.doc["freed_bytes"]);
}

// A community id the rules file in use does not hold is a usage error like
// any other: the line, then the usage.
TEST_F(CliCommands, AnUnknownCommunityIdIsAUsageError) {
    const std::string rules = "[Some App Cache *]\r\n"
                              "FileKey1=%LocalAppData%\\SomeApp|*.tmp\r\n";
    // Where the rules file is read from: the data folder, which the real
    // backend takes from the system, not from the environment.
    const u16 own = s.path(u"Welvo");
    ASSERT_TRUE(
        tfx::write_file(own + u"\\winapp2.ini", std::vector<uint8_t>(rules.begin(), rules.end())));
    wv_places_set_data_folder(own.c_str());
    struct reset {
        ~reset() { wv_places_set_data_folder(nullptr); }
    } at_end;
    for (const char16_t* command : {u"scan", u"clean"}) {
        std::vector<u16> args = {command, u"--only", u"winapp2:Nope"};
        if (command == std::u16string(u"clean")) args.insert(args.end(), {u"--to", u"recycle"});
        const result r = run(with_ini(args));
        EXPECT_EQ(r.code, WV_EXIT_USAGE) << u8(command);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("welvo-cli: 未知的类别：winapp2:Nope", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("\n\n用法：\n"), std::string::npos) << r.err;
    }
}

TEST_F(CliCommands, CleanWithYesRemovesExactlyTheDefaultCheckedFiles) {
    for (const char16_t* mode : {u"permanent", u"recycle"}) {
        const result r =
            run(with_ini({u"clean", u"--to", mode, u"--only", k_only, u"--yes", u"--json"}));
        ASSERT_EQ(r.code, WV_EXIT_OK) << u8(mode) << r.err << r.out;
        EXPECT_EQ(r.doc["dry_run"], false);
        EXPECT_EQ(r.doc["mode"], u8(mode));
        EXPECT_EQ(r.doc["removed"], 3);
        EXPECT_EQ(r.doc["freed_bytes"], 600);
        EXPECT_TRUE(r.doc["failed"].empty()) << r.out;
        for (const u16& p : checked()) EXPECT_FALSE(tfx::exists(p)) << u8(p);
        for (const u16& p : unchecked()) EXPECT_TRUE(tfx::exists(p)) << u8(p);
        // The same files again for the other mode.
        ASSERT_TRUE(tfx::make_file(a_tmp, 100) && tfx::make_file(b_log, 200) &&
                    tfx::make_file(cache, 300));
        for (const u16& p : checked()) ASSERT_TRUE(tfx::age(p, 8 * 24));
    }
    const result again =
        run(with_ini({u"clean", u"--to", u"permanent", u"--only", u"npm_cache", u"--yes"}));
    EXPECT_EQ(again.code, WV_EXIT_OK);
    EXPECT_TRUE(has(again.out, "没有需要清理的文件")) << again.out;
    EXPECT_TRUE(tfx::exists(npm));
}

TEST_F(CliCommands, IncludeUncheckedTakesEveryFileOfTheNamedCategoriesOnly) {
    const result r =
        run(with_ini({u"clean", u"--to", u"recycle", u"--only", u"chrome_cookie,npm_cache",
                      u"--include-unchecked", u"--yes", u"--json"}));
    ASSERT_EQ(r.code, WV_EXIT_OK) << r.err << r.out;
    EXPECT_EQ(r.doc["removed"], 2);
    EXPECT_EQ(r.doc["freed_bytes"], 450);
    for (const u16& p : unchecked()) EXPECT_FALSE(tfx::exists(p)) << u8(p);
    for (const u16& p : checked()) EXPECT_TRUE(tfx::exists(p)) << u8(p);
}

TEST_F(CliCommands, FilesThatStayAreListedWithTheirReasonAndExitOne) {
    // Held open without sharing, as a running program holds its log.
    os::handle h = os::create_file(a_tmp.c_str(), os::generic_read, 0, os::open_existing, 0);
    ASSERT_NE(h, os::invalid_handle);
    const result j = run(with_ini(
        {u"clean", u"--to", u"permanent", u"--only", u"sys_temp_user", u"--yes", u"--json"}));
    const result t =
        run(with_ini({u"clean", u"--to", u"permanent", u"--only", u"sys_temp_user", u"--yes"}));
    os::close_handle(h);
    ASSERT_EQ(j.code, WV_EXIT_FAILED) << j.err;
    EXPECT_EQ(j.doc["removed"], 1);
    EXPECT_EQ(j.doc["freed_bytes"], 200);
    ASSERT_EQ(j.doc["failed"].size(), 1u) << j.out;
    EXPECT_EQ(j.doc["failed"][0]["path"], u8(a_tmp));
    EXPECT_EQ(j.doc["failed"][0]["error"], os::error_sharing_violation);
    EXPECT_TRUE(has(j.doc["failed"][0]["reason"], "其他程序使用")) << j.out;
    // Nobody the Restart Manager could name (Wine's always answers so): the
    // item is as it always was.
    EXPECT_FALSE(j.doc["failed"][0].contains("held_by")) << j.out;
    EXPECT_EQ(t.code, WV_EXIT_FAILED);
    EXPECT_TRUE(has(t.out, "正在使用")) << t.out;
    EXPECT_TRUE(has(t.out, u8(a_tmp)));
    EXPECT_TRUE(tfx::exists(a_tmp));
    EXPECT_FALSE(tfx::exists(b_log));
}

// Who held a file that stayed, as the Restart Manager names them: in the
// JSON and in the text; when the Restart Manager fails, as before.
TEST_F(CliCommands, FilesInUseNameWhoHeldThem) {
    TFX_SIM_ONLY("Wine's Restart Manager is a stub that names nobody; the simulated machine's "
                 "processes hold files");
    ASSERT_TRUE(tfx::inject(a_tmp, tfx::fault::in_use));
    ASSERT_TRUE(tfx::add_process({777, 1, u"notepad.exe", u"记事本", {a_tmp}}));
    const result j = run(with_ini(
        {u"clean", u"--to", u"permanent", u"--only", u"sys_temp_user", u"--yes", u"--json"}));
    ASSERT_EQ(j.code, WV_EXIT_FAILED) << j.err;
    ASSERT_EQ(j.doc["failed"].size(), 1u) << j.out;
    const json& held = j.doc["failed"][0]["held_by"];
    ASSERT_EQ(held.size(), 1u) << j.out;
    EXPECT_EQ(held[0]["name"], "记事本");
    EXPECT_EQ(held[0]["image"], "notepad.exe");
    EXPECT_EQ(held[0]["pid"], 777);
    EXPECT_EQ(tfx::restart_manager_sessions(), 0u); // ended

    ASSERT_TRUE(tfx::make_file(b_log, 200) && tfx::age(b_log, 8 * 24));
    const result t =
        run(with_ini({u"clean", u"--to", u"permanent", u"--only", u"sys_temp_user", u"--yes"}));
    EXPECT_TRUE(has(t.out, "占用它的程序：记事本（notepad.exe，进程 777）")) << t.out;

    ASSERT_TRUE(tfx::set_restart_manager_failure(5));
    const result f = run(with_ini(
        {u"clean", u"--to", u"permanent", u"--only", u"sys_temp_user", u"--yes", u"--json"}));
    ASSERT_EQ(f.doc["failed"].size(), 1u) << f.out;
    EXPECT_EQ(f.doc["failed"][0]["error"], os::error_sharing_violation);
    EXPECT_FALSE(f.doc["failed"][0].contains("held_by")) << f.out;
}

// A running program's files count as unchecked in the console too: named in
// "running", left by a clean, taken with --even-if-running.
TEST_F(CliCommands, RunningProgramsFilesStayUnlessAskedFor) {
    TFX_SIM_ONLY("the process table is the simulated machine's; win.cli_exe starts a stand-in "
                 "chrome.exe under Wine");
    ASSERT_TRUE(tfx::add_process({900, 1, u"chrome.exe", u"Google Chrome", {}}));
    result r =
        run(with_ini({u"scan", u"--only", u"chrome_cache,sys_temp_user", u"--files", u"--json"}));
    ASSERT_EQ(r.code, WV_EXIT_OK) << r.err;
    for (const json& c : r.doc["categories"]) {
        const bool chrome = c["id"] == "chrome_cache";
        EXPECT_EQ(c["running"], chrome ? json::array({"chrome.exe"}) : json::array()) << r.out;
        for (const json& f : c["items"]) EXPECT_EQ(f["checked"], !chrome) << r.out;
    }
    r = run(with_ini({u"scan", u"--only", u"chrome_cache"}));
    EXPECT_TRUE(has(r.out, "Chrome 缓存（chrome.exe 正在运行）")) << r.out;

    r = run(with_ini({u"clean", u"--to", u"permanent", u"--only", u"chrome_cache"}));
    EXPECT_TRUE(has(r.out, "--even-if-running")) << r.out;
    r = run(with_ini(
        {u"clean", u"--to", u"permanent", u"--only", u"chrome_cache", u"--yes", u"--json"}));
    ASSERT_EQ(r.code, WV_EXIT_OK) << r.err;
    EXPECT_EQ(r.doc["removed"], 0);
    ASSERT_EQ(r.doc["categories"].size(), 1u) << r.out;
    EXPECT_EQ(r.doc["categories"][0]["running"], json::array({"chrome.exe"}));
    EXPECT_TRUE(tfx::exists(cache));

    r = run(with_ini({u"clean", u"--to", u"permanent", u"--only", u"chrome_cache",
                      u"--even-if-running", u"--yes", u"--json"}));
    ASSERT_EQ(r.code, WV_EXIT_OK) << r.err;
    EXPECT_EQ(r.doc["removed"], 1);
    EXPECT_FALSE(tfx::exists(cache));
}

// Temporary files younger than a day count as unchecked and say so.
TEST_F(CliCommands, RecentTemporaryFilesStay) {
    const u16 fresh = temp + u"\\installer.tmp";
    ASSERT_TRUE(tfx::make_file(fresh, 9) && tfx::age(fresh, 1));
    result r = run(with_ini({u"scan", u"--only", u"sys_temp_user", u"--files", u"--json"}));
    ASSERT_EQ(r.code, WV_EXIT_OK) << r.err;
    for (const json& f : r.doc["categories"][0]["items"]) {
        const bool young = f["path"] == u8(fresh);
        EXPECT_EQ(f["recent"], young) << r.out;
        EXPECT_EQ(f["checked"], !young) << r.out;
    }
    r = run(with_ini({u"scan", u"--only", u"sys_temp_user", u"--files"}));
    EXPECT_TRUE(has(r.out, u8(fresh) + "  （24 小时内）")) << r.out;
    r = run(with_ini({u"clean", u"--to", u"permanent", u"--only", u"sys_temp_user", u"--yes"}));
    EXPECT_EQ(r.code, WV_EXIT_OK) << r.err;
    EXPECT_TRUE(tfx::exists(fresh));
    EXPECT_FALSE(tfx::exists(a_tmp));
}

// The shredder refuses a file of the Windows folder (exit 3, the file as it
// was), but not one in the catalogue's own places there; the finders still
// list such files.
TEST_F(CliCommands, ShredRefusesTheWindowsFolder) {
    char16_t dir[1024];
    const uint32_t n = os::get_system_windows_directory(dir, 1024);
    ASSERT_TRUE(n > 0 && n < 1024);
    const u16 windows = dir;
    const u16 root_file = windows + u"\\welvo-shred-test.ini";
    const u16 temp_file = windows + u"\\Temp\\welvo-shred-test.tmp";
    ASSERT_TRUE(tfx::write_file(root_file, {'[', 'a', ']', '\r', '\n'}));
    ASSERT_TRUE(tfx::make_file(temp_file, 4));
    struct cleanup {
        u16 a, b;
        ~cleanup() {
            os::delete_file(a.c_str());
            os::delete_file(b.c_str());
        }
    } gone{root_file, temp_file};
    result r = run({u"shred", root_file, u"--yes"});
    EXPECT_EQ(r.code, WV_EXIT_CANNOT_START) << r.out;
    EXPECT_TRUE(has(r.err, "Windows 文件夹")) << r.err;
    EXPECT_EQ(tfx::read_all(root_file), (std::vector<uint8_t>{'[', 'a', ']', '\r', '\n'}));
    r = run({u"shred", temp_file, u"--yes"});
    EXPECT_EQ(r.code, WV_EXIT_OK) << r.err;
    EXPECT_FALSE(tfx::exists(temp_file));
}

TEST_F(CliCommands, InterruptBeforeTheCleanRemovesNothing) {
    fake_io io;
    io.interrupt = 1;
    const result r =
        run(with_ini({u"clean", u"--to", u"permanent", u"--only", k_only, u"--yes"}), &io);
    EXPECT_EQ(r.code, WV_EXIT_FAILED);
    EXPECT_TRUE(has(r.err, "已中断")) << r.err;
    for (const u16& p : checked()) EXPECT_TRUE(tfx::exists(p)) << u8(p);
}

TEST_F(CliCommands, WhitelistKeepsItsFileAndTheScanHonoursIt) {
    const u16 sub = temp + u"\\sub";
    result r = run(with_ini({u"whitelist", u"add", sub}));
    ASSERT_EQ(r.code, WV_EXIT_OK) << r.err;
    EXPECT_TRUE(has(r.out, "已加入白名单")) << r.out;
    EXPECT_TRUE(tfx::exists(ini));
    r = run(with_ini({u"whitelist", u"add", sub + u"\\deeper"}));
    EXPECT_EQ(r.code, WV_EXIT_OK);
    EXPECT_TRUE(has(r.out, "已在白名单中")) << r.out;
    // A relative path is stored as the full path it stands for.
    fake_io io;
    io.cwd = s.root();
    r = run(with_ini({u"whitelist", u"add", u"rel\\dir"}), &io);
    EXPECT_EQ(r.code, WV_EXIT_OK);
    r = run(with_ini({u"whitelist", u"list"}));
    EXPECT_EQ(r.out, u8(sub) + "\n" + u8(s.root()) + "\\rel\\dir\n");

    r = run(with_ini({u"scan", u"--only", u"sys_temp_user", u"--files", u"--json"}));
    ASSERT_EQ(r.code, WV_EXIT_OK);
    ASSERT_EQ(r.doc["categories"][0]["items"].size(), 1u) << r.out;
    EXPECT_EQ(r.doc["categories"][0]["items"][0]["path"], u8(a_tmp));

    const u16 exported = s.path(u"list.txt");
    r = run(with_ini({u"whitelist", u"export", exported}));
    EXPECT_EQ(r.code, WV_EXIT_OK);
    r = run(with_ini({u"whitelist", u"remove", sub}));
    EXPECT_EQ(r.code, WV_EXIT_OK);
    r = run(with_ini({u"whitelist", u"remove", sub}));
    EXPECT_EQ(r.code, WV_EXIT_CANNOT_START);
    EXPECT_EQ(r.out, "");
    r = run(with_ini({u"whitelist", u"import", exported}));
    EXPECT_EQ(r.code, WV_EXIT_OK);
    EXPECT_TRUE(has(r.out, "已导入 1 项，1 项已在白名单中，白名单共 2 项")) << r.out;
    r = run(with_ini({u"whitelist", u"list"}));
    EXPECT_EQ(r.out, u8(s.root()) + "\\rel\\dir\n" + u8(sub) + "\n");
}

// The rows scanned only when asked for follow the options in the settings
// file, which every command reads afresh; a row named in --only is scanned
// whatever they say.
TEST_F(CliCommands, OptionalRowsFollowTheSettingsUnlessNamed) {
    const u16 pip = local + u"\\pip\\cache\\w.whl", docker = local + u"\\Docker\\log\\d.log";
    ASSERT_TRUE(tfx::make_dirs(local + u"\\pip\\cache") &&
                tfx::make_dirs(local + u"\\Docker\\log"));
    ASSERT_TRUE(tfx::make_file(pip, 10) && tfx::make_file(docker, 20));
    const std::vector<std::string> optional = {"npm_cache", "pip_cache", "docker_cache"};
    auto is_optional = [&](const std::string& id) {
        return std::find(optional.begin(), optional.end(), id) != optional.end();
    };
    auto optional_found = [&](const result& r) {
        std::vector<std::string> ids;
        for (const json& c : r.doc["categories"])
            if (is_optional(c["id"])) ids.push_back(c["id"]);
        return ids;
    };
    const struct {
        bool packages, docker;
        std::vector<std::string> ids;
    } cases[] = {
        {false, false, {}},
        {true, false, {"npm_cache", "pip_cache"}},
        {false, true, {"docker_cache"}},
        {true, true, {"npm_cache", "pip_cache", "docker_cache"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "packages " << c.packages << ", docker " << c.docker);
        ASSERT_EQ(wv_options_write(ini.c_str(), {WV_CLEAN_MODE_RECYCLE, c.packages, c.docker}), 0u);
        const result r = run(with_ini({u"scan", u"--json"}));
        ASSERT_EQ(r.code, WV_EXIT_OK) << r.err;
        EXPECT_EQ(optional_found(r), c.ids) << r.out;
        const result l = run(with_ini({u"list", u"--json"}));
        ASSERT_EQ(l.code, WV_EXIT_OK) << l.err;
        for (const json& cat : l.doc["categories"]) {
            const std::string id = cat["id"];
            EXPECT_EQ(cat["opt_in"], is_optional(id)) << id;
            const bool scanned =
                !is_optional(id) || std::find(c.ids.begin(), c.ids.end(), id) != c.ids.end();
            EXPECT_EQ(cat["scanned"], scanned) << id;
        }
    }
    ASSERT_EQ(wv_options_write(ini.c_str(), wv_options{}), 0u);
    const result named = run(with_ini({u"scan", u"--only", u"pip_cache,docker_cache", u"--json"}));
    ASSERT_EQ(named.code, WV_EXIT_OK) << named.err;
    EXPECT_EQ(optional_found(named), (std::vector<std::string>{"pip_cache", "docker_cache"}));
}

// A trailing separator and an import with lines it cannot take: each says
// what happened.
TEST_F(CliCommands, WhitelistProblemsAreToldAndStopACleanNotTheUser) {
    result r = run(with_ini({u"whitelist", u"add", temp + u"\\sub\\"}));
    ASSERT_EQ(r.code, WV_EXIT_OK) << r.err;
    EXPECT_TRUE(has(r.out, "已加入白名单：" + u8(temp) + "\\sub\n")) << r.out;
    r = run(with_ini(
        {u"clean", u"--to", u"permanent", u"--only", u"sys_temp_user", u"--yes", u"--json"}));
    ASSERT_EQ(r.code, WV_EXIT_OK) << r.err;
    EXPECT_FALSE(tfx::exists(a_tmp));
    EXPECT_TRUE(tfx::exists(b_log)); // protected by the entry with its trailing '\'
    ASSERT_EQ(r.doc["categories"].size(), 1u) << r.out;
    EXPECT_EQ(r.doc["categories"][0]["id"], "sys_temp_user");
    EXPECT_EQ(r.doc["categories"][0]["removed"], 1);
    EXPECT_EQ(r.doc["categories"][0]["freed_bytes"], 100);
    EXPECT_EQ(r.doc["categories"][0]["more_remain"], 0);

    const u16 list = s.path(u"list.txt");
    ASSERT_TRUE(tfx::write_file(list, {'D', ':',  '\\', 'a',  '\n', 'r',  'e', 'l', '\n', 'D',
                                       ':', '\\', 'a',  '\\', 'b',  '\n', 'E', ':', '\\', 'c'}));
    r = run(with_ini({u"whitelist", u"import", list}));
    EXPECT_EQ(r.code, WV_EXIT_FAILED);
    EXPECT_TRUE(has(r.out, "已导入 2 项，1 项已在白名单中，白名单共 3 项。")) << r.out;
    EXPECT_TRUE(has(r.err, "1 行没有导入：\n    第 2 行：不是完整路径")) << r.err;
}

// A settings file that cannot be read whole may hold a whitelist that only
// looks empty. No command takes it as empty: every whitelist command refuses
// (exit 3, with how to put it right), a clean refuses, a scan says so, and
// the file stays exactly as it was; the file the old list protects survives.
TEST_F(CliCommands, AnUnreadableSettingsFileIsNeverReplacedOrTakenAsEmpty) {
    const u16 keep = temp + u"\\keep", precious = temp + u"\\keep\\precious.tmp";
    const u16 list_file = s.path(u"list.txt"), out_file = s.path(u"out.txt");
    ASSERT_TRUE(tfx::write_file(list_file, {'D', ':', '\\', 'x', '\n'}));
    const u16 body = u"[WHITELIST]\r\npath0=" + keep + u"\r\n";
    std::vector<uint8_t> junk(512);
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = uint8_t(i * 7 + 1);
    struct tc {
        const char* what;
        std::vector<uint8_t> content;
        bool held; // another program holds it open without sharing
        const char* says;
    };
    const tc cases[] = {
        {"UTF-16 without a byte-order mark", tfx::utf16_bytes(body, false), false, "另存为文本"},
        {"random bytes", junk, false, "有意删除这个文件"},
        {"held open by another program", tfx::utf16_bytes(u"\uFEFF" + body, false), true,
         "没有被其他程序锁定"},
    };
    for (const tc& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(tfx::write_file(ini, c.content));
        ASSERT_TRUE(tfx::make_file(precious, 10) && tfx::age(precious, 8 * 24));
        os::handle held = os::invalid_handle;
        if (c.held) {
            held = os::create_file(ini.c_str(), os::generic_read, 0, os::open_existing, 0);
            ASSERT_NE(held, os::invalid_handle);
        }
        const std::vector<std::vector<u16>> refused = {
            {u"whitelist", u"list"},
            {u"whitelist", u"add", u"C:\\other"},
            {u"whitelist", u"remove", keep},
            {u"whitelist", u"import", list_file},
            {u"whitelist", u"export", out_file},
            {u"clean", u"--to", u"permanent", u"--only", u"sys_temp_user", u"--yes"},
        };
        for (const std::vector<u16>& args : refused) {
            const result r = run(with_ini(args));
            EXPECT_EQ(r.code, WV_EXIT_CANNOT_START) << u8(args[0]) << " " << u8(args[1]);
            EXPECT_EQ(r.out, "") << r.out;
            EXPECT_TRUE(has(r.err, c.says)) << r.err;
            EXPECT_TRUE(has(r.err, u8(ini))) << r.err;
        }
        const result scan = run(with_ini({u"scan", u"--only", u"sys_temp_user", u"--json"}));
        EXPECT_EQ(scan.code, WV_EXIT_OK);
        EXPECT_TRUE(has(scan.err, c.says)) << scan.err;
        const result list = run(with_ini({u"list", u"--json"}));
        EXPECT_EQ(list.code, WV_EXIT_OK);
        EXPECT_TRUE(has(list.err, "按默认选项显示")) << list.err;
        if (held != os::invalid_handle) os::close_handle(held);
        EXPECT_EQ(tfx::read_all(ini), c.content);
        EXPECT_FALSE(tfx::exists(out_file));
        std::vector<u16> beside;
        for (const u16& n : tfx::list(s.root()))
            if (n.rfind(u"welvo.ini", 0) == 0) beside.push_back(n);
        EXPECT_EQ(beside, std::vector<u16>{u"welvo.ini"});
        EXPECT_TRUE(tfx::exists(precious));
    }
    // Saved again as text, the old list holds and protects again.
    ASSERT_TRUE(tfx::write_file(ini, tfx::utf16_bytes(u"\uFEFF" + body, false)));
    const result r =
        run(with_ini({u"clean", u"--to", u"permanent", u"--only", u"sys_temp_user", u"--yes"}));
    EXPECT_EQ(r.code, WV_EXIT_OK) << r.err;
    EXPECT_TRUE(tfx::exists(precious));
    EXPECT_FALSE(tfx::exists(a_tmp));
}

TEST_F(CliCommands, ToolsReportTheirFindings) {
    const u16 t = s.path(u"tools");
    ASSERT_TRUE(tfx::make_dirs(t + u"\\d"));
    ASSERT_TRUE(tfx::make_file(t + u"\\big.bin", 3000));
    ASSERT_TRUE(tfx::make_file(t + u"\\d\\x.bin", 1000));
    ASSERT_TRUE(tfx::make_file(t + u"\\d\\y.bin", 500));
    ASSERT_TRUE(tfx::make_seeded_file(t + u"\\twin1.dat", 1 << 20, 7));
    ASSERT_TRUE(tfx::make_seeded_file(t + u"\\d\\twin2.dat", 1 << 20, 7));
    ASSERT_TRUE(tfx::make_seeded_file(t + u"\\other.dat", 1 << 20, 8));

    result r = run({u"disk", t, u"--json"});
    ASSERT_EQ(r.code, WV_EXIT_OK) << r.err;
    EXPECT_EQ(r.doc["dir"], u8(t));
    EXPECT_EQ(r.doc["method"], "walk"); // no volume opens for a test's user
    const json& e = r.doc["entries"];
    ASSERT_EQ(e.size(), 4u) << r.out;
    EXPECT_EQ(e[0]["name"], "d"); // 1 MiB + 1,500 bytes, largest first
    EXPECT_EQ(e[0]["path"], u8(t) + "\\d");
    EXPECT_EQ(e[0]["size"], (1 << 20) + 1500);
    EXPECT_EQ(e[0]["is_dir"], true);
    EXPECT_EQ(e[3]["name"], "big.bin");
    EXPECT_EQ(e[3]["is_dir"], false);

    r = run({u"large", t, u"--min", u"1KB", u"--json"});
    ASSERT_EQ(r.code, WV_EXIT_OK) << r.err;
    EXPECT_EQ(r.doc["root"], u8(t));
    EXPECT_EQ(r.doc["min_size"], 1024);
    const json& f = r.doc["files"];
    ASSERT_EQ(f.size(), 4u) << r.out; // three of 1 MiB, then big.bin; not x.bin (1,000 bytes)
    EXPECT_EQ(f[3]["path"], u8(t) + "\\big.bin");
    EXPECT_EQ(f[3]["size"], 3000);
    const std::regex iso("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ");
    EXPECT_TRUE(std::regex_match(f[3]["last_write"].get<std::string>(), iso)) << r.out;
    EXPECT_EQ(r.doc["truncated"], false);

    r = run({u"dups", t, u"--json"});
    ASSERT_EQ(r.code, WV_EXIT_OK) << r.err;
    EXPECT_EQ(r.doc["root"], u8(t));
    ASSERT_EQ(r.doc["groups"].size(), 1u) << r.out;
    EXPECT_EQ(r.doc["groups"][0]["size"], 1 << 20);
    std::vector<std::string> twins = r.doc["groups"][0]["files"];
    std::sort(twins.begin(), twins.end());
    EXPECT_EQ(twins, (std::vector<std::string>{u8(t) + "\\d\\twin2.dat", u8(t) + "\\twin1.dat"}));
    EXPECT_EQ(r.doc["wasted_bytes"], 1 << 20);
    EXPECT_GT(r.doc["bytes_read"].get<uint64_t>(), 0u);
    EXPECT_EQ(r.doc["truncated"], false);

    // The same for people.
    r = run({u"disk", t});
    EXPECT_TRUE(has(r.out, "目录  d\n")) << r.out;
    EXPECT_TRUE(has(r.out, "（逐个文件夹统计）\n")) << r.out;
    r = run({u"large", t, u"--min", u"1KB"});
    EXPECT_TRUE(has(r.out, "共 4 个不小于 1.0 KB 的文件")) << r.out;
    r = run({u"dups", t});
    EXPECT_TRUE(has(r.out, "第 1 组：2 个相同的文件，每个 1.0 MB")) << r.out;
}

// The toolbox's search keeps what a page holds; the console says when a
// search was cut.
TEST_F(CliCommands, ASearchCutByItsCapacitySaysSo) {
    const u16 t = s.path(u"many");
    for (uint32_t i = 0; i <= WV_LARGE_CAPACITY; ++i)
        ASSERT_TRUE(tfx::make_file(t + u"\\f" + tfx::u(std::to_string(i).c_str()), 1));
    result r = run({u"large", t, u"--min", u"1", u"--json"});
    ASSERT_EQ(r.code, WV_EXIT_OK) << r.err;
    EXPECT_EQ(r.doc["files"].size(), WV_LARGE_CAPACITY);
    EXPECT_EQ(r.doc["truncated"], true);
    EXPECT_TRUE(has(r.err, "只列出了最先找到的 4096 个")) << r.err;
    r = run({u"large", t, u"--min", u"1"});
    EXPECT_TRUE(has(r.out, "共 4096 个不小于 1 B 的文件")) << r.out.substr(r.out.size() - 200);
    EXPECT_TRUE(has(r.err, "只列出了最先找到的 4096 个")) << r.err;
}

// Work that cannot start exits 3 with the reason on stderr and changes nothing.
TEST_F(CliCommands, MissingProtectedOrWrongArgumentsCannotStart) {
    ASSERT_TRUE(s.file(u"plain.txt", 10));
    const u16 missing = s.path(u"missing");
    struct c {
        std::vector<u16> argv;
        const char* says;
    };
    const c cases[] = {
        {{u"disk", missing}, "目录不存在"},
        {{u"large", s.path(u"plain.txt")}, "不是目录"},
        {{u"large", u"C:\\Windows\\System32"}, "受保护的位置"},
        {{u"dups", u"c:\\program files\\"}, "受保护的位置"},
        {{u"disk", u"\\\\?\\C:\\Windows\\System32"}, "受保护的位置"},
        {{u"shred", s.path(u"plain.txt"), missing}, "文件不存在"},
        {{u"shred", s.root()}, "是目录"},
        {{u"whitelist", u"import", missing, u"--ini", ini}, "文件不存在"},
        {{u"startup", u"disable", u"WelvoCLI no such entry"}, "没有名为"},
    };
    for (const c& k : cases) {
        const result r = run(k.argv);
        EXPECT_EQ(r.code, WV_EXIT_CANNOT_START) << u8(k.argv[0]) << " " << u8(k.argv[1]);
        EXPECT_EQ(r.out, "") << u8(k.argv[1]);
        EXPECT_TRUE(has(r.err, k.says)) << r.err;
    }
    EXPECT_TRUE(tfx::exists(s.path(u"plain.txt")));
    EXPECT_TRUE(tfx::exists(u"C:\\Windows\\System32"));
}

TEST_F(CliCommands, LinksAndUnreadableFoldersCannotStart) {
    TFX_SIM_ONLY("Wine has no junctions and root reads every folder");
    ASSERT_TRUE(tfx::make_junction(s.path(u"sys"), u"C:\\Windows\\System32"));
    ASSERT_TRUE(s.dir(u"locked"));
    ASSERT_TRUE(tfx::inject(s.path(u"locked"), tfx::fault::list_denied));
    result r = run({u"disk", s.path(u"sys")});
    EXPECT_EQ(r.code, WV_EXIT_CANNOT_START);
    EXPECT_TRUE(has(r.err, "受保护的位置")) << r.err;
    r = run({u"shred", s.path(u"sys\\drivers\\etc\\hosts"), u"--yes"});
    EXPECT_EQ(r.code, WV_EXIT_CANNOT_START);
    EXPECT_TRUE(tfx::exists(u"C:\\Windows\\System32\\drivers\\etc\\hosts"));
    r = run({u"large", s.path(u"locked")});
    EXPECT_EQ(r.code, WV_EXIT_CANNOT_START);
    EXPECT_TRUE(has(r.err, "无法读取目录")) << r.err;
}

// disk never leaves the folder it was asked about: a link to the drive's
// root inside it is listed, marked, and not counted.
TEST_F(CliCommands, DiskListsALinkToAFolderWithoutEnteringIt) {
    TFX_SIM_ONLY("Wine has no junctions (its Unix links: win.cli_links)");
    ASSERT_TRUE(s.file(u"m\\data.bin", 5000));
    ASSERT_TRUE(tfx::make_junction(s.path(u"m\\root"), u"C:\\"));
    result r = run({u"disk", s.path(u"m"), u"--json"});
    ASSERT_EQ(r.code, WV_EXIT_OK) << r.err;
    const json& e = r.doc["entries"];
    ASSERT_EQ(e.size(), 2u) << r.out;
    EXPECT_EQ(e[0]["name"], "data.bin");
    EXPECT_EQ(e[0]["is_link"], false);
    EXPECT_EQ(e[1]["name"], "root");
    EXPECT_EQ(e[1]["size"], 0);
    EXPECT_EQ(e[1]["is_dir"], true);
    EXPECT_EQ(e[1]["is_link"], true);
    r = run({u"disk", s.path(u"m")});
    EXPECT_TRUE(has(r.out, "2 项，共 4.9 KB")) << r.out;
    EXPECT_TRUE(has(r.out, "链接（未统计）")) << r.out;
}

TEST_F(CliCommands, ShredDoesNothingWithoutYes) {
    ASSERT_TRUE(s.file(u"one.txt", 70000));
    ASSERT_TRUE(s.file(u"two.txt", 10));
    ASSERT_TRUE(s.file(u"held.txt", 10));
    const u16 one = s.path(u"one.txt"), two = s.path(u"two.txt"), held = s.path(u"held.txt");
    result r = run({u"shred", one, two});
    EXPECT_EQ(r.code, WV_EXIT_OK);
    EXPECT_TRUE(has(r.out, "试运行")) << r.out;
    EXPECT_TRUE(tfx::exists(one) && tfx::exists(two));

    r = run({u"shred", one, two, u"--passes", u"1", u"--yes"});
    EXPECT_EQ(r.code, WV_EXIT_OK) << r.err;
    EXPECT_TRUE(has(r.out, "已粉碎 2 个文件")) << r.out;
    EXPECT_FALSE(tfx::exists(one) || tfx::exists(two));

    os::handle h = os::create_file(held.c_str(), os::generic_read, 0, os::open_existing, 0);
    ASSERT_NE(h, os::invalid_handle);
    r = run({u"shred", held, u"--yes"});
    os::close_handle(h);
    EXPECT_EQ(r.code, WV_EXIT_FAILED);
    EXPECT_TRUE(has(r.out, "正在被其他程序使用，未粉碎")) << r.out;
    EXPECT_TRUE(tfx::exists(held));
}

// ------------------------------------------------------------- startup --

namespace {

const u16 k_run = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const u16 k_run_once = u"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

bool set_text(const u16& key, const u16& name, const u16& text) {
    os::hkey k;
    if (os::reg_create_key_ex(os::hkey_current_user, key.c_str(),
                              os::key_all_access | os::key_wow64_64key, &k))
        return false;
    const std::vector<uint8_t> data = tfx::utf16_bytes(text);
    const bool ok =
        os::reg_set_value_ex(k, name.c_str(), os::reg_sz, data.data(), uint32_t(data.size())) == 0;
    os::reg_close_key(k);
    return ok;
}

void delete_value(const u16& key, const u16& name) {
    os::hkey k;
    if (os::reg_open_key_ex(os::hkey_current_user, key.c_str(), 0,
                            os::key_set_value | os::key_wow64_64key, &k) == 0) {
        os::reg_delete_value(k, name.c_str());
        os::reg_close_key(k);
    }
}

bool value_exists(const u16& key, const u16& name) {
    os::hkey k;
    if (os::reg_open_key_ex(os::hkey_current_user, key.c_str(), 0,
                            os::key_read | os::key_wow64_64key, &k))
        return false;
    const bool there = os::reg_query_value_ex(k, name.c_str(), nullptr, nullptr, nullptr) == 0;
    os::reg_close_key(k);
    return there;
}

// Values and files planted for a test, removed with the state written for
// them (the Windows tier writes the throw-away prefix's own keys).
class planted {
  public:
    ~planted() {
        for (const auto& [key, name] : values_) delete_value(key, name);
        for (const u16& name : names_)
            for (const char16_t* leaf : {u"\\Run", u"\\StartupFolder"})
                delete_value(u16(WV_STARTUP_APPROVED) + leaf, name);
        for (const u16& f : files_) tfx::remove_tree(f);
    }
    bool value(const u16& key, const u16& name, const u16& text) {
        values_.push_back({key, name});
        names_.push_back(name);
        return set_text(key, name, text);
    }
    bool folder_file(const u16& name) {
        char16_t folder[260];
        if (os::sh_get_folder_path(os::csidl_startup, folder) < 0) return false;
        if (!tfx::exists(folder) && !tfx::make_dirs(folder)) return false;
        files_.push_back(u16(folder) + u"\\" + name);
        names_.push_back(name);
        return tfx::make_file(files_.back(), 10);
    }

  private:
    std::vector<std::pair<u16, u16>> values_;
    std::vector<u16> names_, files_;
};

// The listed entry of that name, as JSON, or null.
json entry(const std::string& name) {
    const result r = run({u"startup", u"list", u"--json"});
    for (const json& e : r.doc["entries"])
        if (e["name"] == name) return e;
    return nullptr;
}

} // namespace

TEST(CliStartup, DisableThenEnableRoundTripsThroughTheApproval) {
    planted p;
    ASSERT_TRUE(p.value(k_run, u"WelvoCLI test", u"C:\\cli-test.exe /min"));
    json e = entry("WelvoCLI test");
    ASSERT_FALSE(e.is_null());
    EXPECT_EQ(e["command"], "C:\\cli-test.exe /min");
    EXPECT_EQ(e["source"], "run");
    EXPECT_EQ(e["root"], "HKCU");
    EXPECT_EQ(e["enabled"], true);

    // Names match as Windows matches value names: letter case aside.
    result r = run({u"startup", u"disable", u"welvocli TEST"});
    ASSERT_EQ(r.code, WV_EXIT_OK) << r.err;
    EXPECT_TRUE(has(r.out, "已禁用")) << r.out;
    EXPECT_EQ(entry("WelvoCLI test")["enabled"], false);
    EXPECT_TRUE(value_exists(k_run, u"WelvoCLI test")); // the entry itself stays
    r = run({u"startup", u"disable", u"WelvoCLI test"});
    EXPECT_EQ(r.code, WV_EXIT_OK);
    EXPECT_TRUE(has(r.out, "已是禁用状态")) << r.out;

    r = run({u"startup", u"enable", u"WelvoCLI test"});
    ASSERT_EQ(r.code, WV_EXIT_OK) << r.err;
    EXPECT_EQ(entry("WelvoCLI test")["enabled"], true);
    EXPECT_TRUE(value_exists(k_run, u"WelvoCLI test"));
}

TEST(CliStartup, AmbiguousOrRunOnceNamesFailClearly) {
    planted p;
    ASSERT_TRUE(p.value(k_run, u"WelvoCLI twin", u"C:\\twin.exe"));
    ASSERT_TRUE(p.folder_file(u"WelvoCLI twin"));
    ASSERT_TRUE(p.value(k_run_once, u"WelvoCLI once", u"C:\\once.exe"));

    result r = run({u"startup", u"disable", u"WelvoCLI twin"});
    EXPECT_EQ(r.code, WV_EXIT_CANNOT_START);
    EXPECT_TRUE(has(r.err, "--in hkcu") && has(r.err, "--in folder")) << r.err;

    r = run({u"startup", u"disable", u"WelvoCLI twin", u"--in", u"folder"});
    EXPECT_EQ(r.code, WV_EXIT_OK) << r.err;
    const result l = run({u"startup", u"list", u"--json"});
    for (const json& e : l.doc["entries"])
        if (e["name"] == "WelvoCLI twin") EXPECT_EQ(e["enabled"], e["source"] == "run") << e.dump();

    r = run({u"startup", u"disable", u"WelvoCLI once"});
    EXPECT_EQ(r.code, WV_EXIT_FAILED);
    EXPECT_TRUE(has(r.err, "RunOnce")) << r.err;
}

// rules check: every skipped line with its number and reason, and the exit
// code that says whether there was one.
TEST(CliRules, CheckListsEachBadLineWithItsNumber) {
    tfx::scratch s;
    char16_t profile[1024];
    ASSERT_EQ(os::sh_get_known_folder_path(os::folderid_profile, profile, 1024), os::s_ok);
    struct file_case {
        const char* name;
        std::string text;
        int code;
        std::vector<std::string> says;
    };
    const file_case cases[] = {
        {"bad lines",
         "[Good Entry]\nFileKey1=%Temp%\\x|*.tmp\n\n[Bad Entry]\nno equals here\n"
         "FileKey1=%Temp%\\y|*.tmp|SIDEWAYS\nFileKey2=%NoSuchVar%\\z|*.*\n",
         WV_EXIT_FAILED,
         {"第 5 行：", "第 6 行：", "SIDEWAYS", "第 7 行：", "NoSuchVar", "2 个条目"}},
        {"clean file", "[Good Entry]\r\nFileKey1=%Temp%\\x|*.tmp\r\n", WV_EXIT_OK, {"没有问题"}},
        {"reaches the user's own folders",
         "[Own]\nFileKey1=%UserProfile%|*.*|RECURSE\n",
         WV_EXIT_FAILED,
         {"第 2 行：", "可能触及 " + tfx::narrow(profile)}},
    };
    for (const file_case& c : cases) {
        const u16 path = s.path(tfx::u(c.name) + u".ini");
        ASSERT_TRUE(tfx::write_file(path, std::vector<uint8_t>(c.text.begin(), c.text.end())));
        const result r = run({u"rules", u"check", path});
        EXPECT_EQ(r.code, c.code) << c.name << "\n" << r.out << r.err;
        for (const std::string& part : c.says) EXPECT_TRUE(has(r.out, part)) << c.name << r.out;
        EXPECT_FALSE(has(r.out, "第 2 行") && c.code == WV_EXIT_OK) << r.out;
    }
    const result missing = run({u"rules", u"check", s.path(u"nothing.ini")});
    EXPECT_EQ(missing.code, WV_EXIT_CANNOT_START);
    EXPECT_TRUE(has(missing.err, "文件不存在")) << missing.err;
    // A file with no entry at all is no rules file: import refuses it.
    const u16 empty = s.path(u"empty.ini");
    ASSERT_TRUE(tfx::write_file(empty, {'x', '=', '1', '\n'}));
    const result refused = run({u"rules", u"import", empty});
    EXPECT_EQ(refused.code, WV_EXIT_CANNOT_START);
    EXPECT_TRUE(has(refused.err, "不是规则文件")) << refused.err;
}
