#pragma once

#include <filesystem>
#include <sys/types.h>

namespace platform::fileproviderd {

// Room kept on a disk for writes that must not fail for want of space: a file of its own (0600)
// whose blocks are allocated ahead, given back a piece at a time when the disk is full and taken
// again once the disk has room. Not thread-safe: its owner serializes the calls.
class SpaceReserve {
public:
    static constexpr off_t size = 1 << 20;
    static constexpr off_t piece = size / 4;

    // Opens (or makes) the file and takes what room it can. Throws std::system_error when the file
    // cannot be opened.
    explicit SpaceReserve(const std::filesystem::path& file);
    ~SpaceReserve();
    SpaceReserve(const SpaceReserve&) = delete;
    SpaceReserve& operator=(const SpaceReserve&) = delete;

    // Gives a piece back to the disk; false when nothing is left to give.
    bool giveBack();
    // Takes back what was given when the disk has room; true when the reserve is whole.
    bool refill();
    // Takes back what it can; true while a piece at least is left to give: enough for the few
    // pages of a record.
    bool covers();

private:
    int fd_ = -1;
    off_t held_ = 0;
};

} // namespace platform::fileproviderd
