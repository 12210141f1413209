// What the end-to-end drivers need to read the program as a screen reader
// does, through oleacc.
#pragma once
#include <windows.h>

#include <oleacc.h>

#include <string>

// IAccessible's interface id, spelled out: MinGW's import library exports it
// only as a data import, which a static link cannot take.
inline constexpr GUID k_iid_accessible = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

struct acc_ptr {
    IAccessible* p = nullptr;
    ~acc_ptr() {
        if (p) p->Release();
    }
};

inline VARIANT child_var(LONG id) {
    VARIANT v{};
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

inline std::wstring acc_name(IAccessible* a, LONG id) {
    BSTR b = nullptr;
    std::wstring out;
    if (a->get_accName(child_var(id), &b) == S_OK && b) out = b;
    SysFreeString(b);
    return out;
}

inline LONG acc_long(IAccessible* a, LONG id, bool role) {
    VARIANT v{};
    const HRESULT hr =
        role ? a->get_accRole(child_var(id), &v) : a->get_accState(child_var(id), &v);
    return hr == S_OK && v.vt == VT_I4 ? v.lVal : -1;
}

// A child that is an object of its own (a list, a row), with a reference
// for the caller; null for a simple child or none.
inline IAccessible* acc_child(IAccessible* a, LONG id) {
    IDispatch* d = nullptr;
    if (a->get_accChild(child_var(id), &d) != S_OK || !d) return nullptr;
    void* out = nullptr;
    d->QueryInterface(k_iid_accessible, &out);
    d->Release();
    return static_cast<IAccessible*>(out);
}

// A window's client object as a reader gets it, or null.
inline IAccessible* acc_of_window(HWND hwnd) {
    void* out = nullptr;
    return SUCCEEDED(AccessibleObjectFromWindow(hwnd, OBJID_CLIENT, k_iid_accessible, &out))
               ? static_cast<IAccessible*>(out)
               : nullptr;
}
