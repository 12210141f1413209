// Reading files in the winapp2.ini format: the test file's model, the
// encodings, broken lines one by one, random and mutated input, the file on
// disk and running out of memory.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "base/mem.h"
#include "rules/rules_support.h"

using rt::u16;

namespace {

struct Parse : ::testing::Test {
    rt::scratch_env se;
    std::string text = rt::fixture_text(u"Software\\T", u"WelvoTest-T", u"WelvoTestClass");
    rt::rules_ptr rules = rt::parse(text, se.env.get());

    const wv_rules_entry& entry(const char16_t* section) {
        const wv_rules_entry* e = wv_rules_find(rules.get(), section);
        if (!e) ADD_FAILURE() << "no entry " << tfx::narrow(section);
        static const wv_rules_entry none{};
        return e ? *e : none;
    }
    uint32_t line(const std::string& needle) { return rt::line_of(text, needle); }
};

// What no input may ever produce: a rule that is not a plain absolute path,
// a mask that is a path, or a rule that reaches the user's own folders.
void expect_sound(const wv_rules* r, const wv_rules_env* env) {
    ASSERT_TRUE(r);
    for (uint32_t i = 0; i < r->entry_count; ++i) {
        const wv_rules_entry& e = r->entries[i];
        size_t sn = wv::str_len(e.section);
        ASSERT_TRUE(sn >= 1 && sn <= 255 && e.name_len <= sn);
        for (uint32_t k = 0; k < e.file_count; ++k) {
            const wv_rules_file& f = e.files[k];
            u16 root(f.root);
            ASSERT_TRUE(root.size() > 3 && root.size() < 1024) << tfx::narrow(root);
            ASSERT_TRUE(root[1] == u':' && root[2] == u'\\') << tfx::narrow(root);
            ASSERT_EQ(root.find(u"\\\\"), u16::npos);
            ASSERT_EQ(root.find(u"\\..\\"), u16::npos);
            ASSERT_NE(root.back(), u'\\');
            ASSERT_TRUE(f.masks[0]);
            ASSERT_EQ(u16(f.masks).find_first_of(u"\\/:"), u16::npos);
            ASSERT_FALSE(wv_rules_reaches_own_folder(env, f.root, f.flags & WV_RULE_RECURSE))
                << tfx::narrow(root);
        }
    }
    for (uint32_t i = 0; i < r->diag_count; ++i) {
        ASSERT_GE(r->diags[i].line, 1u);
        ASSERT_LE(r->diags[i].line, r->line_count);
        ASSERT_TRUE(r->diags[i].code >= WV_RULES_NO_EQUALS &&
                    r->diags[i].code <= WV_RULES_PROTECTED_PLACE);
    }
}

uint64_t next_random(uint64_t* state) { // splitmix64
    uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

TEST_F(Parse, FixtureEntriesAsWritten) {
    ASSERT_TRUE(rules);
    expect_sound(rules.get(), se.env.get());
    EXPECT_EQ(rules->encoding, WV_RULES_UTF8);

    const wv_rules_entry& acorn = entry(u"Acorn Editor Cache *");
    EXPECT_EQ(u16(acorn.section).substr(0, acorn.name_len), u"Acorn Editor Cache");
    EXPECT_EQ(acorn.line, line("[Acorn Editor Cache *]"));
    EXPECT_EQ(u16(acorn.lang_sec_ref), u"3021");
    ASSERT_EQ(acorn.file_count, 2u);
    EXPECT_EQ(u16(acorn.files[0].root), se.path(u"Local\\Acorn\\Cache"));
    EXPECT_EQ(u16(acorn.files[0].masks), u"*");
    EXPECT_EQ(acorn.files[0].flags, WV_RULE_RECURSE);
    EXPECT_EQ(u16(acorn.files[1].root), se.path(u"Local\\Acorn"));
    EXPECT_EQ(u16(acorn.files[1].masks), u"*.log;*.tmp");
    EXPECT_EQ(acorn.files[1].flags, 0u);
    EXPECT_EQ(acorn.files[1].line, line("FileKey2=%LocalAppData%\\Acorn|"));
    ASSERT_EQ(acorn.detect_count, 1u);
    EXPECT_EQ(acorn.detects[0].kind, WV_DETECT_HKCU);
    EXPECT_EQ(u16(acorn.detects[0].path), u"Software\\T\\Acorn");

    const wv_rules_entry& birch = entry(u"Birch Player Logs *");
    EXPECT_EQ(u16(birch.group), u"Multimedia Tools");
    EXPECT_EQ(u16(birch.lang_sec_ref), u"");
    EXPECT_EQ(u16(birch.warning), u"Also clears the play history.");
    EXPECT_EQ(u16(birch.default_value), u"False");
    EXPECT_EQ(birch.unsupported, 2u);
    ASSERT_EQ(birch.detect_count, 1u);
    EXPECT_EQ(birch.detects[0].kind, WV_DETECT_FILE);
    EXPECT_EQ(u16(birch.detects[0].path), se.path(u"Roaming\\Birch\\player.ini"));

    EXPECT_EQ(u16(entry(u"Cedar Profiles Cache *").files[0].root),
              se.path(u"Local\\Cedar\\User Data\\*\\Cache"));
    EXPECT_EQ(entry(u"Dogwood Updater *").files[0].flags, WV_RULE_RECURSE | WV_RULE_REMOVESELF);

    const wv_rules_entry& elm = entry(u"Elm Notes Temp *");
    EXPECT_EQ(u16(elm.detects[0].path), u"Software\\T\\Elm"); // long root name, end cut
    ASSERT_EQ(elm.exclusion_count, 1u);
    EXPECT_EQ(elm.exclusions[0].kind, WV_EXCLUDE_FILE);
    EXPECT_EQ(u16(elm.exclusions[0].root), se.path(u"Roaming\\Elm\\Temp"));
    EXPECT_EQ(u16(elm.exclusions[0].masks), u"keep.db");

    const wv_rules_entry& fir = entry(u"Fir Studio Thumbnails *");
    ASSERT_EQ(fir.exclusion_count, 1u); // the REG exclusion is passed over
    EXPECT_EQ(fir.exclusions[0].kind, WV_EXCLUDE_PATH);

    const wv_rules_entry& ginkgo = entry(u"Ginkgo Shared Cache *");
    ASSERT_EQ(ginkgo.file_count, 2u); // both program folders
    EXPECT_EQ(u16(ginkgo.files[0].root), se.path(u"PF\\Ginkgo\\Cache"));
    EXPECT_EQ(u16(ginkgo.files[1].root), se.path(u"PF86\\Ginkgo\\Cache"));
    EXPECT_EQ(ginkgo.detects[0].kind, WV_DETECT_HKLM);

    const wv_rules_entry& juniper = entry(u"Juniper Seven To Ten *");
    EXPECT_TRUE(juniper.flags & WV_ENTRY_HAS_OS);
    EXPECT_EQ(juniper.os_min, (6u << 16) | 1);
    EXPECT_EQ(juniper.os_max, 10u << 16);
    EXPECT_EQ(entry(u"Holly From Ten *").os_max, 0xFFFFFFFFu);

    const wv_rules_entry& yucca = entry(u"Yucca Other Hive *");
    ASSERT_EQ(yucca.detect_count, 2u);
    EXPECT_EQ(yucca.detects[0].kind, WV_DETECT_NEVER);
    EXPECT_EQ(entry(u"Zelkova Classes *").detects[0].kind, WV_DETECT_HKCR);
    EXPECT_EQ(entry(u"Alder Registry Only *").unsupported, 2u);
    EXPECT_EQ(entry(u"Alder Registry Only *").file_count, 0u);

    const wv_rules_entry& cherry = entry(u"Cherry Any Case *");
    ASSERT_EQ(cherry.file_count, 1u);
    EXPECT_EQ(cherry.files[0].flags, WV_RULE_RECURSE);
    EXPECT_EQ(u16(cherry.files[0].masks), u"*.TMP");

    EXPECT_NE(wv_rules_find(rules.get(), u"Comma, And Brackets [Beta] *"), nullptr);
    EXPECT_EQ(wv_rules_find(rules.get(), u"comma, and brackets [beta] *"), nullptr);
    const wv_rules_entry& zh = entry(tfx::u("Xiangshu 缓存 *").c_str());
    EXPECT_EQ(u16(zh.group), tfx::u("中文分组"));
    EXPECT_EQ(u16(zh.files[0].root), se.path(tfx::u("Local\\Xiangshu\\缓存")));

    // The second [Acorn Editor Cache *] is reported, and its whole-folder rule
    // never joins the first.
    EXPECT_EQ(acorn.file_count, 2u);
}

TEST_F(Parse, FixtureReportsEachBadLineAndFlagsItsEntry) {
    ASSERT_TRUE(rules);
    struct want {
        const char* line;
        uint32_t code;
        const char* detail; // a part of the report's detail, or ""
    };
    const want table[] = {
        {"Version=1", WV_RULES_KEY_OUTSIDE_ENTRY, ""},
        {"SpecialDetect=DET_CHROME", WV_RULES_UNKNOWN_KEY, "SpecialDetect"},
        {"Detetc=", WV_RULES_UNKNOWN_KEY, "Detetc"},
        {"FileKey2=%Documents%", WV_RULES_UNSAFE, "Documents"},
        {"FileKey1=%UserProfile%|*|RECURSE", WV_RULES_UNSAFE, "Profile"},
        {"FileKey1=%AppData%|*.log", WV_RULES_UNSAFE, "Roaming"},
        {"FileKey1=%SystemDrive%", WV_RULES_UNSAFE, ""},
        {"FileKey1=C:\\Users\\*\\Desktop", WV_RULES_UNSAFE, "Desktop"},
        {"FileKey1=%UserProfile%\\DOCUME~1", WV_RULES_UNSAFE, "DOCUME~1"},
        {"Cache|*|RECURS\n", WV_RULES_BAD_FLAG, "RECURS"},
        {"this line has no equals sign", WV_RULES_NO_EQUALS, ""},
        {"%NoSuchFolder%", WV_RULES_UNKNOWN_VARIABLE, "%NoSuchFolder%"},
        {"ExcludeKey1=DIR|", WV_RULES_BAD_EXCLUSION_KIND, "DIR"},
        {"Detect1=HKU\\", WV_RULES_REGISTRY_ROOT_NOT_SUPPORTED, "HKU"},
        {"FileKey1=%LocalAppData%\\Aspen\n", WV_RULES_BAD_FIELDS, ""},
        {"\\Bamboo\\..", WV_RULES_BAD_PATH, ""},
        {"FileKey1=Temp\\Baobab", WV_RULES_PATH_NOT_ABSOLUTE, ""},
        {"DetectOS=ten|", WV_RULES_BAD_OS_RANGE, ""},
        {"[Acorn Editor Cache *]\nLangSecRef=3021\nFileKey1=%LocalAppData%|",
         WV_RULES_DUPLICATE_SECTION, "Acorn"},
    };
    EXPECT_EQ(rules->diag_total, std::size(table));
    EXPECT_EQ(rules->diag_count, std::size(table));
    for (const want& w : table) {
        uint32_t at = line(w.line);
        ASSERT_NE(at, 0u) << w.line;
        bool seen = false;
        for (uint32_t i = 0; i < rules->diag_count; ++i) {
            const wv_rules_diag& d = rules->diags[i];
            if (d.line == at && d.code == w.code &&
                tfx::narrow(d.detail).find(w.detail) != std::string::npos)
                seen = true;
        }
        EXPECT_TRUE(seen) << "line " << at << " (" << w.line << "): no report " << w.code;
    }

    struct flags_want {
        const char16_t* section;
        uint32_t set, clear;
    };
    const flags_want flags[] = {
        {u"Pine Special *", WV_ENTRY_UNKNOWN_KEY, 0},
        {u"Quince Typo *", WV_ENTRY_UNKNOWN_KEY, WV_ENTRY_HAS_DETECT},
        {u"Rowan Documents *", WV_ENTRY_UNSAFE, 0},
        {u"Spruce Profile *", WV_ENTRY_UNSAFE, 0},
        {u"Sumac Roaming *", WV_ENTRY_UNSAFE, 0},
        {u"Teak Drive Root *", WV_ENTRY_UNSAFE, 0},
        {u"Tamarind Every Desktop *", WV_ENTRY_UNSAFE, 0},
        {u"Upas Short Name *", WV_ENTRY_UNSAFE, 0},
        {u"Walnut Bad Flag *", 0, WV_ENTRY_UNSAFE | WV_ENTRY_BAD_DETECT},
        {u"Yew Bad Exclusion *", WV_ENTRY_BAD_EXCLUSION, 0},
        {u"Cypress Bad Range *", WV_ENTRY_BAD_DETECT, WV_ENTRY_HAS_OS},
        {u"Oak Always *", 0, WV_ENTRY_HAS_DETECT | WV_ENTRY_HAS_OS},
        {u"Acorn Editor Cache *", WV_ENTRY_HAS_DETECT, WV_ENTRY_UNSAFE},
    };
    for (const flags_want& f : flags) {
        const wv_rules_entry& e = entry(f.section);
        EXPECT_EQ(e.flags & f.set, f.set) << tfx::narrow(f.section);
        EXPECT_EQ(e.flags & f.clear, 0u) << tfx::narrow(f.section);
    }
    // What stays of an entry with a bad line: its good lines.
    EXPECT_EQ(entry(u"Walnut Bad Flag *").file_count, 1u);
    EXPECT_EQ(entry(u"Willow Unknown Variable *").file_count, 1u);
    EXPECT_EQ(entry(u"Aspen No Mask *").file_count, 1u);
    EXPECT_EQ(entry(u"Bamboo Climb *").file_count, 0u);
    const wv_rules_entry& walnut = entry(u"Walnut Bad Flag *");
    EXPECT_EQ(walnut.diag_count, 2u);
    EXPECT_EQ(rules->diags[walnut.first_diag].code, WV_RULES_BAD_FLAG);
}

TEST(ParseText, EveryEncodingReadsAlike) {
    rt::scratch_env se;
    // A warning beyond the 16-bit range and a folder name beyond ASCII.
    const u16 body = tfx::u("[Enc *]\nFileKey1=%LocalAppData%\\Enc\\Ä|*.tmp\nWarning=注意 😀\n");
    auto with_crlf = [](u16 s) {
        u16 out;
        for (char16_t c : s) {
            if (c == u'\n') out += u'\r';
            out += c;
        }
        return out;
    };
    auto utf16 = [](const u16& s, bool big) {
        std::string b = big ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t c : s) {
            char hi = char(c >> 8), lo = char(c & 0xFF);
            b += big ? std::string{hi, lo} : std::string{lo, hi};
        }
        return b;
    };
    struct row {
        const char* name;
        std::string bytes;
        uint32_t encoding;
    };
    const row rows[] = {
        {"UTF-8, LF", tfx::narrow(body), WV_RULES_UTF8},
        {"UTF-8 with mark, CRLF", "\xEF\xBB\xBF" + tfx::narrow(with_crlf(body)), WV_RULES_UTF8_BOM},
        {"UTF-16LE, CRLF", utf16(with_crlf(body), false), WV_RULES_UTF16LE},
        {"UTF-16BE, LF", utf16(body, true), WV_RULES_UTF16BE},
        {"UTF-16LE, no final LF, odd byte", utf16(body.substr(0, body.size() - 1), false) + "x",
         WV_RULES_UTF16LE},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        rt::rules_ptr rules = rt::parse(r.bytes, se.env.get());
        ASSERT_TRUE(rules);
        EXPECT_EQ(rules->encoding, r.encoding);
        EXPECT_EQ(rules->diag_total, 0u);
        ASSERT_EQ(rules->entry_count, 1u);
        const wv_rules_entry& e = rules->entries[0];
        EXPECT_EQ(u16(e.section), u"Enc *");
        ASSERT_EQ(e.file_count, 1u);
        EXPECT_EQ(u16(e.files[0].root), se.path(tfx::u("Local\\Enc\\Ä")));
        EXPECT_EQ(u16(e.files[0].masks), u"*.tmp");
        EXPECT_EQ(u16(e.warning), tfx::u("注意 😀"));
    }
}

// One broken line in a good entry: reported on its line with its reason,
// skipped, and the entry's other lines still work.
TEST(ParseText, BrokenLinesAreReportedAndSkipped) {
    rt::scratch_env se;
    struct row {
        std::string line;
        uint32_t code;
        uint32_t flags; // what the line sets on the entry
        uint32_t rules; // file rules the entry keeps
    };
    const std::string far(1100, 'a');
    const row rows[] = {
        {"FileKey2", WV_RULES_NO_EQUALS, 0, 2},
        {"FileKey2=", WV_RULES_EMPTY_VALUE, 0, 2},
        {"FileKey2=%LocalAppData%\\G", WV_RULES_BAD_FIELDS, 0, 2},
        {"FileKey2=%LocalAppData%\\G|*|RECURSE|MORE", WV_RULES_BAD_FIELDS, 0, 2},
        {"FileKey2=%LocalAppData%\\G|*|DELETE", WV_RULES_BAD_FLAG, 0, 2},
        {"FileKey2=%LocalAppData%\\G|..\\*", WV_RULES_BAD_MASK, 0, 2},
        {"FileKey2=%LocalAppData%\\G| ; ;", WV_RULES_BAD_MASK, 0, 2},
        {"FileKey2=%LocalAppData%\\G|*:x", WV_RULES_BAD_MASK, 0, 2},
        {"FileKey2=%Nope%\\G|*", WV_RULES_UNKNOWN_VARIABLE, 0, 2},
        {"FileKey2=%LocalAppData\\G|*", WV_RULES_UNKNOWN_VARIABLE, 0, 2},
        {"FileKey2=%%\\G|*", WV_RULES_UNKNOWN_VARIABLE, 0, 2},
        {"FileKey2=%LocalAppData%\\" + far + "|*", WV_RULES_PATH_TOO_LONG, 0, 2},
        {"FileKey2=%LocalAppData%\\..\\G|*", WV_RULES_BAD_PATH, 0, 2},
        {"FileKey2=%LocalAppData%\\G\\.|*", WV_RULES_BAD_PATH, 0, 2},
        {"FileKey2=%LocalAppData%\\G.|*", WV_RULES_BAD_PATH, 0, 2},
        {"FileKey2=%LocalAppData%\\G \\H|*", WV_RULES_BAD_PATH, 0, 2},
        {"FileKey2=%LocalAppData%\\G:stream|*", WV_RULES_BAD_PATH, 0, 2},
        {"FileKey2=%LocalAppData%\\G<|*", WV_RULES_BAD_PATH, 0, 2},
        {"FileKey2=\\\\server\\share|*", WV_RULES_PATH_NOT_ABSOLUTE, 0, 2},
        {"FileKey2=\\\\?\\C:\\G|*", WV_RULES_PATH_NOT_ABSOLUTE, 0, 2},
        {"FileKey2=G\\H|*", WV_RULES_PATH_NOT_ABSOLUTE, 0, 2},
        {"FileKey2=*:\\G|*", WV_RULES_PATH_NOT_ABSOLUTE, 0, 2},
        {"FileKey2=C:G|*", WV_RULES_PATH_NOT_ABSOLUTE, 0, 2},
        {"FileKey2=%LocalAppData%|*", WV_RULES_UNSAFE, WV_ENTRY_UNSAFE, 2},
        {"FileKey2=%LocalAppData%\\..|*", WV_RULES_BAD_PATH, 0, 2},
        {"Detect=HKXX\\Software\\G", WV_RULES_BAD_REGISTRY_ROOT, WV_ENTRY_BAD_DETECT, 2},
        {"Detect=HKCU", WV_RULES_BAD_REGISTRY_ROOT, WV_ENTRY_BAD_DETECT, 2},
        {"Detect=HKCU\\\\", WV_RULES_BAD_REGISTRY_ROOT, WV_ENTRY_BAD_DETECT, 2},
        {"Detect=", WV_RULES_EMPTY_VALUE, WV_ENTRY_BAD_DETECT, 2},
        {"DetectOS=10.0", WV_RULES_BAD_OS_RANGE, WV_ENTRY_BAD_DETECT, 2},
        {"DetectOS=|", WV_RULES_BAD_OS_RANGE, WV_ENTRY_BAD_DETECT, 2},
        {"DetectOS=11|10", WV_RULES_BAD_OS_RANGE, WV_ENTRY_BAD_DETECT, 2},
        {"DetectOS=1.2.3|", WV_RULES_BAD_OS_RANGE, WV_ENTRY_BAD_DETECT, 2},
        {"DetectOS=6.1|10|11", WV_RULES_BAD_OS_RANGE, WV_ENTRY_BAD_DETECT, 2},
        {"DetectOS=123456|", WV_RULES_BAD_OS_RANGE, WV_ENTRY_BAD_DETECT, 2},
        {"DetectFile=%Nope%\\x", WV_RULES_UNKNOWN_VARIABLE, WV_ENTRY_BAD_DETECT, 2},
        {"DetectFile=x\\y", WV_RULES_PATH_NOT_ABSOLUTE, WV_ENTRY_BAD_DETECT, 2},
        {"ExcludeKey1=FILE|Good", WV_RULES_BAD_FIELDS, WV_ENTRY_BAD_EXCLUSION, 2},
        {"ExcludeKey1=FILE", WV_RULES_BAD_FIELDS, WV_ENTRY_BAD_EXCLUSION, 2},
        {"ExcludeKey1=KEEP|%LocalAppData%\\Good|*", WV_RULES_BAD_EXCLUSION_KIND,
         WV_ENTRY_BAD_EXCLUSION, 2},
        {"ExcludeKey1=PATH|%Nope%|*", WV_RULES_UNKNOWN_VARIABLE, WV_ENTRY_BAD_EXCLUSION, 2},
        {"ExcludeKey1=PATH|%LocalAppData%\\Good|a\\b", WV_RULES_BAD_MASK, WV_ENTRY_BAD_EXCLUSION,
         2},
        {"SpecialDetect=DET_MOZILLA", WV_RULES_UNKNOWN_KEY, WV_ENTRY_UNKNOWN_KEY, 2},
        {"FileKeyA=%LocalAppData%\\G|*", WV_RULES_UNKNOWN_KEY, WV_ENTRY_UNKNOWN_KEY, 2},
        {"FileKey1234567890=%LocalAppData%\\G|*", WV_RULES_UNKNOWN_KEY, WV_ENTRY_UNKNOWN_KEY, 2},
        {"=value", WV_RULES_UNKNOWN_KEY, WV_ENTRY_UNKNOWN_KEY, 2},
        {"LangSecRef=3022", WV_RULES_DUPLICATE_KEY, 0, 2},
        {"[Bad", WV_RULES_BAD_SECTION, 0, 1},
        {"[]", WV_RULES_BAD_SECTION, 0, 1},
        {"[" + std::string(256, 'n') + "]", WV_RULES_BAD_SECTION, 0, 1},
        {"[Good *]", WV_RULES_DUPLICATE_SECTION, 0, 1},
        {"\x01"
         "FileKey2=%LocalAppData%\\G|*",
         WV_RULES_BAD_TEXT, WV_ENTRY_UNKNOWN_KEY, 2}, // the key itself cannot be read
        {"FileKey2=%LocalAppData%\\G\r|*", WV_RULES_BAD_TEXT, 0, 2},
        {std::string("FileKey2=%LocalAppData%\\G") + '\0' + "|*", WV_RULES_BAD_TEXT, 0, 2},
        {"FileKey2=%LocalAppData%\\G\xFF|*", WV_RULES_BAD_TEXT, 0, 2},
        {"FileKey2=%LocalAppData%\\G\xC0\xAF|*", WV_RULES_BAD_TEXT, 0, 2},         // overlong '/'
        {"FileKey2=%LocalAppData%\\G\xED\xA0\x80|*", WV_RULES_BAD_TEXT, 0, 2},     // a surrogate
        {"FileKey2=%LocalAppData%\\G\xF4\x90\x80\x80|*", WV_RULES_BAD_TEXT, 0, 2}, // past U+10FFFF
        {"FileKey2=%LocalAppData%\\G\xE6\x96|*", WV_RULES_BAD_TEXT, 0, 2},         // cut short
        {std::string(5000, 'x'), WV_RULES_LINE_TOO_LONG, WV_ENTRY_UNKNOWN_KEY, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "line: " << r.line.substr(0, 60));
        std::string text = "[Good *]\nLangSecRef=3021\nFileKey1=%LocalAppData%\\Good|*.tmp\n" +
                           r.line + "\nFileKey3=%LocalAppData%\\Good\\More|*.log\n";
        rt::rules_ptr rules = rt::parse(text, se.env.get());
        ASSERT_TRUE(rules);
        ASSERT_EQ(rules->diag_total, 1u);
        EXPECT_EQ(rules->diags[0].line, 4u);
        EXPECT_EQ(rules->diags[0].code, r.code) << tfx::narrow(wv_rules_problem_text(r.code));
        const wv_rules_entry* e = wv_rules_find(rules.get(), u"Good *");
        ASSERT_TRUE(e);
        EXPECT_EQ(e->flags & ~(WV_ENTRY_HAS_DETECT | WV_ENTRY_HAS_OS), r.flags);
        ASSERT_EQ(e->file_count, r.rules);
        EXPECT_EQ(u16(e->files[0].root), se.path(u"Local\\Good"));
        if (r.rules == 2) EXPECT_EQ(u16(e->files[1].root), se.path(u"Local\\Good\\More"));
        expect_sound(rules.get(), se.env.get());
    }
}

// A line the reader cannot use still belongs to its key and its entry, and
// costs the entry what losing that key costs: the exclusion it was written
// to keep is never left out while the entry is offered.
TEST(ParseText, AnUnreadableLineStaysWithItsKeyAndEntry) {
    rt::scratch_env se;
    struct row {
        std::string line;
        uint32_t code;
        uint32_t flags; // what the line sets on the entry
        uint32_t rules; // file rules the entry keeps
    };
    const std::string keep = "ExcludeKey1=PATH|%LocalAppData%\\Good\\Keep";
    const row rows[] = {
        {keep + "\\" + std::string(5000, 'k') + "|*", WV_RULES_LINE_TOO_LONG,
         WV_ENTRY_BAD_EXCLUSION, 2},
        {keep + "\x01|*", WV_RULES_BAD_TEXT, WV_ENTRY_BAD_EXCLUSION, 2},
        {keep + "\xFF|*", WV_RULES_BAD_TEXT, WV_ENTRY_BAD_EXCLUSION, 2},
        {keep + "\xEF\xBB\xBF|*", WV_RULES_INVISIBLE, WV_ENTRY_BAD_EXCLUSION, 2},     // U+FEFF
        {keep + "|*\xE2\x80\x8B.dat", WV_RULES_INVISIBLE, WV_ENTRY_BAD_EXCLUSION, 2}, // U+200B
        {"DetectFile=%LocalAppData%\\Good\xFF", WV_RULES_BAD_TEXT,
         WV_ENTRY_BAD_DETECT | WV_ENTRY_HAS_DETECT, 2},
        {"Detect=HKCU\\Software\\Good\x02", WV_RULES_BAD_TEXT,
         WV_ENTRY_BAD_DETECT | WV_ENTRY_HAS_DETECT, 2},
        {"Detect=HKCU\\Software\\Go\xC2\xA0od", WV_RULES_INVISIBLE, // U+00A0
         WV_ENTRY_BAD_DETECT | WV_ENTRY_HAS_DETECT, 2},
        {"Warning=Takes your saved \xFF passwords", WV_RULES_BAD_TEXT,
         WV_ENTRY_BAD_DETECT | WV_ENTRY_HAS_DETECT, 2},
        {"\xFF" + keep + "|*", WV_RULES_BAD_TEXT, WV_ENTRY_UNKNOWN_KEY,
         2}, // the key cannot be told
        {std::string(4100, 'z'), WV_RULES_LINE_TOO_LONG, WV_ENTRY_UNKNOWN_KEY, 2},
        {"FileKey2=%LocalAppData%\\G\xFF|*", WV_RULES_BAD_TEXT, 0, 2}, // one rule less
        {"FileKey2=%LocalAppData%\\\xEF\xBB\xBFG|*", WV_RULES_INVISIBLE, 0, 2},
        {"FileKey2=%LocalAppData%\\G|*.tmp\xE3\x80\x80", WV_RULES_INVISIBLE, 0, 2}, // U+3000
        {"FileKey1=%LocalAppData%\\Good\\Other|*", WV_RULES_DUPLICATE_NUMBER, 0, 2},
        {"FileKey01=%LocalAppData%\\Good\\Other|*", WV_RULES_DUPLICATE_NUMBER, 0, 2},
        {"; a comment \xFF", WV_RULES_BAD_TEXT, 0, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "line: " << r.line.substr(0, 60));
        const std::string text = "[Good *]\nFileKey1=%LocalAppData%\\Good|*.tmp\n" + r.line +
                                 "\nFileKey3=%LocalAppData%\\Good\\More|*.log\n";
        rt::rules_ptr rules = rt::parse(text, se.env.get());
        ASSERT_TRUE(rules);
        ASSERT_EQ(rules->diag_total, 1u);
        EXPECT_EQ(rules->diags[0].line, 3u);
        EXPECT_EQ(rules->diags[0].code, r.code) << tfx::narrow(wv_rules_problem_text(r.code));
        EXPECT_EQ(rules->diags[0].entry, 0u);
        const wv_rules_entry* e = wv_rules_find(rules.get(), u"Good *");
        ASSERT_TRUE(e);
        EXPECT_EQ(e->flags & ~WV_ENTRY_HAS_OS, r.flags);
        EXPECT_EQ(e->file_count, r.rules);
        expect_sound(rules.get(), se.env.get());
    }
    // A repeated exclusion number is reported and still kept: it keeps more.
    rt::rules_ptr twice =
        rt::parse("[Good *]\nFileKey1=%LocalAppData%\\Good|*\n" + keep + "|*.a\n" + keep + "|*.b\n",
                  se.env.get());
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->diag_total, 1u);
    EXPECT_EQ(twice->entries[0].exclusion_count, 2u);
}

// A header that cannot be read ends the entry above it: its keys belong to
// no entry, never to the harmless one before it.
TEST(ParseText, AnUnreadableHeaderLendsItsKeysToNoEntry) {
    rt::scratch_env se;
    for (const std::string& header :
         {std::string("[Vic\xFFtim]"), std::string("[Victim\x01]"),
          "[" + std::string(5000, 'v') + "]", std::string("\xFF[Victim]")}) {
        SCOPED_TRACE(::testing::Message() << "header: " << header.substr(0, 20));
        const std::string text = "[Harmless]\nFileKey1=%LocalAppData%\\Harmless|*.tmp\n" + header +
                                 "\nFileKey1=%LocalAppData%\\Victim|*|RECURSE\n"
                                 "ExcludeKey1=PATH|%LocalAppData%\\Victim\\x|*\n";
        rt::rules_ptr rules = rt::parse(text, se.env.get());
        ASSERT_TRUE(rules);
        ASSERT_EQ(rules->entry_count, 1u);
        const wv_rules_entry& e = rules->entries[0];
        ASSERT_EQ(e.file_count, 1u);
        EXPECT_EQ(u16(e.files[0].root), se.path(u"Local\\Harmless"));
        EXPECT_EQ(e.exclusion_count, 0u);
        EXPECT_GE(rules->diag_total, 1u);
        EXPECT_EQ(rules->diags[0].line, 3u);
        // A line that may have been a header or a key of the entry above
        // leaves that entry unoffered too.
        EXPECT_EQ((e.flags & WV_ENTRY_UNKNOWN_KEY) != 0, header[0] != '[');
    }
}

TEST(ParseText, TenMegabytesOfRandomBytes) {
    rt::scratch_env se;
    for (const char* mark : {"", "\xFF\xFE"}) {
        std::string bytes(mark);
        bytes.resize(10u << 20);
        uint64_t state = 24;
        for (size_t i = std::strlen(mark); i + 8 <= bytes.size(); i += 8) {
            uint64_t v = next_random(&state);
            std::memcpy(&bytes[i], &v, 8);
        }
        auto start = std::chrono::steady_clock::now();
        rt::rules_ptr rules = rt::parse(bytes, se.env.get());
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_TRUE(rules);
        EXPECT_GT(rules->diag_total, 0u);
        EXPECT_LE(rules->diag_count, WV_RULES_MAX_DIAGS);
        expect_sound(rules.get(), se.env.get());
        EXPECT_LT(s, 60.0) << "a linear reader takes well under a second for 10 MB";
    }
}

// Lines put together from the format's own pieces, so that the reader's
// deeper paths see odd but nearly valid input, and the fixture with bytes
// flipped, cut and repeated.
TEST(ParseText, AssembledAndMutatedInput) {
    rt::scratch_env se;
    static const char* const pieces[] = {
        "[",
        "]",
        " *",
        "=",
        "|",
        ";",
        "%",
        "\\",
        "/",
        "..",
        ".",
        "*",
        "?",
        ":",
        "~1",
        " ",
        "FileKey1",
        "ExcludeKey",
        "Detect",
        "DetectFile",
        "DetectOS",
        "RegKey2",
        "LangSecRef",
        "Warning",
        "FILE",
        "PATH",
        "REG",
        "RECURSE",
        "REMOVESELF",
        "%LocalAppData%",
        "%AppData%",
        "%ProgramFiles%",
        "%UserProfile%",
        "%Documents%",
        "%SystemDrive%",
        "%WinDir%",
        "HKCU",
        "HKLM",
        "HKCR",
        "10.0",
        "6.1",
        "C:",
        "Cache",
        "*.log",
        "\n",
        "\r\n",
        "\xE7\xBC\x93",
    };
    uint64_t state = 7;
    std::string text;
    for (int i = 0; i < 200000; ++i) text += pieces[next_random(&state) % std::size(pieces)];
    rt::rules_ptr rules = rt::parse(text, se.env.get());
    expect_sound(rules.get(), se.env.get());

    const std::string base = rt::fixture_text(u"Software\\T", u"WelvoTest-T", u"C");
    for (int round = 0; round < 1500; ++round) {
        std::string m = base;
        for (int k = 0, edits = 1 + int(next_random(&state) % 6); k < edits; ++k) {
            size_t at = next_random(&state) % m.size();
            switch (next_random(&state) % 4) {
                case 0:
                    m[at] = char(next_random(&state));
                    break;
                case 1:
                    m.erase(at, 1 + next_random(&state) % 8);
                    break;
                case 2:
                    m.insert(at, m.substr(next_random(&state) % m.size(), 16));
                    break;
                default:
                    m.insert(at, pieces[next_random(&state) % std::size(pieces)]);
            }
            if (m.empty()) m = "[";
        }
        rt::rules_ptr r = rt::parse(m, se.env.get());
        expect_sound(r.get(), se.env.get());
    }
}

TEST(ParseFile, LoadsFromDiskAndRefusesWhatItCannotRead) {
    rt::scratch_env se;
    const std::string text = rt::fixture_text(u"Software\\T", u"WelvoTest-T", u"C");
    ASSERT_TRUE(se.dir.file_bytes(u"winapp2.ini", std::vector<uint8_t>(text.begin(), text.end())));
    wv_rules* loaded = nullptr;
    ASSERT_EQ(wv_rules_load(se.path(u"winapp2.ini").c_str(), se.env.get(), &loaded), 0u);
    rt::rules_ptr on_disk(loaded);
    rt::rules_ptr in_memory = rt::parse(text, se.env.get());
    EXPECT_EQ(on_disk->entry_count, in_memory->entry_count);
    EXPECT_EQ(on_disk->diag_total, in_memory->diag_total);

    loaded = nullptr;
    EXPECT_EQ(wv_rules_load(se.path(u"missing.ini").c_str(), se.env.get(), &loaded),
              os::error_file_not_found);
    EXPECT_EQ(loaded, nullptr);
    ASSERT_TRUE(se.dir.file(u"huge.ini", WV_RULES_MAX_FILE_BYTES + 1));
    EXPECT_EQ(wv_rules_load(se.path(u"huge.ini").c_str(), se.env.get(), &loaded), 223u);
    EXPECT_EQ(loaded, nullptr);
}

namespace {
std::atomic<int> g_allocs_left{0};
bool fail_after(size_t) {
    return g_allocs_left.fetch_sub(1) <= 0;
}
} // namespace

// Memory running out at any allocation gives back nothing or a whole result,
// and leaks nothing (the sanitizer's leak check watches).
TEST(ParseText, RunningOutOfMemoryAnywhere) {
    rt::scratch_env se;
    const std::string text = rt::fixture_text(u"Software\\T", u"WelvoTest-T", u"C");
    rt::rules_ptr whole = rt::parse(text, se.env.get());
    ASSERT_TRUE(whole);
    for (int n = 0; n < 200; ++n) {
        g_allocs_left = n;
        wv::mem_set_fail_hook(fail_after);
        wv_rules* r = wv_rules_parse(text.data(), text.size(), se.env.get());
        wv::mem_set_fail_hook(nullptr);
        if (r) {
            EXPECT_EQ(r->entry_count, whole->entry_count) << n;
            wv_rules_destroy(r);
        }
    }
}
