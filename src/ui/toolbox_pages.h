// The toolbox's pages, one row each in the navigation's order: the page's
// kind, its name, its navigation label and its form (which controls it has
// where, its table's columns), lengths at 96 DPI. The layout reads the form,
// the window makes the page with the page file's wv_make_<name>_page, and
// the tests drive it through the same rows; so adding a page is one row here
// and one page file.
#pragma once

#include <cstdint>

#include "ui/table.h"
#include "ui/theme.h"

// The places a page can have; a page leaves the ones it does not use empty.
enum wv_slot : uint32_t {
    WV_SLOT_TITLE,
    WV_SLOT_HINT,
    WV_SLOT_PATH, // the frame of a text field
    WV_SLOT_BROWSE,
    WV_SLOT_RUN,
    WV_SLOT_CANCEL,
    WV_SLOT_ADD,
    WV_SLOT_CLEAR,
    WV_SLOT_PASS_LABEL,
    WV_SLOT_PASS1,
    WV_SLOT_PASS3,
    WV_SLOT_PASS7,
    WV_SLOT_UP,    // disk usage: the folder above
    WV_SLOT_CRUMB, // disk usage: the folder shown
    WV_SLOT_MIN_LABEL,
    WV_SLOT_MIN, // large files: the frame of the size field
    WV_SLOT_KB,
    WV_SLOT_MB,
    WV_SLOT_GB,
    WV_SLOT_STATUS,
    WV_SLOT_DETAIL,
    WV_SLOT_PROGRESS,
    WV_SLOT_TABLE,
    WV_SLOT_TREEMAP,
    WV_SLOT_CARD0, // system commands: one card per command ...
    WV_SLOT_CARD1,
    WV_SLOT_CARD2,
    WV_SLOT_CARD_RUN0, // ... with its run button inside
    WV_SLOT_CARD_RUN1,
    WV_SLOT_CARD_RUN2,
    WV_SLOT_ACT0, // the action row, from the left
    WV_SLOT_ACT1,
    WV_SLOT_ACT2,
    WV_SLOT_ACT3,
    WV_SLOT_ACT4,
    WV_SLOT_DANGER, // the action row's right end
    WV_SLOT_COUNT
};

// One control of a row of controls, laid out from the left.
struct wv_form_cell {
    wv_slot slot = WV_SLOT_COUNT; // WV_SLOT_COUNT ends the row
    int32_t width = 0;            // 0 takes what the others leave
    int32_t gap = 0;              // after it
};

// What fills a page below its status line.
enum class wv_page_result { none, table, table_and_treemap };

struct wv_page_form {
    wv_form_cell top[8]; // the first row; a page without one starts its status higher
    wv_form_cell bar[5]; // a lower row under it (a path bar, a size field)
    uint32_t cards = 0;  // system-command cards, each with its run button
    wv_page_result result = wv_page_result::none;
    wv_table_column columns[WV_TABLE_MAX_COLUMNS]; // the table's; a null title ends them
    int32_t actions[5] = {};                       // the action row's button widths
    bool danger = false;                           // a button at the action row's right end
};

// The first row of every page that searches a folder.
// clang-format off
#define WV_FOLDER_ROW \
    {WV_SLOT_PATH, 0, 8}, {WV_SLOT_BROWSE, 84, 8}, {WV_SLOT_RUN, 88, 8}, {WV_SLOT_CANCEL, 76, 0}
// clang-format on

// ROW(KIND, name, navigation label, form)
#define WV_TOOLBOX_PAGES(ROW)                                                                      \
    ROW(DISK, disk, u"磁盘占用",                                                                   \
        {.top = {WV_FOLDER_ROW},                                                                   \
         .bar = {{WV_SLOT_UP, 84, 12}, {WV_SLOT_CRUMB, 0, 0}},                                     \
         .result = wv_page_result::table_and_treemap,                                              \
         .columns = {{u"名称", 0, 0, 1, 0},                                                        \
                     {u"类型", 64, 0, 1, 0},                                                       \
                     {u"大小", 96, WV_DT_RIGHT, 1, 0},                                             \
                     {u"占比", 150, WV_DT_RIGHT, 1, 1}},                                           \
         .actions = {100, 92}})                                                                    \
    ROW(LARGE, large, u"大文件",                                                                   \
        {.top = {WV_FOLDER_ROW},                                                                   \
         .bar = {{WV_SLOT_MIN_LABEL, 112, 0},                                                      \
                 {WV_SLOT_MIN, 72, 8},                                                             \
                 {WV_SLOT_KB, 48, 0},                                                              \
                 {WV_SLOT_MB, 48, 0},                                                              \
                 {WV_SLOT_GB, 48, 0}},                                                             \
         .result = wv_page_result::table,                                                          \
         .columns = {{u"大小", 96, WV_DT_RIGHT, 1, 0},                                             \
                     {u"修改日期", 140, 0, 1, 0},                                                  \
                     {u"状态", 150, 0, 1, 0},                                                      \
                     {u"路径", 0, 0, 1, 0}},                                                       \
         .actions = {126, 92, 92},                                                                 \
         .danger = true})                                                                          \
    ROW(DUPS, dups, u"重复文件",                                                                   \
        {.top = {WV_FOLDER_ROW},                                                                   \
         .result = wv_page_result::table,                                                          \
         .columns = {{u"路径", 0, 0, 0, 0},                                                        \
                     {u"大小", 90, WV_DT_RIGHT, 0, 0},                                             \
                     {u"修改日期", 140, 0, 0, 0},                                                  \
                     {u"状态", 170, 0, 0, 0}},                                                     \
         .actions = {92, 92, 118, 92, 92},                                                         \
         .danger = true})                                                                          \
    ROW(STARTUP, startup, u"启动项",                                                               \
        {.top = {{WV_SLOT_RUN, 88, 0}},                                                            \
         .result = wv_page_result::table,                                                          \
         .columns = {{u"状态", 72, 0, 1, 0},                                                       \
                     {u"名称", 190, 0, 1, 0},                                                      \
                     {u"来源", 160, 0, 1, 0},                                                      \
                     {u"命令", 0, 0, 1, 0}},                                                       \
         .actions = {92, 92}})                                                                     \
    ROW(SHRED, shred, u"文件粉碎",                                                                 \
        {.top = {{WV_SLOT_ADD, 100, 8},                                                            \
                 {WV_SLOT_CLEAR, 76, 16},                                                          \
                 {WV_SLOT_PASS_LABEL, 68, 0},                                                      \
                 {WV_SLOT_PASS1, 56, 0},                                                           \
                 {WV_SLOT_PASS3, 56, 0},                                                           \
                 {WV_SLOT_PASS7, 56, 16},                                                          \
                 {WV_SLOT_RUN, 96, 8},                                                             \
                 {WV_SLOT_CANCEL, 68, 0}},                                                         \
         .result = wv_page_result::table,                                                          \
         .columns = {{u"文件", 0, 0, 1, 0},                                                        \
                     {u"大小", 90, WV_DT_RIGHT, 1, 0},                                             \
                     {u"结果", 230, 0, 1, 0}},                                                     \
         .actions = {92, 92}})                                                                     \
    ROW(SYSCMD, syscmd, u"系统命令", {.cards = 3})

enum wv_page_kind : uint32_t {
#define WV_PAGE_KIND(KIND, ...) WV_PAGE_##KIND,
    WV_TOOLBOX_PAGES(WV_PAGE_KIND)
#undef WV_PAGE_KIND
        WV_PAGE_COUNT
};

struct wv_page_row {
    const char* name;
    const char16_t* nav_label;
    wv_page_form form;
};

inline constexpr wv_page_row wv_page_rows[WV_PAGE_COUNT] = {
#define WV_PAGE_ROW(KIND, name, label, ...) {#name, label, __VA_ARGS__},
    WV_TOOLBOX_PAGES(WV_PAGE_ROW)
#undef WV_PAGE_ROW
};

// The number of columns of a page's table.
constexpr uint32_t wv_form_column_count(const wv_page_form& f) {
    uint32_t n = 0;
    while (n < WV_TABLE_MAX_COLUMNS && f.columns[n].title) ++n;
    return n;
}
