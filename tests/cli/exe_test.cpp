// welvo-cli.exe as a script meets it: a process of its own with its output
// on pipes, its environment pointing at a planted profile, its settings file
// beside it, killed in the middle of a clean. Windows tier only (it starts
// the real program).
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bin_probe.h"
#include "exe_support.h"
#include "support/fixture.h"
#include "whitelist/options.h"

using namespace exetest;
using tfx::u16;
using json = nlohmann::json;

namespace {

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A copy of the program in a scratch folder of its own, so its welvo.ini
// (beside it) belongs to the test.
class CliExe : public testing::Test {
  protected:
    void SetUp() override {
        const std::wstring built = built_exe(WELVO_CLI_FROM_TEST);
        ASSERT_FALSE(built.empty());
        ASSERT_TRUE(tfx::make_dirs(s.path(u"bin")));
        exe = w(s.path(u"bin\\welvo-cli.exe"));
        ASSERT_TRUE(CopyFileW(built.c_str(), exe.c_str(), FALSE)) << utf8(built);
    }
    outcome run(const std::vector<std::wstring>& args, const std::wstring& cwd = L"",
                const std::map<std::wstring, std::wstring>& env = {}) {
        return run_exe(exe, args, cwd.empty() ? w(s.root()) : cwd, env);
    }

    tfx::scratch s;
    std::wstring exe;
};

} // namespace

TEST_F(CliExe, PipesGetUtf8WithChineseIntactAndJsonAlone) {
    outcome r = run({L"list"});
    ASSERT_EQ(r.code, 0u) << r.err;
    EXPECT_TRUE(valid_utf8(r.out));
    EXPECT_NE(r.out.rfind("\xEF\xBB\xBF", 0), 0u) << "no byte-order mark";
    EXPECT_TRUE(has(r.out, "sys_temp_user            安全  是    是        用户临时文件 %TEMP%\n"))
        << r.out;
    EXPECT_TRUE(has(r.out, "Edge Cookie（默认不勾选）"));
    EXPECT_EQ(r.err, "");

    r = run({L"list", L"--json"});
    ASSERT_EQ(r.code, 0u);
    const json doc = json::parse(r.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << r.out;
    ASSERT_EQ(doc["categories"].size(), 47u);
    EXPECT_EQ(doc["categories"][0]["name"], "用户临时文件 %TEMP%");
    EXPECT_EQ(doc["categories"][38]["id"], "docker_cache");
    EXPECT_EQ(doc["categories"][46]["id"], "spotify_cache");

    r = run({L"bogus"});
    EXPECT_EQ(r.code, 2u);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(valid_utf8(r.err));
    EXPECT_EQ(r.err.rfind("welvo-cli: 未知命令：bogus\n\n用法：\n", 0), 0u) << r.err;

    r = run({L"--version"});
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.out, "welvo-cli 1.0.0\n");
}

TEST_F(CliExe, CleansAPlantedProfileWithTheWhitelistBesideIt) {
    const u16 profile = s.path(u"Ann");
    const u16 temp = profile + u"\\Temp", local = profile + u"\\Local",
              roaming = profile + u"\\Roaming";
    const u16 chrome = local + u"\\Google\\Chrome\\User Data\\Default";
    const std::vector<u16> checked = {temp + u"\\a.tmp", temp + u"\\sub\\b.log",
                                      chrome + u"\\Cache\\data_1"};
    const std::vector<u16> kept = {chrome + u"\\Cookies", roaming + u"\\npm-cache\\x.tgz",
                                   temp + u"\\keep\\k.tmp"};
    for (const u16& f : checked) ASSERT_TRUE(tfx::make_dirs(f.substr(0, f.rfind(u'\\'))));
    for (const u16& f : kept) ASSERT_TRUE(tfx::make_dirs(f.substr(0, f.rfind(u'\\'))));
    for (const u16& f : checked) ASSERT_TRUE(tfx::make_file(f, 100) && tfx::age(f, 8 * 24));
    for (const u16& f : kept) ASSERT_TRUE(tfx::make_file(f, 100) && tfx::age(f, 8 * 24));
    const std::map<std::wstring, std::wstring> env = {
        {L"TEMP", w(temp)},           {L"TMP", w(temp)},
        {L"LOCALAPPDATA", w(local)},  {L"APPDATA", w(roaming)},
        {L"USERPROFILE", w(profile)},
    };
    const std::wstring only = L"sys_temp_user,chrome_cache,chrome_cookie,npm_cache";

    // Without --ini the settings file is the one beside the program.
    outcome r = run({L"whitelist", L"add", w(temp + u"\\keep")}, L"", env);
    ASSERT_EQ(r.code, 0u) << r.err;
    EXPECT_TRUE(tfx::exists(s.path(u"bin\\welvo.ini")));

    r = run({L"scan", L"--only", only, L"--json"}, L"", env);
    ASSERT_EQ(r.code, 0u) << r.err;
    EXPECT_EQ(r.err, "") << "no progress on a pipe";
    json doc = json::parse(r.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << r.out;
    ASSERT_EQ(doc["categories"].size(), 4u) << r.out;
    EXPECT_EQ(doc["categories"][0]["files"], 2); // k.tmp is whitelisted

    r = run({L"clean", L"--to", L"permanent", L"--only", only}, L"", env);
    ASSERT_EQ(r.code, 0u) << r.err;
    for (const u16& f : checked) EXPECT_TRUE(tfx::exists(f)) << tfx::narrow(f);

    r = run({L"clean", L"--to", L"permanent", L"--only", only, L"--yes", L"--json"}, L"", env);
    ASSERT_EQ(r.code, 0u) << r.err;
    doc = json::parse(r.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << r.out;
    EXPECT_EQ(doc["removed"], 3);
    EXPECT_EQ(doc["freed_bytes"], 300);
    for (const u16& f : checked) EXPECT_FALSE(tfx::exists(f)) << tfx::narrow(f);
    for (const u16& f : kept) EXPECT_TRUE(tfx::exists(f)) << tfx::narrow(f);
}

// Community rules end to end: a file with bad lines checked, imported beside
// the program, its detected entry scanned and cleaned by id.
TEST_F(CliExe, CommunityRulesAreCheckedImportedScannedAndCleaned) {
    const u16 profile = s.path(u"Ann");
    const u16 local = profile + u"\\Local";
    const u16 cache = local + u"\\WelvoRulesApp\\Cache";
    const std::vector<u16> taken = {cache + u"\\a.tmp", cache + u"\\sub\\deeper\\b.tmp",
                                    local + u"\\WelvoRulesApp\\Logs\\c.log"};
    const std::vector<u16> kept = {cache + u"\\keep.tmp", cache + u"\\note.txt"};
    for (const u16& f : taken) ASSERT_TRUE(tfx::make_dirs(f.substr(0, f.rfind(u'\\'))));
    for (const u16& f : taken) ASSERT_TRUE(tfx::make_file(f, 100) && tfx::age(f, 8 * 24));
    for (const u16& f : kept) ASSERT_TRUE(tfx::make_file(f, 100) && tfx::age(f, 8 * 24));
    const std::map<std::wstring, std::wstring> env = {{L"LOCALAPPDATA", w(local)},
                                                      {L"USERPROFILE", w(profile)}};
    const std::string text = "[Rules App Cache *]\r\n"
                             "DetectFile=%LocalAppData%\\WelvoRulesApp\r\n"
                             "Warning=Rules App must be closed first.\r\n"
                             "FileKey1=%LocalAppData%\\WelvoRulesApp\\Cache|*.tmp|REMOVESELF\r\n"
                             "ExcludeKey1=FILE|%LocalAppData%\\WelvoRulesApp\\Cache|keep.tmp\r\n"
                             "RegKey1=HKCU\\Software\\WelvoRulesApp\r\n"
                             "\r\n"
                             "[Rules App, Logs]\r\n"
                             "DetectFile=%LocalAppData%\\WelvoRulesApp\r\n"
                             "FileKey1=%LocalAppData%\\WelvoRulesApp\\Logs|*.log\r\n"
                             "no equals sign\r\n"
                             "FileKey2=%LocalAppData%\\WelvoRulesApp|*.x|ALWAYS\r\n"
                             "FileKey3=%WinDir%\\WelvoRulesNote|*.log\r\n"
                             "\r\n"
                             "[Rules Own]\r\n"
                             "FileKey1=%UserProfile%\\*|*|RECURSE\r\n";
    const u16 file = s.path(u"rules.ini");
    ASSERT_TRUE(tfx::write_file(file, std::vector<uint8_t>(text.begin(), text.end())));

    outcome r = run({L"rules", L"check", w(file)}, L"", env);
    EXPECT_EQ(r.code, 1u) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "第 11 行：") && has(r.out, "第 12 行：") && has(r.out, "第 13 行："))
        << r.out;
    EXPECT_FALSE(has(r.out, "第 10 行：")) << r.out;
    // A refused rule says which folder it could reach.
    EXPECT_TRUE(has(r.out, "第 16 行：") && has(r.out, "可能触及 " + tfx::narrow(profile)))
        << r.out;
    EXPECT_TRUE(has(r.out, "4 处问题")) << r.out;

    r = run({L"rules", L"import", w(file)}, L"", env);
    ASSERT_EQ(r.code, 0u) << r.out << r.err;
    EXPECT_TRUE(tfx::exists(s.path(u"bin\\winapp2.ini")));

    r = run({L"list", L"--json"}, L"", env);
    ASSERT_EQ(r.code, 0u) << r.err;
    json doc = json::parse(r.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << r.out;
    const json& last = doc["categories"][doc["categories"].size() - 3];
    EXPECT_EQ(last["id"], "winapp2:Rules App Cache *");
    EXPECT_EQ(last["detected"], true);
    EXPECT_EQ(last["unsupported"], 1);
    EXPECT_EQ(doc["rules_problems"], 4); // as many as rules check lists

    const std::wstring only = L"winapp2:Rules App Cache *,winapp2:Rules App\\, Logs";
    r = run({L"scan", L"--only", only, L"--json"}, L"", env);
    ASSERT_EQ(r.code, 0u) << r.err;
    doc = json::parse(r.out, nullptr, false);
    ASSERT_EQ(doc["categories"].size(), 2u) << r.out;
    EXPECT_EQ(doc["categories"][0]["id"], "winapp2:Rules App Cache *");
    EXPECT_EQ(doc["categories"][0]["name"], "Rules App Cache");
    EXPECT_EQ(doc["categories"][0]["files"], 2);
    EXPECT_EQ(doc["categories"][0]["risk"], 1);
    EXPECT_EQ(doc["categories"][0]["group"], "社区规则（winapp2.ini）");
    EXPECT_EQ(doc["categories"][0]["warning"], "Rules App must be closed first.");
    EXPECT_EQ(doc["categories"][1]["id"], "winapp2:Rules App, Logs");

    // Unchecked at first: a clean takes them only when asked to.
    r = run({L"clean", L"--to", L"permanent", L"--only", only, L"--yes", L"--json"}, L"", env);
    ASSERT_EQ(r.code, 0u) << r.err;
    for (const u16& f : taken) EXPECT_TRUE(tfx::exists(f)) << tfx::narrow(f);
    r = run({L"clean", L"--to", L"permanent", L"--only", only, L"--include-unchecked", L"--yes"},
            L"", env);
    ASSERT_EQ(r.code, 0u) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "[winapp2:Rules App Cache *] 警告：Rules App must be closed first."))
        << r.out;
    for (const u16& f : taken) EXPECT_FALSE(tfx::exists(f)) << tfx::narrow(f);
    for (const u16& f : kept) EXPECT_TRUE(tfx::exists(f)) << tfx::narrow(f);
    // The folder the REMOVESELF rule emptied went; the root still holds files.
    EXPECT_FALSE(tfx::exists(cache + u"\\sub"));
    EXPECT_TRUE(tfx::exists(cache));
}

// A program that stands in for Chrome (a copy of a waiting program named
// chrome.exe), started in this session: the real process snapshot finds it,
// the Chrome cache counts as unchecked, a default clean leaves it, and
// --even-if-running takes it.
TEST_F(CliExe, ARunningProgramsCacheStaysUnlessAskedFor) {
    const std::wstring stand_in = built_exe(WELVO_STAND_IN_FROM_TEST);
    ASSERT_FALSE(stand_in.empty());
    const std::wstring chrome_exe = w(s.path(u"Chrome\\chrome.exe"));
    ASSERT_TRUE(tfx::make_dirs(s.path(u"Chrome")));
    ASSERT_TRUE(CopyFileW(stand_in.c_str(), chrome_exe.c_str(), FALSE));
    const u16 local = s.path(u"Local");
    const u16 cache = local + u"\\Google\\Chrome\\User Data\\Default\\Cache\\data_1";
    ASSERT_TRUE(tfx::make_file(cache, 100));
    const std::map<std::wstring, std::wstring> env = {{L"LOCALAPPDATA", w(local)}};

    started_exe chrome = start_exe(chrome_exe, {}, w(s.root()), {}, false);
    ASSERT_NE(chrome.pi.hProcess, nullptr) << chrome.error;
    struct ender {
        started_exe* p;
        ~ender() {
            TerminateProcess(p->pi.hProcess, 0);
            finish_exe(*p);
        }
    } end_it{&chrome};

    outcome r = run({L"scan", L"--only", L"chrome_cache", L"--files", L"--json"}, L"", env);
    ASSERT_EQ(r.code, 0u) << r.err;
    json doc = json::parse(r.out, nullptr, false);
    ASSERT_EQ(doc["categories"].size(), 1u) << r.out;
    EXPECT_EQ(doc["categories"][0]["running"], json::array({"chrome.exe"})) << r.out;
    EXPECT_EQ(doc["categories"][0]["items"][0]["checked"], false) << r.out;

    r = run({L"clean", L"--to", L"permanent", L"--only", L"chrome_cache", L"--yes", L"--json"}, L"",
            env);
    ASSERT_EQ(r.code, 0u) << r.err;
    doc = json::parse(r.out, nullptr, false);
    EXPECT_EQ(doc["removed"], 0) << r.out;
    EXPECT_TRUE(tfx::exists(cache));

    r = run({L"clean", L"--to", L"permanent", L"--only", L"chrome_cache", L"--even-if-running",
             L"--yes", L"--json"},
            L"", env);
    ASSERT_EQ(r.code, 0u) << r.err;
    doc = json::parse(r.out, nullptr, false);
    EXPECT_EQ(doc["removed"], 1) << r.out;
    EXPECT_FALSE(tfx::exists(cache));
}

// Every start of the program reads the options the window stores beside it:
// the npm row is scanned only once the settings file says so.
TEST_F(CliExe, OptionsBesideTheProgramDecideTheOptionalRows) {
    const u16 roaming = s.path(u"Roaming");
    ASSERT_TRUE(tfx::make_dirs(roaming + u"\\npm-cache"));
    ASSERT_TRUE(tfx::make_file(roaming + u"\\npm-cache\\x.tgz", 100));
    const std::map<std::wstring, std::wstring> env = {{L"APPDATA", w(roaming)}};
    auto npm_scanned = [&] {
        const outcome r = run({L"scan", L"--json"}, L"", env);
        EXPECT_LE(r.code, 1u) << r.err;
        const json doc = json::parse(r.out, nullptr, false);
        EXPECT_FALSE(doc.is_discarded()) << r.out.substr(0, 200);
        if (doc.is_discarded()) return false;
        for (const json& c : doc["categories"])
            if (c["id"] == "npm_cache") return true;
        return false;
    };
    EXPECT_FALSE(npm_scanned());
    const u16 ini = s.path(u"bin\\welvo.ini");
    ASSERT_EQ(wv_options_write(ini.c_str(), {WV_CLEAN_MODE_RECYCLE, true, false}), 0u);
    EXPECT_TRUE(npm_scanned());
    ASSERT_EQ(wv_options_write(ini.c_str(), wv_options{}), 0u);
    EXPECT_FALSE(npm_scanned());
}

// Paths are taken as Windows takes them: relative to the current folder, so
// a relative path cannot slip a protected folder past the checks.
TEST_F(CliExe, RelativePathsResolveAgainstTheCurrentFolder) {
    ASSERT_TRUE(s.file(u"f.txt", 5000));
    outcome r = run({L"large", L".", L"--min", L"1KB", L"--json"});
    ASSERT_EQ(r.code, 0u) << r.err;
    const json doc = json::parse(r.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << r.out;
    EXPECT_EQ(doc["root"], tfx::narrow(s.root()));
    wchar_t windir[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryW(windir, MAX_PATH), 0u);
    r = run({L"disk", L"system32"}, windir);
    EXPECT_EQ(r.code, 3u);
    EXPECT_TRUE(has(r.err, "受保护的位置")) << r.err;
    r = run({L"shred", L"..\\" + w(s.root().substr(s.root().rfind(u'\\') + 1)) + L"\\f.txt"});
    EXPECT_EQ(r.code, 0u) << r.err;
    EXPECT_TRUE(has(r.out, utf8(w(s.path(u"f.txt"))))) << r.out;
    EXPECT_TRUE(tfx::exists(s.path(u"f.txt")));
}

// Two programs changing the whitelist at the same moment, as the window and a
// scheduled console clean can: each change merges with the other's, so a
// 900-entry list ends with both additions every time.
TEST_F(CliExe, TwoProgramsAddingAtOnceLoseNothing) {
    const u16 ini = s.path(u"bin\\welvo.ini");
    std::string base = "[WHITELIST]\r\n";
    for (int i = 0; i < 900; ++i)
        base += "path" + std::to_string(i) + "=D:\\base\\" + std::to_string(i) + "\r\n";
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(tfx::write_file(ini, std::vector<uint8_t>(base.begin(), base.end())));
        // Both made first, then let go together.
        const std::wstring r = std::to_wstring(round), cwd = w(s.root());
        started_exe one = start_exe(exe, {L"whitelist", L"add", L"E:\\first\\" + r}, cwd, {}, true);
        started_exe two =
            start_exe(exe, {L"whitelist", L"add", L"E:\\second\\" + r}, cwd, {}, true);
        if (one.pi.hThread) ResumeThread(one.pi.hThread);
        if (two.pi.hThread) ResumeThread(two.pi.hThread);
        outcome a, b;
        std::thread first([&] { a = finish_exe(one); });
        b = finish_exe(two);
        first.join();
        ASSERT_EQ(a.code, 0u) << a.err;
        ASSERT_EQ(b.code, 0u) << b.err;
        const outcome list = run({L"whitelist", L"list"});
        ASSERT_EQ(list.code, 0u) << list.err;
        size_t lines = 0;
        for (char c : list.out) lines += c == '\n';
        ASSERT_EQ(lines, 902u) << "round " << round;
        EXPECT_TRUE(has(list.out, "E:\\first\\" + std::to_string(round) + "\n"));
        EXPECT_TRUE(has(list.out, "E:\\second\\" + std::to_string(round) + "\n"));
    }
}

// The protected list means the same in every spelling of a path: through a
// device prefix the Windows folder shows none of System32's files, and
// System32 itself cannot be started in.
TEST_F(CliExe, DevicePathsMeetTheSameProtectedList) {
    wchar_t windir[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryW(windir, MAX_PATH), 0u);
    for (const std::wstring& prefix : {std::wstring(L"\\\\.\\"), std::wstring(L"\\\\?\\")}) {
        outcome r = run({L"large", prefix + windir, L"--min", L"0", L"--json"});
        ASSERT_EQ(r.code, 0u) << r.err;
        const json doc = json::parse(r.out, nullptr, false);
        ASSERT_FALSE(doc.is_discarded()) << r.out.substr(0, 200);
        for (const json& f : doc["files"]) {
            std::string p = f["path"];
            for (char& c : p) c = char(tolower(uint8_t(c)));
            ASSERT_EQ(p.find("\\system32\\"), std::string::npos) << p;
        }
        r = run({L"disk", prefix + windir + L"\\System32"});
        EXPECT_EQ(r.code, 3u);
        EXPECT_TRUE(has(r.err, "受保护的位置")) << r.err;
    }
}

namespace {

// Starts the program with its output thrown away; the caller waits for it
// or ends it.
PROCESS_INFORMATION start_quiet(const std::wstring& exe, const std::vector<std::wstring>& args,
                                const std::wstring& cwd,
                                const std::map<std::wstring, std::wstring>& env) {
    std::wstring env_block = environment_block(env);
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = nul;
    std::wstring line = quote(exe);
    for (const std::wstring& a : args) line += L" " + quote(a);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT, env_block.data(), cwd.c_str(), &si, &pi))
        pi = {};
    CloseHandle(nul);
    return pi;
}

bool any_guard(const std::wstring& dir) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*.welvo-keep*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    return true;
}

// How many of the planted ".tmp" names are still in `dir`.
size_t tmp_names_left(const std::wstring& dir) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\old-*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    size_t n = 0;
    do {
        const std::wstring name = fd.cFileName;
        n += name.size() > 4 && name.compare(name.size() - 4, 4, L".tmp") == 0 ? 1 : 0;
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return n;
}

} // namespace

// Killed in the middle of a Recycle Bin clean (its guards made, the shell
// at work), twice, then started again: every file is in its place or in the
// bin, and no guard name is left beside the user's files.
TEST_F(CliExe, AKilledRecycleBinCleanLeavesNoGuardOnceStartedAgain) {
    if (!bin::can_restore()) GTEST_SKIP() << "needs Wine's Recycle Bin to look into";
    const u16 temp = s.path(u"Temp");
    std::vector<u16> files;
    for (int i = 0; i < 3000; ++i) {
        files.push_back(temp + u"\\old-" + tfx::u(std::to_string(i).c_str()) + u".tmp");
        ASSERT_TRUE(tfx::make_file(files.back(), 64));
        ASSERT_TRUE(tfx::age(files.back(), 8 * 24)); // junk a clean takes
    }
    const std::map<std::wstring, std::wstring> env = {{L"TEMP", w(temp)}, {L"TMP", w(temp)}};
    const std::vector<std::wstring> clean = {L"clean", L"--to", L"recycle", L"--only",
                                             L"sys_temp_user"};
    std::vector<std::wstring> yes = clean;
    yes.push_back(L"--yes");
    bool left_guards = false;
    for (int kill = 0; kill < 2; ++kill) {
        SCOPED_TRACE(kill);
        PROCESS_INFORMATION pi = start_quiet(exe, yes, w(s.root()), env);
        ASSERT_NE(pi.hProcess, nullptr);
        // Ended while a guard shows, once earlier requests are done (more
        // names gone than one request takes): in the middle of a request.
        // Counted, not timed, so that a slow start cannot end it too soon.
        const size_t left_at_start = tmp_names_left(w(temp));
        bool killed = false;
        while (!killed && WaitForSingleObject(pi.hProcess, 1) == WAIT_TIMEOUT) {
            if (left_at_start - std::min(left_at_start, tmp_names_left(w(temp))) >= 100 &&
                any_guard(w(temp)))
                killed = TerminateProcess(pi.hProcess, 9) != 0;
        }
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        ASSERT_TRUE(killed) << "the clean ended before it could be killed";
        left_guards = left_guards || any_guard(w(temp));
    }
    EXPECT_TRUE(left_guards) << "the kills were to leave guards for the next start";
    // Started again (a dry run: its start settles what the killed runs left).
    outcome r = run(clean, L"", env);
    ASSERT_EQ(r.code, 0u) << r.err;
    const std::vector<bool> binned = bin::holds_each(files);
    uint32_t in_bin = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_NE(tfx::exists(files[i]), binned[i]) << tfx::narrow(files[i]);
        in_bin += binned[i] ? 1 : 0;
    }
    EXPECT_GT(in_bin, 0u);
    EXPECT_LT(in_bin, files.size()) << "both runs were to be killed before their end";
    EXPECT_FALSE(any_guard(w(temp)));
}

// The journal of a running clean, held by a process of its own: a start of
// the console program leaves it and its guards alone, and settles it once
// nothing holds it.
TEST_F(CliExe, AJournalAnotherProcessHoldsIsLeftAlone) {
    wchar_t local[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, local),
              S_OK);
    const std::wstring folder = std::wstring(local) + L"\\Welvo";
    CreateDirectoryW(folder.c_str(), nullptr);
    const u16 f = s.path(u"held.tmp");
    ASSERT_TRUE(tfx::make_file(f, 300));
    // Which file it is, as the journal line says.
    BY_HANDLE_FILE_INFORMATION info{};
    HANDLE h = CreateFileW(w(f).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(GetFileInformationByHandle(h, &info));
    CloseHandle(h);
    const uint64_t index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    ASSERT_TRUE(tfx::make_hard_link(f + u".welvo-keep", f));
    ASSERT_TRUE(DeleteFileW(w(f).c_str())); // the shell deleted it for good
    const std::wstring journal =
        folder + L"\\clean-" + w(s.root().substr(s.root().rfind(u'-') + 1)) + L"-0.journal";
    const std::wstring text = L"\uFEFFWelvo clean journal 1\n+1\t1\t" + std::to_wstring(index) +
                              L"\t" + w(f) + L"\t\\\\?\\" + w(f) + L".welvo-keep\n";
    HANDLE held = CreateFileW(journal.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(held, text.data(), DWORD(text.size() * 2), &written, nullptr));
    outcome r = run({L"--version"});
    ASSERT_EQ(r.code, 0u) << r.err;
    EXPECT_FALSE(tfx::exists(f));
    EXPECT_TRUE(tfx::exists(f + u".welvo-keep"));
    CloseHandle(held);
    r = run({L"--version"});
    ASSERT_EQ(r.code, 0u) << r.err;
    EXPECT_TRUE(tfx::exists(f));
    EXPECT_EQ(tfx::read_all(f).size(), 300u);
    EXPECT_FALSE(tfx::exists(f + u".welvo-keep"));
    EXPECT_EQ(GetFileAttributesW(journal.c_str()), INVALID_FILE_ATTRIBUTES);
    // Said on stderr, with the file, once.
    EXPECT_TRUE(has(r.err, "放回原处") && has(r.err, tfx::narrow(f))) << r.err;
    EXPECT_EQ(r.out, "welvo-cli 1.0.0\n");
    r = run({L"--version"});
    EXPECT_EQ(r.err, "");
}

// A journal written by hand whose lines name a user's file, and one cut
// short: the console program touches nothing they name, keeps the journal
// aside, says so on stderr once, and goes on with its command.
TEST_F(CliExe, AJournalWrittenByHandIsKeptAsideAndToldOnce) {
    wchar_t local[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, local),
              S_OK);
    const std::wstring folder = std::wstring(local) + L"\\Welvo";
    CreateDirectoryW(folder.c_str(), nullptr);
    const u16 docs = s.path(u"Documents");
    ASSERT_TRUE(tfx::make_dirs(docs));
    const u16 only = docs + u"\\report.docx.welvo-keep", sentinel = docs + u"\\sentinel.docx";
    ASSERT_TRUE(tfx::make_file(only, 300));
    ASSERT_TRUE(tfx::make_file(sentinel, 200));
    HANDLE h = CreateFileW(w(only).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION info{};
    ASSERT_TRUE(GetFileInformationByHandle(h, &info));
    CloseHandle(h);
    const uint64_t index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    const std::wstring path = w(docs) + L"\\report.docx";
    // No names before the guard: the only copy would go as if the bin held one.
    const std::wstring text = L"\uFEFFWelvo clean journal 1\n+1\t0\t" + std::to_wstring(index) +
                              L"\t" + path + L"\t\\\\?\\" + path + L".welvo-keep\n+2\t1\t12";
    const std::wstring name =
        L"clean-" + w(s.root().substr(s.root().rfind(u'-') + 1)) + L"-9.journal";
    const u16 journal =
        tfx::u16(reinterpret_cast<const char16_t*>((folder + L"\\" + name).c_str()));
    ASSERT_TRUE(tfx::write_file(
        journal,
        std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(text.data()),
                             reinterpret_cast<const uint8_t*>(text.data()) + text.size() * 2)));
    outcome r = run({L"--version"});
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.out, "welvo-cli 1.0.0\n");
    EXPECT_EQ(r.err.rfind("welvo-cli: 注意：", 0), 0u) << r.err;
    EXPECT_TRUE(has(r.err, "2 行无法读取或与磁盘上的文件不符") && has(r.err, ".journal.aside"))
        << r.err;
    EXPECT_EQ(tfx::read_all(only).size(), 300u);
    EXPECT_EQ(tfx::read_all(sentinel).size(), 200u);
    EXPECT_FALSE(tfx::exists(journal));
    EXPECT_TRUE(tfx::exists(journal + u".aside"));
    r = run({L"--version"});
    EXPECT_EQ(r.err, "") << "told once";
    DeleteFileW(w(journal + u".aside").c_str());
}
