/*
 * Turns the command-line arguments into Options, one flag at a time, and supplies the usage text.
 * A flag that takes a value consumes the argument after it. Numeric values go through a strict
 * range check. An unknown flag, a missing value or a bad number throws std::invalid_argument with
 * a message naming the flag. Flags left out keep the struct's defaults.
 */
#include "devservice/Options.h"

#include <charconv>
#include <limits>
#include <stdexcept>

namespace pandrel::devservice {
namespace {

// Accepts only text that parses whole as a base-ten integer within [low, high]. "80x" fails
// because end stops short of the text's end, "-1" fails a port's low bound of 0, and a value too
// big for int64 fails through the error from_chars reports.
std::int64_t number(const std::string& flag, const std::string& text, std::int64_t low, std::int64_t high) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        throw std::invalid_argument(flag + " needs a number from " + std::to_string(low) + " to " +
                                    std::to_string(high) + ", not \"" + text + "\"");
    return value;
}

} // namespace

Options Options::parse(const std::vector<std::string>& arguments) {
    Options options;
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& flag = arguments[i];
        // Advances i past the value it returns, so the loop's own ++i lands on the next flag. A
        // value-taking flag given as the last argument throws here instead of reading past the
        // end.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size())
                throw std::invalid_argument(flag + " needs a value");
            return arguments[++i];
        };
        // A repeated flag overwrites the earlier value, except --2fa, whose addresses collect in a
        // set where a duplicate counts once. --token-ttl is capped at 100 years of seconds,
        // 3153600000.
        if (flag == "--port")
            options.port = static_cast<int>(number(flag, value(), 0, 65535));
        else if (flag == "--host")
            options.host = value();
        else if (flag == "--data")
            options.data = value();
        else if (flag == "--2fa")
            options.twoFactor.insert(value());
        else if (flag == "--quota")
            options.quota = number(flag, value(), 0, most);
        else if (flag == "--token-ttl")
            options.tokenSeconds = number(flag, value(), 1, 100LL * 365 * 86400);
        else if (flag == "--seed")
            options.seed = true;
        else if (flag == "--help" || flag == "-h")
            options.help = true;
        else
            throw std::invalid_argument("unknown option " + flag);
    }
    return options;
}

const char* Options::usage() {
    return "usage: devservice [--port N] [--host ADDRESS] [--data DIR] [--2fa EMAIL]... [--quota BYTES]\n"
           "                  [--token-ttl SECONDS] [--seed]\n"
           "  --port N            port to listen on; 0 (the default) picks a free one\n"
           "  --host ADDRESS      address to bind (default 127.0.0.1)\n"
           "  --data DIR          keep state and file contents in DIR (default: memory and a temporary "
           "folder)\n"
           "  --2fa EMAIL         this account must give a second factor at sign-in (repeatable)\n"
           "  --quota BYTES       storage limit of each account (default: none)\n"
           "  --token-ttl SECONDS lifetime of sign-in tokens (default 30 days)\n"
           "  --seed              create the demo account a@example.com with a few folders and files\n";
}

} // namespace pandrel::devservice
