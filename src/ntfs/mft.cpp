// The NTFS file table reader.
//
// On-disk layout, from public documentation (offsets in bytes, little-endian):
//  - Boot sector: "NTFS    " at 3, bytes per sector (u16) at 0x0B, sectors per
//    cluster (u8) at 0x0D, total sectors (u64) at 0x28, the table's first
//    cluster (u64) at 0x30, clusters per file record (s8) at 0x40, a negative
//    value meaning 2^-v bytes.
//    https://flatcap.github.io/linux-ntfs/ntfs/files/boot.html
//    A sectors-per-cluster byte above 0x80 stands for 2^-(s8)v sectors, for
//    clusters of 64 KiB to 2 MiB (Linux fs/ntfs3/super.c, true_sectors_per_clst).
//  - File record header: "FILE", update sequence offset (u16) at 4 and count
//    (u16) at 6, sequence number (u16) at 0x10, first attribute (u16) at 0x14,
//    flags (u16) at 0x16 (0x1 in use, 0x2 has a file-name index, i.e. a
//    folder), bytes in use (u32) at 0x18, bytes allocated (u32) at 0x1C, the
//    base record's reference (u64) at 0x20, zero for a base record.
//    https://learn.microsoft.com/en-us/windows/win32/devnotes/file-record-segment-header
//    Linux fs/ntfs/layout.h (MFT_RECORD).
//  - Update sequence: the last two bytes of every 512-byte stretch of a record
//    hold the update sequence number (the first entry of the array) and their
//    real contents stand in the array's later entries; a mismatch is a torn
//    write. The array lies within the first 512 bytes.
//    https://dtidatarecovery.com/ntfs-master-file-table-fixup/
//    Linux fs/ntfs3/fsntfs.c (ntfs_fix_post_read: a 512-byte stride).
//  - Attribute record: type (u32) at 0 (0xFFFFFFFF ends the list), length
//    (u32) at 4, non-resident flag (u8) at 8, name length (u8) at 9. Resident:
//    value length (u32) at 0x10, value offset (u16) at 0x14. Non-resident:
//    lowest and highest VCN (u64) at 0x10 and 0x18, run list offset (u16) at
//    0x20, data size (u64) at 0x30, initialised size (u64) at 0x38, the sizes
//    valid only in the extent whose lowest VCN is 0.
//    https://learn.microsoft.com/en-us/windows/win32/devnotes/attribute-record-header
//  - Types: 0x10 standard information (file attributes, u32, at 0x20 of its
//    value; 0x400 a reparse point), 0x20 attribute list, 0x30 file name,
//    0x80 data, 0xC0 reparse point. Linux fs/ntfs/layout.h.
//  - File name value: parent folder reference (u64) at 0, name length in
//    units (u8) at 0x40, namespace (u8) at 0x41 (0 POSIX, 1 Win32, 2 DOS,
//    3 Win32 and DOS in one), the name at 0x42. Every hard link is a name.
//    https://learn.microsoft.com/en-us/windows/win32/devnotes/file-name
//    Linux fs/ntfs/layout.h (FILE_NAME_ATTR, FILE_NAME_TYPE_FLAGS).
//  - File reference: record number in the low 48 bits, sequence number in the
//    high 16; a sequence of 0 is not checked. Linux fs/ntfs/layout.h (MFT_REF).
//  - Attribute list entry: type (u32) at 0, length (u16) at 4, name length
//    (u8) at 6, lowest VCN (u64) at 8, the holding record's reference (u64)
//    at 0x10; resident or not, at most 256 KiB.
//    https://learn.microsoft.com/en-us/windows/win32/devnotes/attribute-list-entry
//  - Run list: a header byte whose low nibble is the length field's size and
//    high nibble the offset field's size; the length, then the LCN as a
//    signed delta from the previous run's; no offset field is a sparse run; a
//    zero header ends the list.
//    https://flatcap.github.io/linux-ntfs/ntfs/concepts/data_runs.html
//  - Records 0 to 15 are the volume's own files, which listings never show.
//    Linux fs/ntfs/layout.h (FILE_first_user);
//    https://library.thedatadungeon.com/msdn-1998-06/dnwinnt/HTML/D1E/S8393.content.HTM
#include "ntfs/mft.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/mem.h"

namespace {

// ------------------------------------------------------------ bytes --

uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t le32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint64_t le64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

constexpr uint32_t k_magic_file = 0x454C4946u; // "FILE"
constexpr uint32_t k_fixup_stride = 512;
constexpr uint16_t k_in_use = 0x1;
constexpr uint16_t k_has_name_index = 0x2;

constexpr uint32_t k_attr_standard = 0x10;
constexpr uint32_t k_attr_list = 0x20;
constexpr uint32_t k_attr_file_name = 0x30;
constexpr uint32_t k_attr_data = 0x80;
constexpr uint32_t k_attr_reparse = 0xC0;
constexpr uint32_t k_attr_end = 0xFFFFFFFFu;

constexpr uint32_t k_file_attribute_reparse_point = 0x400;
constexpr uint8_t k_namespace_dos = 2;
constexpr uint32_t k_max_list_bytes = 256u << 10;

constexpr uint64_t k_ref_mask = 0x0000FFFFFFFFFFFFull;
constexpr uint32_t k_no_memory = 8; // ERROR_NOT_ENOUGH_MEMORY, as the platform says it

// Memory aligned for raw reads: the address a multiple of 4096, which every
// sector size divides.
struct aligned_buffer {
    void* raw = nullptr;
    uint8_t* p = nullptr;
    bool alloc(size_t bytes) {
        raw = wv::mem_alloc_zero(bytes + 4096);
        if (!raw) return false;
        p = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + 4095) &
                                       ~uintptr_t(4095));
        return true;
    }
    ~aligned_buffer() { wv::mem_free(raw); }
};

// A growable array that counts what it holds against a shared budget.
struct budget {
    uint64_t limit;
    uint64_t used = 0;
    uint64_t peak = 0;
};

template <class T> struct grow_array {
    T* p = nullptr;
    size_t n = 0;
    size_t cap = 0;
    budget* b = nullptr;

    ~grow_array() { release(); }
    void release() {
        if (b) b->used -= cap * sizeof(T);
        wv::mem_free(p);
        p = nullptr;
        n = cap = 0;
    }
    // 0, or an error: out of memory or over the budget.
    uint32_t reserve(size_t want) {
        if (want <= cap) return 0;
        const uint64_t extra = uint64_t(want - cap) * sizeof(T);
        if (b && b->used + extra > b->limit) return WV_NTFS_TOO_LARGE;
        void* q = wv::mem_realloc(p, want * sizeof(T));
        if (!q) return k_no_memory;
        p = static_cast<T*>(q);
        if (b) {
            b->used += extra;
            if (b->used > b->peak) b->peak = b->used;
        }
        cap = want;
        return 0;
    }
    // Grows in steps of an eighth, at least `step` items, so that growth
    // stays close to what is used.
    uint32_t push(const T& v, size_t step) {
        if (n == cap) {
            size_t more = cap / 8;
            if (more < step) more = step;
            if (uint32_t e = reserve(cap + more)) return e;
        }
        p[n++] = v;
        return 0;
    }
};

// ------------------------------------------------------------ runs --

// Decodes a run list of `len` bytes for the extent that starts at
// `lowest_vcn` and ends at `highest_vcn`, calling `on_run(lcn, clusters)`
// for each run in order (lcn ~0 for a sparse one). Every real run must lie
// inside the volume and the runs must cover the extent exactly.
template <class F>
uint32_t decode_runs(const uint8_t* p, size_t len, uint64_t lowest_vcn, uint64_t highest_vcn,
                     uint64_t total_clusters, F on_run) {
    uint64_t vcn = lowest_vcn;
    int64_t lcn = 0;
    size_t i = 0;
    for (;;) {
        if (i >= len) return WV_NTFS_BAD_RUNS; // no closing zero
        const uint8_t h = p[i++];
        if (h == 0) break;
        const unsigned lsize = h & 0xF, osize = h >> 4;
        if (lsize == 0 || lsize > 8 || osize > 8 || i + lsize + osize > len)
            return WV_NTFS_BAD_RUNS;
        uint64_t count = 0;
        for (unsigned k = 0; k < lsize; ++k) count |= uint64_t(p[i + k]) << (8 * k);
        i += lsize;
        // A length is positive; one with its top bit set reads as negative.
        if (count == 0 || (lsize == 8 && (count >> 63))) return WV_NTFS_BAD_RUNS;
        if (lsize < 8 && (p[i - 1] & 0x80)) return WV_NTFS_BAD_RUNS;
        uint64_t run_lcn = ~uint64_t(0);
        if (osize) {
            uint64_t d = 0;
            for (unsigned k = 0; k < osize; ++k) d |= uint64_t(p[i + k]) << (8 * k);
            if (osize < 8 && (p[i + osize - 1] & 0x80)) d |= ~uint64_t(0) << (8 * osize);
            i += osize;
            const int64_t delta = int64_t(d);
            if ((delta > 0 && lcn > INT64_MAX - delta) || (delta < 0 && lcn < -INT64_MAX - delta))
                return WV_NTFS_BAD_RUNS;
            lcn += delta;
            if (lcn < 0 || uint64_t(lcn) >= total_clusters ||
                count > total_clusters - uint64_t(lcn))
                return WV_NTFS_BAD_RUNS;
            run_lcn = uint64_t(lcn);
        }
        if (count > (~uint64_t(0) - vcn)) return WV_NTFS_BAD_RUNS;
        if (uint32_t e = on_run(run_lcn, count)) return e;
        vcn += count;
    }
    if (vcn == lowest_vcn) return highest_vcn + 1 == lowest_vcn ? 0 : WV_NTFS_BAD_RUNS;
    return vcn - 1 == highest_vcn ? 0 : WV_NTFS_BAD_RUNS;
}

// ------------------------------------------------------------ records --

// Undoes the update sequence of a record in place. 0 or WV_NTFS_BAD_FIXUP.
uint32_t apply_fixups(uint8_t* r, uint32_t size) {
    const uint32_t ofs = le16(r + 4), count = le16(r + 6);
    if ((ofs & 1) || ofs < 0x28 || count != size / k_fixup_stride + 1 ||
        ofs + 2 * count > k_fixup_stride)
        return WV_NTFS_BAD_FIXUP;
    const uint16_t usn = le16(r + ofs);
    for (uint32_t i = 1; i < count; ++i) {
        uint8_t* tail = r + i * k_fixup_stride - 2;
        if (le16(tail) != usn) return WV_NTFS_BAD_FIXUP;
        std::memcpy(tail, r + ofs + 2 * i, 2);
    }
    return 0;
}

// One attribute of a record, its bounds checked.
struct attr {
    uint32_t type;
    bool resident;
    uint8_t name_len;
    const uint8_t* value; // resident: the value
    uint32_t value_len;
    uint64_t lowest_vcn, highest_vcn; // non-resident
    uint64_t data_size, init_size;
    const uint8_t* runs;
    uint32_t runs_len;
};

// Walks the attributes of a fixed-up record, calling on_attr for each.
template <class F> uint32_t each_attr(const uint8_t* r, uint32_t size, F on_attr) {
    const uint32_t first = le16(r + 0x14), used = le32(r + 0x18);
    if (used > size || used < 0x30 || le32(r + 0x1C) != size || first < 0x28 || first >= used ||
        (first & 7))
        return WV_NTFS_BAD_RECORD;
    uint32_t at = first;
    for (;;) {
        if (at + 4 > used) return WV_NTFS_BAD_RECORD;
        const uint32_t type = le32(r + at);
        if (type == k_attr_end) return 0;
        if (at + 16 > used) return WV_NTFS_BAD_RECORD;
        const uint32_t len = le32(r + at + 4);
        if (len < 24 || (len & 7) || len > used - at) return WV_NTFS_BAD_RECORD;
        const uint8_t* a = r + at;
        attr x{};
        x.type = type;
        x.resident = a[8] == 0;
        x.name_len = a[9];
        const uint32_t name_off = le16(a + 10);
        if (x.name_len && (name_off + 2u * x.name_len > len)) return WV_NTFS_BAD_RECORD;
        if (x.resident) {
            x.value_len = le32(a + 0x10);
            const uint32_t voff = le16(a + 0x14);
            if (voff > len || x.value_len > len - voff) return WV_NTFS_BAD_RECORD;
            x.value = a + voff;
        } else {
            if (len < 0x40) return WV_NTFS_BAD_RECORD;
            x.lowest_vcn = le64(a + 0x10);
            x.highest_vcn = le64(a + 0x18);
            const uint32_t roff = le16(a + 0x20);
            if (roff < 0x40 || roff >= len) return WV_NTFS_BAD_RECORD;
            x.data_size = le64(a + 0x30);
            x.init_size = le64(a + 0x38);
            if ((x.data_size >> 62) || x.init_size > x.data_size) return WV_NTFS_BAD_RECORD;
            x.runs = a + roff;
            x.runs_len = len - roff;
        }
        if (uint32_t e = on_attr(x)) return e;
        at += len;
    }
}

// The header fields the reader needs, checked.
struct header {
    bool in_use;
    bool directory;
    uint16_t seq;
    uint64_t base; // reference of the base record, 0 for a base record
};

// Reads a record's header; fixes it up when it is in use. A record that was
// never written (all zero magic) counts as free.
uint32_t open_record(uint8_t* r, uint32_t size, header* h) {
    const uint32_t magic = le32(r);
    h->in_use = false;
    if (magic == 0) return 0;
    if (magic != k_magic_file) return WV_NTFS_BAD_RECORD;
    const uint16_t flags = le16(r + 0x16);
    if (!(flags & k_in_use)) return 0;
    if (uint32_t e = apply_fixups(r, size)) return e;
    h->in_use = true;
    h->directory = (flags & k_has_name_index) != 0;
    h->seq = le16(r + 0x10);
    h->base = le64(r + 0x20);
    return 0;
}

// ------------------------------------------------------------ the table --

constexpr uint8_t f_in_use = 0x1;
constexpr uint8_t f_dir = 0x2;
constexpr uint8_t f_reparse = 0x4;
constexpr uint8_t f_seen = 0x8; // reached from the root

constexpr uint8_t f_named = 0x10; // a folder already placed under its parent

struct rec_t {
    uint64_t size;
    uint32_t first_child; // name index
    uint16_t seq;
    uint8_t flags;
    uint8_t names; // placed under a folder; counts up to 255
};

struct name_t {
    uint32_t record;
    uint32_t parent;
    uint32_t next; // next name in the same folder
    uint32_t text; // a folder's name: its place in the pool; else WV_NTFS_NONE
    uint16_t parent_seq;
    uint8_t len;
    uint8_t pad;
};

// What an extension record holds for its base record.
constexpr uint8_t k_has_names = 0x1;
constexpr uint8_t k_has_data = 0x2;
constexpr uint8_t k_has_reparse = 0x4;

struct ext_t {
    uint32_t record;
    uint32_t base;
    uint16_t base_seq;
    uint8_t has;
    uint64_t size;
    uint32_t first_name; // in ext_names
    uint32_t name_count;
};

// A base record's attribute list says `seg` holds what `kinds` names.
struct want_t {
    uint32_t base;
    uint32_t seg;
    uint8_t kinds;
};

} // namespace

struct wv_ntfs_table {
    budget mem{};
    uint64_t record_count = 0;
    grow_array<rec_t> recs;
    grow_array<name_t> names;
    grow_array<char16_t> pool; // per folder name: its units
    grow_array<ext_t> exts;
    grow_array<name_t> ext_names;
    grow_array<want_t> wants;
};

namespace {

uint32_t add_text(wv_ntfs_table* t, const uint8_t* units, uint32_t len, uint32_t* at) {
    grow_array<char16_t>& pool = t->pool;
    if (pool.n + len > 0xFFFFFFF0u) return WV_NTFS_TOO_LARGE;
    if (pool.n + len > pool.cap) {
        size_t more = pool.cap / 8;
        if (more < len + 4096) more = len + 4096;
        if (uint32_t e = pool.reserve(pool.cap + more)) return e;
    }
    *at = uint32_t(pool.n);
    std::memcpy(pool.p + pool.n, units, size_t(len) * 2);
    pool.n += len;
    return 0;
}

// A $FILE_NAME value as a name of `record`; DOS-only names are not entries.
uint32_t parse_name(const attr& a, name_t* out, const uint8_t** units, bool* skip) {
    *skip = false;
    if (!a.resident || a.value_len < 0x42) return WV_NTFS_BAD_RECORD;
    const uint8_t len = a.value[0x40];
    if (0x42u + 2u * len > a.value_len || len == 0) return WV_NTFS_BAD_RECORD;
    if (a.value[0x41] == k_namespace_dos) {
        *skip = true;
        return 0;
    }
    const uint64_t parent = le64(a.value);
    if ((parent & k_ref_mask) > 0xFFFFFFFEu) return WV_NTFS_BAD_TREE;
    out->parent = uint32_t(parent & k_ref_mask);
    out->parent_seq = uint16_t(parent >> 48);
    out->len = len;
    out->text = WV_NTFS_NONE;
    out->next = WV_NTFS_NONE;
    out->pad = 0;
    *units = a.value + 0x42;
    return 0;
}

// Reads the clusters a non-resident attribute's runs name, `bytes` of them
// in all, into `out`. Used for attribute lists, which are small.
uint32_t read_nonresident(const wv_ntfs_volume* vol, const attr& a, uint8_t* out, uint64_t bytes) {
    if (a.lowest_vcn != 0) return WV_NTFS_BAD_LIST;
    const uint32_t cs = vol->cluster_size;
    aligned_buffer buf;
    if (!buf.alloc(cs)) return k_no_memory;
    uint64_t done = 0;
    uint32_t e = decode_runs(
        a.runs, a.runs_len, a.lowest_vcn, a.highest_vcn, vol->total_clusters,
        [&](uint64_t lcn, uint64_t clusters) -> uint32_t {
            for (uint64_t c = 0; c < clusters && done < bytes; ++c) {
                const uint64_t take = bytes - done < cs ? bytes - done : cs;
                if (lcn == ~uint64_t(0)) {
                    std::memset(out + done, 0, size_t(take));
                } else {
                    if (uint32_t r = vol->src.read(vol->src.ctx, (lcn + c) * cs, buf.p, cs))
                        return r;
                    std::memcpy(out + done, buf.p, size_t(take));
                }
                done += take;
            }
            return 0;
        });
    if (e) return e;
    return done == bytes ? 0 : WV_NTFS_BAD_LIST;
}

// The bytes of an attribute list, resident or not, into a buffer the caller
// frees.
uint32_t list_bytes(const wv_ntfs_volume* vol, const attr& a, uint8_t** out, uint32_t* len) {
    if (a.resident) {
        *out = nullptr;
        *len = a.value_len;
        return 0;
    }
    if (a.data_size > k_max_list_bytes) return WV_NTFS_BAD_LIST;
    auto* p = static_cast<uint8_t*>(wv::mem_alloc_zero(size_t(a.data_size)));
    if (!p) return k_no_memory;
    if (uint32_t e = read_nonresident(vol, a, p, a.data_size)) {
        wv::mem_free(p);
        return e;
    }
    *out = p;
    *len = uint32_t(a.data_size);
    return 0;
}

// Calls on_entry(type, name_len, lowest_vcn, segment record, segment seq)
// for each entry of an attribute list.
template <class F> uint32_t each_list_entry(const uint8_t* p, uint32_t len, F on_entry) {
    uint32_t at = 0;
    while (at < len) {
        if (len - at < 0x1A) return WV_NTFS_BAD_LIST;
        const uint32_t type = le32(p + at);
        const uint32_t elen = le16(p + at + 4);
        if (elen < 0x1A || elen > len - at) return WV_NTFS_BAD_LIST;
        const uint8_t name_len = p[at + 6], name_off = p[at + 7];
        if (name_len && name_off + 2u * name_len > elen) return WV_NTFS_BAD_LIST;
        const uint64_t ref = le64(p + at + 0x10);
        if ((ref & k_ref_mask) > 0xFFFFFFFEu) return WV_NTFS_BAD_LIST;
        if (uint32_t e = on_entry(type, name_len, le64(p + at + 8), uint32_t(ref & k_ref_mask),
                                  uint16_t(ref >> 48)))
            return e;
        at += elen;
    }
    return 0;
}

} // namespace

// ------------------------------------------------------------ opening --

namespace {

// Appends the runs of the table's own data extent to vol->runs.
uint32_t add_table_runs(wv_ntfs_volume* vol, const attr& a, grow_array<wv_ntfs_run>* runs) {
    return decode_runs(a.runs, a.runs_len, a.lowest_vcn, a.highest_vcn, vol->total_clusters,
                       [&](uint64_t lcn, uint64_t clusters) -> uint32_t {
                           if (lcn == ~uint64_t(0)) return WV_NTFS_BAD_RUNS; // a table has no holes
                           return runs->push({lcn, clusters}, 16);
                       });
}

// Byte offset on the volume of byte `pos` of the table, through the runs
// known so far; false when they do not reach it.
bool table_offset(const wv_ntfs_volume* vol, const grow_array<wv_ntfs_run>& runs, uint64_t pos,
                  uint64_t* out) {
    const uint64_t cs = vol->cluster_size;
    uint64_t vcn = pos / cs;
    for (size_t i = 0; i < runs.n; ++i) {
        if (vcn < runs.p[i].clusters) {
            *out = (runs.p[i].lcn + vcn) * cs + pos % cs;
            return true;
        }
        vcn -= runs.p[i].clusters;
    }
    return false;
}

// Reads record `no` of the table through the runs known so far.
uint32_t read_table_record(const wv_ntfs_volume* vol, const grow_array<wv_ntfs_run>& runs,
                           uint64_t no, uint8_t* out) {
    const uint32_t rs = vol->record_size, ss = vol->sector_size;
    // A record no smaller than a sector starts on a sector; a smaller one is
    // read with the whole sector around it.
    const uint32_t span = rs < ss ? ss : rs;
    const uint64_t pos = no * rs;
    const uint64_t start = pos - pos % span;
    uint64_t off;
    if (!table_offset(vol, runs, start, &off)) return WV_NTFS_BAD_RUNS;
    // One contiguous read needs the span to lie in one run.
    uint64_t last;
    if (!table_offset(vol, runs, start + span - 1, &last) || last != off + span - 1)
        return WV_NTFS_BAD_RUNS;
    aligned_buffer buf;
    if (!buf.alloc(span)) return k_no_memory;
    if (uint32_t e = vol->src.read(vol->src.ctx, off, buf.p, span)) return e;
    std::memcpy(out, buf.p + (pos - start), rs);
    return 0;
}

} // namespace

uint32_t wv_ntfs_open(const wv_ntfs_source* src, wv_ntfs_volume* out) {
    if (!src || !src->read || !out) return WV_NTFS_BAD_BOOT;
    wv_ntfs_volume vol{};
    vol.src = *src;
    // 4 KiB is a whole number of sectors whatever the sector size.
    aligned_buffer boot;
    if (!boot.alloc(4096)) return k_no_memory;
    if (uint32_t e = src->read(src->ctx, 0, boot.p, 4096)) return e;
    const uint8_t* b = boot.p;
    if (std::memcmp(b + 3, "NTFS    ", 8) != 0 || le16(b + 0x1FE) != 0xAA55)
        return WV_NTFS_NOT_NTFS;
    const uint32_t bps = le16(b + 0x0B);
    const uint8_t spc_byte = b[0x0D];
    uint32_t spc;
    if (spc_byte <= 0x80)
        spc = spc_byte;
    else if (spc_byte >= 0xF4)
        spc = 1u << (256 - spc_byte);
    else
        return WV_NTFS_BAD_BOOT;
    if (bps < 256 || bps > 4096 || (bps & (bps - 1)) || spc == 0 || (spc & (spc - 1)))
        return WV_NTFS_BAD_BOOT;
    vol.sector_size = bps;
    vol.cluster_size = bps * spc;
    if (vol.cluster_size > (2u << 20)) return WV_NTFS_BAD_BOOT;
    const int8_t cpr = int8_t(b[0x40]);
    uint64_t rs;
    if (cpr > 0)
        rs = uint64_t(cpr) * vol.cluster_size;
    else if (cpr < 0 && cpr >= -31)
        rs = uint64_t(1) << (-cpr);
    else
        return WV_NTFS_BAD_BOOT;
    if (rs < 1024 || rs > 65536 || (rs & (rs - 1))) return WV_NTFS_BAD_BOOT;
    vol.record_size = uint32_t(rs);
    const uint64_t sectors = le64(b + 0x28);
    vol.total_clusters = sectors / spc;
    const uint64_t mft_lcn = le64(b + 0x30);
    if (vol.total_clusters == 0 || mft_lcn >= vol.total_clusters) return WV_NTFS_BAD_BOOT;

    // The table's own record: where the rest of the table lies.
    grow_array<wv_ntfs_run> runs;
    if (uint32_t e = runs.push({mft_lcn, (rs + vol.cluster_size - 1) / vol.cluster_size}, 16))
        return e;
    aligned_buffer rec;
    if (!rec.alloc(rs)) return k_no_memory;
    if (uint32_t e = read_table_record(&vol, runs, 0, rec.p)) return e;
    runs.n = 0;
    header h;
    if (uint32_t e = open_record(rec.p, vol.record_size, &h)) return e;
    if (!h.in_use || h.base != 0) return WV_NTFS_BAD_RECORD;
    attr data0{}, list{};
    bool have_data = false, have_list = false;
    uint32_t e = each_attr(rec.p, vol.record_size, [&](const attr& a) -> uint32_t {
        if (a.type == k_attr_data && a.name_len == 0 && !a.resident && a.lowest_vcn == 0) {
            if (have_data) return WV_NTFS_BAD_RECORD;
            data0 = a;
            have_data = true;
        } else if (a.type == k_attr_list) {
            list = a;
            have_list = true;
        }
        return 0;
    });
    if (e) return e;
    if (!have_data) return WV_NTFS_BAD_RECORD;
    if (uint32_t e2 = add_table_runs(&vol, data0, &runs)) return e2;
    uint64_t next_vcn = data0.highest_vcn + 1;
    if (have_list) {
        // A large table's runs go on in extension records that the list
        // names, each extent starting where the one before ended.
        uint8_t* owned = nullptr;
        uint32_t len = 0;
        if (uint32_t e2 = list_bytes(&vol, list, &owned, &len)) return e2;
        const uint8_t* lp = owned ? owned : list.value;
        aligned_buffer ext;
        if (!ext.alloc(rs)) {
            wv::mem_free(owned);
            return k_no_memory;
        }
        uint32_t e3 = each_list_entry(
            lp, len,
            [&](uint32_t type, uint8_t name_len, uint64_t lowest, uint32_t seg,
                uint16_t) -> uint32_t {
                if (type != k_attr_data || name_len != 0 || lowest == 0) return 0;
                if (lowest != next_vcn || seg == 0) return WV_NTFS_BAD_LIST;
                if (uint32_t r = read_table_record(&vol, runs, seg, ext.p)) return r;
                header eh;
                if (uint32_t r = open_record(ext.p, vol.record_size, &eh)) return r;
                if (!eh.in_use || (eh.base & k_ref_mask) != 0) return WV_NTFS_BAD_LIST;
                bool found = false;
                uint32_t r = each_attr(ext.p, vol.record_size, [&](const attr& a) -> uint32_t {
                    if (a.type != k_attr_data || a.name_len != 0 || a.resident ||
                        a.lowest_vcn != lowest)
                        return 0;
                    found = true;
                    next_vcn = a.highest_vcn + 1;
                    return add_table_runs(&vol, a, &runs);
                });
                if (r) return r;
                return found ? 0 : WV_NTFS_BAD_LIST;
            });
        wv::mem_free(owned);
        if (e3) return e3;
    }
    const uint64_t cs = vol.cluster_size;
    if (data0.data_size < 16 * rs || data0.init_size > data0.data_size ||
        next_vcn * cs < data0.data_size || data0.data_size / rs > 0xFFFFFFF0u)
        return WV_NTFS_BAD_RUNS;
    vol.records = data0.data_size / rs;
    vol.table_bytes = (data0.init_size / rs) * rs;
    vol.runs = static_cast<wv_ntfs_run*>(wv::mem_alloc_zero(runs.n * sizeof(wv_ntfs_run)));
    if (!vol.runs) return k_no_memory;
    std::memcpy(vol.runs, runs.p, runs.n * sizeof(wv_ntfs_run));
    vol.run_count = uint32_t(runs.n);
    *out = vol;
    return 0;
}

void wv_ntfs_close(wv_ntfs_volume* vol) {
    if (!vol) return;
    wv::mem_free(vol->runs);
    vol->runs = nullptr;
    vol->run_count = 0;
}

// ------------------------------------------------------------ reading --

namespace {

// Names, size and reparse mark of one record in use.
uint32_t take_record(wv_ntfs_table* t, const wv_ntfs_volume* vol, uint32_t no, uint8_t* r,
                     const header& h) {
    const uint32_t rs = vol->record_size;
    if (h.base != 0) {
        // An extension record: what it holds belongs to its base record,
        // whose attribute list must name it (checked once all is read).
        const uint64_t base = h.base & k_ref_mask;
        if (base >= t->record_count) return WV_NTFS_BAD_RECORD;
        ext_t x{no, uint32_t(base), uint16_t(h.base >> 48), 0, 0, uint32_t(t->ext_names.n), 0};
        uint32_t e = each_attr(r, rs, [&](const attr& a) -> uint32_t {
            if (a.type == k_attr_list) return WV_NTFS_BAD_LIST; // lists live in base records
            if (a.type == k_attr_file_name) {
                name_t nm{};
                const uint8_t* units;
                bool skip;
                if (uint32_t e2 = parse_name(a, &nm, &units, &skip)) return e2;
                if (skip) return 0;
                nm.record = uint32_t(base);
                if (uint32_t e2 = add_text(t, units, nm.len, &nm.text)) return e2;
                if (uint32_t e2 = t->ext_names.push(nm, 64)) return e2;
                ++x.name_count;
                x.has |= k_has_names;
            } else if (a.type == k_attr_data && a.name_len == 0) {
                if (a.resident || a.lowest_vcn == 0) {
                    x.size = a.resident ? a.value_len : a.data_size;
                    x.has |= k_has_data;
                }
            } else if (a.type == k_attr_reparse) {
                x.has |= k_has_reparse;
            }
            return 0;
        });
        if (e) return e;
        return x.has ? t->exts.push(x, 64) : 0;
    }

    rec_t& rec = t->recs.p[no];
    rec.flags = uint8_t(f_in_use | (h.directory ? f_dir : 0));
    rec.seq = h.seq;
    bool have_data = false;
    return each_attr(r, rs, [&](const attr& a) -> uint32_t {
        switch (a.type) {
            case k_attr_standard:
                if (!a.resident || a.value_len < 0x24) return WV_NTFS_BAD_RECORD;
                if (le32(a.value + 0x20) & k_file_attribute_reparse_point) rec.flags |= f_reparse;
                return 0;
            case k_attr_file_name: {
                name_t nm{};
                const uint8_t* units;
                bool skip;
                if (uint32_t e = parse_name(a, &nm, &units, &skip)) return e;
                if (skip) return 0;
                nm.record = no;
                if (h.directory)
                    if (uint32_t e = add_text(t, units, nm.len, &nm.text)) return e;
                return t->names.push(nm, 4096);
            }
            case k_attr_data:
                if (a.name_len != 0 || (!a.resident && a.lowest_vcn != 0)) return 0;
                if (have_data) return WV_NTFS_BAD_RECORD;
                have_data = true;
                rec.size = a.resident ? a.value_len : a.data_size;
                return 0;
            case k_attr_reparse:
                rec.flags |= f_reparse;
                return 0;
            case k_attr_list: {
                uint8_t* owned = nullptr;
                uint32_t len = 0;
                if (uint32_t e = list_bytes(vol, a, &owned, &len)) return e;
                // What other records hold; merged per record once all is read.
                uint32_t e = each_list_entry(
                    owned ? owned : a.value, len,
                    [&](uint32_t type, uint8_t name_len, uint64_t lowest, uint32_t seg,
                        uint16_t) -> uint32_t {
                        if (seg >= t->record_count) return WV_NTFS_BAD_LIST;
                        if (seg == no) return 0;
                        uint8_t kind = 0;
                        if (type == k_attr_file_name) kind = k_has_names;
                        if (type == k_attr_data && name_len == 0 && lowest == 0) kind = k_has_data;
                        if (type == k_attr_reparse) kind = k_has_reparse;
                        if (type == k_attr_standard || type == k_attr_list)
                            return WV_NTFS_BAD_LIST; // these stay in the base record
                        return kind ? t->wants.push({no, seg, kind}, 64) : 0;
                    });
                wv::mem_free(owned);
                if (e) return e;
                return 0;
            }
        }
        return 0;
    });
}

const ext_t* find_ext(const wv_ntfs_table* t, uint32_t record) {
    size_t lo = 0, hi = t->exts.n; // exts come in record order
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (t->exts.p[mid].record < record)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < t->exts.n && t->exts.p[lo].record == record ? &t->exts.p[lo] : nullptr;
}

// Moves what extension records hold to their base records, as the base
// records' attribute lists say.
uint32_t apply_lists(wv_ntfs_table* t) {
    // One want per record named, whatever the order of the lists' entries.
    std::sort(t->wants.p, t->wants.p + t->wants.n, [](const want_t& a, const want_t& b) {
        return a.base != b.base ? a.base < b.base : a.seg < b.seg;
    });
    size_t kept = 0;
    for (size_t i = 0; i < t->wants.n; ++i) {
        if (kept && t->wants.p[kept - 1].base == t->wants.p[i].base &&
            t->wants.p[kept - 1].seg == t->wants.p[i].seg)
            t->wants.p[kept - 1].kinds |= t->wants.p[i].kinds;
        else
            t->wants.p[kept++] = t->wants.p[i];
    }
    t->wants.n = kept;
    for (size_t i = 0; i < t->wants.n; ++i) {
        const want_t& w = t->wants.p[i];
        const ext_t* x = find_ext(t, w.seg);
        rec_t& base = t->recs.p[w.base];
        if (!x || x->base != w.base || (x->base_seq && x->base_seq != base.seq) ||
            (x->has & w.kinds) != w.kinds)
            return WV_NTFS_BAD_LIST;
        if (w.kinds & k_has_names) {
            for (uint32_t k = 0; k < x->name_count; ++k) {
                name_t nm = t->ext_names.p[x->first_name + k];
                if (!(base.flags & f_dir)) nm.text = WV_NTFS_NONE;
                if (uint32_t e = t->names.push(nm, 4096)) return e;
            }
        }
        if (w.kinds & k_has_data) base.size = x->size;
        if (w.kinds & k_has_reparse) base.flags |= f_reparse;
    }
    t->exts.release();
    t->ext_names.release();
    t->wants.release();
    return 0;
}

// Places every name under its folder and checks that the folders form one
// tree under the root: each name's folder a folder in use of the right
// sequence, each folder named once, every folder reached from the root.
uint32_t build_tree(wv_ntfs_table* t) {
    rec_t* recs = t->recs.p;
    if ((recs[WV_NTFS_ROOT].flags & (f_in_use | f_dir)) != (f_in_use | f_dir))
        return WV_NTFS_BAD_TREE;
    for (size_t i = 0; i < t->names.n; ++i) {
        name_t& nm = t->names.p[i];
        rec_t& self = recs[nm.record];
        const uint32_t p = nm.parent;
        if (p >= t->record_count) return WV_NTFS_BAD_TREE;
        rec_t& parent = recs[p];
        if ((parent.flags & (f_in_use | f_dir)) != (f_in_use | f_dir) ||
            (nm.parent_seq && nm.parent_seq != parent.seq))
            return WV_NTFS_BAD_TREE;
        if (nm.record == WV_NTFS_ROOT) {
            if (p != WV_NTFS_ROOT) return WV_NTFS_BAD_TREE;
            continue; // the root's own name, "."
        }
        if (p == nm.record) return WV_NTFS_BAD_TREE;
        if (self.names < 255) ++self.names;
        if (self.flags & f_dir) {
            // Folders have no hard links: a second name would make a loop
            // or a folder counted twice.
            if (self.flags & f_named) return WV_NTFS_BAD_TREE;
            self.flags |= f_named;
        }
        nm.next = parent.first_child;
        parent.first_child = uint32_t(i);
    }
    grow_array<uint32_t> stack;
    stack.b = &t->mem;
    if (uint32_t e = stack.push(WV_NTFS_ROOT, 1024)) return e;
    recs[WV_NTFS_ROOT].flags |= f_seen;
    while (stack.n) {
        const uint32_t d = stack.p[--stack.n];
        for (uint32_t i = recs[d].first_child; i != WV_NTFS_NONE; i = t->names.p[i].next) {
            const uint32_t c = t->names.p[i].record;
            if (!(recs[c].flags & f_dir)) continue;
            if (recs[c].flags & f_seen) return WV_NTFS_BAD_TREE;
            recs[c].flags |= f_seen;
            if (uint32_t e = stack.push(c, 1024)) return e;
        }
    }
    for (size_t i = 0; i < t->names.n; ++i)
        if (!(recs[t->names.p[i].parent].flags & f_seen)) return WV_NTFS_BAD_TREE;
    for (uint64_t r = 0; r < t->record_count; ++r)
        if (recs[r].flags & f_dir) recs[r].size = 0;
    return 0;
}

wv_ntfs_table* new_table(uint64_t records, uint64_t limit) {
    void* mem = wv::mem_alloc_zero(sizeof(wv_ntfs_table));
    if (!mem) return nullptr;
    auto* t = new (mem) wv_ntfs_table;
    t->record_count = records;
    t->mem.limit = limit;
    t->recs.b = &t->mem;
    t->names.b = &t->mem;
    t->pool.b = &t->mem;
    t->exts.b = &t->mem;
    t->ext_names.b = &t->mem;
    t->wants.b = &t->mem;
    return t;
}

bool stop_raised(const wv_ntfs_watch* w) {
    return w && w->stop && w->stop->load(std::memory_order_acquire) != 0;
}

} // namespace

void wv_ntfs_table_free(wv_ntfs_table* t) {
    if (!t) return;
    t->~wv_ntfs_table();
    wv::mem_free(t);
}

uint32_t wv_ntfs_read_table(const wv_ntfs_volume* vol, const wv_ntfs_watch* watch, uint64_t limit,
                            wv_ntfs_table** out) {
    if (!vol || !out || !vol->runs || vol->records <= WV_NTFS_ROOT) return WV_NTFS_BAD_BOOT;
    if (!limit) {
        limit = vol->records * WV_NTFS_BYTES_PER_RECORD;
        if (limit < WV_NTFS_MIN_BUDGET) limit = WV_NTFS_MIN_BUDGET;
    }
    wv_ntfs_table* t = new_table(vol->records, limit);
    if (!t) return k_no_memory;
    auto fail = [&](uint32_t e) {
        wv_ntfs_table_free(t);
        return e;
    };
    if (uint32_t e = t->recs.reserve(size_t(vol->records))) return fail(e);
    std::memset(t->recs.p, 0, size_t(vol->records) * sizeof(rec_t));
    t->recs.n = size_t(vol->records);
    for (size_t i = 0; i < t->recs.n; ++i) t->recs.p[i].first_child = WV_NTFS_NONE;
    if (uint32_t e = t->names.reserve(size_t(vol->records + vol->records / 16 + 64)))
        return fail(e);

    const uint32_t rs = vol->record_size, ss = vol->sector_size;
    const uint64_t cs = vol->cluster_size;
    const uint64_t total = vol->table_bytes;
    const uint64_t to_read = (total + ss - 1) / ss * ss;
    aligned_buffer buf;
    if (!buf.alloc(WV_NTFS_BLOCK + rs)) return fail(k_no_memory);
    uint64_t pos = 0;         // bytes of the table read
    uint64_t next_record = 0; // the next record to take
    uint32_t have = 0;        // bytes in the buffer not yet taken
    for (uint32_t ri = 0; ri < vol->run_count && pos < to_read; ++ri) {
        uint64_t off = vol->runs[ri].lcn * cs;
        uint64_t left = vol->runs[ri].clusters * cs;
        while (left && pos < to_read) {
            if (stop_raised(watch)) return fail(WV_NTFS_STOPPED);
            uint64_t n = WV_NTFS_BLOCK - have;
            if (n > left) n = left;
            if (n > to_read - pos) n = to_read - pos;
            if (uint32_t e = vol->src.read(vol->src.ctx, off, buf.p + have, uint32_t(n)))
                return fail(e);
            off += n;
            left -= n;
            pos += n;
            have += uint32_t(n);
            uint32_t at = 0;
            for (; have - at >= rs && next_record * rs < total; at += rs, ++next_record) {
                uint8_t* r = buf.p + at;
                header h;
                if (uint32_t e = open_record(r, rs, &h)) return fail(e);
                if (!h.in_use) continue;
                if (uint32_t e = take_record(t, vol, uint32_t(next_record), r, h)) return fail(e);
            }
            // A record larger than a sector may straddle two reads; what is
            // left is a whole number of sectors, so the next read stays
            // aligned.
            if (next_record * rs >= total) at = have;
            if (at && have > at) std::memmove(buf.p, buf.p + at, have - at);
            have -= at;
            if (watch && watch->progress)
                watch->progress(pos < total ? pos : total, total, watch->user);
        }
    }
    if (next_record * rs < total) return fail(WV_NTFS_BAD_RUNS);
    if (uint32_t e = apply_lists(t)) return fail(e);
    if (uint32_t e = build_tree(t)) return fail(e);
    *out = t;
    return 0;
}

uint64_t wv_ntfs_table_peak_bytes(const wv_ntfs_table* t) {
    return t ? t->mem.peak : 0;
}

uint64_t wv_ntfs_table_records(const wv_ntfs_table* t) {
    return t ? t->record_count : 0;
}

bool wv_ntfs_file_of(const wv_ntfs_table* t, uint32_t record, wv_ntfs_file* out) {
    if (!t || !out || record >= t->record_count) return false;
    const rec_t& r = t->recs.p[record];
    out->size = r.size;
    out->in_use = (r.flags & f_in_use) != 0;
    out->directory = (r.flags & f_dir) != 0;
    out->reparse = (r.flags & f_reparse) != 0;
    out->names = r.names;
    return true;
}

uint32_t wv_ntfs_first_name(const wv_ntfs_table* t, uint32_t folder) {
    if (!t || folder >= t->record_count) return WV_NTFS_NONE;
    return t->recs.p[folder].first_child;
}

uint32_t wv_ntfs_next_name(const wv_ntfs_table* t, uint32_t name) {
    if (!t || name >= t->names.n) return WV_NTFS_NONE;
    return t->names.p[name].next;
}

void wv_ntfs_entry_of(const wv_ntfs_table* t, uint32_t name, wv_ntfs_entry* out) {
    const name_t& nm = t->names.p[name];
    const rec_t& r = t->recs.p[nm.record];
    out->record = nm.record;
    out->name_len = nm.len;
    out->name = nm.text == WV_NTFS_NONE ? nullptr : t->pool.p + nm.text;
    out->size = r.size;
    out->directory = (r.flags & f_dir) != 0;
    out->reparse = (r.flags & f_reparse) != 0;
}

uint32_t wv_ntfs_find_folder(const wv_ntfs_table* t, uint32_t folder, const char16_t* name,
                             size_t len) {
    uint32_t found = WV_NTFS_NONE;
    for (uint32_t i = wv_ntfs_first_name(t, folder); i != WV_NTFS_NONE; i = t->names.p[i].next) {
        const name_t& nm = t->names.p[i];
        if (nm.text == WV_NTFS_NONE || nm.len != len ||
            std::memcmp(t->pool.p + nm.text, name, len * 2) != 0)
            continue;
        if (found != WV_NTFS_NONE) return WV_NTFS_NONE;
        found = nm.record;
    }
    return found;
}
