#pragma once

#include <memory>
#include <string>

namespace platform {

// The desktop's clipboard, as far as a program puts text on it. Use it on the main thread
// (MainThread::run). The hosting program installs the real one.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    virtual void clearContents() = 0;
    // Puts the text on the clipboard as plain text; false when the clipboard refused it.
    virtual bool setString(const std::string& string) = 0;

    // The installed clipboard; with none, one that keeps nothing and refuses every text.
    static std::shared_ptr<Pasteboard> general();
    // nullptr returns to the one that keeps nothing.
    static void install(std::shared_ptr<Pasteboard> pasteboard);
};

} // namespace platform
