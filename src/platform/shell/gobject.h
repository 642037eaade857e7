#pragma once
// Ownership of GLib and GObject values for the shell's files: one reference or one allocation
// per pointer, given back when the pointer dies, so no error path repeats a free.
//
//     GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
//     GCharPtr uri(g_filename_to_uri(path, nullptr, nullptr));
//     GErrorPtr error;  g_app_info_launch_default_for_uri(uri, nullptr, out_ptr(error));
//
// Main thread only, like the values it holds.

#include <glib-object.h>

#include <memory>

namespace pelmor::shell {

// Calls the GLib release function `Release` on a non-null pointer.
template <auto Release>
struct GReleaser {
    template <typename T>
    void operator()(T* value) const {
        Release(value);
    }
};

template <typename T>
using GObjectPtr = std::unique_ptr<T, GReleaser<g_object_unref>>;
using GCharPtr = std::unique_ptr<char, GReleaser<g_free>>;
using GErrorPtr = std::unique_ptr<GError, GReleaser<g_error_free>>;
using GBytesPtr = std::unique_ptr<GBytes, GReleaser<g_bytes_unref>>;
// Boxed and other reference-counted values with their own release function.
template <typename T, auto Release>
using GBoxedPtr = std::unique_ptr<T, GReleaser<Release>>;

// For GLib's "GError** error" out-parameters: hands out the slot, and the pointer owns what is
// put there.
class GErrorSlot {
public:
    explicit GErrorSlot(GErrorPtr& owner) : m_owner(owner) {}
    ~GErrorSlot() { m_owner.reset(m_error); }
    GErrorSlot(const GErrorSlot&) = delete;
    GErrorSlot& operator=(const GErrorSlot&) = delete;
    operator GError**() { return &m_error; }

private:
    GErrorPtr& m_owner;
    GError* m_error = nullptr;
};

[[nodiscard]] inline GErrorSlot out_ptr(GErrorPtr& owner) { return GErrorSlot(owner); }

}  // namespace pelmor::shell
