#include "ui/win/accessible.h"

#include <atomic>
#include <cwchar>
#include <new>

#include "ui/access.h"

namespace {

// IAccessible's interface id, spelled out: MinGW's import library exports
// it only as a data import, which a static link cannot take.
// {618736E0-3C3D-11CF-810C-00AA00389B71}
// https://learn.microsoft.com/en-us/windows/win32/api/oleacc/nn-oleacc-iaccessible
constexpr GUID k_iid_accessible = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// The accessibility library and the COM string allocator, loaded from the
// system folder only when a reader first asks.
template <class F> F system_function(const wchar_t* dll, const char* name) {
    HMODULE m = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return m ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

using lresult_from_object_fn = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
using create_std_fn = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);
using sys_alloc_fn = BSTR(WINAPI*)(const OLECHAR*);

BSTR make_bstr(const wchar_t* s) {
    static const sys_alloc_fn alloc =
        system_function<sys_alloc_fn>(L"oleaut32.dll", "SysAllocString");
    return alloc ? alloc(s) : nullptr;
}

HRESULT answer_text(const wchar_t* text, BSTR* out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!text || !text[0]) return S_FALSE;
    *out = make_bstr(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// VariantInit's work, without a call into the COM automation library.
void empty(VARIANT* v) {
    v->vt = VT_EMPTY;
}

void set_i4(VARIANT* v, LONG n) {
    empty(v);
    v->vt = VT_I4;
    v->lVal = n;
}

void set_dispatch(VARIANT* v, IDispatch* d) {
    empty(v);
    v->vt = VT_DISPATCH;
    v->pdispVal = d;
}

} // namespace

class wv_accessible final : public IAccessible {
  public:
    explicit wv_accessible(wv_acc_provider* p) : provider_(p) {}

    void disconnect() { provider_ = nullptr; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == k_iid_accessible) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }

    // IDispatch: readers call the interface's methods directly.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        if (n) *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!provider_) return CO_E_OBJNOTCONNECTED;
        *out = provider_->parent_object();
        return *out ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* out) override {
        if (!out) return E_POINTER;
        if (!provider_) return CO_E_OBJNOTCONNECTED;
        *out = provider_->child_count();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        LONG id;
        if (HRESULT hr = child_id(child, &id); hr != S_OK) return hr;
        if (id == CHILDID_SELF) return E_INVALIDARG;
        *out = provider_->child_object(id);
        return *out ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* out) override {
        return text_of(child, out, &wv_acc_item::name);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* out) override {
        return text_of(child, out, &wv_acc_item::value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override {
        return text_of(child, out, &wv_acc_item::description);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* out) override {
        return text_of(child, out, &wv_acc_item::action);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* out) override {
        if (!out) return E_POINTER;
        wv_acc_item item;
        if (HRESULT hr = item_of(child, &item); hr != S_OK) return hr;
        set_i4(out, item.role);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* out) override {
        if (!out) return E_POINTER;
        wv_acc_item item;
        if (HRESULT hr = item_of(child, &item); hr != S_OK) return hr;
        set_i4(out, item.state);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* out) override {
        if (out) *out = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) override {
        if (file) *file = nullptr;
        if (topic) *topic = 0;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* out) override {
        if (out) *out = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* out) override {
        if (!out) return E_POINTER;
        empty(out);
        if (!provider_) return CO_E_OBJNOTCONNECTED;
        return answer_child(provider_->focus(), out);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* out) override {
        // One row at most is selected: the keyboard's.
        return get_accFocus(out);
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
        LONG id;
        if (HRESULT hr = child_id(child, &id); hr != S_OK) return hr;
        return provider_->select(id, flags) ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* x, LONG* y, LONG* w, LONG* h,
                                          VARIANT child) override {
        if (!x || !y || !w || !h) return E_POINTER;
        wv_acc_item item;
        if (HRESULT hr = item_of(child, &item); hr != S_OK) return hr;
        *x = item.screen.left;
        *y = item.screen.top;
        *w = item.screen.right - item.screen.left;
        *h = item.screen.bottom - item.screen.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG dir, VARIANT start, VARIANT* out) override {
        if (!out) return E_POINTER;
        empty(out);
        LONG from;
        if (HRESULT hr = child_id(start, &from); hr != S_OK) return hr;
        const LONG n = provider_->child_count();
        LONG to = -1;
        switch (dir) {
            case NAVDIR_FIRSTCHILD:
                if (from == CHILDID_SELF && n > 0) to = 1;
                break;
            case NAVDIR_LASTCHILD:
                if (from == CHILDID_SELF && n > 0) to = n;
                break;
            case NAVDIR_NEXT:
            case NAVDIR_DOWN:
                if (from != CHILDID_SELF && from < n) to = from + 1;
                break;
            case NAVDIR_PREVIOUS:
            case NAVDIR_UP:
                if (from != CHILDID_SELF && from > 1) to = from - 1;
                break;
            default:
                return E_INVALIDARG;
        }
        if (to < 0) return S_FALSE;
        return answer_child(to, out);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* out) override {
        if (!out) return E_POINTER;
        empty(out);
        if (!provider_) return CO_E_OBJNOTCONNECTED;
        return answer_child(provider_->hit(POINT{x, y}), out);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        LONG id;
        if (HRESULT hr = child_id(child, &id); hr != S_OK) return hr;
        return provider_->act(id) ? S_OK : DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

  private:
    ~wv_accessible() = default;

    HRESULT child_id(const VARIANT& v, LONG* id) const {
        if (!provider_) return CO_E_OBJNOTCONNECTED;
        if (v.vt != VT_I4) return E_INVALIDARG;
        if (v.lVal < 0 || v.lVal > provider_->child_count()) return E_INVALIDARG;
        *id = v.lVal;
        return S_OK;
    }
    HRESULT item_of(const VARIANT& v, wv_acc_item* item) const {
        LONG id;
        if (HRESULT hr = child_id(v, &id); hr != S_OK) return hr;
        return provider_->describe(id, item) ? S_OK : E_INVALIDARG;
    }
    template <size_t N>
    HRESULT text_of(const VARIANT& v, BSTR* out, wchar_t (wv_acc_item::*field)[N]) const {
        if (!out) return E_POINTER;
        *out = nullptr;
        wv_acc_item item;
        if (HRESULT hr = item_of(v, &item); hr != S_OK) return hr;
        return answer_text(item.*field, out);
    }
    // A child as readers want it: an object where it is one, else its id.
    HRESULT answer_child(LONG id, VARIANT* out) {
        if (id < 0) return S_FALSE;
        if (id == CHILDID_SELF) {
            AddRef();
            set_dispatch(out, this);
            return S_OK;
        }
        if (IDispatch* d = provider_->child_object(id)) {
            set_dispatch(out, d);
            return S_OK;
        }
        set_i4(out, id);
        return S_OK;
    }

    std::atomic<ULONG> refs_{1};
    wv_acc_provider* provider_;
};

wv_accessible* wv_acc_create(wv_acc_provider* provider) {
    return new (std::nothrow) wv_accessible(provider);
}

void wv_acc_disconnect(wv_accessible* acc) {
    if (!acc) return;
    acc->disconnect();
    acc->Release();
}

IAccessible* wv_acc_interface(wv_accessible* acc) {
    return acc;
}

LRESULT wv_acc_result(wv_accessible* acc, WPARAM wp) {
    static const lresult_from_object_fn lresult =
        system_function<lresult_from_object_fn>(L"oleacc.dll", "LresultFromObject");
    if (!acc || !lresult) return 0;
    const LRESULT r = lresult(k_iid_accessible, wp, static_cast<IAccessible*>(acc));
    return r > 0 ? r : 0;
}

IDispatch* wv_acc_standard(HWND hwnd, LONG object_id) {
    static const create_std_fn create =
        system_function<create_std_fn>(L"oleacc.dll", "CreateStdAccessibleObject");
    void* out = nullptr;
    if (!create || FAILED(create(hwnd, object_id, IID_IDispatch, &out))) return nullptr;
    return static_cast<IDispatch*>(out);
}

void wv_acc_describe_button(HWND button, wv_acc_item* out) {
    *out = wv_acc_item{};
    out->role = ROLE_SYSTEM_PUSHBUTTON;
    wchar_t text[256] = {};
    GetWindowTextW(button, text, 256);
    // The access-key mark is not read out: "扫描(&S)" is "扫描(S)".
    size_t n = 0;
    for (const wchar_t* p = text; *p && n + 1 < 1400; ++p) {
        if (*p == L'&' && p[1] != L'&') continue;
        if (*p == L'&') ++p;
        out->name[n++] = *p;
    }
    out->name[n] = 0;
    out->state = STATE_SYSTEM_FOCUSABLE;
    if (!IsWindowEnabled(button)) out->state |= STATE_SYSTEM_UNAVAILABLE;
    if (!IsWindowVisible(button)) out->state |= STATE_SYSTEM_INVISIBLE;
    if (GetFocus() == button) out->state |= STATE_SYSTEM_FOCUSED;
    if (IsWindowVisible(button)) GetWindowRect(button, &out->screen);
    std::wcscpy(out->action, L"按下");
}

void wv_acc_press(HWND button) {
    if (!IsWindowEnabled(button) || !IsWindowVisible(button)) return;
    HWND parent = GetParent(button);
    PostMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
}

LRESULT wv_acc_answer_client(wv_acc_provider* provider, wv_accessible** object, WPARAM wp,
                             LPARAM lp) {
    if (!provider || LONG(lp) != OBJID_CLIENT) return 0;
    if (!*object) *object = wv_acc_create(provider);
    return wv_acc_result(*object, wp);
}

LONG wv_acc_state(uint32_t s) {
    LONG out = 0;
    if (s & WV_ACC_CHECKED) out |= STATE_SYSTEM_CHECKED;
    if (s & WV_ACC_EXPANDED) out |= STATE_SYSTEM_EXPANDED;
    if (s & WV_ACC_COLLAPSED) out |= STATE_SYSTEM_COLLAPSED;
    if (s & WV_ACC_FOCUSED) out |= STATE_SYSTEM_FOCUSED;
    if (s & WV_ACC_SELECTED) out |= STATE_SYSTEM_SELECTED;
    if (s & WV_ACC_FOCUSABLE) out |= STATE_SYSTEM_FOCUSABLE;
    if (s & WV_ACC_SELECTABLE) out |= STATE_SYSTEM_SELECTABLE;
    return out;
}

void wv_acc_copy(wchar_t* out, size_t cap, const char16_t* s) {
    size_t i = 0;
    for (; s && s[i] && i + 1 < cap; ++i) out[i] = wchar_t(s[i]);
    out[i] = 0;
}
