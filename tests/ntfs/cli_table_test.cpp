// welvo-cli disk on the NTFS image: the JSON says which way measured, and
// the sizes are ntfs-3g's either way.
#include <gtest/gtest.h>

#include "cli_support.h"
#include "image.h"
#include "manifest.h"

using namespace ntfs_test;
using clitest::json;
using clitest::run;

TEST(CliTable, DiskSaysMftOnTheImageAndWalkElsewhere) {
    const image* img = load_image("main");
    ASSERT_NE(img, nullptr) << "no test image (the host.ntfs_images fixture makes it)";
    ASSERT_TRUE(mirror(*img, u'X'));
    clitest::result r = run({u"disk", u"X:\\", u"--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.doc["method"], "mft");
    std::map<u16, uint64_t> got;
    for (const json& e : r.doc["entries"])
        got[tfx::u(e["name"].get<std::string>().c_str())] = e["size"].get<uint64_t>();
    EXPECT_EQ(got, expected(img->m, u"X:\\", u""));

    r = run({u"disk", u"X:\\"});
    EXPECT_NE(r.out.find("（读取文件表）"), std::string::npos) << r.out;

    tfx::scratch s;
    ASSERT_TRUE(s.file(u"d\\f", 5));
    r = run({u"disk", s.root(), u"--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.doc["method"], "walk");
}
