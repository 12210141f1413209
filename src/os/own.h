// Owners of the platform's handles: each closes what it holds when it goes,
// on every path out of a function, and can only be moved, never copied, so
// that one handle is closed once.
//
//   os::own_handle  a file, folder or thread handle (close_handle)
//   os::own_find    a directory listing (find_close)
//   os::own_key     an opened registry key (reg_close_key; the predefined
//                   roots are never closed)
#pragma once

#include "os/os.h"

namespace os {

template <class Traits> class owned {
  public:
    using value_type = typename Traits::type;

    owned() = default;
    explicit owned(value_type h) : h_(h) {}
    owned(owned&& other) noexcept : h_(other.release()) {}
    owned& operator=(owned&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    owned(const owned&) = delete;
    owned& operator=(const owned&) = delete;
    ~owned() { reset(); }

    value_type get() const { return h_; }
    explicit operator bool() const { return Traits::valid(h_); }
    // Gives the handle up without closing it.
    value_type release() {
        value_type h = h_;
        h_ = Traits::none();
        return h;
    }
    // Closes what is held and takes `h`.
    void reset(value_type h = Traits::none()) {
        if (Traits::valid(h_)) Traits::close(h_);
        h_ = h;
    }
    // For a call that writes a handle through a pointer: what was held is
    // closed first.
    value_type* put() {
        reset();
        return &h_;
    }

  private:
    value_type h_ = Traits::none();
};

struct handle_traits {
    using type = handle;
    static handle none() { return invalid_handle; }
    // CreateFileW fails with INVALID_HANDLE_VALUE, CreateThread with null.
    static bool valid(handle h) { return h != invalid_handle && h != nullptr; }
    static void close(handle h) { close_handle(h); }
};

struct find_traits {
    using type = handle;
    static handle none() { return invalid_handle; }
    static bool valid(handle h) { return h != invalid_handle && h != nullptr; }
    static void close(handle h) { find_close(h); }
};

struct key_traits {
    using type = hkey;
    static hkey none() { return nullptr; }
    static bool valid(hkey k) {
        return k != nullptr && k != hkey_current_user && k != hkey_local_machine;
    }
    static void close(hkey k) { reg_close_key(k); }
};

using own_handle = owned<handle_traits>;
using own_find = owned<find_traits>;
using own_key = owned<key_traits>;

} // namespace os
