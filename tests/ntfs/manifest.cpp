#include "manifest.h"

#include <fstream>
#include <sstream>

#include "support/fixture.h"

namespace ntfs_test {

bool load(const std::string& file, manifest* out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string part;
        while (std::getline(ss, part, '\t')) f.push_back(part);
        if (f.size() == 2 && f[0] == "deleted") {
            out->deleted.push_back(uint32_t(std::stoul(f[1])));
            continue;
        }
        item it{};
        if (f.size() == 3 && f[0] == "reparse") {
            it.record = uint32_t(std::stoul(f[1]));
            it.path = tfx::u(f[2].c_str());
            it.type = it.path.find(u"junction") != u16::npos ? 'j' : 's';
            it.names = 1;
        } else if (f.size() == 5 && f[0].size() == 1) {
            it.type = f[0][0];
            it.record = uint32_t(std::stoul(f[1]));
            it.names = uint32_t(std::stoul(f[2]));
            it.size = std::stoull(f[3]);
            it.path = tfx::u(f[4].c_str());
            if (it.type == 'd') it.size = 0;
        } else {
            return false;
        }
        for (char16_t& c : it.path)
            if (c == u'/') c = u'\\';
        out->items.push_back(it);
    }
    return !out->items.empty();
}

static bool below(const u16& path, const u16& folder) {
    if (folder.empty()) return true;
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == u'\\';
}

static u16 child_name(const u16& path, const u16& folder) {
    const u16 rest = folder.empty() ? path : path.substr(folder.size() + 1);
    return rest.substr(0, rest.find(u'\\'));
}

// Files below `folder` that a walk from there meets.
static uint64_t sum_below(const manifest& m, const u16& root, const u16& folder) {
    uint64_t sum = 0;
    for (const item& it : m.items)
        if (it.type == 'f' && below(it.path, folder) && root.size() + it.path.size() <= 1023)
            sum += it.size;
    return sum;
}

std::map<u16, uint64_t> expected(const manifest& m, const u16& root, const u16& folder) {
    std::map<u16, uint64_t> out;
    for (const item& it : m.items) {
        if (!below(it.path, folder) ||
            child_name(it.path, folder).size() !=
                (folder.empty() ? it.path.size() : it.path.size() - folder.size() - 1))
            continue; // not an immediate entry
        if (root.size() + it.path.size() > 1023) continue;
        const u16 name = child_name(it.path, folder);
        switch (it.type) {
            case 'f':
            case 's':
                out[name] = it.size;
                break;
            case 'd':
                out[name] = sum_below(m, root, it.path);
                break;
            case 'j':
                out[name] = 0; // a link to a folder is listed, never entered
                break;
        }
    }
    return out;
}

std::vector<u16> folders(const manifest& m) {
    std::vector<u16> out{u""};
    for (const item& it : m.items)
        if (it.type == 'd') out.push_back(it.path);
    return out;
}

} // namespace ntfs_test
