#pragma once

// What the file system's sources share: the libfuse API at the version we build against, and an
// error that answers a request with an errno.
#define FUSE_USE_VERSION 312
#include <cerrno>
#include <fuse_lowlevel.h>
#include <stdexcept>
#include <string>

namespace platform::fileproviderd {

// Thrown by a handler to answer its request with this errno.
class Errno : public std::runtime_error {
public:
    explicit Errno(int number) : std::runtime_error("errno " + std::to_string(number)), number(number) {}
    const int number;
};

} // namespace platform::fileproviderd
