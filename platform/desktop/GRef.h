#pragma once

#include <gio/gio.h>
#include <memory>

namespace platform {

// Owns one reference to a GLib object or value and drops it when it goes.
struct GUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
    void operator()(GError* error) const { g_error_free(error); }
    void operator()(GMainContext* context) const { g_main_context_unref(context); }
    void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
    void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
    void operator()(gpointer object) const { g_object_unref(object); } // any GObject
};
template <class T>
using GRef = std::unique_ptr<T, GUnref>;

} // namespace platform
