#pragma once

#include "platform/json/JSONReader.h"

#include <memory>
#include <string_view>

namespace platform {

// JSON text parsed for reading. Parsing checks the whole text: anything that is not JSON, anywhere,
// fails it. Numbers are read as written: integers within 64 bits exactly, anything else as the
// nearest double; a number beyond the range of a double fails the text.
class JSONDocument {
public:
    // Text that is not JSON fails as dataCorrupted, at the top of the document.
    explicit JSONDocument(std::string_view text);
    ~JSONDocument();
    JSONDocument(const JSONDocument&) = delete;
    JSONDocument& operator=(const JSONDocument&) = delete;

    // The top of the document, read by the rules of `decoder`.
    JSONReader root(const JSONDecoder& decoder) const;

private:
    std::unique_ptr<ParsedJSON> parsed_;
};

} // namespace platform
