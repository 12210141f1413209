// The community rules a scan offers: loaded, detected and judged once, then
// shared by reference between the owner and the scan workers.
//
// Invariant: nothing here widens what the reader allows. An entry is offered
// only when the reader offers it; a file rule that reaches into the Windows
// folder outside the catalogue's own places is left out on top of that.
#include "scan/community.h"

#include <atomic>
#include <new>

#include "base/mem.h"
#include "base/text.h"
#include "tools/jobs.h"

struct wv_community {
    std::atomic<int32_t> refs;
    wv_rules* rules;
    wv_rules_env* env;
    char16_t path[1024];
    uint8_t* why_not;  // per entry: WV_COMMUNITY_* or 0
    uint8_t* refused;  // per file rule (the reader's order): left out
    uint8_t* selected; // per entry, or null: every offered entry
    wv_community_note* notes;
    uint32_t note_count;
    uint32_t offered;
};

namespace {

// The file rules of every entry lie one after another in the reader's
// array; an entry's start there is its first_file_.
uint32_t rule_index(const wv_community*, const wv_rules_entry& e, uint32_t k) {
    return e.first_file_ + k;
}

// The part of a root pattern before its first wildcard segment.
void literal_prefix(const char16_t* root, char16_t* out, uint32_t cap) {
    uint32_t cut = 0, i = 0;
    for (; root[i] && i + 1 < cap; ++i) {
        if (root[i] == u'\\') cut = i;
        if (root[i] == u'*' || root[i] == u'?') break;
    }
    if (!root[i] || i + 1 >= cap) cut = i; // no wildcard: all of it
    for (uint32_t k = 0; k < cut; ++k) out[k] = root[k];
    out[cut] = 0;
}

// A rule the Windows folder guard leaves out: its root's literal part lies
// in the Windows folder outside the catalogue's places there, or a rule that
// descends would pass through the Windows folder on its way.
bool in_windows(const wv_windows_folder* w, const wv_rules_file& f) {
    char16_t prefix[1024];
    literal_prefix(f.root, prefix, 1024);
    if (!prefix[0]) return true;
    if (wv_windows_folder_covers(w, prefix)) return true;
    const bool descends = (f.flags & (WV_RULE_RECURSE | WV_RULE_REMOVESELF)) != 0;
    // A wildcard after the prefix may stand for a folder on the way to it.
    const bool wild = !wv::str_equal(prefix, f.root);
    return (descends || wild) && wv_windows_folder_below(w, prefix);
}

uint32_t judge(const wv_rules_entry& e) {
    if (e.flags & WV_ENTRY_UNSAFE) return WV_COMMUNITY_UNSAFE;
    if (e.flags & WV_ENTRY_BAD_EXCLUSION) return WV_COMMUNITY_BAD_EXCLUSION;
    if (e.flags & WV_ENTRY_UNKNOWN_KEY) return WV_COMMUNITY_UNKNOWN_KEY;
    if (e.flags & WV_ENTRY_BAD_DETECT) return WV_COMMUNITY_BAD_DETECT;
    if (e.file_count == 0) return WV_COMMUNITY_NO_FILES;
    if (!(e.flags & WV_ENTRY_DETECTED)) return WV_COMMUNITY_NOT_DETECTED;
    if (!wv_rules_offered(&e)) return WV_COMMUNITY_NOT_DETECTED;
    if (wv::str_len(e.section) + WV_COMMUNITY_ID_PREFIX_LEN > 255) return WV_COMMUNITY_ID_TOO_LONG;
    return 0;
}

void count_offered(wv_community* c) {
    c->offered = 0;
    for (uint32_t i = 0; i < c->rules->entry_count; ++i)
        if (!c->why_not[i] && (!c->selected || c->selected[i])) ++c->offered;
}

void destroy(wv_community* c) {
    wv_rules_destroy(c->rules);
    wv_rules_env_destroy(c->env);
    wv::mem_free(c->why_not);
    wv::mem_free(c->refused);
    wv::mem_free(c->selected);
    wv::mem_free(c->notes);
    c->~wv_community();
    wv::mem_free(c);
}

} // namespace

const char16_t* wv_community_why_not_words(uint32_t why) {
    switch (why) {
        case 0:
            return u"";
        case WV_COMMUNITY_NOT_DETECTED:
            return u"未检测到对应的程序";
        case WV_COMMUNITY_UNKNOWN_KEY:
            return u"含有 Welvo 不认识的键，按未检测处理";
        case WV_COMMUNITY_BAD_DETECT:
            return u"检测条件有误，按未检测处理";
        case WV_COMMUNITY_BAD_EXCLUSION:
            return u"排除规则有误，不提供";
        case WV_COMMUNITY_UNSAFE:
            return u"会触及用户自己的文件夹，不提供";
        case WV_COMMUNITY_NO_FILES:
            return u"没有 Welvo 能执行的文件规则";
        case WV_COMMUNITY_IN_WINDOWS:
            return u"文件规则都在 Windows 文件夹内、Welvo 自己的清理位置之外，不提供";
        case WV_COMMUNITY_ID_TOO_LONG:
            return u"条目名过长";
        default:
            return u"不提供";
    }
}

wv_community* wv_community_make(wv_rules* rules, wv_rules_env* env) {
    void* mem = wv::mem_alloc_zero(sizeof(wv_community));
    auto* w = static_cast<wv_windows_folder*>(wv::mem_alloc_zero(sizeof(wv_windows_folder)));
    if (!mem || !w || !rules || !env) {
        wv::mem_free(mem);
        wv::mem_free(w);
        wv_rules_destroy(rules);
        wv_rules_env_destroy(env);
        return nullptr;
    }
    auto* c = new (mem) wv_community{};
    c->refs.store(1, std::memory_order_relaxed);
    c->rules = rules;
    c->env = env;
    const uint32_t n = rules->entry_count;
    c->why_not = static_cast<uint8_t*>(wv::mem_alloc_zero(n ? n : 1));
    c->refused =
        static_cast<uint8_t*>(wv::mem_alloc_zero(rules->file_count ? rules->file_count : 1));
    if (!c->why_not || !c->refused) {
        wv::mem_free(w);
        destroy(c);
        return nullptr;
    }
    wv_rules_detect(rules, env);
    wv_windows_folder_load(w);
    uint32_t note_cap = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const wv_rules_entry& e = rules->entries[i];
        uint32_t why = judge(e);
        uint32_t left = 0;
        for (uint32_t k = 0; k < e.file_count; ++k) {
            if (!in_windows(w, e.files[k])) continue;
            c->refused[rule_index(c, e, k)] = 1;
            ++left;
            if (c->note_count == note_cap) {
                uint32_t cap = note_cap ? note_cap * 2 : 16;
                void* p = wv::mem_realloc(c->notes, cap * sizeof(wv_community_note));
                if (!p) continue; // the rule stays refused, only its note is missing
                c->notes = static_cast<wv_community_note*>(p);
                note_cap = cap;
            }
            c->notes[c->note_count++] = {i, e.files[k].line};
        }
        if (!why && left == e.file_count) why = WV_COMMUNITY_IN_WINDOWS;
        c->why_not[i] = uint8_t(why);
    }
    wv::mem_free(w);
    count_offered(c);
    return c;
}

uint32_t wv_community_load(const char16_t* path, wv_community** out) {
    if (!out) return os::error_invalid_parameter;
    char16_t where[1024];
    if (path) {
        if (!wv::str_copy(where, 1024, path)) return os::error_filename_exced_range;
    } else if (uint32_t why = wv_rules_locate(where, 1024)) {
        return why;
    }
    wv_rules_env* env = wv_rules_env_create();
    if (!env) return os::error_not_enough_memory;
    wv_rules* rules = nullptr;
    if (uint32_t why = wv_rules_load(where, env, &rules)) {
        wv_rules_env_destroy(env);
        return why;
    }
    wv_community* c = wv_community_make(rules, env);
    if (!c) return os::error_not_enough_memory;
    wv::str_copy(c->path, 1024, where);
    *out = c;
    return 0;
}

void wv_community_retain(wv_community* c) {
    if (c) c->refs.fetch_add(1, std::memory_order_relaxed);
}

void wv_community_release(wv_community* c) {
    if (c && c->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(c);
}

const wv_rules* wv_community_rules(const wv_community* c) {
    return c ? c->rules : nullptr;
}

const wv_rules_env* wv_community_env(const wv_community* c) {
    return c ? c->env : nullptr;
}

const char16_t* wv_community_path(const wv_community* c) {
    return c ? c->path : u"";
}

uint32_t wv_community_why_not(const wv_community* c, uint32_t entry) {
    if (!c || entry >= c->rules->entry_count) return WV_COMMUNITY_NOT_DETECTED;
    return c->why_not[entry];
}

bool wv_community_rule_refused(const wv_community* c, uint32_t entry, uint32_t file) {
    if (!c || entry >= c->rules->entry_count) return true;
    const wv_rules_entry& e = c->rules->entries[entry];
    return file >= e.file_count || c->refused[rule_index(c, e, file)] != 0;
}

uint32_t wv_community_offered_count(const wv_community* c) {
    return c ? c->offered : 0;
}

uint32_t wv_community_problem_count(const wv_community* c) {
    return c ? c->rules->diag_total + c->note_count : 0;
}

const char16_t* wv_community_reach(const wv_community* c, uint32_t entry) {
    if (!c || entry >= c->rules->entry_count) return u"";
    const wv_rules_entry& e = c->rules->entries[entry];
    for (uint32_t i = 0; i < e.diag_count && e.first_diag + i < c->rules->diag_count; ++i) {
        const wv_rules_diag& d = c->rules->diags[e.first_diag + i];
        if (d.code == WV_RULES_UNSAFE && d.reach && d.reach[0]) return d.reach;
    }
    return u"";
}

const wv_community_note* wv_community_notes(const wv_community* c, uint32_t* count) {
    if (count) *count = c ? c->note_count : 0;
    return c ? c->notes : nullptr;
}

bool wv_community_select(wv_community* c, const char16_t* section) {
    if (!c || !section) return false;
    const wv_rules_entry* e = wv_rules_find(c->rules, section);
    if (!e) return false;
    if (!c->selected) {
        c->selected = static_cast<uint8_t*>(
            wv::mem_alloc_zero(c->rules->entry_count ? c->rules->entry_count : 1));
        if (!c->selected) return false;
    }
    c->selected[e - c->rules->entries] = 1;
    count_offered(c);
    return true;
}

bool wv_community_selected(const wv_community* c, uint32_t entry) {
    return c && entry < c->rules->entry_count && !c->why_not[entry] &&
           (!c->selected || c->selected[entry]);
}

bool wv_community_id(const wv_rules_entry* e, char16_t* out, uint32_t cap) {
    if (!e || !out || cap == 0) return false;
    return wv::str_copy(out, cap, WV_COMMUNITY_ID_PREFIX) && wv::str_append(out, cap, e->section);
}

void wv_scan_use_community(wv_scan* scan, wv_community* c) {
    if (!scan) return;
    wv_community_retain(c);
    wv_community_release(scan->community);
    scan->community = c;
}
