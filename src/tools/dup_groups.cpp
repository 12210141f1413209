// True duplicates among the duplicate-file finder's candidates.
//
// Files are narrowed down in steps, each reading more of fewer files: equal
// size (nothing read), then a hash of the first 4 KiB, of the last 4 KiB, and
// of the whole contents. A file leaves as soon as no other file shares its
// key, so a file of a size of its own is never even opened, and whole files
// are read only for the ones that agree at both ends.
//
// A file stays open from its first read until it leaves, without sharing
// write access: one open per file, and contents that cannot change between
// the steps. Only a size shared by very many files opens each file afresh per
// step, so that the number of handles held at once stays small. Sharing
// keeps out other Windows programs only (a program outside Windows, as
// under Wine, writes regardless), so before a group is told each of its
// files is looked at again: one whose size or last-write time moved since
// its first read, or since it was listed, leaves the group.
#include <algorithm>
#include <new>

#include "base/mem.h"
#include "os/own.h"
#include "tools/meter.h"
#include "tools/tools.h"

static constexpr uint32_t k_block = 4096;
static constexpr uint32_t k_buf = 65536;
static constexpr uint32_t k_max_held = 128;

namespace {

enum class stage { first, last, whole };

struct member {
    uint64_t size;
    wv_hash128 key;         // of the stage in hand
    uint64_t volume, index; // file identity: one file under several names is one file
    uint64_t written;       // its last-write time at its first read
    os::own_handle h;       // held open while the file is still in the running
    uint32_t cand;
    uint32_t dead; // unreadable, changed, or another name of a file already counted
};

struct run_ctx {
    const wv_dup_candidate* cands;
    uint8_t* buf;
    wv_dup_group* groups;
    uint32_t group_cap, group_count;
    uint32_t* members;
    uint32_t member_cap, member_count;
    wv_dup_stats st;
    bool full;
    bool hold; // keep files open between steps (the size in hand is shared by few)
    wv_tool_meter* meter;
    bool stopped; // the caller asked to stop: nothing more is read or told
    bool done() const { return full || stopped; }
};

} // namespace

static bool by_key(const member& a, const member& b) {
    if (a.dead != b.dead) return a.dead < b.dead;
    if (a.key.lo != b.key.lo) return a.key.lo < b.key.lo;
    if (a.key.hi != b.key.hi) return a.key.hi < b.key.hi;
    return a.cand < b.cand;
}

static bool same_key(const member& a, const member& b) {
    return a.key.lo == b.key.lo && a.key.hi == b.key.hi;
}

// Hashes `len` bytes from `offset`; false when they could not all be read.
static bool hash_range(run_ctx& c, os::handle h, uint64_t offset, uint64_t len, wv_hash128* out,
                       const char16_t* path) {
    if (!os::set_file_pointer_ex(h, int64_t(offset), os::file_begin, nullptr)) return false;
    wv_hash128_state s;
    wv_hash128_init(&s);
    while (len) {
        if (c.meter->stopped()) {
            c.stopped = true;
            return false;
        }
        uint32_t want = len < k_buf ? uint32_t(len) : k_buf;
        uint32_t got = 0;
        if (!os::read_file(h, c.buf, want, &got)) return false;
        c.st.bytes_read += got;
        c.meter->p.bytes = c.st.bytes_read;
        if (++c.meter->since >= 16) c.meter->report(path); // every 1 MiB read
        if (got == 0) return false;                        // the file shrank
        wv_hash128_update(&s, c.buf, got);
        len -= got;
    }
    *out = wv_hash128_final(&s);
    return true;
}

static void release(member& m) {
    m.h.reset();
}

static void drop(run_ctx& c, member& m) {
    release(m);
    m.dead = 1;
    ++c.st.files_dropped;
}

static bool ensure_open(run_ctx& c, member& m) {
    if (m.h) return true;
    m.h.reset(os::create_file(c.cands[m.cand].path, os::generic_read, os::file_share_read,
                              os::open_existing, 0));
    if (!m.h) {
        drop(c, m);
        return false;
    }
    ++c.st.files_opened;
    c.meter->p.files = c.st.files_opened;
    c.meter->report(c.cands[m.cand].path);
    return true;
}

// Whether an open file still has the size and last-write time `m` holds.
static bool same_state(os::handle h, const member& m) {
    os::file_information info;
    return os::get_file_information_by_handle(h, &info) &&
           !(info.attributes & (os::file_attribute_directory | os::file_attribute_reparse_point)) &&
           info.size == m.size && info.last_write_time == m.written;
}

// Computes a member's key for one stage; the first stage also notes the
// file's last-write time and checks that it is still as listed.
static void key_of(run_ctx& c, member& m, stage s) {
    if (c.stopped) {
        release(m);
        m.dead = 1;
        return;
    }
    if (!ensure_open(c, m)) return;
    const char16_t* path = c.cands[m.cand].path;
    bool ok = true;
    if (s == stage::first) {
        os::file_information info;
        const uint64_t listed = c.cands[m.cand].last_write;
        ok = os::get_file_information_by_handle(m.h.get(), &info) && info.size == m.size &&
             (listed == 0 || info.last_write_time == listed);
        m.written = info.last_write_time;
        ok = ok && hash_range(c, m.h.get(), 0, m.size < k_block ? m.size : k_block, &m.key, path);
    } else if (s == stage::last) {
        ok = hash_range(c, m.h.get(), m.size - k_block, k_block, &m.key, path);
    } else {
        ok = hash_range(c, m.h.get(), 0, m.size, &m.key, path);
    }
    if (!ok && c.stopped) {
        release(m);
        m.dead = 1;
        return;
    }
    if (!ok)
        drop(c, m);
    else if (!c.hold)
        release(m);
}

// Keeps the first-met name of each file in [b, e) and drops its other names
// (hard links, or one path given twice). Only names whose contents agreed so
// far can name one file, so the identity, which some platforms are slow to
// tell, is asked for just before whole files would be read. Leaves the live
// members at the front, in candidate order; returns how many there are.
static uint32_t drop_aliases(run_ctx& c, member* b, member* e) {
    for (member* p = b; p < e; ++p) {
        if (p->dead || !ensure_open(c, *p)) continue;
        os::file_information info;
        if (!os::get_file_information_by_handle(p->h.get(), &info)) {
            drop(c, *p);
            continue;
        }
        p->volume = info.volume_serial;
        p->index = info.file_index;
        if (!c.hold) release(*p);
    }
    std::sort(b, e, [](const member& x, const member& y) {
        if (x.dead != y.dead) return x.dead < y.dead;
        if (x.volume != y.volume) return x.volume < y.volume;
        if (x.index != y.index) return x.index < y.index;
        return x.cand < y.cand;
    });
    for (member* p = b + 1; p < e && !p->dead; ++p) {
        if (p->volume == p[-1].volume && p->index == p[-1].index) {
            release(*p);
            p->dead = 1;
        }
    }
    std::sort(b, e, [](const member& x, const member& y) {
        return x.dead != y.dead ? x.dead < y.dead : x.cand < y.cand;
    });
    uint32_t n = 0;
    while (b + n < e && !b[n].dead) ++n;
    return n;
}

// Tells the group [b, e) once its files are looked at again after their
// last read: those that changed meanwhile leave it.
static void emit(run_ctx& c, member* b, member* e) {
    for (member* p = b; p < e; ++p) {
        bool same = false;
        if (p->h) {
            same = same_state(p->h.get(), *p);
        } else {
            os::own_handle h(
                os::create_file(c.cands[p->cand].path, os::file_read_attributes,
                                os::file_share_read | os::file_share_write | os::file_share_delete,
                                os::open_existing, 0));
            same = h && same_state(h.get(), *p);
        }
        if (!same) drop(c, *p);
    }
    std::stable_partition(b, e, [](const member& m) { return !m.dead; });
    while (e > b && e[-1].dead) --e;
    if (e - b < 2) {
        for (member* p = b; p < e; ++p) release(*p);
        return;
    }
    uint32_t n = uint32_t(e - b);
    if (c.group_count == c.group_cap || c.member_cap - c.member_count < n) {
        c.full = true;
        return;
    }
    c.groups[c.group_count++] = {b->size, c.member_count, n};
    for (member* p = b; p < e; ++p) {
        c.members[c.member_count++] = p->cand;
        release(*p);
    }
}

// Splits [b, e), live files of one size that agree so far, by the key of
// stage s, and takes each part that still holds two files or more on.
static void refine(run_ctx& c, member* b, member* e, stage s) {
    for (member* p = b; p < e; ++p) key_of(c, *p, s);
    std::sort(b, e, by_key);
    // The first block of a small file is all of it.
    bool last_stage = s == stage::whole || (s == stage::first && b->size <= k_block);
    if (c.stopped) return; // a stopped run tells no group it has not finished
    for (member* i = b; i < e && !i->dead && !c.done();) {
        member* j = i + 1;
        while (j < e && !j->dead && same_key(*i, *j)) ++j;
        uint32_t n = uint32_t(j - i);
        // Once, before whole files are read (small files: before the group
        // is told): one file, one member.
        if (n >= 2 && (s == stage::last || (s == stage::first && last_stage)))
            n = drop_aliases(c, i, j);
        if (n < 2) {
            for (member* p = i; p < j; ++p) release(*p); // out of the running
        } else if (last_stage) {
            emit(c, i, i + n);
        } else {
            refine(c, i, i + n, s == stage::first ? stage::last : stage::whole);
        }
        i = j;
    }
}

uint32_t wv_tool_dup_groups(const wv_dup_candidate* candidates, uint32_t candidate_count,
                            wv_dup_group* groups, uint32_t group_capacity, uint32_t* members,
                            uint32_t member_capacity, wv_dup_stats* stats) {
    return wv_tool_dup_groups_ex(candidates, candidate_count, groups, group_capacity, members,
                                 member_capacity, stats, nullptr);
}

// The most a run can read of the files in [b, e): the first block of each,
// and the last block and the whole of each larger one.
static uint64_t most_read(const member* b, const member* e) {
    uint64_t total = 0;
    for (const member* p = b; p < e; ++p)
        total += p->size <= k_block ? p->size : k_block + k_block + p->size;
    return total;
}

uint32_t wv_tool_dup_groups_ex(const wv_dup_candidate* candidates, uint32_t candidate_count,
                               wv_dup_group* groups, uint32_t group_capacity, uint32_t* members,
                               uint32_t member_capacity, wv_dup_stats* stats,
                               const wv_tool_watch* watch) {
    if (stats) *stats = {};
    if (!candidates || candidate_count == 0 || !groups || group_capacity == 0 || !members ||
        member_capacity < 2)
        return 0;
    auto* m = static_cast<member*>(wv::mem_alloc_zero(sizeof(member) * candidate_count));
    auto* buf = static_cast<uint8_t*>(wv::mem_alloc_zero(k_buf));
    if (!m || !buf) {
        wv::mem_free(m);
        wv::mem_free(buf);
        return 0;
    }
    for (uint32_t i = 0; i < candidate_count; ++i) {
        new (&m[i]) member{};
        m[i].size = candidates[i].size;
        m[i].cand = i;
    }
    // Largest first, so that a full array keeps the groups that free most.
    std::sort(m, m + candidate_count, [](const member& x, const member& y) {
        return x.size != y.size ? x.size > y.size : x.cand < y.cand;
    });

    wv_tool_meter meter(watch);
    for (uint32_t i = 0; i < candidate_count;) {
        uint32_t j = i + 1;
        while (j < candidate_count && m[j].size == m[i].size) ++j;
        if (j - i >= 2 && m[i].size > 0) meter.p.bytes_total += most_read(m + i, m + j);
        i = j;
    }
    run_ctx c{candidates, buf, groups, group_capacity, 0,      members, member_capacity,
              0,          {},  false,  false,          &meter, false};
    for (uint32_t i = 0; i < candidate_count && !c.done();) {
        if (meter.stopped()) {
            c.stopped = true;
            break;
        }
        uint32_t j = i + 1;
        while (j < candidate_count && m[j].size == m[i].size) ++j;
        if (j - i >= 2 && m[i].size > 0) {
            c.hold = j - i <= k_max_held;
            refine(c, m + i, m + j, stage::first);
            for (uint32_t k = i; k < j; ++k) release(m[k]); // after a full or stopped run
        }
        i = j;
    }
    meter.report(nullptr);

    // Within one size the groups came in key order: put them in member order.
    std::sort(groups, groups + c.group_count, [&](const wv_dup_group& x, const wv_dup_group& y) {
        return x.size != y.size ? x.size > y.size : members[x.first] < members[y.first];
    });
    if (stats) *stats = c.st;
    for (uint32_t i = 0; i < candidate_count; ++i) m[i].~member(); // closes what is still open
    wv::mem_free(m);
    wv::mem_free(buf);
    return c.group_count;
}
