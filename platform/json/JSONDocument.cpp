#include "platform/json/JSONDocument.h"

#include "platform/json/ParsedJSON.h"

#include <charconv>
#include <new>
#include <optional>

namespace platform {
namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// A parser keeps its buffers, sized to the largest text it has read, for the next document of its
// thread: most replies are small and then cost no allocation. One that has read a large text is let
// go rather than hold that memory for the thread's life.
constexpr std::size_t keptCapacity = 1 << 20; // bytes of text
constexpr std::size_t keptParsers = 2;        // a document decoded while another is open takes a second

std::vector<std::unique_ptr<ParsedJSON>>& spareParsers() {
    thread_local std::vector<std::unique_ptr<ParsedJSON>> spare = [] {
        std::vector<std::unique_ptr<ParsedJSON>> v;
        v.reserve(keptParsers);
        return v;
    }();
    return spare;
}

std::unique_ptr<ParsedJSON> takeParser() {
    auto& spare = spareParsers();
    if (spare.empty())
        return std::make_unique<ParsedJSON>();
    auto parsed = std::move(spare.back());
    spare.pop_back();
    return parsed;
}

void recycle(std::unique_ptr<ParsedJSON> parsed) {
    auto& spare = spareParsers();
    if (spare.size() < keptParsers && parsed->parser.capacity() <= keptCapacity &&
        parsed->document.capacity() <= keptCapacity) {
        parsed->bigIntegers.clear();
        parsed->bigIntegerTexts.clear();
        parsed->listedObject = 0;
        spare.push_back(std::move(parsed));
    }
}

// The text with every integer beyond 64 bits spelled as a fraction ("…7" as "…7.0"), and for each
// its place among all the numbers of the text and its spelling as written.
struct Respelled {
    std::string text;
    std::vector<std::size_t> ordinals;
    std::vector<std::string> spellings;
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isNumberPart(char c) {
    return isDigit(c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

// Past the string whose opening quote is at text[i].
std::size_t afterString(std::string_view text, std::size_t i) {
    for (++i; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i + 1;
    }
    return text.size();
}

bool fitsIn64Bits(std::string_view integer) {
    const char* end = integer.data() + integer.size();
    if (integer.front() == '-') {
        std::int64_t value = 0;
        return std::from_chars(integer.data(), end, value).ec == std::errc();
    }
    std::uint64_t value = 0;
    return std::from_chars(integer.data(), end, value).ec == std::errc();
}

// Only in valid JSON does every token outside strings that starts with a digit or a minus make one
// number on the tape; in any other text the parser fails whatever this does.
std::optional<Respelled> respellBigIntegers(std::string_view text) {
    Respelled out;
    std::size_t numbers = 0;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '"') {
            i = afterString(text, i);
            continue;
        }
        if (c != '-' && !isDigit(c)) {
            ++i;
            continue;
        }
        std::size_t start = i;
        i += c == '-';
        std::size_t digits = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        bool integer =
            i > digits && (i == text.size() || (text[i] != '.' && text[i] != 'e' && text[i] != 'E'));
        std::string_view number = text.substr(start, i - start);
        if (integer && !fitsIn64Bits(number)) {
            out.text.append(text.substr(copied, i - copied)).append(".0");
            copied = i;
            out.ordinals.push_back(numbers);
            out.spellings.emplace_back(number);
        }
        ++numbers;
        while (i < text.size() && isNumberPart(text[i]))
            ++i;
    }
    if (out.ordinals.empty())
        return std::nullopt;
    out.text.append(text.substr(copied));
    return out;
}

// Finds the respelled integers on the tape: numbers stand on it in the order of the text.
void markBigIntegers(ParsedJSON& parsed, Respelled& respelled) {
    using Type = simdjson::internal::tape_type;
    std::uint32_t end = parsed.at(0).matching_brace_index(); // the root holds the place after the document
    std::size_t number = 0;
    std::size_t next = 0;
    for (std::uint32_t i = 1; i < end && next < respelled.ordinals.size();) {
        Type type = parsed.at(i).tape_ref_type();
        if (type != Type::INT64 && type != Type::UINT64 && type != Type::DOUBLE) {
            ++i;
            continue;
        }
        if (number++ == respelled.ordinals[next]) {
            parsed.bigIntegers.push_back(i);
            parsed.bigIntegerTexts.push_back(std::move(respelled.spellings[next++]));
        }
        i += 2;
    }
}

[[noreturn]] void failParsing(simdjson::error_code error) {
    if (error == simdjson::MEMALLOC)
        throw std::bad_alloc();
    throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                        std::string("The given data was not valid JSON. ") + simdjson::error_message(error));
}

// The parser reads most documents in one pass. Two kinds of valid JSON it refuses take a second:
// nesting deeper than its default limit, and integers beyond 64 bits.
void parse(ParsedJSON& parsed, std::string_view text) {
    if (text.starts_with(byteOrderMark))
        text.remove_prefix(byteOrderMark.size());
    simdjson::dom::parser* parser = &parsed.parser;
    std::optional<simdjson::dom::parser> deep;
    std::optional<Respelled> respelled;
    bool triedRespelling = false;
    std::string_view input = text;
    for (;;) {
        auto error = parser->parse_into_document(parsed.document, input.data(), input.size()).error();
        if (!error)
            break;
        if (error == simdjson::DEPTH_ERROR && !deep) {
            // Valid JSON nests at most one level for every two bytes.
            deep.emplace();
            if (auto e = deep->allocate(input.size(), input.size() / 2 + 1))
                failParsing(e);
            parser = &*deep;
        } else if (!triedRespelling) {
            triedRespelling = true;
            respelled = respellBigIntegers(text);
            if (!respelled)
                failParsing(error);
            input = respelled->text;
        } else {
            failParsing(error);
        }
    }
    if (respelled)
        markBigIntegers(parsed, *respelled);
}

} // namespace

JSONDocument::JSONDocument(std::string_view text) : parsed_(takeParser()) {
    try {
        parse(*parsed_, text);
    } catch (...) {
        recycle(std::move(parsed_));
        throw;
    }
}

JSONDocument::~JSONDocument() {
    if (parsed_)
        recycle(std::move(parsed_));
}

JSONReader JSONDocument::root(const JSONDecoder& decoder) const {
    return JSONReader(*parsed_, 1, nullptr, {}, JSONReader::noElement, decoder);
}

} // namespace platform
