#include "kit/client/TovikAPI.h"
#include "platform/core/InternetDate.h"

// The reply decoder lives apart from the transport, so that what only decodes replies (tests,
// fuzzing, benchmarks) does not link the HTTP session.
namespace tovik {

std::optional<platform::Date> TovikAPI::parseDate(std::string_view text) {
    // Of the two forms, only the one with fractional seconds has a dot: one attempt decides.
    bool fraction = text.find('.') != std::string_view::npos;
    return platform::parseInternetDate(text, fraction ? platform::FractionalSeconds::required
                                                      : platform::FractionalSeconds::forbidden);
}

const platform::JSONDecoder& TovikAPI::decoder() {
    static const platform::JSONDecoder shared([](const platform::JSONReader& r) {
        auto text = r.as<std::string_view>();
        if (auto date = parseDate(text))
            return *date;
        r.fail(platform::DecodingError::Kind::dataCorrupted, "bad date " + std::string(text));
    });
    return shared;
}

} // namespace tovik
