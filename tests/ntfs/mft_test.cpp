// The file-table reader on real NTFS images (mkntfs, filled through ntfs-3g),
// checked against ntfs-3g's own view of them, and on the same images made
// malformed, which must be refused with the reason and never crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>

#include "base/mem.h"
#include "image.h"
#include "manifest.h"
#include "ntfs/mft.h"
#include "support/fixture.h"

using namespace ntfs_test;
using tfx::narrow;

namespace {

const image* need(const char* name) {
    const image* img = load_image(name);
    if (!img)
        ADD_FAILURE()
            << "no test image " << name
            << " (the host.ntfs_images fixture makes it; WELVO_NTFS_IMAGES names its folder)";
    return img;
}

struct table_ptr {
    wv_ntfs_table* t = nullptr;
    ~table_ptr() { wv_ntfs_table_free(t); }
};

const item& find_item(const manifest& m, const u16& path) {
    for (const item& it : m.items)
        if (it.path == path) return it;
    ADD_FAILURE() << "no " << narrow(path) << " in the manifest";
    static item none{};
    return none;
}

// Every entry of the manifest as the table has it: files with their size
// and names, folders reached name by name from the root, each folder holding
// exactly the names ntfs-3g lists in it, links marked, deleted files free.
void expect_matches(const wv_ntfs_table* t, const manifest& m) {
    std::map<u16, size_t> listed; // names per folder, ntfs-3g's count
    for (const item& it : m.items) {
        const size_t cut = it.path.rfind(u'\\');
        ++listed[cut == u16::npos ? u16() : it.path.substr(0, cut)];
        wv_ntfs_file f;
        ASSERT_TRUE(wv_ntfs_file_of(t, it.record, &f)) << narrow(it.path);
        EXPECT_TRUE(f.in_use) << narrow(it.path);
        EXPECT_EQ(f.directory, it.type == 'd' || it.type == 'j') << narrow(it.path);
        EXPECT_EQ(f.reparse, it.type == 'j' || it.type == 's') << narrow(it.path);
        EXPECT_EQ(f.size, it.size) << narrow(it.path);
        EXPECT_EQ(f.names, it.names) << narrow(it.path);
        if (it.type == 'd') {
            uint32_t r = WV_NTFS_ROOT;
            size_t at = 0;
            while (r != WV_NTFS_NONE && at <= it.path.size()) {
                size_t end = it.path.find(u'\\', at);
                if (end == u16::npos) end = it.path.size();
                r = wv_ntfs_find_folder(t, r, it.path.data() + at, end - at);
                at = end + 1;
            }
            EXPECT_EQ(r, it.record) << narrow(it.path);
        }
    }
    for (uint32_t d : m.deleted) {
        wv_ntfs_file f;
        ASSERT_TRUE(wv_ntfs_file_of(t, d, &f));
        EXPECT_FALSE(f.in_use) << d;
    }
    listed[u""] += 0;
    for (const auto& [folder, count] : listed) {
        const uint32_t r = folder.empty() ? WV_NTFS_ROOT : find_item(m, folder).record;
        size_t names = 0;
        for (uint32_t i = wv_ntfs_first_name(t, r); i != WV_NTFS_NONE;
             i = wv_ntfs_next_name(t, i)) {
            wv_ntfs_entry e;
            wv_ntfs_entry_of(t, i, &e);
            if (e.record >= WV_NTFS_FIRST_USER) ++names;
        }
        EXPECT_EQ(names, count) << narrow(folder);
    }
}

} // namespace

TEST(NtfsTable, ReadsEveryFileAsNtfs3gShowsIt) {
    const image* img = need("main");
    ASSERT_NE(img, nullptr);
    memory_volume v{img->data.get(), 512};
    const wv_ntfs_source src = v.source();
    wv_ntfs_volume vol;
    ASSERT_EQ(wv_ntfs_open(&src, &vol), 0u);
    EXPECT_EQ(vol.sector_size, 512u);
    EXPECT_EQ(vol.record_size, 1024u);
    EXPECT_GT(vol.run_count, 1u); // the table grew in pieces while it was filled
    uint64_t last_done = 0, last_total = 0;
    const wv_ntfs_watch w{nullptr,
                          [](uint64_t done, uint64_t total, void* user) {
                              auto* p = static_cast<uint64_t*>(user);
                              p[0] = done;
                              p[1] = total;
                          },
                          nullptr};
    uint64_t progress[2] = {0, 0};
    wv_ntfs_watch watch = w;
    watch.user = progress;
    v.reads.clear();
    table_ptr t;
    ASSERT_EQ(wv_ntfs_read_table(&vol, &watch, 0, &t.t), 0u);
    last_done = progress[0];
    last_total = progress[1];
    EXPECT_EQ(last_done, vol.table_bytes);
    EXPECT_EQ(last_total, vol.table_bytes);
    expect_matches(t.t, img->m);

    // Whole aligned sectors only, and the table in large reads: a read per
    // block of WV_NTFS_BLOCK, a shorter one at most at the end of each run,
    // and the attribute lists' clusters.
    EXPECT_EQ(v.misaligned, 0u);
    uint64_t big = 0, small = 0, bytes = 0;
    for (const auto& r : v.reads) {
        (r.second >= (1u << 20) ? big : small) += 1;
        bytes += r.second;
    }
    EXPECT_GE(big, vol.table_bytes / WV_NTFS_BLOCK);
    EXPECT_LE(small, vol.run_count + 16u);
    EXPECT_LE(bytes, vol.table_bytes + 64 * 4096u);
    // The memory cap: 64 bytes a record.
    EXPECT_LE(wv_ntfs_table_peak_bytes(t.t), vol.records * WV_NTFS_BYTES_PER_RECORD);
    EXPECT_EQ(wv_ntfs_table_records(t.t), vol.records);
    wv_ntfs_close(&vol);
}

TEST(NtfsTable, FourKibSectorsAndRecords) {
    const image* img = need("k4096");
    ASSERT_NE(img, nullptr);
    memory_volume v{img->data.get(), 4096};
    const wv_ntfs_source src = v.source();
    wv_ntfs_volume vol;
    ASSERT_EQ(wv_ntfs_open(&src, &vol), 0u);
    EXPECT_EQ(vol.sector_size, 4096u);
    EXPECT_EQ(vol.record_size, 4096u);
    table_ptr t;
    ASSERT_EQ(wv_ntfs_read_table(&vol, nullptr, 0, &t.t), 0u);
    expect_matches(t.t, img->m);
    EXPECT_EQ(v.misaligned, 0u);
    wv_ntfs_close(&vol);
}

TEST(NtfsTable, AttributeListInsideTheRecord) {
    // ntfs-3g writes every attribute list outside its record; Windows keeps
    // a small one inside. Move one in and read the file's names from it.
    const image* img = need("main");
    ASSERT_NE(img, nullptr);
    bytes data = *img->data;
    const item& few = find_item(img->m, u"attrlist\\few.bin");
    bool moved = false;
    ASSERT_TRUE(edit_record(&data, few.record, [&](uint8_t* r) {
        const uint32_t at = find_attr(r, 0x20);
        if (!at || r[at + 8] != 1) return;
        // Its one run, read from the image.
        const uint8_t* runs = r + at + get16(r + at + 0x20);
        const unsigned ls = runs[0] & 0xF, os = runs[0] >> 4;
        uint64_t lcn = 0;
        for (unsigned k = 0; k < os; ++k) lcn |= uint64_t(runs[1 + ls + k]) << (8 * k);
        if (runs[1 + ls + os] != 0) return; // more than one run: not this case
        const uint64_t size = get64(r + at + 0x30);
        const uint8_t* value = data.data() + lcn * 4096;
        const uint32_t old_len = get32(r + at + 4);
        const uint32_t new_len = uint32_t((24 + size + 7) & ~uint64_t(7));
        const uint32_t used = get32(r + 0x18);
        if (used - old_len + new_len > 1024) return;
        bytes attr(new_len, 0);
        put32(&attr[0], 0x20);
        put32(&attr[4], new_len);
        put16(&attr[10], 24);
        put16(&attr[14], get16(r + at + 14));
        put32(&attr[16], uint32_t(size));
        put16(&attr[20], 24);
        std::memcpy(&attr[24], value, size);
        bytes rest(r + at + old_len, r + used);
        std::memcpy(r + at, attr.data(), new_len);
        std::memcpy(r + at + new_len, rest.data(), rest.size());
        put32(r + 0x18, used - old_len + new_len);
        moved = true;
    }));
    ASSERT_TRUE(moved) << "the list of attrlist\\few.bin is no longer one run outside its record";
    table_ptr t;
    ASSERT_EQ(read_table(data, 512, &t.t), 0u);
    wv_ntfs_file f;
    ASSERT_TRUE(wv_ntfs_file_of(t.t, few.record, &f));
    EXPECT_EQ(f.names, few.names);
    EXPECT_EQ(f.size, 2000u);
}

TEST(NtfsTable, TableWhoseRunsGoOnInAnExtensionRecord) {
    // A large table keeps the rest of its runs in other records that its
    // attribute list names. Split this one's runs over record 0 and a free
    // record of the first run, as Windows would, and read it all the same.
    const image* img = need("main");
    ASSERT_NE(img, nullptr);
    bytes data = *img->data;
    memory_volume v{&data, 512};
    const wv_ntfs_source src = v.source();
    wv_ntfs_volume vol;
    ASSERT_EQ(wv_ntfs_open(&src, &vol), 0u);
    std::vector<std::pair<uint64_t, uint64_t>> runs;
    for (uint32_t i = 0; i < vol.run_count; ++i)
        runs.push_back({vol.runs[i].lcn, vol.runs[i].clusters});
    const uint64_t records = vol.records;
    wv_ntfs_close(&vol);
    ASSERT_GE(runs.size(), 2u);
    const size_t keep = runs.size() / 2;
    uint64_t split_vcn = 0;
    for (size_t i = 0; i < keep; ++i) split_vcn += runs[i].second;
    uint64_t last_vcn = 0;
    for (const auto& r : runs) last_vcn += r.second;
    --last_vcn;
    uint32_t ext = 0;
    uint64_t ext_off = 0;
    for (uint32_t no = 16; no < 24 && !ext; ++no) {
        uint32_t size;
        ASSERT_TRUE(record_offset(data, no, &ext_off, &size));
        if (!(get16(&data[ext_off + 0x16]) & 1)) ext = no;
    }
    ASSERT_NE(ext, 0u) << "no free record among 16 to 23";

    // Record 0: the first half of the runs, and a list of its attributes.
    bool done0 = false;
    ASSERT_TRUE(edit_record(&data, 0, [&](uint8_t* r) {
        const uint16_t seq = get16(r + 0x10);
        const uint32_t used = get32(r + 0x18);
        const uint32_t first = get16(r + 0x14);
        bytes attrs; // every attribute, the data one cut short
        bytes list;
        auto list_entry = [&](uint32_t type, uint64_t lowest, uint64_t ref, uint16_t instance) {
            bytes e(32, 0);
            put32(&e[0], type);
            put16(&e[4], 32);
            e[7] = 0x1A;
            put64(&e[8], lowest);
            put64(&e[16], ref);
            put16(&e[24], instance);
            list.insert(list.end(), e.begin(), e.end());
        };
        for (uint32_t at = first; get32(r + at) != 0xFFFFFFFFu && at < used;
             at += get32(r + at + 4)) {
            const uint32_t type = get32(r + at);
            bytes a(r + at, r + at + get32(r + at + 4));
            if (type == 0x80) {
                const uint32_t mp = get16(&a[0x20]);
                const bytes enc = encode_runs({runs.begin(), runs.begin() + long(keep)});
                a.resize(mp);
                a.insert(a.end(), enc.begin(), enc.end());
                a.resize((a.size() + 7) & ~size_t(7), 0);
                put32(&a[4], uint32_t(a.size()));
                put64(&a[0x18], split_vcn - 1);
            }
            list_entry(type, 0, (uint64_t(seq) << 48) | 0, get16(&a[14]));
            if (type == 0x80) list_entry(0x80, split_vcn, (uint64_t(seq) << 48) | ext, 0);
            attrs.insert(attrs.end(), a.begin(), a.end());
        }
        // The list goes first among them: it sorts by type, 0x20 after 0x10.
        bytes la(24, 0);
        put32(&la[0], 0x20);
        put16(&la[10], 24);
        put16(&la[14], get16(r + 0x28));
        put32(&la[16], uint32_t(list.size()));
        put16(&la[20], 24);
        la.insert(la.end(), list.begin(), list.end());
        la.resize((la.size() + 7) & ~size_t(7), 0);
        put32(&la[4], uint32_t(la.size()));
        const uint32_t si_len = get32(&attrs[4]); // $STANDARD_INFORMATION first
        bytes all(attrs.begin(), attrs.begin() + si_len);
        all.insert(all.end(), la.begin(), la.end());
        all.insert(all.end(), attrs.begin() + si_len, attrs.end());
        if (first + all.size() + 8 > 1024) return;
        std::memcpy(r + first, all.data(), all.size());
        put32(r + first + uint32_t(all.size()), 0xFFFFFFFFu);
        put32(r + first + uint32_t(all.size()) + 4, 0);
        put32(r + 0x18, first + uint32_t(all.size()) + 8);
        put16(r + 0x28, uint16_t(get16(r + 0x28) + 1));
        done0 = true;
    }));
    ASSERT_TRUE(done0);
    // The extension record, made from nothing: its header and one data
    // extent holding the other half of the runs.
    {
        uint8_t* r = &data[ext_off];
        std::memset(r, 0, 1024);
        std::memcpy(r, "FILE", 4);
        put16(r + 4, 0x30);
        put16(r + 6, 3);
        put16(r + 0x10, 1);
        put16(r + 0x14, 0x38);
        put16(r + 0x16, 1);
        put32(r + 0x1C, 1024);
        put64(r + 0x20, uint64_t(1) << 48); // base: record 0, sequence 1
        put16(r + 0x28, 1);
        uint8_t* a = r + 0x38;
        const bytes enc = encode_runs({runs.begin() + long(keep), runs.end()});
        const uint32_t len = uint32_t((0x40 + enc.size() + 7) & ~size_t(7));
        put32(a, 0x80);
        put32(a + 4, len);
        a[8] = 1;
        put16(a + 10, 0x40);
        put64(a + 0x10, split_vcn);
        put64(a + 0x18, last_vcn);
        put16(a + 0x20, 0x40);
        std::memcpy(a + 0x40, enc.data(), enc.size());
        put32(a + len, 0xFFFFFFFFu);
        put32(r + 0x18, 0x38 + len + 8);
        put16(r + 0x30, 1); // update sequence number, on both sector tails
        put16(r + 510, 1);
        put16(r + 1022, 1);
    }

    memory_volume v2{&data, 512};
    const wv_ntfs_source src2 = v2.source();
    ASSERT_EQ(wv_ntfs_open(&src2, &vol), 0u);
    EXPECT_EQ(vol.records, records);
    ASSERT_EQ(vol.run_count, runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(vol.runs[i].lcn, runs[i].first);
        EXPECT_EQ(vol.runs[i].clusters, runs[i].second);
    }
    table_ptr t;
    ASSERT_EQ(wv_ntfs_read_table(&vol, nullptr, 0, &t.t), 0u);
    wv_ntfs_close(&vol);
    expect_matches(t.t, img->m);
}

TEST(NtfsTable, MalformedInputIsRefusedWithTheReason) {
    const image* img = need("main");
    ASSERT_NE(img, nullptr);
    const manifest& m = img->m;
    const item& big = find_item(m, u"docs\\big.bin");
    const item& a = find_item(m, u"docs\\a");
    const item& c = find_item(m, u"docs\\a\\b\\c");
    const item& docs = find_item(m, u"docs");
    const item& empty = find_item(m, u"docs\\empty.txt");
    const item& few = find_item(m, u"attrlist\\few.bin");
    const item& pieces = find_item(m, u"frag\\pieces.bin");
    ASSERT_FALSE(m.deleted.empty());
    const uint64_t clusters = get64(&(*img->data)[0x28]) / (*img->data)[0x0D];

    // The parent reference of a record's first name.
    auto set_parent = [](uint8_t* r, uint32_t parent, uint16_t seq) {
        const uint32_t at = find_attr(r, 0x30);
        put64(r + at + get16(r + at + 0x14), (uint64_t(seq) << 48) | parent);
    };
    auto seq_of = [&](uint32_t record) {
        uint64_t off;
        uint32_t size;
        record_offset(*img->data, record, &off, &size);
        return get16(&(*img->data)[off + 0x10]);
    };
    // Runs of the attribute of `type` replaced by one run past the volume.
    auto runs_past = [&](uint8_t* r, uint32_t type) {
        const uint32_t at = find_attr(r, type);
        const bytes enc = encode_runs({{clusters + 10, 1}});
        std::memcpy(r + at + get16(r + at + 0x20), enc.data(), enc.size());
    };

    struct tc {
        const char* what;
        std::function<bool(bytes*)> edit;
        uint32_t error;
    };
    const tc cases[] = {
        {"a torn record (its update sequence is off)",
         [&](bytes* d) { return edit_raw(d, big.record, [](uint8_t* r) { r[510] ^= 0x5A; }); },
         WV_NTFS_BAD_FIXUP},
        {"a record marked bad",
         [&](bytes* d) {
             return edit_raw(d, big.record, [](uint8_t* r) { std::memcpy(r, "BAAD", 4); });
         },
         WV_NTFS_BAD_RECORD},
        {"an attribute of length zero",
         [&](bytes* d) {
             return edit_record(d, big.record,
                                [](uint8_t* r) { put32(r + find_attr(r, 0x30) + 4, 0); });
         },
         WV_NTFS_BAD_RECORD},
        {"more bytes in use than the record holds",
         [&](bytes* d) {
             return edit_record(d, big.record, [](uint8_t* r) { put32(r + 0x18, 2048); });
         },
         WV_NTFS_BAD_RECORD},
        {"a name longer than its attribute",
         [&](bytes* d) {
             return edit_record(d, big.record, [](uint8_t* r) {
                 const uint32_t at = find_attr(r, 0x30);
                 r[at + get16(r + at + 0x14) + 0x40] = 255;
             });
         },
         WV_NTFS_BAD_RECORD},
        {"the table's runs past the volume",
         [&](bytes* d) { return edit_record(d, 0, [&](uint8_t* r) { runs_past(r, 0x80); }); },
         WV_NTFS_BAD_RUNS},
        {"an attribute list's runs past the volume",
         [&](bytes* d) {
             return edit_record(d, few.record, [&](uint8_t* r) { runs_past(r, 0x20); });
         },
         WV_NTFS_BAD_RUNS},
        {"an attribute list naming a record that does not hold the names",
         [&](bytes* d) {
             // The list lies in clusters of its own: point its name entries
             // at another file's record.
             uint64_t lcn = 0, len = 0;
             edit_record(d, pieces.record, [&](uint8_t* r) {
                 const uint32_t at = find_attr(r, 0x20);
                 const uint8_t* runs = r + at + get16(r + at + 0x20);
                 const unsigned ls = runs[0] & 0xF, os = runs[0] >> 4;
                 for (unsigned k = 0; k < os; ++k) lcn |= uint64_t(runs[1 + ls + k]) << (8 * k);
                 len = r[at + 8] ? get64(r + at + 0x30) : 0;
             });
             uint8_t* list = d->data() + lcn * 4096;
             bool changed = false;
             for (uint64_t p = 0; p + 0x1A <= len && get16(list + p + 4); p += get16(list + p + 4))
                 if (get32(list + p) == 0x30 &&
                     (get64(list + p + 16) & 0xFFFFFFFFFFFFull) != pieces.record) {
                     put64(list + p + 16, big.record);
                     changed = true;
                 }
             return changed;
         },
         WV_NTFS_BAD_LIST},
        {"a folder cycle, out of the root's reach",
         [&](bytes* d) {
             return edit_record(d, a.record,
                                [&](uint8_t* r) { set_parent(r, c.record, seq_of(c.record)); });
         },
         WV_NTFS_BAD_TREE},
        {"a folder inside itself",
         [&](bytes* d) {
             return edit_record(d, a.record,
                                [&](uint8_t* r) { set_parent(r, a.record, seq_of(a.record)); });
         },
         WV_NTFS_BAD_TREE},
        {"a name in a folder that was deleted",
         [&](bytes* d) {
             return edit_record(d, empty.record,
                                [&](uint8_t* r) { set_parent(r, m.deleted[0], 0); });
         },
         WV_NTFS_BAD_TREE},
        {"a name in a folder of another sequence (stale)",
         [&](bytes* d) {
             return edit_record(d, empty.record, [&](uint8_t* r) {
                 set_parent(r, docs.record, uint16_t(seq_of(docs.record) + 1));
             });
         },
         WV_NTFS_BAD_TREE},
        {"a folder with two names",
         [&](bytes* d) {
             return edit_record(d, c.record, [&](uint8_t* r) {
                 const uint32_t at = find_attr(r, 0x30), len = get32(r + at + 4);
                 const uint32_t used = get32(r + 0x18);
                 bytes rest(r + at, r + used);
                 std::memcpy(r + at + len, rest.data(), rest.size());
                 put32(r + 0x18, used + len);
                 const uint32_t second = at + len;
                 const uint32_t vo = get16(r + second + 0x14);
                 put64(r + second + vo, (uint64_t(seq_of(docs.record)) << 48) | docs.record);
             });
         },
         WV_NTFS_BAD_TREE},
        {"a root that is no folder",
         [&](bytes* d) {
             return edit_record(d, WV_NTFS_ROOT, [](uint8_t* r) {
                 put16(r + 0x16, uint16_t(get16(r + 0x16) & ~2));
             });
         },
         WV_NTFS_BAD_TREE},
        {"no NTFS boot sector",
         [](bytes* d) {
             std::memset(d->data() + 3, 0, 8);
             return true;
         },
         WV_NTFS_NOT_NTFS},
        {"a cluster size that is no power of two",
         [](bytes* d) {
             (*d)[0x0D] = 3;
             return true;
         },
         WV_NTFS_BAD_BOOT},
        {"a volume cut short (a read fails)",
         [](bytes* d) {
             d->resize(d->size() / 8);
             return true;
         },
         38u},
    };
    for (const tc& k : cases) {
        SCOPED_TRACE(k.what);
        bytes data = *img->data;
        ASSERT_TRUE(k.edit(&data));
        table_ptr t;
        EXPECT_EQ(read_table(data, 512, &t.t), k.error);
        EXPECT_EQ(t.t, nullptr);
    }
}

TEST(NtfsTable, MemoryCapOutOfMemoryAndStop) {
    const image* img = need("main");
    ASSERT_NE(img, nullptr);
    const bytes& data = *img->data;
    {
        table_ptr t;
        EXPECT_EQ(read_table(data, 512, &t.t, 64 * 1024), WV_NTFS_TOO_LARGE);
    }
    for (size_t fail_at : {size_t(1) << 20, size_t(64) << 10, size_t(1) << 12}) {
        static size_t s_fail_at;
        s_fail_at = fail_at;
        wv::mem_set_fail_hook([](size_t n) { return n >= s_fail_at; });
        table_ptr t;
        const uint32_t e = read_table(data, 512, &t.t);
        wv::mem_set_fail_hook(nullptr);
        EXPECT_EQ(e, 8u) << fail_at; // ERROR_NOT_ENOUGH_MEMORY
    }
    std::atomic<int32_t> stop{0};
    const wv_ntfs_watch w{
        &stop,
        [](uint64_t, uint64_t, void* user) { static_cast<std::atomic<int32_t>*>(user)->store(1); },
        &stop};
    table_ptr t;
    EXPECT_EQ(read_table(data, 512, &t.t, 0, &w), WV_NTFS_STOPPED);
}
