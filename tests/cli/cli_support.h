// Runs welvo-cli's commands in this process, against whichever backend the
// test program has, with the console replaced by strings.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/text.h"
#include "support/fixture.h"

namespace clitest {

using tfx::u16;
using json = nlohmann::json;

class fake_io : public cli_io {
  public:
    u16 out_text, err_text;
    std::string json_text;
    bool mixed = false; // text and JSON both written to stdout
    std::atomic<int32_t> interrupt{0};
    u16 cwd = u"C:\\Work";

    void out(const u16& t) override {
        mixed = mixed || !json_text.empty();
        out_text += t;
    }
    void out_json(const std::string& t) override {
        mixed = mixed || !out_text.empty() || !json_text.empty();
        json_text += t;
    }
    void err(const u16& t) override { err_text += t; }
    void progress(const u16&) override {}
    // Absolute paths stay as they are; others are taken from `cwd`.
    bool full_path(const u16& p, u16* o) override {
        const bool abs = (p.size() >= 3 && p[1] == u':' && (p[2] == u'\\' || p[2] == u'/')) ||
                         p.rfind(u"\\\\", 0) == 0;
        *o = abs ? p : cwd + u"\\" + p;
        return true;
    }
    const std::atomic<int32_t>* catch_interrupt() override { return &interrupt; }
};

struct result {
    int code = -1;
    std::string out; // stdout as UTF-8 (text or the JSON document)
    std::string err;
    json doc; // the JSON document, when stdout held one
    bool mixed = false;
};

inline result run(const std::vector<u16>& args, fake_io* io = nullptr) {
    fake_io own;
    fake_io& f = io ? *io : own;
    result r;
    r.code = wv_cli_main(args, f);
    r.out = wv_cli_utf8(f.out_text) + f.json_text;
    r.err = wv_cli_utf8(f.err_text);
    r.mixed = f.mixed;
    if (!f.json_text.empty()) r.doc = json::parse(f.json_text, nullptr, false);
    return r;
}

inline std::string u8(const u16& s) {
    return wv_cli_utf8(s);
}

} // namespace clitest
