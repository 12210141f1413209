// Welvo's own places: which they are, and that nothing a scan, a rule or a
// clean does ever takes anything from them.
#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "clean/clean.h"
#include "places/places.h"
#include "support/fixture.h"

using tfx::u16;

namespace {

u16 program_folder() {
    char16_t p[1024];
    return wv_places_program_folder(p, 1024) == 0 ? u16(p) : u16();
}

// The data folder and the settings file chosen for a test, put back after it.
struct chosen {
    explicit chosen(const u16& data, const u16& settings = u16()) {
        wv_places_set_data_folder(data.c_str());
        wv_places_set_settings_file(settings.empty() ? nullptr : settings.c_str());
    }
    ~chosen() {
        wv_places_set_data_folder(nullptr);
        wv_places_set_settings_file(nullptr);
    }
};

} // namespace

TEST(Places, EveryOwnPlaceIsProtectedWithWhatLiesBelowIt) {
    tfx::scratch s;
    ASSERT_TRUE(tfx::make_dirs(s.path(u"data")));
    chosen c(s.path(u"data"), s.path(u"elsewhere\\my.ini"));
    const u16 program = program_folder();
    ASSERT_FALSE(program.empty());
    struct row {
        u16 path;
        bool protected_;
    };
    const row rows[] = {
        {program, true},
        {program + u"\\welvo.ini", true},
        {program + u"\\winapp2.ini", true},
        {program + u"\\sub\\deeper\\file.txt", true},
        {program + u"-twin\\welvo.ini", false},
        {s.path(u"data"), true},
        {s.path(u"DATA\\clean-1-0.journal"), true}, // letter case aside
        {s.path(u"data\\..\\data\\history\\1.rec"), true},
        {s.path(u"data2\\x"), false},
        {s.path(u"elsewhere\\my.ini"), true},
        {s.path(u"elsewhere\\my.ini.tmp"), true},
        {s.path(u"elsewhere\\my.ini.lock"), true},
        {s.path(u"elsewhere\\my.ini2"), false},
        {s.path(u"elsewhere\\other.txt"), false},
    };
    for (const row& r : rows) {
        EXPECT_EQ(wv_places_covers(r.path.c_str()), r.protected_) << tfx::narrow(r.path);
        EXPECT_EQ(wv_blacklist_match(r.path.c_str()) != 0, r.protected_) << tfx::narrow(r.path);
    }
    // A clean refuses them before it touches anything.
    ASSERT_TRUE(tfx::make_dirs(s.path(u"elsewhere")));
    ASSERT_TRUE(tfx::make_file(s.path(u"elsewhere\\my.ini"), 10));
    ASSERT_TRUE(tfx::make_file(s.path(u"data\\clean-1-0.journal"), 10));
    for (const u16& f : {s.path(u"elsewhere\\my.ini"), s.path(u"data\\clean-1-0.journal")})
        for (int mode : {0, 1}) {
            uint32_t why = 0;
            EXPECT_EQ(wv_clean_one(f.c_str(), mode, &why), 0) << tfx::narrow(f);
            EXPECT_EQ(why, WV_ERR_PROTECTED);
            EXPECT_TRUE(tfx::exists(f));
        }
}

// Reached through a link, a place is judged where it really is.
TEST(Places, AnOwnPlaceThroughALink) {
    TFX_SIM_ONLY("Wine cannot make junctions");
    tfx::scratch s;
    ASSERT_TRUE(tfx::make_dirs(s.path(u"data")));
    chosen c(s.path(u"data"));
    ASSERT_TRUE(tfx::make_junction(s.path(u"door"), s.path(u"data")));
    ASSERT_TRUE(tfx::make_file(s.path(u"data\\clean-1-0.journal"), 10));
    uint32_t why = 0;
    EXPECT_EQ(wv_clean_one(s.path(u"door\\clean-1-0.journal").c_str(), 1, &why), 0);
    EXPECT_EQ(why, WV_ERR_PROTECTED);
    EXPECT_TRUE(tfx::exists(s.path(u"data\\clean-1-0.journal")));
    // And a data folder named through a link protects where it leads.
    wv_places_set_data_folder(s.path(u"door").c_str());
    EXPECT_TRUE(wv_places_covers(s.path(u"data\\x").c_str()));
}

// Unpacked into a volume's root, Welvo protects its own files there, not the
// volume.
TEST(Places, AProgramInAVolumesRootProtectsOnlyItsFiles) {
    TFX_SIM_ONLY("the program's path is the test's own under Wine");
    ASSERT_TRUE(tfx::set_module_path(u"D:\\welvo.exe"));
    wv_places_refresh();
    for (const char16_t* p : {u"D:\\welvo.exe", u"D:\\welvo-cli.exe", u"D:\\welvo.ini",
                              u"D:\\welvo.ini.tmp", u"D:\\winapp2.ini"})
        EXPECT_TRUE(wv_places_covers(p)) << tfx::narrow(p);
    for (const char16_t* p : {u"D:\\", u"D:\\Temp\\a.tmp", u"D:\\notes.txt"})
        EXPECT_FALSE(wv_places_covers(p)) << tfx::narrow(p);
}
