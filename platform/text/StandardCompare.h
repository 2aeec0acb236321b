#pragma once

#include <string_view>

namespace platform::text {

// Orders two names (UTF-8) as the file manager lists them: by the rules of the user's collation
// locale, so letters come first and case and accents only break ties ("apple" < "Äpfel" < "banana"
// in German; Swedish puts "Ä" after "Z"), and runs of digits by their value ("file2" < "file10").
// Names the locale holds equal but that differ in their bytes ("file02" and "file2") still come in
// a fixed order, so only identical names compare equal. Returns <0, 0 or >0.
//
// The locale is the environment's collation locale (LC_ALL, else LC_COLLATE, else LANG; "C",
// "POSIX" and none at all use the Unicode root order), read once per thread: each thread keeps a
// collator of its own, so calls are thread-safe and need no lock.
int standardCompare(std::string_view a, std::string_view b);

} // namespace platform::text
