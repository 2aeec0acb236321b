/*
 * Orders UTF-8 names with an ICU collator built from the environment's collation locale, with
 * numeric ordering and normalization switched on. Each thread builds its own collator on first use
 * and keeps it for the thread's life. When no collator could be made, or the collator calls two
 * names equal, the byte order of the names decides.
 */
#include "platform/text/StandardCompare.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <unicode/coll.h>
#include <unicode/locid.h>

namespace platform::text {
namespace {

// The collation locale as POSIX resolves it, in ICU's spelling: "de_DE.UTF-8@euro" gives "de_DE".
icu::Locale environmentLocale() {
    for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0')
            continue;
        // The name is cut at the first "." or "@", so "de_DE.UTF-8@euro" becomes "de_DE"; with
        // neither present, find_first_of gives npos and the whole value is kept.
        std::string name(std::string_view(value).substr(0, std::string_view(value).find_first_of(".@")));
        // A break, not a continue: a set "C" in LC_ALL outranks LANG, so the root order is used
        // rather than the next variable.
        if (name.empty() || name == "C" || name == "POSIX")
            break;
        return icu::Locale(name.c_str());
    }
    return icu::Locale::getRoot();
}

std::unique_ptr<icu::Collator> makeCollator() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(environmentLocale(), status));
    if (U_FAILURE(status))
        return nullptr;
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    // Names from the service and the disk come composed or decomposed; both must sort alike.
    collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
    // The status carries over both setAttribute calls, so a failure in either gives no collator.
    return U_SUCCESS(status) ? std::move(collator) : nullptr;
}

const icu::Collator* threadCollator() {
    // Built once per thread on first call; a null result stays null for that thread and is never
    // retried.
    thread_local const std::unique_ptr<icu::Collator> collator = makeCollator();
    return collator.get();
}

icu::StringPiece piece(std::string_view s) {
    return icu::StringPiece(s.data(), static_cast<int32_t>(s.size()));
}

} // namespace

int standardCompare(std::string_view a, std::string_view b) {
    if (const icu::Collator* collator = threadCollator()) {
        UErrorCode status = U_ZERO_ERROR;
        UCollationResult order = collator->compareUTF8(piece(a), piece(b), status);
        // A tie or a failure falls through to the byte compare, which keeps "file02" and "file2"
        // apart.
        if (U_SUCCESS(status) && order != UCOL_EQUAL)
            return order;
    }
    return a.compare(b);
}

} // namespace platform::text
