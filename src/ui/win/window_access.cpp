// Screen-reader objects of the windows made of child windows (pages, the
// toolbox's frame, dialogs) and of the toolbox's two painted controls.
#include <memory>
#include <new>
#include <vector>

#include "ui/access.h"
#include "ui/win/accessible.h"

namespace {

RECT client_to_screen(HWND hwnd, RECT r) {
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

IDispatch* with_reference(wv_accessible* a) {
    if (!a) return nullptr;
    IAccessible* i = wv_acc_interface(a);
    i->AddRef();
    return i;
}

bool is_button_class(HWND w) {
    wchar_t cls[16] = {};
    GetClassNameW(w, cls, 16);
    return CompareStringOrdinal(cls, -1, L"Button", -1, TRUE) == CSTR_EQUAL;
}

} // namespace

// ------------------------------------------ windows of child windows --

wv_window_access::~wv_window_access() {
    wv_acc_disconnect(object_);
}

LRESULT wv_window_access::answer(WPARAM wp, LPARAM lp) {
    return wv_acc_answer_client(this, &object_, wp, lp);
}

void wv_window_access::text_changed(uint32_t i) {
    if (object_)
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, hwnd_, OBJID_CLIENT, window_count() + 1 + LONG(i));
}

LONG wv_window_access::window_count() const {
    LONG n = 0;
    for (HWND c = GetWindow(hwnd_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++n;
    return n;
}

HWND wv_window_access::child_window(LONG child) const {
    LONG i = 1;
    for (HWND c = GetWindow(hwnd_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT), ++i)
        if (i == child) return c;
    return nullptr;
}

LONG wv_window_access::child_count() {
    return window_count() + LONG(text_count());
}

void wv_window_access::describe_self(wv_acc_item* out) {
    out->role = ROLE_SYSTEM_CLIENT;
    GetWindowTextW(hwnd_, out->name, 1400);
    RECT rc{};
    GetClientRect(hwnd_, &rc);
    out->screen = client_to_screen(hwnd_, rc);
    out->state = STATE_SYSTEM_FOCUSABLE;
    if (GetFocus() == hwnd_) out->state |= STATE_SYSTEM_FOCUSED;
}

bool wv_window_access::describe(LONG child, wv_acc_item* out) {
    *out = wv_acc_item{};
    if (child == CHILDID_SELF) {
        describe_self(out);
        return true;
    }
    if (HWND c = child_window(child)) {
        if (!is_button_class(c)) return false; // an object of its own
        wv_acc_describe_button(c, out);
        const LONG type = GetWindowLongW(c, GWL_STYLE) & BS_TYPEMASK;
        if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
            type == BS_AUTO3STATE || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
            const bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
            out->role = radio ? ROLE_SYSTEM_RADIOBUTTON : ROLE_SYSTEM_CHECKBUTTON;
            if (SendMessageW(c, BM_GETCHECK, 0, 0) == BST_CHECKED)
                out->state |= STATE_SYSTEM_CHECKED;
            std::wcscpy(out->action, radio ? L"选择" : L"切换");
        }
        adjust_button(c, out);
        return true;
    }
    const LONG t = child - 1 - window_count();
    if (t < 0 || t >= LONG(text_count())) return false;
    out->role = ROLE_SYSTEM_STATICTEXT;
    out->state = STATE_SYSTEM_READONLY;
    text(uint32_t(t), out);
    return true;
}

IDispatch* wv_window_access::child_object(LONG child) {
    HWND c = child_window(child);
    return c && !is_button_class(c) ? wv_acc_standard(c, OBJID_WINDOW) : nullptr;
}

IDispatch* wv_window_access::parent_object() {
    return wv_acc_standard(hwnd_, OBJID_WINDOW);
}

LONG wv_window_access::focus() {
    HWND f = GetFocus();
    if (f == hwnd_) return CHILDID_SELF;
    LONG i = 1;
    for (HWND c = GetWindow(hwnd_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT), ++i)
        if (f && (c == f || IsChild(c, f))) return i;
    return -1;
}

LONG wv_window_access::hit(POINT screen) {
    LONG i = 1;
    for (HWND c = GetWindow(hwnd_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT), ++i) {
        RECT r{};
        if (IsWindowVisible(c) && GetWindowRect(c, &r) && PtInRect(&r, screen)) return i;
    }
    const uint32_t n = text_count();
    for (uint32_t t = 0; t < n; ++t) {
        wv_acc_item item;
        text(t, &item);
        if (PtInRect(&item.screen, screen)) return window_count() + 1 + LONG(t);
    }
    RECT rc{};
    GetClientRect(hwnd_, &rc);
    return PtInRect(&rc, screen) ? CHILDID_SELF : -1;
}

bool wv_window_access::act(LONG child) {
    HWND c = child_window(child);
    if (!c || !is_button_class(c)) return false;
    wv_acc_press(c);
    return true;
}

// ------------------------------------------------- the toolbox's tables --

namespace {

class table_row_access;

} // namespace

struct wv_table_access final : public wv_acc_provider {
    HWND hwnd;
    const wv_table* model;
    const wv_scale* scale;
    wv_accessible* object = nullptr;
    // The row objects handed out, by view position, made when first asked.
    std::vector<std::unique_ptr<table_row_access>> rows;

    wv_table_access(HWND h, const wv_table* m, const wv_scale* s) : hwnd(h), model(m), scale(s) {}
    ~wv_table_access() override;
    void forget_rows();

    wv_table_geometry geometry() const {
        RECT rc{};
        GetClientRect(hwnd, &rc);
        return wv_table_layout(model, wv_rect{rc.left, rc.top, rc.right, rc.bottom}, *scale);
    }
    RECT row_rect(const wv_table_geometry& g, uint32_t view) const {
        const int32_t top = wv_table_row_top(g, view);
        return client_to_screen(hwnd, RECT{g.area.left, top, g.area.right, top + g.row_h});
    }
    bool has_keys() const { return GetFocus() == hwnd; }

    LONG child_count() override { return LONG(model->row_count); }
    bool describe(LONG child, wv_acc_item* out) override;
    IDispatch* child_object(LONG child) override;
    IDispatch* parent_object() override { return wv_acc_standard(hwnd, OBJID_WINDOW); }
    LONG focus() override {
        if (!has_keys()) return -1;
        return model->focus >= 0 ? model->focus + 1 : CHILDID_SELF;
    }
    LONG hit(POINT screen) override {
        POINT p = screen;
        ScreenToClient(hwnd, &p);
        const wv_table_hit h = wv_table_hit_test(model, geometry(), p.x, p.y);
        if (h.view >= 0) return h.view + 1;
        RECT rc{};
        GetClientRect(hwnd, &rc);
        return PtInRect(&rc, p) ? CHILDID_SELF : -1;
    }
};

namespace {

// One row: its cells are its children.
class table_row_access final : public wv_acc_provider {
  public:
    table_row_access(wv_table_access& t, uint32_t view) : t_(t), view_(view) {}
    ~table_row_access() override { wv_acc_disconnect(object); }
    wv_accessible* object = nullptr;

    LONG child_count() override {
        wv_table_access_row r;
        if (!wv_table_access_describe(t_.model, view_, false, &r)) return 0;
        return r.heading ? 1 : LONG(t_.model->column_count);
    }
    bool describe(LONG child, wv_acc_item* out) override {
        *out = wv_acc_item{};
        wv_table_access_row r;
        if (!wv_table_access_describe(t_.model, view_, t_.has_keys(), &r)) return false;
        const wv_table_geometry g = t_.geometry();
        RECT row = t_.row_rect(g, view_);
        const RECT body =
            client_to_screen(t_.hwnd, RECT{g.body.left, g.body.top, g.body.right, g.body.bottom});
        const bool off = row.bottom <= body.top || row.top >= body.bottom;
        if (child == CHILDID_SELF) {
            out->role = ROLE_SYSTEM_ROW;
            wv_acc_copy(out->name, 1400, r.name);
            out->state = wv_acc_state(r.state) | (off ? STATE_SYSTEM_OFFSCREEN : 0);
            out->screen = row;
            return true;
        }
        if (child > child_count()) return false;
        out->role = ROLE_SYSTEM_CELL;
        char16_t cell[1400];
        wv_table_access_cell(t_.model, view_, uint32_t(child - 1), cell, 1400);
        wv_acc_copy(out->name, 1400, cell);
        out->state = STATE_SYSTEM_READONLY | (off ? STATE_SYSTEM_OFFSCREEN : 0);
        const int32_t left = r.heading ? g.col_left[0] : g.col_left[child - 1];
        const int32_t right = r.heading ? g.col_left[t_.model->column_count] : g.col_left[child];
        out->screen = RECT{row.left + left - g.area.left, row.top, row.left + right - g.area.left,
                           row.bottom};
        return true;
    }
    IDispatch* parent_object() override { return with_reference(t_.object); }

  private:
    wv_table_access& t_;
    uint32_t view_;
};

} // namespace

wv_table_access::~wv_table_access() {
    forget_rows();
    wv_acc_disconnect(object);
}

void wv_table_access::forget_rows() {
    rows.clear(); // each disconnects its object
}

bool wv_table_access::describe(LONG child, wv_acc_item* out) {
    *out = wv_acc_item{};
    if (child == CHILDID_SELF) {
        out->role = ROLE_SYSTEM_TABLE;
        GetWindowTextW(hwnd, out->name, 1400);
        out->state = STATE_SYSTEM_FOCUSABLE | (has_keys() ? STATE_SYSTEM_FOCUSED : 0);
        RECT rc{};
        GetClientRect(hwnd, &rc);
        out->screen = client_to_screen(hwnd, rc);
        return true;
    }
    if (child < 1 || uint32_t(child) > model->row_count) return false;
    table_row_access probe(*this, uint32_t(child - 1));
    return probe.describe(CHILDID_SELF, out);
}

IDispatch* wv_table_access::child_object(LONG child) {
    if (child < 1 || uint32_t(child) > model->row_count) return nullptr;
    if (rows.size() != model->row_count) {
        forget_rows();
        rows.resize(model->row_count);
    }
    std::unique_ptr<table_row_access>& r = rows[size_t(child - 1)];
    if (!r) {
        r.reset(new (std::nothrow) table_row_access(*this, uint32_t(child - 1)));
        if (!r) return nullptr;
        r->object = wv_acc_create(r.get());
    }
    return with_reference(r->object);
}

wv_table_access* wv_table_access_new(HWND table, const wv_table* model, const wv_scale* scale) {
    return new (std::nothrow) wv_table_access(table, model, scale);
}

void wv_table_access_bind(wv_table_access* a, HWND table) {
    if (a) a->hwnd = table;
}

void wv_table_access_free(wv_table_access* a) {
    delete a;
}

LRESULT wv_table_access_answer(wv_table_access* a, WPARAM wp, LPARAM lp) {
    return a ? wv_acc_answer_client(a, &a->object, wp, lp) : 0;
}

void wv_table_access_changed(wv_table_access* a) {
    if (!a || !a->object) return;
    a->forget_rows();
    NotifyWinEvent(EVENT_OBJECT_REORDER, a->hwnd, OBJID_CLIENT, CHILDID_SELF);
}

void wv_table_access_focus_moved(wv_table_access* a) {
    if (!a || !a->has_keys() || a->model->focus < 0) return;
    NotifyWinEvent(EVENT_OBJECT_SELECTION, a->hwnd, OBJID_CLIENT, a->model->focus + 1);
    NotifyWinEvent(EVENT_OBJECT_FOCUS, a->hwnd, OBJID_CLIENT, a->model->focus + 1);
}

// ------------------------------------------------------------ treemap --

struct wv_treemap_access final : public wv_acc_provider {
    HWND hwnd;
    wv_treemap_block_fn block;
    void* user;
    wv_accessible* object = nullptr;

    wv_treemap_access(HWND h, wv_treemap_block_fn b, void* u) : hwnd(h), block(b), user(u) {}
    ~wv_treemap_access() override { wv_acc_disconnect(object); }

    LONG child_count() override {
        LONG n = 0;
        const wv_disk_entry* e;
        RECT r;
        while (block(user, uint32_t(n), &e, &r)) ++n;
        return n;
    }
    bool describe(LONG child, wv_acc_item* out) override {
        *out = wv_acc_item{};
        RECT rc{};
        GetClientRect(hwnd, &rc);
        if (child == CHILDID_SELF) {
            out->role = ROLE_SYSTEM_DIAGRAM;
            GetWindowTextW(hwnd, out->name, 1400);
            out->screen = client_to_screen(hwnd, rc);
            return true;
        }
        const wv_disk_entry* e = nullptr;
        RECT r{};
        if (child < 1 || !block(user, uint32_t(child - 1), &e, &r)) return false;
        out->role = ROLE_SYSTEM_GRAPHIC;
        char16_t name[1400];
        wv_treemap_access_name(e, name, 1400);
        wv_acc_copy(out->name, 1400, name);
        out->state = STATE_SYSTEM_READONLY;
        // A block too small to draw is not on the screen.
        if (r.right - r.left < 2 || r.bottom - r.top < 2)
            out->state |= STATE_SYSTEM_INVISIBLE;
        else
            out->screen = client_to_screen(hwnd, r);
        return true;
    }
    IDispatch* parent_object() override { return wv_acc_standard(hwnd, OBJID_WINDOW); }
    LONG hit(POINT screen) override {
        POINT p = screen;
        ScreenToClient(hwnd, &p);
        const wv_disk_entry* e;
        RECT r;
        for (uint32_t i = 0; block(user, i, &e, &r); ++i)
            if (PtInRect(&r, p)) return LONG(i) + 1;
        RECT rc{};
        GetClientRect(hwnd, &rc);
        return PtInRect(&rc, p) ? CHILDID_SELF : -1;
    }
};

wv_treemap_access* wv_treemap_access_new(HWND treemap, wv_treemap_block_fn block, void* user) {
    return new (std::nothrow) wv_treemap_access(treemap, block, user);
}

void wv_treemap_access_free(wv_treemap_access* a) {
    delete a;
}

LRESULT wv_treemap_access_answer(wv_treemap_access* a, WPARAM wp, LPARAM lp) {
    return a ? wv_acc_answer_client(a, &a->object, wp, lp) : 0;
}

void wv_treemap_access_changed(wv_treemap_access* a) {
    if (a && a->object) NotifyWinEvent(EVENT_OBJECT_REORDER, a->hwnd, OBJID_CLIENT, CHILDID_SELF);
}
