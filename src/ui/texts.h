// The texts the window builds from data: dialog and message-box texts, the
// Explorer parameters, the clipboard texts.
#pragma once

#include <cstdint>

#include "scan/scan.h"
#include "ui/geometry.h"

// The version shown in the title and the about box (also in the resources).
#include "base/version.h"

// "已选中 %u 个文件，共 %s" into the dialog's 160-unit field.
void wv_confirm_text(uint32_t files, uint64_t bytes, char16_t* out, uint32_t cap);
// What a clean must warn about before it starts, shown under the
// confirmation's question, one note each (WV_CONFIRM_MAX_NOTES at most).
struct wv_confirm_notes {
    uint32_t count;
    char16_t text[WV_CONFIRM_MAX_NOTES][256];
};
// The note a confirmation carries when checked items of the Recycle Bin row
// are among the files: those go for good in either mode, since moving them to
// the bin again would free nothing.
void wv_bin_note_text(uint32_t items, uint64_t bytes, char16_t* out, uint32_t cap);
// Adds a note (cut to fit); false when the notes are full.
bool wv_confirm_add_note(wv_confirm_notes* notes, const char16_t* text);
// "清理完成：%u 个文件，释放 %s。" into the 256-unit message buffer; when
// files could not be removed, a second line says how many stayed in the list.
void wv_clean_done_text(uint32_t files, uint64_t freed, uint32_t failed, char16_t* out,
                        uint32_t cap);
// The same, and how many files were left unlisted beyond a category's
// limit (they remain on disk).
void wv_clean_done_text_ex(uint32_t files, uint64_t freed, uint32_t failed, uint64_t more_remain,
                           char16_t* out, uint32_t cap);
// Shown right after the name of a category that holds only the first files
// its walks found.
inline constexpr char16_t WV_TRUNCATED_NOTE[] = u"（仅列出前 65,536 个）";
// What "为什么未删除" shows for a file the clean left: its path, then the
// reason with the system's own text for the error.
void wv_failed_reason_text(const char16_t* path, uint32_t error, char16_t* out, uint32_t cap);
// Header status line for the state; `status` is the worker's status text.
void wv_status_line(int32_t state, const char16_t* status, char16_t* out, uint32_t cap);
// The about box text (512 units).
void wv_about_text(char16_t* out, uint32_t cap);
// "/select," and the path in double quotes. False when it does not fit, so
// Explorer is never pointed at a cut path.
bool wv_explorer_params(const char16_t* path, char16_t* out, uint32_t cap);
// The part of a path after its last backslash; the whole path without one.
const char16_t* wv_file_name_part(const char16_t* path);
// Every path of the category followed by CR LF, in list order, in a text
// from wv::mem_alloc_zero (free with wv::mem_free); an empty text for a
// category without files; null when the memory cannot be had.
char16_t* wv_category_paths_text(const wv_category* c);
