#include <gtest/gtest.h>

#include "base/json.h"
#include "cli_support.h"

using namespace clitest;

namespace {

u16 from_utf8(const std::string& s) {
    return wv_cli_from_utf8(s);
}

} // namespace

// What the writer escapes, read back by a real parser: every text comes back
// exactly, and the document holds every kind of value in nesting.
TEST(Json, StringsAndValuesSurviveARealParser) {
    u16 controls;
    for (char16_t c = 1; c < 0x20; ++c) controls += c;
    const std::vector<u16> texts = {
        u"",
        u"C:\\Users\\Ann\\AppData\\Local\\Temp\\a.tmp",
        u"quote \" and backslash \\ and slash /",
        controls,
        u"\x7F del, \u2028 line and \u2029 paragraph separators",
        u"用户临时文件 %TEMP%",
        u"Edge Cookie（默认不勾选）",
        u"emoji \U0001F600 and \U00020000",
        u"\uFEFFbyte-order mark inside",
    };
    wv::json_writer w;
    w.begin_object();
    w.key("texts");
    w.begin_array();
    for (const u16& t : texts) w.string(t);
    w.end_array();
    w.key("numbers");
    w.begin_array();
    w.number(0);
    w.number(UINT64_MAX);
    w.number_signed(INT64_MIN);
    w.number_signed(-1);
    w.end_array();
    w.key("flags");
    w.begin_object();
    w.key("yes");
    w.boolean(true);
    w.key("no");
    w.boolean(false);
    w.key("none");
    w.null();
    w.key("absent");
    w.string(nullptr);
    w.key("mode");
    w.string_utf8("recycle \"\x01\"");
    w.end_object();
    w.key("empty_object");
    w.begin_object();
    w.end_object();
    w.key("empty_array");
    w.begin_array();
    w.end_array();
    w.end_object();
    ASSERT_TRUE(w.complete());

    const json doc = json::parse(w.text(), nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << w.text();
    ASSERT_EQ(doc["texts"].size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(from_utf8(doc["texts"][i].get<std::string>()), texts[i]) << i;
    EXPECT_EQ(doc["numbers"][0].get<uint64_t>(), 0u);
    EXPECT_EQ(doc["numbers"][1].get<uint64_t>(), UINT64_MAX);
    EXPECT_EQ(doc["numbers"][2].get<int64_t>(), INT64_MIN);
    EXPECT_EQ(doc["numbers"][3].get<int64_t>(), -1);
    EXPECT_EQ(doc["flags"]["yes"], true);
    EXPECT_EQ(doc["flags"]["no"], false);
    EXPECT_TRUE(doc["flags"]["none"].is_null());
    EXPECT_TRUE(doc["flags"]["absent"].is_null());
    EXPECT_EQ(doc["flags"]["mode"], "recycle \"\x01\"");
    EXPECT_TRUE(doc["empty_object"].is_object() && doc["empty_object"].empty());
    EXPECT_TRUE(doc["empty_array"].is_array() && doc["empty_array"].empty());
    // No raw control character ever reaches the text.
    for (char c : w.text()) EXPECT_GE(static_cast<unsigned char>(c), 0x20);
}

// A name NTFS allows but Unicode does not (half a surrogate pair) is kept as
// its own escape, never turned into a replacement character that would name
// another file.
TEST(Json, HalfSurrogatePairsAreEscapedExactly) {
    const char16_t lone_high[] = {u'a', 0xD800, u'b', 0};
    const char16_t lone_low[] = {0xDC80, 0};
    const char16_t reversed[] = {0xDC00, 0xD800, 0};
    struct c {
        const char16_t* text;
        const char* json;
    };
    const c cases[] = {
        {lone_high, "\"a\\ud800b\""},
        {lone_low, "\"\\udc80\""},
        {reversed, "\"\\udc00\\ud800\""},
    };
    for (const c& k : cases) {
        wv::json_writer w;
        w.string(k.text);
        EXPECT_EQ(w.text(), k.json);
    }
}

TEST(Json, CompleteOnlyWhenEverythingOpenedIsClosed) {
    wv::json_writer w;
    EXPECT_FALSE(w.complete());
    w.begin_object();
    w.key("a");
    EXPECT_FALSE(w.complete());
    w.begin_array();
    w.end_array();
    EXPECT_FALSE(w.complete());
    w.end_object();
    EXPECT_TRUE(w.complete());
    EXPECT_EQ(w.text(), "{\"a\":[]}");
}
