// Why a file was not removed, in plain words: one table for every reader
// (the result list, its menu, the console program).
#include "base/text.h"
#include "clean/clean.h"
#include "clean/journal.h"

namespace {

struct reason {
    const char16_t* words;    // a few characters for a list row
    const char16_t* sentence; // what happened and what the user can do
};

constexpr reason k_gone{u"已不存在", u"扫描之后，这个文件已被删除或移走。"};
constexpr reason k_in_use{u"正在使用", u"文件正被其他程序使用。关闭使用它的程序后可以再试。"};
constexpr reason k_denied{u"无权限", u"没有删除这个文件的权限。"};
constexpr reason k_moved{
    u"位置已改变", u"扫描之后，这个文件或它所在的文件夹已不在原来的位置（例如被换成了指向别处的"
                   u"链接）。为了不误删别处的文件，Welvo 没有删除它。"};
constexpr reason k_protected{u"受保护", u"文件位于受保护的系统或用户位置，Welvo 不会删除它。"};
constexpr reason k_bin{
    u"回收站无法容纳",
    u"回收站无法接收这个文件（文件超过回收站的容量、该驱动器的回收站已关闭，或文件"
    u"位于网络位置）。放入回收站会变成永久删除，所以 Welvo 没有删除它。确需删除时"
    u"可选择永久删除。"};
constexpr reason k_too_long{u"路径过长", u"路径太长，回收站无法接收这个文件。"};
constexpr reason k_not_empty{u"文件夹非空", u"文件夹里还有内容，不能删除。"};
constexpr reason k_still_there{u"未能删除", u"系统报告已删除，但文件仍在原处。"};
constexpr reason k_other{u"未能删除", u"文件未能删除。"};
constexpr reason k_aborted{u"未能删除", u"回收站操作被中止，文件仍在原处。"};
constexpr reason k_changed{u"文件已改变，未移除",
                           u"查找之后，这个文件的大小或修改时间变了（或已换成别的文件），与您看到的"
                           u"不再相同，所以没有移除它。"};
constexpr reason k_kept_as_guard{
    u"未能放回原处",
    u"回收站没有接收这个文件，系统把它永久删除了；Welvo 预先留下的第二个名称保住了文件，但没能"
    u"把它改回原来的名称。文件现在就在原来的文件夹里，名称后面多了“.welvo-keep”；下次启动 "
    u"Welvo 时会再试着放回。"};
constexpr reason k_no_journal{
    u"无法记录清理",
    u"Welvo 无法在本机的应用数据文件夹（%LOCALAPPDATA%\\Welvo）中记录这次清理。为了在清理"
    u"意外中断时也不留下多余的文件，Welvo 没有把这个文件移到回收站。"};
constexpr reason k_in_windows{
    u"Windows 文件夹",
    u"文件位于 Windows 文件夹中。为了不损坏系统，Welvo 的工具只列出这里的文件，不会移除或粉碎"
    u"它们（清理类别自己的位置，例如 Windows\\Temp，除外）。"};
constexpr reason k_kept_gone{u"保留的副本已变化，本组未移除",
                             u"这一组里要保留的那份副本已不在原处或已改变，为了不让这组文件一份不"
                             u"剩，本组的其他副本都没有移除。"};

const reason& lookup(uint32_t code) {
    switch (code) {
        case os::error_file_not_found:
        case os::error_path_not_found:
            return k_gone;
        case os::error_sharing_violation:
        case 33: // ERROR_LOCK_VIOLATION
            return k_in_use;
        case os::error_access_denied:
        case 19: // ERROR_WRITE_PROTECT
            return k_denied;
        case os::error_filename_exced_range:
            return k_too_long;
        case os::error_dir_not_empty:
            return k_not_empty;
        case WV_ERR_REDIRECTED:
            return k_moved;
        case WV_ERR_PROTECTED:
            return k_protected;
        case WV_ERR_BIN_REFUSED:
            return k_bin;
        case WV_ERR_NOT_REMOVED:
            return k_still_there;
        case WV_ERR_BIN_ABORTED:
            return k_aborted;
        case WV_ERR_KEPT_AS_GUARD:
            return k_kept_as_guard;
        case WV_ERR_NO_JOURNAL:
            return k_no_journal;
        case WV_ERR_CHANGED:
            return k_changed;
        case WV_ERR_KEPT_GONE:
            return k_kept_gone;
        case WV_ERR_IN_WINDOWS:
            return k_in_windows;
        default:
            return k_other;
    }
}

} // namespace

bool wv_clean_error_is_gone(uint32_t code) {
    return code == os::error_file_not_found || code == os::error_path_not_found;
}

const char16_t* wv_clean_error_words(uint32_t code) {
    return lookup(code).words;
}

void wv_clean_error_reason(uint32_t code, char16_t* out, uint32_t cap) {
    if (!out || cap == 0) return;
    const reason& r = lookup(code);
    char16_t system[512];
    if (code && !wv_is_welvo_error(code) && os::format_message(code, system, 512))
        wv::format(out, cap, u"%s\n（系统错误 %u：%s）", r.sentence, code, system);
    else if (code && !wv_is_welvo_error(code))
        wv::format(out, cap, u"%s\n（系统错误 %u）", r.sentence, code);
    else
        wv::str_copy(out, cap, r.sentence);
}

bool wv_recovery_text(const wv_recovery* r, char16_t* out, uint32_t cap) {
    if (!out || cap == 0) return false;
    out[0] = 0;
    if (!r || (r->put_back == 0 && r->set_aside == 0)) return false;
    char16_t part[2400];
    if (r->put_back) {
        wv::format(part, 2400,
                   u"上次移到回收站的清理没有正常结束。系统把其中 %u 个文件永久删除了，Welvo "
                   u"预先留下的第二个名称保住了它们，现已放回原处（例如 %s）。",
                   r->put_back, r->put_back_to);
        wv::str_append(out, cap, part);
    }
    if (r->set_aside) {
        if (out[0]) wv::str_append(out, cap, u"\n");
        const uint32_t lines = r->refused + r->unreadable;
        if (r->set_aside == 1)
            wv::format(part, 2400,
                       u"清理记录中有 %u 行无法读取或与磁盘上的文件不符。Welvo 没有按这些行改动"
                       u"任何文件，它们提到的文件都留在原处。这份记录已另存为 %s，以后不会再读取。",
                       lines, r->aside);
        else
            wv::format(part, 2400,
                       u"%u 份清理记录中共有 %u 行无法读取或与磁盘上的文件不符。Welvo 没有按这些"
                       u"行改动任何文件，它们提到的文件都留在原处。这些记录已另存（例如 %s），"
                       u"以后不会再读取。",
                       r->set_aside, lines, r->aside);
        wv::str_append(out, cap, part);
    }
    return true;
}
