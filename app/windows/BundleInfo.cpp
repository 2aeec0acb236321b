/*
 * Gives the build's version, build number and product addresses from the PANDREL_ build settings,
 * each kept in a function-local static made on its first call. The two web addresses must parse as
 * absolute http(s) URLs, or that first call throws logic_error naming the setting at fault.
 */
#include "app/windows/BundleInfo.h"

#include "app/windows/BuildSettings.h"

#include <stdexcept>

namespace pandrel {
namespace {

platform::URL buildURL(const char* text, const char* setting) {
    auto url = platform::URL::parseWeb(text);
    if (!url)
        throw std::logic_error(std::string(setting) + " is not an absolute http(s) URL");
    return *url;
}

} // namespace

const BundleInfo::Dictionary& BundleInfo::infoDictionary() {
    static const Dictionary dictionary{{"CFBundleShortVersionString", PANDREL_VERSION},
                                       {"CFBundleVersion", PANDREL_BUILD_NUMBER}};
    return dictionary;
}

const platform::URL& BundleInfo::website() {
    static const platform::URL url = buildURL(PANDREL_WEBSITE, "PANDREL_WEBSITE");
    return url;
}

const std::string& BundleInfo::supportEmail() {
    static const std::string address = PANDREL_SUPPORT_EMAIL;
    return address;
}

const platform::URL& BundleInfo::contactPage() {
    static const platform::URL url = buildURL(PANDREL_CONTACT_PAGE, "PANDREL_CONTACT_PAGE");
    return url;
}

} // namespace pandrel
