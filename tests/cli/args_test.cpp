#include <gtest/gtest.h>

#include "cli/args.h"
#include "cli_support.h"

using namespace clitest;

// Every way a command line can be wrong: exit 2, nothing on stdout, one line
// saying what is wrong, then the usage, on stderr.
TEST(CliArgs, EveryUsageErrorExitsTwoWithOneLineAndTheUsage) {
    struct bad {
        std::vector<u16> argv;
        const char* says;
    };
    const bad cases[] = {
        {{}, "缺少命令"},
        {{u"bogus"}, "未知命令：bogus"},
        {{u"scan", u"--bogus"}, "未知选项：--bogus"},
        {{u"scan", u"-x"}, "未知选项：-x"},
        {{u"list", u"--files"}, "list 不接受选项 --files"},
        {{u"list", u"--json=yes"}, "--json 不接受值"},
        {{u"disk"}, "disk 缺少参数 DIR"},
        {{u"disk", u"D:\\a", u"D:\\b"}, "多余的参数：D:\\b"},
        {{u"large", u"D:\\a", u"--min"}, "--min 需要一个值"},
        {{u"large", u"D:\\a", u"--min", u"--json"}, "--min 需要一个值"},
        {{u"large", u"D:\\a", u"--min", u"12XB"}, "无效的大小：12XB"},
        {{u"large", u"D:\\a", u"--min="}, "--min 的值为空"},
        {{u"clean"}, "clean 需要 --to"},
        {{u"clean", u"--to", u"trash"}, "--to 只能是 recycle 或 permanent"},
        {{u"clean", u"--to", u"recycle", u"--include-unchecked"}, "--include-unchecked 需要"},
        {{u"scan", u"--only", u"nope"}, "未知的类别：nope"},
        {{u"scan", u"--only", u"Sys_Temp_User"}, "未知的类别：Sys_Temp_User"},
        {{u"scan", u"--only", u"sys_temp_user,"}, "空项"},
        {{u"whitelist"}, "whitelist 缺少子命令"},
        {{u"whitelist", u"drop", u"x"}, "未知的子命令：whitelist drop"},
        {{u"whitelist", u"add"}, "whitelist 缺少参数 PATH"},
        {{u"whitelist", u"list", u"x"}, "多余的参数：x"},
        {{u"startup", u"list", u"--in", u"hkcu"}, "startup list 不接受 --in"},
        {{u"startup", u"disable", u"x", u"--json"}, "只有 startup list 接受 --json"},
        {{u"startup", u"enable", u"x", u"--in", u"HKCR"}, "--in 只能是"},
        {{u"shred"}, "shred 缺少参数 FILE"},
        {{u"shred", u"f", u"--passes", u"0"}, "--passes 需要 1 到 100"},
        {{u"shred", u"f", u"--passes", u"101"}, "--passes 需要 1 到 100"},
        {{u"shred", u"f", u"--passes", u"3x"}, "--passes 需要 1 到 100"},
        {{u"disk", u""}, "disk 的参数 DIR 为空"},
        {{u"rules"}, "rules 缺少子命令"},
        {{u"rules", u"fix", u"f"}, "未知的子命令：rules fix"},
        {{u"rules", u"check"}, "rules 缺少参数 FILE"},
        {{u"rules", u"import", u"a", u"b"}, "多余的参数：b"},
        {{u"scan", u"--only", u"winapp2:"}, "winapp2: 后缺少条目名"},
        // No rules file on this machine: a community id names nothing.
        {{u"scan", u"--only", u"winapp2:Some Cache *"}, "没有可用的社区规则文件"},
    };
    for (const bad& c : cases) {
        std::string line;
        for (const u16& a : c.argv) line += u8(a) + " ";
        const result r = run(c.argv);
        EXPECT_EQ(r.code, WV_EXIT_USAGE) << line;
        EXPECT_EQ(r.out, "") << line;
        const std::string first = r.err.substr(0, r.err.find('\n'));
        EXPECT_NE(first.find(c.says), std::string::npos) << line << "\n" << r.err;
        EXPECT_NE(r.err.find("\n\n用法：\n"), std::string::npos) << line;
    }
}

TEST(CliArgs, OptionsParseInAnyOrderAndOnlyListsAddUp) {
    cli_parsed p =
        wv_cli_parse({u"--ini=C:\\a.ini", u"scan", u"--only", u"chrome_cache,sys_temp_user",
                      u"--files", u"--only", u"sys_temp_user", u"--json"});
    ASSERT_TRUE(p.ok) << u8(p.error);
    EXPECT_EQ(p.args.command, cli_command::scan);
    EXPECT_EQ(u8(p.args.ini), "C:\\a.ini");
    EXPECT_TRUE(p.args.files && p.args.json);
    // Catalogue order, each once, whatever the order given.
    ASSERT_EQ(p.args.only.size(), 2u);
    EXPECT_EQ(u8(p.args.only[0]->id), "sys_temp_user");
    EXPECT_EQ(u8(p.args.only[1]->id), "chrome_cache");

    // Community ids keep the section as written; "\\," is a comma inside one.
    // They may take --include-unchecked like catalogue rows.
    p = wv_cli_parse({u"clean", u"--to", u"recycle", u"--include-unchecked", u"--only",
                      u"winapp2:A\\, B *,sys_temp_user,winapp2:C\\D", u"--only",
                      u"winapp2:A\\, B *"});
    ASSERT_TRUE(p.ok) << u8(p.error);
    EXPECT_EQ(p.args.only_rules, (std::vector<u16>{u"A, B *", u"C\\D"}));
    ASSERT_EQ(p.args.only.size(), 1u);
    EXPECT_TRUE(p.args.include_unchecked);
    struct split {
        const char16_t* list;
        std::vector<u16> ids;
    };
    for (const split& c :
         {split{u"a,b", {u"a", u"b"}}, split{u"a\\,b", {u"a,b"}}, split{u"a\\\\,b", {u"a\\,b"}},
          split{u"a,", {u"a", u""}}, split{u"\\", {u"\\"}}})
        EXPECT_EQ(wv_cli_split_ids(c.list), c.ids) << u8(c.list);

    p = wv_cli_parse({u"clean", u"--yes", u"--to=permanent"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.args.mode, wv_clean_mode::permanent);
    EXPECT_TRUE(p.args.yes);
    EXPECT_FALSE(p.args.json);

    p = wv_cli_parse({u"large", u"D:\\x"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.args.min_size, 100ull << 20);

    // After "--" a name that starts with a dash is a file, not an option.
    p = wv_cli_parse({u"shred", u"--passes", u"7", u"--", u"--yes", u"-f"});
    ASSERT_TRUE(p.ok);
    EXPECT_FALSE(p.args.yes);
    EXPECT_EQ(p.args.passes, 7);
    ASSERT_EQ(p.args.operands.size(), 2u);
    EXPECT_EQ(u8(p.args.operands[0]), "--yes");

    p = wv_cli_parse({u"startup", u"disable", u"One Drive", u"--in", u"HKLM32"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(u8(p.args.sub), "disable");
    EXPECT_EQ(u8(p.args.in), "hklm32");

    // Help and the version stand alone: anything else on the line is a
    // mistake to report, not to ignore.
    for (const char16_t* h : {u"--help", u"-h", u"/?"}) {
        result r = run({h});
        EXPECT_EQ(r.code, WV_EXIT_OK);
        EXPECT_NE(r.out.find("用法："), std::string::npos);
        EXPECT_EQ(r.err, "");
        r = run({u"bogus", h});
        EXPECT_EQ(r.code, WV_EXIT_USAGE) << u8(h);
        EXPECT_EQ(r.out, "");
    }
    const result v = run({u"--version"});
    EXPECT_EQ(v.code, WV_EXIT_OK);
    EXPECT_EQ(v.out.rfind("welvo-cli ", 0), 0u);
    for (const std::vector<u16>& bad : std::vector<std::vector<u16>>{
             {u"--version", u"extra"}, {u"--version", u"--json"}, {u"--help", u"--version"}})
        EXPECT_EQ(run(bad).code, WV_EXIT_USAGE) << u8(bad[1]);
}

TEST(CliArgs, SizesCountInUnitsOf1024) {
    struct c {
        const char16_t* text;
        bool ok;
        uint64_t bytes;
    };
    const c cases[] = {
        {u"0", true, 0},
        {u"4096", true, 4096},
        {u"512B", true, 512},
        {u"1KB", true, 1024},
        {u"100MB", true, 100ull << 20},
        {u"100mb", true, 100ull << 20},
        {u" 2 GB ", true, 2ull << 30},
        {u"1.5GB", true, 3ull << 29},
        {u"2.25kb", true, 2304},
        {u"0.001KB", true, 1},
        {u"1TB", true, 1ull << 40},
        {u"18446744073709551615", true, UINT64_MAX},
        {u"18446744073709551616", false, 0},
        {u"16777216TB", false, 0}, // 2^64 bytes
        {u"", false, 0},
        {u"MB", false, 0},
        {u"-1", false, 0},
        {u"1.", false, 0},
        {u".5MB", false, 0},
        {u"1.2345MB", false, 0},
        {u"1 XB", false, 0},
        {u"1MiB", false, 0},
        {u"1,5MB", false, 0},
    };
    for (const c& k : cases) {
        uint64_t got = 12345;
        EXPECT_EQ(wv_cli_parse_size(k.text, &got), k.ok) << u8(k.text);
        if (k.ok) EXPECT_EQ(got, k.bytes) << u8(k.text);
    }
}

// The --min error and the usage name exactly the units the parser takes.
TEST(CliArgs, SizeMessagesNameEveryUnitTheParserTakes) {
    const result r = run({u"large", u"D:\\a", u"--min", u"12XB"});
    ASSERT_EQ(r.code, WV_EXIT_USAGE);
    const std::string error = r.err.substr(0, r.err.find('\n'));
    const std::string usage = u8(wv_cli_usage());
    const std::string size_line = usage.substr(usage.find("SIZE 可带单位"));
    for (const char* unit : {"KB", "MB", "GB", "TB", "PB", "EB"}) {
        uint64_t bytes = 0;
        const bool taken = wv_cli_parse_size(tfx::u((std::string("1") + unit).c_str()), &bytes);
        const std::string listed = std::string("、") + unit;
        EXPECT_EQ(error.find(listed) != std::string::npos, taken) << unit << ": " << error;
        EXPECT_EQ(size_line.substr(0, size_line.find('\n')).find(listed) != std::string::npos,
                  taken)
            << unit;
    }
}
