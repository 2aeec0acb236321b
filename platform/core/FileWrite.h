#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace platform {

// Writes every byte, retrying short and interrupted writes; false on any failure.
bool writeAll(int fd, const char* data, std::size_t size);

// Replaces `file` whole: the bytes go to a new temporary file beside it, created with `mode` (so a
// private file is never readable by others, not even for a moment), which is then renamed over
// it. Readers see the old file or the new one, never part of one. With `durable`, the bytes reach
// the disk before the rename. False when any step fails; the temporary file is then removed.
bool replaceFile(const std::filesystem::path& file, std::string_view bytes, mode_t mode, bool durable);

} // namespace platform
