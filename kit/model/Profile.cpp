/*
 * Derives a display name and initials from one trimmed, non-blank list of the optional names, and
 * decodes profiles with email and tier required.
 */
#include "kit/model/Profile.h"

#include "platform/text/Text.h"

#include <vector>

namespace tovik {
namespace {

// The names that are there and not blank, trimmed, first name first.
std::vector<std::string> nameParts(const Profile& p) {
    std::vector<std::string> parts;
    for (const auto* part : {&p.firstName, &p.lastName}) {
        if (!*part)
            continue;
        // A name of only spaces or tabs trims to empty and is dropped, so "  " counts as no name.
        std::string trimmed = platform::text::trimSpacesAndTabs(**part);
        if (!trimmed.empty())
            parts.push_back(std::move(trimmed));
    }
    return parts;
}

} // namespace

std::optional<std::string> Profile::name() const {
    auto parts = nameParts(*this);
    if (parts.empty())
        return std::nullopt;
    // Joining from the first part avoids a leading or trailing space: "Ana" alone gives "Ana",
    // with "Lee" it gives "Ana Lee".
    std::string joined = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i)
        joined += " " + parts[i];
    return joined;
}

std::string Profile::initials() const {
    std::string letters;
    for (const auto& part : nameParts(*this))
        letters += platform::text::firstGraphemes(part, 1);
    if (letters.empty())
        letters = platform::text::firstGraphemes(email, 1);
    return letters.empty() ? "?" : platform::text::uppercase(letters);
}

Profile Profile::decode(const platform::JSONReader& r) {
    return Profile{r.required<std::string>("email"), r.optional<std::string>("first_name"),
                   r.optional<std::string>("last_name"), r.required<std::string>("tier"),
                   r.optional<platform::Date>("created_at")};
}

} // namespace tovik
