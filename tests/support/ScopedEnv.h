#pragma once

#include <optional>
#include <string>

namespace pandrel::test {

// Sets an environment variable (or, given nullopt, removes it) until the end of the scope, then
// puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    static void put(const std::string& name, const std::optional<std::string>& value);

    std::string name_;
    std::optional<std::string> saved_;
};

} // namespace pandrel::test
