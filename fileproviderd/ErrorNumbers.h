#pragma once

#include <exception>

namespace platform::fileproviderd {

// The errno a file-system call answers for an error of the provider: its file-provider codes in
// one table, a system error's own number, ENOSPC when the item table's disk is full, EIO for
// anything else (the service's other failures).
int errnoFor(const std::exception_ptr& error);

} // namespace platform::fileproviderd
