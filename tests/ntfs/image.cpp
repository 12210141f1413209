#include "image.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

namespace ntfs_test {

uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t get32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint64_t get64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
void put16(uint8_t* p, uint16_t v) {
    std::memcpy(p, &v, 2);
}
void put32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}
void put64(uint8_t* p, uint64_t v) {
    std::memcpy(p, &v, 8);
}

const image* load_image(const char* name) {
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<image>> cache;
    std::lock_guard<std::mutex> g(lock);
    auto it = cache.find(name);
    if (it != cache.end()) return it->second.get();
    const char* dir = std::getenv("WELVO_NTFS_IMAGES");
    if (!dir) return nullptr;
    const std::string base = std::string(dir) + "/" + name;
    std::ifstream in(base + ".img", std::ios::binary | std::ios::ate);
    if (!in) return nullptr;
    auto data = std::make_shared<bytes>(size_t(in.tellg()));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(data->data()), std::streamsize(data->size())))
        return nullptr;
    auto img = std::make_unique<image>();
    img->data = data;
    if (!load(base + ".manifest", &img->m)) return nullptr;
    return (cache[name] = std::move(img)).get();
}

static uint32_t memory_read(void* ctx, uint64_t offset, void* buffer, uint32_t len) {
    auto* v = static_cast<memory_volume*>(ctx);
    v->reads.push_back({offset, len});
    if (offset % v->sector || len % v->sector || reinterpret_cast<uintptr_t>(buffer) % v->sector) {
        ++v->misaligned;
        return 87; // ERROR_INVALID_PARAMETER
    }
    if (offset > v->data->size() || len > v->data->size() - offset) return 38; // ERROR_HANDLE_EOF
    std::memcpy(buffer, v->data->data() + offset, len);
    return 0;
}

wv_ntfs_source memory_volume::source() {
    return {&memory_read, this};
}

uint32_t read_table(const bytes& data, uint32_t sector, wv_ntfs_table** out, uint64_t budget,
                    const wv_ntfs_watch* watch) {
    memory_volume v{&data, sector};
    const wv_ntfs_source src = v.source();
    wv_ntfs_volume vol;
    if (uint32_t e = wv_ntfs_open(&src, &vol)) return e;
    const uint32_t e = wv_ntfs_read_table(&vol, watch, budget, out);
    wv_ntfs_close(&vol);
    return e;
}

bool record_offset(const bytes& data, uint64_t no, uint64_t* offset, uint32_t* size) {
    memory_volume v{&data, 512};
    const wv_ntfs_source src = v.source();
    wv_ntfs_volume vol;
    if (wv_ntfs_open(&src, &vol)) return false;
    uint64_t pos = no * vol.record_size;
    bool found = false;
    for (uint32_t i = 0; i < vol.run_count; ++i) {
        const uint64_t run = vol.runs[i].clusters * vol.cluster_size;
        if (pos < run) {
            *offset = vol.runs[i].lcn * vol.cluster_size + pos;
            *size = vol.record_size;
            found = true;
            break;
        }
        pos -= run;
    }
    wv_ntfs_close(&vol);
    return found;
}

bool edit_raw(bytes* data, uint64_t no, const std::function<void(uint8_t* rec)>& edit) {
    uint64_t off;
    uint32_t size;
    if (!record_offset(*data, no, &off, &size)) return false;
    edit(data->data() + off);
    return true;
}

bool edit_record(bytes* data, uint64_t no, const std::function<void(uint8_t* rec)>& edit) {
    return edit_raw(data, no, [&](uint8_t* r) {
        const uint32_t size = get32(r + 0x1C);
        const uint16_t ofs = get16(r + 4), count = get16(r + 6);
        for (uint32_t i = 1; i < count; ++i) std::memcpy(r + i * 512 - 2, r + ofs + 2 * i, 2);
        edit(r);
        // Written again: the tails go back into the array, the number onto the tails.
        for (uint32_t i = 1; i < count && i * 512 <= size; ++i) {
            std::memcpy(r + ofs + 2 * i, r + i * 512 - 2, 2);
            std::memcpy(r + i * 512 - 2, r + ofs, 2);
        }
    });
}

uint32_t find_attr(const uint8_t* rec, uint32_t type, int nth) {
    uint32_t at = get16(rec + 0x14);
    const uint32_t used = get32(rec + 0x18);
    while (at + 8 <= used) {
        const uint32_t t = get32(rec + at);
        if (t == 0xFFFFFFFFu) break;
        if (t == type && nth-- == 0) return at;
        const uint32_t len = get32(rec + at + 4);
        if (len == 0) break;
        at += len;
    }
    return 0;
}

bytes encode_runs(const std::vector<std::pair<uint64_t, uint64_t>>& runs) {
    bytes out;
    int64_t prev = 0;
    auto field = [](int64_t v, bool is_signed) {
        bytes b;
        do {
            b.push_back(uint8_t(v & 0xFF));
            v >>= 8;
        } while (is_signed ? !((v == 0 && !(b.back() & 0x80)) || (v == -1 && (b.back() & 0x80)))
                           : v != 0);
        return b;
    };
    for (const auto& [lcn, len] : runs) {
        const bytes l = field(int64_t(len), true), o = field(int64_t(lcn) - prev, true);
        out.push_back(uint8_t(l.size() | (o.size() << 4)));
        out.insert(out.end(), l.begin(), l.end());
        out.insert(out.end(), o.begin(), o.end());
        prev = int64_t(lcn);
    }
    out.push_back(0);
    return out;
}

} // namespace ntfs_test
