// Owners of the window layer's handles: each holds one handle, gives it back
// to the system when it goes or is handed another, and can only be moved.
#pragma once

#include <windows.h>

template <class H, class Free> class wv_owner {
  public:
    wv_owner() = default;
    explicit wv_owner(H h) : h_(h) {}
    ~wv_owner() { reset(); }
    wv_owner(wv_owner&& other) noexcept : h_(other.release()) {}
    wv_owner& operator=(wv_owner&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    wv_owner(const wv_owner&) = delete;
    wv_owner& operator=(const wv_owner&) = delete;

    H get() const { return h_; }
    explicit operator bool() const { return h_ != H{}; }
    H release() {
        H h = h_;
        h_ = H{};
        return h;
    }
    void reset(H h = H{}) {
        if (h_ != H{}) Free{}(h_);
        h_ = h;
    }

  private:
    H h_{};
};

struct wv_free_gdi_object {
    void operator()(HGDIOBJ h) const { DeleteObject(h); }
};
struct wv_free_dc {
    void operator()(HDC dc) const { DeleteDC(dc); }
};
struct wv_free_menu {
    void operator()(HMENU m) const { DestroyMenu(m); }
};
struct wv_free_kernel_handle {
    void operator()(HANDLE h) const { CloseHandle(h); }
};

using wv_font_owner = wv_owner<HFONT, wv_free_gdi_object>;
using wv_brush_owner = wv_owner<HBRUSH, wv_free_gdi_object>;
using wv_bitmap_owner = wv_owner<HBITMAP, wv_free_gdi_object>;
using wv_dc_owner = wv_owner<HDC, wv_free_dc>;
using wv_menu_owner = wv_owner<HMENU, wv_free_menu>;
using wv_kernel_handle_owner = wv_owner<HANDLE, wv_free_kernel_handle>;
