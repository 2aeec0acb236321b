#pragma once

#include "platform/url/URL.h"

#include <memory>

namespace platform {

// The desktop's way of opening an address in the user's default application (a web address in the
// browser). Use it on the main thread (MainThread::run). The hosting program installs the real one.
class Workspace {
public:
    virtual ~Workspace() = default;

    // Whether the desktop accepted the address.
    virtual bool openURL(const URL& url) = 0;

    // The installed workspace; with none, one that opens nothing and answers false.
    static std::shared_ptr<Workspace> shared();
    // nullptr returns to the one that opens nothing.
    static void install(std::shared_ptr<Workspace> workspace);
};

} // namespace platform
