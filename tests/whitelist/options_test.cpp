// The user's options in the settings file: what a file says is read back,
// a change rewrites only the options' own lines, and what Welvo does not
// understand counts as the default.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "support/fixture.h"
#include "whitelist/ini_scope.h"
#include "whitelist/options.h"
#include "whitelist/settings.h"
#include "whitelist/whitelist.h"

using tfx::narrow;
using tfx::u16;

namespace {

// A settings file of these lines, UTF-16LE with its mark, as Welvo writes it.
bool write_lines(const u16& path, const std::vector<u16>& lines) {
    u16 text;
    for (const u16& l : lines) text += l + u"\r\n";
    std::vector<uint8_t> bytes = {0xFF, 0xFE};
    const std::vector<uint8_t> body = tfx::utf16_bytes(text, false);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return tfx::write_file(path, bytes);
}

std::vector<u16> read_lines(const u16& path) {
    wv_ini ini{};
    EXPECT_EQ(wv_ini_read(path.c_str(), &ini), 0u);
    std::vector<u16> v(ini.lines, ini.lines + ini.count);
    wv_ini_free(&ini);
    return v;
}

bool same(const wv_options& a, const wv_options& b) {
    return a.default_clean == b.default_clean && a.scan_package_caches == b.scan_package_caches &&
           a.scan_docker_cache == b.scan_docker_cache;
}

} // namespace

TEST(Options, WhatTheFileSaysIsRead) {
    const wv_options defaults{};
    const wv_options all_on{WV_CLEAN_MODE_PERMANENT, true, true};
    struct tc {
        const char* what;
        std::vector<u16> lines;
        wv_options want;
    };
    const tc cases[] = {
        {"no section", {u"[WHITELIST]", u"path0=D:\\A"}, defaults},
        {"as Welvo writes it",
         {u"[OPTIONS]", u"default_clean=permanent", u"scan_package_caches=1",
          u"scan_docker_cache=1"},
         all_on},
        {"any letter case, blanks and quotes",
         {u"[options]", u" DEFAULT_CLEAN = \"Permanent\" ", u"Scan_Package_Caches=TRUE",
          u"scan_docker_cache = yes"},
         all_on},
        {"only one key",
         {u"[OPTIONS]", u"scan_docker_cache=on"},
         {WV_CLEAN_MODE_RECYCLE, false, true}},
        {"values Welvo does not know are the defaults",
         {u"[OPTIONS]", u"default_clean=shred", u"scan_package_caches=2",
          u"scan_docker_cache=maybe"},
         defaults},
        {"the first line of a key counts",
         {u"[OPTIONS]", u"scan_package_caches=0", u"scan_package_caches=1",
          u"default_clean=permanent", u"default_clean=recycle"},
         {WV_CLEAN_MODE_PERMANENT, false, false}},
        {"keys of another section are not the options'",
         {u"[WHITELIST]", u"default_clean=permanent", u"scan_docker_cache=1", u"[OPTIONS]",
          u"scan_package_caches=1"},
         {WV_CLEAN_MODE_RECYCLE, true, false}},
    };
    for (const tc& c : cases) {
        SCOPED_TRACE(c.what);
        wltest::ini_scope ini;
        ASSERT_TRUE(write_lines(ini.path(), c.lines));
        wv_options got{WV_CLEAN_MODE_PERMANENT, true, true}; // overwritten whole
        EXPECT_EQ(wv_options_read(ini.path().c_str(), &got), 0u);
        EXPECT_TRUE(same(got, c.want));
    }

    wltest::ini_scope ini; // no file at all: the defaults, and no error
    wv_options got{WV_CLEAN_MODE_PERMANENT, true, true};
    EXPECT_EQ(wv_options_read(ini.path().c_str(), &got), 0u);
    EXPECT_TRUE(same(got, defaults));
    // A file that is not text: its error, and the defaults.
    ASSERT_TRUE(tfx::write_file(ini.path(), {0xFF, 0xFE, 0x41}));
    got = all_on;
    EXPECT_EQ(wv_options_read(ini.path().c_str(), &got), WV_ERR_SETTINGS_UNREADABLE);
    EXPECT_TRUE(same(got, defaults));
}

// A change rewrites the options' own lines in their section, keeps every
// other line where it was, and the whitelist's later changes keep the
// options.
TEST(Options, AChangeKeepsEveryOtherLine) {
    wltest::ini_scope ini;
    const std::vector<u16> before = {
        u"; mine",    u"[WHITELIST]",         u"path0=D:\\Keep",        u"[OPTIONS]",
        u"note=kept", u"SCAN_DOCKER_CACHE=1", u"default_clean=recycle", u"[Later]",
        u"x=1",
    };
    ASSERT_TRUE(write_lines(ini.path(), before));
    const wv_options set{WV_CLEAN_MODE_PERMANENT, true, false};
    ASSERT_EQ(wv_options_write(ini.path().c_str(), set), 0u);
    const std::vector<u16> after = {
        u"; mine",
        u"[WHITELIST]",
        u"path0=D:\\Keep",
        u"[OPTIONS]",
        u"note=kept",
        u"default_clean=permanent",
        u"scan_package_caches=1",
        u"scan_docker_cache=0",
        u"[Later]",
        u"x=1",
    };
    EXPECT_EQ(read_lines(ini.path()), after);
    wv_options got;
    ASSERT_EQ(wv_options_read(ini.path().c_str(), &got), 0u);
    EXPECT_TRUE(same(got, set));

    // Written again: the same lines, not a second set.
    ASSERT_EQ(wv_options_write(ini.path().c_str(), set), 0u);
    EXPECT_EQ(read_lines(ini.path()), after);

    wv_whitelist_init();
    ASSERT_EQ(wv_whitelist_add_ex(u"E:\\New"), 0u);
    ASSERT_EQ(wv_whitelist_remove_ex(u"D:\\Keep"), 0u);
    ASSERT_EQ(wv_options_read(ini.path().c_str(), &got), 0u);
    EXPECT_TRUE(same(got, set));
    std::vector<u16> lines = read_lines(ini.path());
    EXPECT_EQ(std::vector<u16>(lines.begin() + 3, lines.end()),
              std::vector<u16>(after.begin() + 3, after.end()));
    EXPECT_EQ(lines[2], u"path1=E:\\New");
}

// Without a file the options make a section of their own.
TEST(Options, AFirstChangeMakesTheSection) {
    wltest::ini_scope ini;
    ASSERT_EQ(wv_options_write(ini.path().c_str(), wv_options{}), 0u);
    EXPECT_EQ(read_lines(ini.path()),
              (std::vector<u16>{u"[OPTIONS]", u"default_clean=recycle", u"scan_package_caches=0",
                                u"scan_docker_cache=0"}));
    ASSERT_EQ(wv_whitelist_add_ex(u"D:\\A"), 0u);
    const std::vector<u16> lines = read_lines(ini.path());
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4], u"[WHITELIST]");
    EXPECT_EQ(lines[5], u"path0=D:\\A");
}

// Which optional rows each choice lets a scan take, and which rows are
// optional at all.
TEST(Options, EachScanOptionOpensItsOwnRows) {
    const struct {
        bool packages, docker;
        uint32_t rows;
    } cases[] = {
        {false, false, 0},
        {true, false, WV_APP_PACKAGE_CACHE},
        {false, true, WV_APP_DOCKER_CACHE},
        {true, true, WV_APP_PACKAGE_CACHE | WV_APP_DOCKER_CACHE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wv_options_scanned_rows({WV_CLEAN_MODE_RECYCLE, c.packages, c.docker}), c.rows);

    std::vector<u16> packages, docker;
    for (uint32_t i = 0; i < wv_apps_count(); ++i) {
        const wv_app* app = wv_apps_get(i);
        if (app->flags & WV_APP_PACKAGE_CACHE) packages.push_back(app->id);
        if (app->flags & WV_APP_DOCKER_CACHE) docker.push_back(app->id);
    }
    EXPECT_EQ(packages, (std::vector<u16>{u"npm_cache", u"pip_cache"}));
    EXPECT_EQ(docker, std::vector<u16>{u"docker_cache"});
}
