#pragma once

#include "platform/desktop/MainThread.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/desktop/Workspace.h"

#include <string>
#include <vector>

namespace platform::fileproviderd {

// The daemon's main thread is the one that runs GLib's default main context: work posted from
// another thread runs there in an idle callback; on the main thread itself it runs at once.
MainThread::Executor glibMainThread();

// Opens addresses in the user's default application through GIO.
class GioWorkspace : public Workspace {
public:
    bool openURL(const URL& url) override;
};

// The session's clipboard, which a program without windows cannot own itself: the text is handed
// to a small helper that keeps serving it after it is gone, the way command-line programs copy.
// Wayland sessions ($WAYLAND_DISPLAY) use wl-copy (wl-clipboard); X11 sessions ($DISPLAY) use
// xclip, or else xsel. The text goes through the helper's standard input, never its command line.
class SessionClipboard : public Pasteboard {
public:
    // Replacing the text clears the one before; there is nothing to clear on its own.
    void clearContents() override {}
    bool setString(const std::string& string) override;

    // The helper command for the session described by these variables, or empty when none of the
    // helpers is installed.
    static std::vector<std::string> helper(const char* waylandDisplay, const char* display);
};

} // namespace platform::fileproviderd
