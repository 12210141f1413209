#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "fs/fs.h"
#include "os/os.h"
#include "support/fixture.h"
#include "whitelist/ini_scope.h"
#include "whitelist/options.h"
#include "whitelist/settings.h"
#include "whitelist/whitelist.h"

using tfx::narrow;
using tfx::u16;
using bytes = std::vector<uint8_t>;

namespace {

std::vector<u16> list() {
    std::vector<u16> v;
    for (uint32_t i = 0; i < wv_whitelist_count(); ++i) v.push_back(wv_whitelist_get(i));
    return v;
}

bytes utf8(const u16& s) {
    std::vector<char> buf(s.size() * 4 + 1);
    EXPECT_TRUE(wv::utf16_to_utf8(s.c_str(), buf.data(), buf.size()));
    return bytes(buf.data(), buf.data() + std::char_traits<char>::length(buf.data()));
}

bytes cat(std::initializer_list<bytes> parts) {
    bytes out;
    for (const bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const bytes bom8 = {0xEF, 0xBB, 0xBF}, bom16le = {0xFF, 0xFE}, bom16be = {0xFE, 0xFF};

bytes utf16le(const u16& s) {
    return tfx::utf16_bytes(s, false);
}
bytes utf16be(const u16& s) {
    bytes b;
    for (char16_t c : s) b.insert(b.end(), {uint8_t(c >> 8), uint8_t(c & 0xFF)});
    return b;
}

// The settings file's lines as Welvo reads them.
std::vector<u16> ini_lines(const u16& path) {
    wv_ini ini{};
    EXPECT_EQ(wv_ini_read(path.c_str(), &ini), 0u);
    std::vector<u16> v(ini.lines, ini.lines + ini.count);
    wv_ini_free(&ini);
    return v;
}

u16 n16(uint64_t n) {
    return tfx::u(std::to_string(n).c_str());
}

// Files beside the settings file whose names start with its own.
std::vector<u16> siblings(const u16& ini) {
    std::vector<u16> v;
    os::find_data fd;
    os::handle h = os::find_first_file((ini + u"*").c_str(), &fd);
    if (h == os::invalid_handle) return v;
    do {
        v.push_back(fd.name);
    } while (os::find_next_file(h, &fd));
    os::find_close(h);
    return v;
}

void remove_siblings(const u16& ini) {
    const u16 dir = ini.substr(0, ini.find_last_of(u'\\') + 1);
    for (const u16& n : siblings(ini)) os::delete_file((dir + n).c_str());
}

} // namespace

// Entries and paths are compared in their normal form: the spelling of
// either side changes nothing.
TEST(Whitelist, EveryFormOfAnEntryCoversTheSamePlaces) {
    struct tc {
        const char16_t* entry;
        const char16_t* path;
        int covered;
    };
    const tc cases[] = {
        // A trailing separator on the entry.
        {u"C:\\Users\\me\\AppData\\Local\\Temp\\keepme\\",
         u"C:\\Users\\me\\AppData\\Local\\Temp\\keepme\\k.txt", 1},
        {u"C:\\Users\\me\\Temp\\keepme\\\\", u"c:\\users\\ME\\temp\\KEEPME", 1},
        {u"C:\\Users\\me\\Temp\\keepme\\", u"C:\\Users\\me\\Temp\\keepme2\\k.txt", 0},
        // A drive root covers its volume, in every spelling.
        {u"C:\\", u"C:\\Windows\\Temp\\x.tmp", 1},
        {u"C:/", u"c:\\x", 1},
        {u"C:\\", u"C:\\", 1},
        {u"C:\\", u"D:\\x", 0},
        {u"\\\\?\\D:\\", u"D:\\a\\b", 1},
        // Slashes, dots, prefixes, doubled separators on either side.
        {u"D:/Games/./Saves/../", u"D:\\Games\\x.iso", 1},
        {u"D:\\Games", u"D:/Games/x", 1},
        {u"D:\\Games", u"\\\\?\\D:\\Games\\x", 1},
        {u"D:\\Games", u"\\\\.\\d:\\games", 1},
        {u"D:\\Games", u"D:\\Temp\\..\\Games\\x", 1},
        {u"D:\\Games", u"D:\\\\Games\\\\x", 1},
        {u"D:\\Games", u"D:\\Games.", 1}, // Windows drops the dot
        {u"D:\\Games", u"D:\\Games2", 0},
        {u"D:\\Games", u"D:\\Game", 0},
        {u"D:\\Games\\", u"D:\\", 0},
        // Shares.
        {u"\\\\server\\share\\docs\\", u"\\\\SERVER\\share\\docs\\a.txt", 1},
        {u"\\\\?\\UNC\\server\\share", u"\\\\server\\share\\x", 1},
        {u"\\\\server\\share\\docs", u"\\\\server\\share\\docsx", 0},
        // Only A to Z fold.
        {u"E:\\游戏\\Ä", u"e:\\游戏\\Ä\\a", 1},
        {u"E:\\游戏\\Ä", u"E:\\游戏\\ä", 0},
    };
    for (const tc& c : cases) {
        wltest::ini_scope ini;
        ASSERT_EQ(wv_whitelist_add_ex(c.entry), 0u) << narrow(c.entry);
        EXPECT_EQ(wv_whitelist_match(c.path), c.covered)
            << narrow(c.entry) << " / " << narrow(c.path);
    }
    wltest::ini_scope ini;
    ASSERT_EQ(wv_whitelist_add(u"D:\\Games"), 1);
    EXPECT_EQ(wv_whitelist_match(nullptr), 0);
    EXPECT_EQ(wv_whitelist_match(u""), 0);
    // Paths longer than an entry are judged whole.
    u16 long_path = u"D:\\Games\\" + u16(2000, u'x');
    EXPECT_EQ(wv_whitelist_match(long_path.c_str()), 1);
}

TEST(Whitelist, AddStoresTheNormalFormAndRemoveTakesAnyForm) {
    wltest::ini_scope ini;
    EXPECT_EQ(wv_whitelist_add_ex(u"D:/Games/"), 0u);
    EXPECT_EQ(list(), std::vector<u16>{u"D:\\Games"});
    EXPECT_EQ(wv_whitelist_add_ex(u"d:\\GAMES\\Saves"), WV_ERR_WL_COVERED);
    EXPECT_EQ(wv_whitelist_add_ex(u"D:\\"), 0u); // covers the first, both kept
    struct bad {
        const char16_t* path;
        uint32_t why;
    };
    const u16 too_long = u"F:\\" + u16(1021, u'x'); // 1,024 units
    const bad refused[] = {
        {u"relative\\dir", WV_ERR_WL_NOT_FULL}, {u"C:drive-relative", WV_ERR_WL_NOT_FULL},
        {u" D:\\Music", WV_ERR_WL_NOT_FULL},    {u"D:\\a\rb", WV_ERR_WL_BAD_TEXT},
        {u"D:\\a\nb", WV_ERR_WL_BAD_TEXT},      {u"D:\\a\tb", WV_ERR_WL_BAD_TEXT},
        {u"D:\\a\xD800", WV_ERR_WL_BAD_TEXT},   {too_long.c_str(), WV_ERR_WL_TOO_LONG},
    };
    for (const bad& b : refused) EXPECT_EQ(wv_whitelist_add_ex(b.path), b.why) << narrow(b.path);
    const u16 longest = u"F:\\" + u16(1020, u'x'); // 1,023 units
    EXPECT_EQ(wv_whitelist_add(longest.c_str()), 1);
    EXPECT_EQ(list(), (std::vector<u16>{u"D:\\Games", u"D:\\", longest}));

    // Removal takes the entry as listed or any spelling of it.
    EXPECT_EQ(wv_whitelist_remove_ex(u"d:/games/"), 0u);
    EXPECT_EQ(wv_whitelist_remove_ex(u"D:\\Games"), WV_ERR_WL_NOT_FOUND);
    EXPECT_EQ(wv_whitelist_remove(u"\\\\?\\D:\\"), 1);
    EXPECT_EQ(wv_whitelist_remove(nullptr), 0);
    EXPECT_EQ(list(), std::vector<u16>{longest});
    wv_whitelist_init(); // every change was saved
    EXPECT_EQ(list(), std::vector<u16>{longest});
    // Nothing is written when the program closes.
    const bytes before = tfx::read_all(ini.path());
    wv_whitelist_close();
    EXPECT_EQ(wv_whitelist_count(), 0u);
    EXPECT_EQ(tfx::read_all(ini.path()), before);
}

// Whatever the numbering, every key is read, and a change touches only the
// lines it must: hand-made entries, other keys and sections, comments and
// values too long for a path stay as they were.
TEST(Whitelist, EveryPathKeyIsReadAndNothingItHoldsIsLost) {
    wltest::ini_scope ini;
    const u16 huge = u"D:\\" + u16(40000, u'h');
    const std::vector<u16> file = {
        u"; my list",
        u"[Other]",
        u"key=value",
        u"[WHITELIST]",
        u"path10=D:\\Ten\\",
        u"path0=D:\\Zero",
        u"PATH2 = \"D:\\Two\"",
        u"path7=" + huge,
        u"note=kept",
        u"path3=",
        u"[Later]",
        u"x=1",
    };
    u16 text;
    for (const u16& l : file) text += l + u"\r\n";
    ASSERT_TRUE(tfx::write_file(ini.path(), cat({bom16le, utf16le(text)})));
    wv_whitelist_init();
    EXPECT_EQ(wv_whitelist_load_error(), 0u);
    EXPECT_EQ(list(), (std::vector<u16>{u"D:\\Zero", u"D:\\Two", u"D:\\Ten\\"}));
    EXPECT_EQ(wv_whitelist_refused_count(), 1u); // the 40,000-unit value
    EXPECT_EQ(wv_whitelist_match(u"D:\\Ten\\x"), 1);

    // (Compared line by line: one of them is 40,000 units long.)
    auto same_lines = [&](const std::vector<u16>& want) {
        const std::vector<u16> got = ini_lines(ini.path());
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_TRUE(got[i] == want[i]) << "line " << i << ": " << narrow(got[i].substr(0, 80));
    };
    ASSERT_EQ(wv_whitelist_add_ex(u"E:\\New"), 0u);
    std::vector<u16> expected = file;
    expected.insert(expected.begin() + 10, u"path11=E:\\New"); // after the last entry line
    same_lines(expected);

    ASSERT_EQ(wv_whitelist_remove_ex(u"D:\\Two"), 0u);
    expected.erase(expected.begin() + 6);
    same_lines(expected);
    EXPECT_EQ(list(), (std::vector<u16>{u"D:\\Zero", u"D:\\Ten\\", u"E:\\New"}));
}

// Far more than a thousand entries: all of them are read and protect, and a
// change keeps every one.
TEST(Whitelist, LongListsAreKeptWhole) {
    wltest::ini_scope ini;
    u16 text = u"[WHITELIST]\r\n";
    for (int i = 0; i < 1051; ++i) text += u"path" + n16(i) + u"=D:\\keep\\" + n16(i) + u"\r\n";
    ASSERT_TRUE(tfx::write_file(ini.path(), cat({bom16le, utf16le(text)})));
    wv_whitelist_init();
    EXPECT_EQ(wv_whitelist_count(), 1051u);
    EXPECT_EQ(wv_whitelist_match(u"D:\\keep\\1050\\file.txt"), 1);
    EXPECT_EQ(wv_whitelist_match(u"D:\\keep\\1051\\file.txt"), 0);
    ASSERT_EQ(wv_whitelist_add(u"E:\\one more"), 1);
    ASSERT_EQ(wv_whitelist_remove(u"D:\\keep\\3"), 1);
    wv_whitelist_init();
    EXPECT_EQ(wv_whitelist_count(), 1051u);
    EXPECT_EQ(wv_whitelist_match(u"D:\\keep\\1050"), 1);
    EXPECT_EQ(wv_whitelist_match(u"E:\\one more"), 1);
}

// A file with more entries than Welvo holds is read as far as it can, never
// written, and reported, so that no clean runs without the rest.
TEST(Whitelist, MoreEntriesThanItHoldsAreNeverWrittenOver) {
    wltest::ini_scope ini;
    u16 text = u"[WHITELIST]\r\n";
    for (uint32_t i = 0; i <= WV_WHITELIST_CAPACITY; ++i)
        text += u"path" + n16(i) + u"=D:\\" + n16(i) + u"\r\n";
    ASSERT_TRUE(tfx::write_file(ini.path(), cat({bom16le, utf16le(text)})));
    wv_whitelist_init();
    EXPECT_EQ(wv_whitelist_load_error(), WV_ERR_WL_FULL);
    EXPECT_EQ(wv_whitelist_count(), WV_WHITELIST_CAPACITY);
    const bytes before = tfx::read_all(ini.path());
    EXPECT_EQ(wv_whitelist_add_ex(u"E:\\x"), WV_ERR_WL_FULL);
    EXPECT_EQ(wv_whitelist_remove_ex(u"D:\\5"), 0u); // fewer now: allowed
    wv_whitelist_init();
    EXPECT_EQ(wv_whitelist_load_error(), 0u);
    EXPECT_EQ(wv_whitelist_count(), WV_WHITELIST_CAPACITY);
    EXPECT_EQ(wv_whitelist_match((u"D:\\" + n16(WV_WHITELIST_CAPACITY)).c_str()), 1);
    EXPECT_NE(tfx::read_all(ini.path()), before);
}

// A settings file Welvo cannot read whole may hold a list that only looks
// empty: nothing that writes the file takes it as empty. Every change is
// refused, the export too, and the file stays byte for byte as it was, with
// nothing beside it.
TEST(Whitelist, UnreadableSettingsFilesAreNeverChanged) {
    std::mt19937 rng(7);
    bytes random(4096);
    for (auto& b : random) b = uint8_t(rng());
    const u16 body = u"[WHITELIST]\r\npath0=D:\\Precious\r\n";
    struct tc {
        const char* what;
        bytes content;
    };
    const tc cases[] = {
        {"UTF-16 without a byte-order mark", utf16le(body)},
        {"random bytes", random},
        {"a zero byte", cat({utf8(u"[WHITELIST]\r\npath0=D:\\A"), {0}, utf8(u"x")})},
        {"UTF-16 of odd length", cat({bom16le, utf16le(u"[WHITELIST]"), {0x41}})},
        {"UTF-16 with a zero", cat({bom16le, utf16le(u"[WHITELIST]\r\npath0=D:\\A"), {0, 0}})},
        {"invalid UTF-8 after a mark", cat({bom8, {'[', 0xC3, 0x28, ']'}})},
    };
    tfx::scratch s;
    const u16 import = s.path(u"import.txt"), exported = s.path(u"export.txt");
    ASSERT_TRUE(tfx::write_file(import, utf8(u"D:\\Imported\r\n")));
    for (const tc& c : cases) {
        SCOPED_TRACE(c.what);
        wltest::ini_scope ini;
        remove_siblings(ini.path());
        ASSERT_TRUE(tfx::write_file(ini.path(), c.content));
        wv_whitelist_init();
        EXPECT_EQ(wv_whitelist_load_error(), WV_ERR_SETTINGS_UNREADABLE);
        EXPECT_EQ(wv_whitelist_count(), 0u);
        EXPECT_EQ(wv_whitelist_add_ex(u"D:\\Keep"), WV_ERR_SETTINGS_UNREADABLE);
        EXPECT_EQ(wv_whitelist_remove_ex(u"D:\\Precious"), WV_ERR_SETTINGS_UNREADABLE);
        wv_import_report r{};
        EXPECT_EQ(wv_whitelist_import_ex(import.c_str(), &r), WV_ERR_SETTINGS_UNREADABLE);
        EXPECT_EQ(r.added, 0u);
        EXPECT_EQ(wv_options_write(ini.path().c_str(), wv_options{}), WV_ERR_SETTINGS_UNREADABLE);
        EXPECT_EQ(wv_whitelist_export_ex(exported.c_str()), WV_ERR_SETTINGS_UNREADABLE);
        EXPECT_FALSE(tfx::exists(exported));
        wv_whitelist_save();
        EXPECT_EQ(tfx::read_all(ini.path()), c.content);
        EXPECT_EQ(siblings(ini.path()), std::vector<u16>{u"welvo.ini"});
        // Once it is text again, the list it held comes back and changes work.
        if (c.content == utf16le(body)) {
            ASSERT_TRUE(tfx::write_file(ini.path(), cat({bom16le, utf16le(body)})));
            wv_whitelist_init();
            EXPECT_EQ(wv_whitelist_load_error(), 0u);
            EXPECT_EQ(wv_whitelist_add_ex(u"D:\\Keep"), 0u);
            EXPECT_EQ(list(), (std::vector<u16>{u"D:\\Precious", u"D:\\Keep"}));
        }
    }
}

// Files that exist keep being read in the encoding they were written in; a
// change writes UTF-16LE with a mark, with every other line kept.
TEST(Whitelist, SettingsFilesOfEveryEncoding) {
    struct tc {
        const char* what;
        bool exists;
        bytes content;
        std::vector<u16> entries;
    };
    const u16 body = u"[Other]\r\nkey=值\r\n[WHITELIST]\r\npath0=D:\\旧\r\n";
    const tc cases[] = {
        {"missing", false, {}, {}},
        {"empty", true, {}, {}},
        {"ASCII, made by hand", true, utf8(u"[WHITELIST]\npath0=D:\\Old\n"), {u"D:\\Old"}},
        {"UTF-16LE", true, cat({bom16le, utf16le(body)}), {u"D:\\旧"}},
        {"UTF-16BE", true, cat({bom16be, utf16be(body)}), {u"D:\\旧"}},
        {"UTF-8 with a mark", true, cat({bom8, utf8(body)}), {u"D:\\旧"}},
        {"UTF-8 without one", true, utf8(body), {u"D:\\旧"}},
    };
    for (const tc& c : cases) {
        SCOPED_TRACE(c.what);
        wltest::ini_scope ini;
        if (c.exists) ASSERT_TRUE(tfx::write_file(ini.path(), c.content));
        wv_whitelist_init();
        EXPECT_EQ(wv_whitelist_load_error(), 0u);
        EXPECT_EQ(list(), c.entries);
        ASSERT_EQ(wv_whitelist_add(u"G:\\新文件夹\\\U0001F3B5"), 1);
        const bytes after = tfx::read_all(ini.path());
        ASSERT_GE(after.size(), 2u);
        EXPECT_TRUE(after[0] == 0xFF && after[1] == 0xFE);
        wv_whitelist_init();
        std::vector<u16> expected = c.entries;
        expected.push_back(u"G:\\新文件夹\\\U0001F3B5");
        EXPECT_EQ(list(), expected);
        if (c.content.size() > 40) {
            // The other section is left as it was, and the platform's own
            // profile functions read the file as Welvo wrote it.
            char16_t value[64];
            os::get_private_profile_string(u"Other", u"key", u"", value, 64, ini.path().c_str());
            EXPECT_EQ(u16(value), u"值");
        }
    }
}

// Two writers at once, as the window and a scheduled console clean can
// meet: each change merges with the other's, so nothing is lost. (Threads
// here; the Windows tier also runs two console programs at once.)
TEST(Whitelist, TwoWritersAtOnceLoseNothing) {
    wltest::ini_scope ini;
    u16 text = u"[WHITELIST]\r\n";
    for (int i = 0; i < 900; ++i) text += u"path" + n16(i) + u"=D:\\base\\" + n16(i) + u"\r\n";
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(tfx::write_file(ini.path(), cat({bom16le, utf16le(text)})));
        std::vector<uint32_t> results[2];
        auto writer = [&](int who) {
            for (int k = 0; k < 3; ++k) {
                const u16 p = u"E:\\w" + n16(who) + u"\\r" + n16(round) + u"\\" + n16(k);
                results[who].push_back(wv_whitelist_add_ex(p.c_str()));
            }
        };
        std::thread a(writer, 0), b(writer, 1);
        a.join();
        b.join();
        for (const auto& r : results)
            for (uint32_t code : r) ASSERT_EQ(code, 0u) << "round " << round;
        wv_whitelist_init();
        ASSERT_EQ(wv_whitelist_count(), 906u) << "round " << round;
        for (int who = 0; who < 2; ++who)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(wv_whitelist_match(
                              (u"E:\\w" + n16(who) + u"\\r" + n16(round) + u"\\" + n16(k)).c_str()),
                          1);
        EXPECT_EQ(siblings(ini.path()).size(), 1u); // no lock or temporary file left
    }
}

// Windows will not replace a file someone has open, even to read it (another
// program loading its settings): a change waits for the reader, and gives up
// with the file as it was when the reader stays.
TEST(Whitelist, AChangeWaitsForAReaderOfTheSettingsFile) {
    wltest::ini_scope ini;
    ASSERT_EQ(wv_whitelist_add_ex(u"D:\\first"), 0u);
    const auto open_for_reading = [&] {
        return os::create_file(ini.path().c_str(), os::generic_read,
                               os::file_share_read | os::file_share_write | os::file_share_delete,
                               os::open_existing, os::file_attribute_normal);
    };
    os::handle reader = open_for_reading();
    ASSERT_NE(reader, os::invalid_handle);
    std::thread let_go([&] {
        os::sleep(300);
        os::close_handle(reader);
    });
    EXPECT_EQ(wv_whitelist_add_ex(u"D:\\second"), 0u);
    let_go.join();

    reader = open_for_reading();
    ASSERT_NE(reader, os::invalid_handle);
    const bytes before = tfx::read_all(ini.path());
    EXPECT_EQ(wv_whitelist_add_ex(u"D:\\third"), os::error_access_denied);
    os::close_handle(reader);
    EXPECT_EQ(tfx::read_all(ini.path()), before);
    EXPECT_EQ(siblings(ini.path()).size(), 1u); // no lock or temporary file left
    wv_whitelist_init();
    EXPECT_EQ(list(), (std::vector<u16>{u"D:\\first", u"D:\\second"}));
}

TEST(Whitelist, ExportWritesTheWholeFileOrLeavesItAlone) {
    wltest::ini_scope ini;
    tfx::scratch s;
    const u16 out = s.path(u"export.txt");
    // An empty list leaves an empty file, replacing what was there.
    ASSERT_TRUE(s.file(u"export.txt", 100));
    EXPECT_EQ(wv_whitelist_export_ex(out.c_str()), 0u);
    EXPECT_TRUE(tfx::read_all(out).empty());

    ASSERT_EQ(wv_whitelist_add(u"D:\\Games"), 1);
    ASSERT_EQ(wv_whitelist_add(u"D:\\游戏"), 1);
    ASSERT_EQ(wv_whitelist_add(u"E:\\\U0001F3B5 x"), 1);
    EXPECT_EQ(wv_whitelist_export(out.c_str()), 1);
    const bytes good = cat({bom8, utf8(u"D:\\Games\r\nD:\\游戏\r\nE:\\\U0001F3B5 x\r\n")});
    EXPECT_EQ(tfx::read_all(out), good);

    EXPECT_EQ(wv_whitelist_export(nullptr), 0);
    EXPECT_NE(wv_whitelist_export_ex(s.path(u"no\\such\\folder\\x.txt").c_str()), 0u);
    ASSERT_TRUE(s.dir(u"a_folder"));
    EXPECT_NE(wv_whitelist_export_ex(s.path(u"a_folder").c_str()), 0u);

    // An entry that is no valid text (a lone surrogate, which the settings
    // file can hold) cannot be written as UTF-8: nothing is written at all.
    ASSERT_TRUE(tfx::write_file(ini.path(), cat({bom16le, utf16le(u"[WHITELIST]\r\npath0=D:\\a" +
                                                                  u16(1, 0xD800) + u"b\r\n")})));
    wv_whitelist_init();
    ASSERT_EQ(wv_whitelist_count(), 1u);
    EXPECT_EQ(wv_whitelist_export_ex(out.c_str()), WV_ERR_WL_BAD_TEXT);
    EXPECT_EQ(tfx::read_all(out), good);
    EXPECT_EQ(siblings(out).size(), 1u); // no temporary file left

    // What was exported comes back whole.
    wltest::ini_scope fresh;
    tfx::scratch s2;
    ASSERT_TRUE(s2.file_bytes(u"in.txt", good));
    EXPECT_EQ(wv_whitelist_import(s2.path(u"in.txt").c_str()), 1);
    EXPECT_EQ(list(), (std::vector<u16>{u"D:\\Games", u"D:\\游戏", u"E:\\\U0001F3B5 x"}));
}

// Every line an import cannot take is reported with its number and reason;
// the rest are taken, in one change of the settings file.
TEST(Whitelist, ImportReportsEachLineItCouldNotTake) {
    wltest::ini_scope ini;
    tfx::scratch s;
    ASSERT_EQ(wv_whitelist_add(u"D:\\Games"), 1);
    const u16 body = u"# comment\n"        // 1
                     u"\n"                 // 2
                     u"D:\\Games\\Saves\n" // 3: covered
                     u"D:\\Music\\\n"      // 4: taken as D:\Music
                     u"relative\\path\n"   // 5
                     u"E:\\" +
                     u16(1100, u'x') +
                     u"\n"                 // 6: too long
                     u"d:/music\n"         // 7: covered by line 4
                     u"F:\\a\tb\n"         // 8: a control character
                     u";x\n"               // 9
                     u"\\\\srv\\share\\d"; // 10
    ASSERT_TRUE(s.file_bytes(u"in.txt", cat({utf8(body), {'\n', 'G', ':', 0xC3, 0x28, '\n'}})));
    wv_import_report r{};
    ASSERT_EQ(wv_whitelist_import_ex(s.path(u"in.txt").c_str(), &r), 0u);
    EXPECT_TRUE(r.file_read);
    EXPECT_EQ(r.added, 2u);
    EXPECT_EQ(r.covered, 2u);
    ASSERT_EQ(r.refused, 4u);
    const std::pair<uint32_t, uint32_t> reasons[] = {{5, WV_ERR_WL_NOT_FULL},
                                                     {6, WV_ERR_WL_TOO_LONG},
                                                     {8, WV_ERR_WL_BAD_TEXT},
                                                     {11, WV_ERR_WL_BAD_TEXT}};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r.reasons[i].line, reasons[i].first) << i;
        EXPECT_EQ(r.reasons[i].why, reasons[i].second) << i;
    }
    EXPECT_EQ(list(), (std::vector<u16>{u"D:\\Games", u"D:\\Music", u"\\\\srv\\share\\d"}));

    // More than a thousand lines: every one is taken.
    u16 many;
    for (int i = 0; i < 1100; ++i) many += u"H:\\many\\" + n16(i) + u"\r\n";
    ASSERT_TRUE(s.file_bytes(u"many.txt", utf8(many)));
    ASSERT_EQ(wv_whitelist_import_ex(s.path(u"many.txt").c_str(), &r), 0u);
    EXPECT_EQ(r.added, 1100u);
    EXPECT_EQ(r.refused, 0u);
    EXPECT_EQ(wv_whitelist_count(), 1103u);

    EXPECT_NE(wv_whitelist_import_ex(s.path(u"missing.txt").c_str(), &r), 0u);
    EXPECT_FALSE(r.file_read);
    EXPECT_EQ(wv_whitelist_import(nullptr), 0);
}

TEST(Whitelist, ImportReadsEveryEncoding) {
    const u16 body = u"D:\\A\r\nD:\\游戏\n#comment\n;comment\n\nD:\\\U0001F3B5\r\nD:\\last";
    const std::vector<u16> good = {u"D:\\A", u"D:\\游戏", u"D:\\\U0001F3B5", u"D:\\last"};
    struct tc {
        const char* what;
        bytes content;
        std::vector<u16> expected;
        uint32_t refused;
    };
    const tc cases[] = {
        {"UTF-8 with a mark", cat({bom8, utf8(body)}), good, 0},
        {"UTF-8 without a mark", utf8(body), good, 0},
        {"UTF-16LE", cat({bom16le, utf16le(body)}), good, 0},
        {"UTF-16BE", cat({bom16be, utf16be(body)}), good, 0},
        {"unpaired surrogate",
         cat({bom16le, utf16le(u"D:\\A\n"), {0x00, 0xD8, '\n', 0}, utf16le(u"D:\\B")}),
         {u"D:\\A", u"D:\\B"},
         1},
        {"zero inside a line",
         cat({utf8(u"D:\\A\n"), {'D', 0, 'x', '\n'}, utf8(u"D:\\B")}),
         {u"D:\\A", u"D:\\B"},
         1},
        {"half a unit at the end", cat({bom16le, utf16le(u"D:\\A\nD:\\B"), {'x'}}), {u"D:\\A"}, 1},
        {"cut at the last carriage return",
         utf8(u"D:\\A\rjunk\r\nD:\\B\r\r\n\rD:\\C\rx\nD:\\D"),
         {u"D:\\A", u"D:\\B", u"D:\\D"},
         1},
        {"empty file", {}, {}, 0},
        {"only a mark", bom16le, {}, 0},
    };
    for (const tc& c : cases) {
        SCOPED_TRACE(c.what);
        wltest::ini_scope ini;
        tfx::scratch s;
        ASSERT_TRUE(s.file_bytes(u"in.txt", c.content));
        wv_import_report r{};
        EXPECT_EQ(wv_whitelist_import_ex(s.path(u"in.txt").c_str(), &r), 0u);
        EXPECT_EQ(list(), c.expected);
        EXPECT_EQ(r.refused, c.refused);
    }
}

// Random files through the import reader: whatever comes in, the list holds
// only whole, valid entries in their normal form, and nothing crashes.
TEST(Whitelist, FuzzImport) {
    TFX_SIM_ONLY("hundreds of random files; the reader is the same on both backends");
    std::mt19937 rng(20260101);
    const u16 alphabet[] = {u"D", u":", u"\\", u"/",  u"a",  u"Z",          u"#",
                            u";", u" ", u"\r", u"\n", u"游", u"\U0001F3B5", u"."};
    const size_t an = sizeof alphabet / sizeof alphabet[0];
    tfx::scratch s;
    for (int iter = 0; iter < 300; ++iter) {
        wltest::ini_scope ini;
        bytes content;
        int kind = int(rng() % 4);
        if (kind == 0) {
            content.resize(rng() % 3000);
            for (auto& b : content) b = uint8_t(rng());
        } else {
            u16 text;
            size_t n = rng() % 400;
            for (size_t i = 0; i < n; ++i) text += alphabet[rng() % an];
            if (rng() % 10 == 0) text += u16(rng() % 3000, u'q');
            content = kind == 1   ? cat({bom8, utf8(text)})
                      : kind == 2 ? cat({bom16le, utf16le(text)})
                                  : cat({bom16be, utf16be(text)});
            if (rng() % 4 == 0 && !content.empty())
                content[rng() % content.size()] = uint8_t(rng());
        }
        ASSERT_TRUE(s.file_bytes(u"fuzz.txt", content));
        ASSERT_EQ(wv_whitelist_import_ex(s.path(u"fuzz.txt").c_str(), nullptr), 0u);
        const std::vector<u16> got = list();
        for (const u16& e : got) {
            ASSERT_FALSE(e.empty());
            ASSERT_LE(e.size(), 1023u);
            ASSERT_TRUE(wv::utf16_valid(e.c_str()));
            char16_t form[1024];
            ASSERT_TRUE(wv_path_normalize(e.c_str(), form, 1024));
            ASSERT_EQ(u16(form), e);
            ASSERT_EQ(wv_whitelist_match(e.c_str()), 1);
        }
        // The settings file gives every entry back.
        wv_whitelist_init();
        ASSERT_EQ(list(), got);
    }
}

// Random settings files: whatever loads is kept by the next change.
TEST(Whitelist, FuzzSettingsFiles) {
    TFX_SIM_ONLY("hundreds of random files; the reader is the same on both backends");
    std::mt19937 rng(99);
    const char16_t alphabet[] = u"[]=pathWHITELIST0123 \r\n;D:\\游\"";
    const size_t an = sizeof alphabet / sizeof alphabet[0] - 1;
    for (int iter = 0; iter < 300; ++iter) {
        wltest::ini_scope ini;
        u16 text = rng() % 2 ? u"[WHITELIST]\r\n" : u"";
        size_t n = rng() % 600;
        for (size_t i = 0; i < n; ++i) text.push_back(alphabet[rng() % an]);
        bytes content = rng() % 2 ? cat({bom16le, utf16le(text)}) : utf8(text);
        if (rng() % 3 == 0 && !content.empty()) content[rng() % content.size()] = uint8_t(rng());
        ASSERT_TRUE(tfx::write_file(ini.path(), content));
        wv_whitelist_init();
        std::vector<u16> got = list();
        for (const u16& e : got) {
            ASSERT_FALSE(e.empty());
            ASSERT_LE(e.size(), 1023u);
        }
        if (wv_whitelist_load_error()) {
            // Only a file that cannot be read is refused, and it stays as it was.
            ASSERT_TRUE(got.empty());
            ASSERT_EQ(wv_whitelist_add_ex(u"Z:\\fuzz\\new"), WV_ERR_SETTINGS_UNREADABLE);
            ASSERT_EQ(tfx::read_all(ini.path()), content);
            continue;
        }
        ASSERT_EQ(wv_whitelist_add_ex(u"Z:\\fuzz\\new"), 0u);
        got.push_back(u"Z:\\fuzz\\new");
        wv_whitelist_init();
        ASSERT_EQ(list(), got);
    }
}
