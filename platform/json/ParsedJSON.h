#pragma once

// Private to platform/json: the parsed form of a document behind JSONDocument and JSONReader.

#include <algorithm>
#include <cstdint>
#include <simdjson.h>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A document as simdjson's DOM parser leaves it: one tape of 64-bit words, each value in document
// order (a type in the top byte; numbers take a second word; an array or object holds the place
// after its end), and a buffer of the unescaped strings.
struct ParsedJSON {
    simdjson::dom::parser parser;
    simdjson::dom::document document;

    // Integers beyond 64 bits, which the parser refuses: the text is parsed again with each spelled
    // as a fraction, so that it stands on the tape as the nearest double, as any fraction does.
    // Their places on the tape (ascending) and their text as written.
    std::vector<std::uint32_t> bigIntegers;
    std::vector<std::string> bigIntegerTexts;

    // One member of an object: its key and the place of its value.
    struct Member {
        const char* key;
        std::uint32_t length;
        std::uint32_t value;
    };
    // The members of the object last looked into, in the order of the text. Records look up every
    // member they know in turn: listing them once makes each look-up a short scan.
    mutable std::uint32_t listedObject = 0;
    mutable std::vector<Member> listedMembers;

    simdjson::internal::tape_ref at(std::uint32_t place) const { return {&document, place}; }

    // The text of the integer beyond 64 bits at this place, or nullptr when there is none.
    const std::string* bigInteger(std::uint32_t place) const {
        auto it = std::lower_bound(bigIntegers.begin(), bigIntegers.end(), place);
        if (it == bigIntegers.end() || *it != place)
            return nullptr;
        return &bigIntegerTexts[static_cast<std::size_t>(it - bigIntegers.begin())];
    }
};

} // namespace platform
