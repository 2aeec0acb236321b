#pragma once

#include "platform/url/URL.h"

#include <map>
#include <string>

namespace pandrel {

// What the build says about the program, standing in for an application bundle's information
// dictionary, and the product's addresses of the about tab.
struct BundleInfo {
    using Dictionary = std::map<std::string, std::string, std::less<>>;

    // "CFBundleShortVersionString": the project's version; "CFBundleVersion": the build number.
    static const Dictionary& infoDictionary();

    // The product's public web site, its support e-mail address and the maker's contact page.
    static const platform::URL& website();
    static const std::string& supportEmail();
    static const platform::URL& contactPage();
};

} // namespace pandrel
