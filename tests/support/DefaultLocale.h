#pragma once

#include <memory>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace pandrel::test {

// Sets ICU's default locale, and UTC as its default time zone, for the life of the object, so that
// formatted text does not depend on the machine.
class DefaultLocale {
public:
    explicit DefaultLocale(const char* name)
        : locale_(icu::Locale::getDefault()), zone_(icu::TimeZone::createDefault()) {
        set(icu::Locale(name));
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
    }
    ~DefaultLocale() {
        set(locale_);
        icu::TimeZone::adoptDefault(zone_.release());
    }
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;

private:
    static void set(const icu::Locale& locale) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(locale, status);
    }

    icu::Locale locale_;
    std::unique_ptr<icu::TimeZone> zone_;
};

} // namespace pandrel::test
