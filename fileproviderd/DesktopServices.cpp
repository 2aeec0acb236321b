/*
 * Runs posted work on GLib's main thread, opens addresses through GIO, and copies text to the
 * session clipboard through a helper program. From another thread, glibMainThread's executor moves
 * the work onto the heap and hands it to a one-shot idle source on the default main context, where
 * runOnce calls it and destroy frees it. setString picks the helper with helper() and feeds it the
 * text through a standard-input pipe.
 */
#include "fileproviderd/DesktopServices.h"

#include "platform/log/Log.h"

#include <cstdlib>
#include <gio/gio.h>
#include <memory>

namespace platform::fileproviderd {
namespace {

// Returning G_SOURCE_REMOVE makes the idle source fire once; the function is freed by destroy, not
// here.
gboolean runOnce(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void destroy(gpointer data) {
    // The temporary unique_ptr deletes the std::function at the end of this statement; GLib calls
    // this when the source goes away.
    std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data));
}

bool installed(const char* program) {
    g_autofree gchar* path = g_find_program_in_path(program);
    return path != nullptr;
}

} // namespace

MainThread::Executor glibMainThread() {
    return [](std::function<void()> work) {
        GMainContext* context = g_main_context_default();
        // The thread that owns the default context (the main loop's thread while it runs) would
        // otherwise wait for its own idle callback, so it runs the work at once.
        if (g_main_context_is_owner(context)) {
            work();
            return;
        }
        auto function = std::make_unique<std::function<void()>>(std::move(work));
        GSource* source = g_idle_source_new();
        // Ownership of the function passes to the source from here on.
        g_source_set_callback(source, runOnce, function.release(), destroy);
        g_source_attach(source, context);
        // After attaching, the context holds its own reference, so the source lives on until it
        // has run.
        g_source_unref(source);
    };
}

bool GioWorkspace::openURL(const URL& url) {
    GError* error = nullptr;
    bool opened = g_app_info_launch_default_for_uri(url.absoluteString().c_str(), nullptr, &error);
    if (error) {
        Log::line(std::string("Pandrel: cannot open the browser: ") + error->message);
        g_error_free(error);
    }
    return opened;
}

std::vector<std::string> SessionClipboard::helper(const char* waylandDisplay, const char* display) {
    // Wayland wins: with both variables set and wl-copy installed, wl-copy is used; without
    // wl-copy, a non-empty DISPLAY falls back to xclip, then xsel.
    if (waylandDisplay && *waylandDisplay && installed("wl-copy"))
        return {"wl-copy", "--type", "text/plain;charset=utf-8"};
    if (display && *display) {
        if (installed("xclip"))
            return {"xclip", "-selection", "clipboard", "-in"};
        if (installed("xsel"))
            return {"xsel", "--clipboard", "--input"};
    }
    return {};
}

bool SessionClipboard::setString(const std::string& string) {
    auto command = helper(std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"));
    if (command.empty()) {
        Log::line("Pandrel: no clipboard: install wl-clipboard (Wayland) or xclip (X11)");
        return false;
    }
    std::vector<const gchar*> argv;
    for (const auto& a : command)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    // GSubprocess closes every other descriptor in the helper, so that it holds no mount open.
    GError* error = nullptr;
    GSubprocess* helper = g_subprocess_newv(argv.data(),
                                            static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE |
                                                                          G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
                                                                          G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                                            &error);
    // Counts as copied only when the helper started, took all of its input, and exited normally
    // with status 0.
    bool copied = helper &&
                  g_subprocess_communicate_utf8(helper, string.c_str(), nullptr, nullptr, nullptr, &error) &&
                  g_subprocess_get_if_exited(helper) && g_subprocess_get_exit_status(helper) == 0;
    if (error) {
        Log::line(std::string("Pandrel: cannot copy to the clipboard: ") + error->message);
        g_error_free(error);
    }
    if (helper)
        g_object_unref(helper);
    return copied;
}

} // namespace platform::fileproviderd
