// welvo-cli.exe disk on a drive that is an NTFS image (map_drive.sh maps it
// in the prefix: the raw volume and a read-only mount of it), under Wine with
// the real backend: the folders are measured from the file table and the
// sizes are what ntfs-3g shows. A folder on Wine's own drive is walked.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

#include "exe_support.h"
#include "manifest.h"

using namespace exetest;
using json = nlohmann::json;

namespace {

std::map<ntfs_test::u16, uint64_t> sizes(const json& doc) {
    std::map<ntfs_test::u16, uint64_t> out;
    for (const json& e : doc["entries"])
        out[tfx::u(e["name"].get<std::string>().c_str())] = e["size"].get<uint64_t>();
    return out;
}

} // namespace

TEST(CliExeTable, DiskOnAnNtfsDriveReadsTheTableAndElsewhereWalks) {
    // The manifest, through Wine's Z: drive (the whole Unix tree).
    const char* images = std::getenv("WELVO_NTFS_IMAGES");
    ASSERT_NE(images, nullptr);
    std::string manifest_path = std::string("Z:") + images + "/main.manifest";
    for (char& c : manifest_path)
        if (c == '/') c = '\\';
    ntfs_test::manifest m;
    ASSERT_TRUE(ntfs_test::load(manifest_path, &m)) << manifest_path;

    const std::wstring cli = built_exe(WELVO_CLI_FROM_TEST);
    tfx::scratch s;
    outcome r = run_exe(cli, {L"disk", L"X:\\", L"--json"}, w(s.root()), {});
    ASSERT_EQ(r.code, 0u) << r.err;
    json doc = json::parse(r.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << r.out;
    EXPECT_EQ(doc["method"], "mft");
    EXPECT_EQ(sizes(doc), ntfs_test::expected(m, u"X:\\", u""));

    ASSERT_TRUE(s.file(u"d\\f", 12));
    ASSERT_TRUE(s.file(u"g", 3));
    r = run_exe(cli, {L"disk", w(s.root()), L"--json"}, w(s.root()), {});
    ASSERT_EQ(r.code, 0u) << r.err;
    doc = json::parse(r.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << r.out;
    EXPECT_EQ(doc["method"], "walk");
    EXPECT_EQ(sizes(doc), (std::map<ntfs_test::u16, uint64_t>{{u"d", 12}, {u"g", 3}}));
}
