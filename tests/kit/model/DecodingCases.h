#pragma once

#include "kit/client/TovikAPI.h"
#include "platform/json/DecodingError.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace pandrel::test {

using Kind = platform::DecodingError::Kind;

// A reply that must not decode: the kind of failure and the keys that lead to the member.
struct Failing {
    std::string json;
    Kind kind;
    std::string path; // keys joined by ".", array elements as "Index N"
};

// Decodes a reply the way the client does, through the reply decoder and its date rule.
template <class T>
T decodeReply(std::string_view json) {
    return tovik::TovikAPI::decoder().decode<T>(json);
}

template <class T>
void expectFailures(const std::vector<Failing>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            decodeReply<T>(c.json);
            ADD_FAILURE() << "decoded";
        } catch (const platform::DecodingError& e) {
            EXPECT_EQ(e.kind(), c.kind) << e.what();
            EXPECT_EQ(e.pathString(), c.path) << e.what();
        }
    }
}

// A date written the way the service writes it.
inline platform::Date date(std::string_view text) {
    return tovik::TovikAPI::parseDate(text).value();
}

template <class T>
void expectSameValue(const T& a, const T& b) {
    EXPECT_TRUE(a == b);
    EXPECT_EQ(std::hash<T>()(a), std::hash<T>()(b));
}

// "é" composed (NFC) and decomposed (NFD): canonically equivalent, different bytes.
inline const std::string composed = "Caf\u00e9";
inline const std::string decomposed = "Cafe\u0301";

} // namespace pandrel::test
