#pragma once

// devservice for the benchmarks: found beside the benchmark programs (or named by
// PANDREL_DEVSERVICE), started in a child process on a free port, and signed in to.

#include "kit/client/TovikAPI.h"
#include "kit/model/LoginResult.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pandrel::bench {

// The last line of `file` that starts with `prefix`, without it; waits up to ten seconds for it.
inline std::string awaitLine(const std::filesystem::path& file, std::string_view prefix) {
    for (int tries = 0; tries < 1000; ++tries) {
        std::ifstream in(file);
        std::string line, found;
        while (std::getline(in, line))
            if (line.starts_with(prefix))
                found = line.substr(prefix.size());
        if (!found.empty())
            return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("no line " + std::string(prefix) + " in " + file.string());
}

inline std::optional<std::filesystem::path> findDevservice() {
    if (const char* named = std::getenv("PANDREL_DEVSERVICE"))
        return named;
    auto beside = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "devservice" /
                  "devservice";
    if (std::filesystem::exists(beside))
        return beside;
    return std::nullopt;
}

struct Devservice {
    platform::URL server;
    std::optional<std::string> token;

    tovik::TovikAPI api() const { return tovik::TovikAPI(server, token); }
    // "http://127.0.0.1:PORT", for a plain HTTP client.
    std::string origin() const {
        auto text = server.absoluteString();
        text.pop_back(); // the slash after the port
        return text;
    }
};

// Starts devservice with its output in `workDir` and signs in as `email`; `flags` go to its command
// line. `child` is set as soon as the process exists, so that the caller can stop it also when the
// sign-in fails.
inline Devservice startDevservice(const std::filesystem::path& binary, const std::filesystem::path& workDir,
                                  const std::string& email, pid_t& child,
                                  const std::vector<std::string>& flags = {}) {
    const auto out = workDir / "devservice.out", err = workDir / "devservice.err";
    std::vector<std::string> arguments{"devservice", "--port", "0"};
    arguments.insert(arguments.end(), flags.begin(), flags.end());
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    child = ::fork();
    if (child == 0) {
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        ::execv(binary.c_str(), argv.data());
        std::_Exit(127);
    }
    auto server = *platform::URL::parse(awaitLine(out, "devservice: listening on ") + "/");
    tovik::TovikAPI signedOut(server, std::nullopt);
    signedOut.startLogin(email);
    auto token =
        signedOut.verifyLogin(email, awaitLine(err, "devservice: code for " + email + ": "), {}).token;
    return {server, token};
}

// The target `make` builds on devservice (make(binary, child) sets `child` as soon as the process
// exists), when devservice is found and comes up; its process joins `children` either way.
template <class Make>
auto withDevservice(std::vector<pid_t>& children, Make make)
    -> std::optional<decltype(make(std::filesystem::path(), std::declval<pid_t&>()))> {
    auto binary = findDevservice();
    if (!binary)
        return std::nullopt;
    pid_t child = 0;
    std::optional<decltype(make(*binary, child))> target;
    try {
        target = make(*binary, child);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "devservice left out: %s\n", e.what());
    }
    if (child > 0)
        children.push_back(child);
    return target;
}

} // namespace pandrel::bench
