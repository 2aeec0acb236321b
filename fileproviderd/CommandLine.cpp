/*
 * Parses the arguments of pandrel-fileproviderd into one request and runs it as a client of the
 * service through DBusDomainRegistry. The registry answers through completions; `await` blocks the
 * calling thread on a promise until the completion fires, so `run` reads as plain sequential
 * calls. A failed request prints one line on `err` and exits 1; a usage problem prints the usage
 * and exits 2.
 */
#include "fileproviderd/CommandLine.h"

#include "platform/fileprovider/DBusDomainRegistry.h"
#include "platform/fileprovider/FileProviderError.h"

#include <algorithm>
#include <array>
#include <future>
#include <string_view>

namespace platform::fileproviderd {
namespace {

// The command line takes the short names; the prefix makes the full identifier sent to the
// service.
constexpr std::string_view actionPrefix = "com.corvanta.pandrel.action.";
constexpr std::array<std::string_view, 7> actions{"keep",      "online",  "link",    "invite",
                                                  "webfolder", "webfile", "versions"};

// Waits for the one completion of a request.
std::exception_ptr await(const std::function<void(FileProviderManager::Completion)>& request) {
    // Returns only after `request` has called its completion; a completion that needs this blocked
    // thread to run would wait forever.
    std::promise<std::exception_ptr> done;
    auto result = done.get_future();
    request([&done](std::exception_ptr e) { done.set_value(e); });
    return result.get();
}

std::vector<FileProviderDomain> listDomains(DBusDomainRegistry& registry, std::exception_ptr& error) {
    std::vector<FileProviderDomain> domains;
    error = await([&](FileProviderManager::Completion completion) {
        // `completion` is copied into the callback; `domains` is captured by reference, which
        // holds because `await` does not return before the callback runs.
        registry.getDomains([&, completion](std::vector<FileProviderDomain> listed, std::exception_ptr e) {
            domains = std::move(listed);
            completion(e);
        });
    });
    return domains;
}

std::string describe(const std::exception_ptr& error) {
    // Errors not derived from std::exception get a fixed message.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "The request failed.";
    }
}

// The path made absolute against the working folder, without "." and ".." and a trailing slash.
std::filesystem::path absolute(const std::string& argument) {
    // Example: "docs/./a/../b/" in /home/u normalizes to "/home/u/docs/b/", whose empty filename
    // is dropped to give "/home/u/docs/b". "/" has no relative path and stays as it is.
    auto path = std::filesystem::absolute(argument).lexically_normal();
    if (path.has_relative_path() && !path.has_filename())
        path = path.parent_path();
    return path;
}

} // namespace

const char* CommandLine::usage() {
    return "Usage: pandrel-fileproviderd [COMMAND]\n"
           "Shows the domains of the Pandrel file provider in the file manager.\n"
           "\n"
           "Without a command, runs the service (the session bus starts it when needed).\n"
           "Commands, for the running service:\n"
           "  --list-domains          list the domains: identifier, display name, enabled or disabled\n"
           "  --enable DOMAIN         show the domain again\n"
           "  --disable DOMAIN        stop showing the domain (its location is unmounted)\n"
           "  action ACTION PATH...   run an action on items of a domain; ACTION is one of\n"
           "                          keep, online, link, invite, webfolder, webfile, versions\n"
           "  --help                  show this text\n";
}

CommandLine CommandLine::parse(const std::vector<std::string>& arguments) {
    CommandLine command;
    const auto count = arguments.size();
    // Empty only when there are no arguments, a case handled first below.
    const std::string first = count ? arguments[0] : "";
    // Every usage error returns through here, with the kind and the message set.
    auto usageError = [&](std::string problem) {
        command.kind_ = Kind::usageError;
        command.problem_ = std::move(problem);
        return command;
    };
    if (count == 0) {
        command.kind_ = Kind::serve;
    } else if (first == "--help" || first == "-h" || first == "--list-domains") {
        // --help, -h and --list-domains take nothing after them.
        if (count > 1)
            return usageError(first + " takes no argument");
        command.kind_ = first == "--list-domains" ? Kind::listDomains : Kind::help;
    } else if (first == "--enable" || first == "--disable") {
        if (count != 2)
            return usageError(first + " takes one DOMAIN");
        command.kind_ = first == "--enable" ? Kind::enable : Kind::disable;
        command.domain_ = arguments[1];
    } else if (first == "action") {
        if (count < 3)
            return usageError("action takes an ACTION and at least one PATH");
        // Checked here so an unknown action is a usage error (status 2), not a failed request.
        if (std::ranges::find(actions, arguments[1]) == actions.end())
            return usageError("unknown action \"" + arguments[1] + "\"");
        command.kind_ = Kind::action;
        command.action_ = std::string(actionPrefix) + arguments[1];
        // Every argument after the action is a path.
        command.paths_.assign(arguments.begin() + 2, arguments.end());
    } else {
        return usageError("unknown command \"" + first + "\"");
    }
    return command;
}

int CommandLine::run(std::ostream& out, std::ostream& err, std::optional<std::string> busAddress) const {
    switch (kind_) {
    // A serve command is not run here; its `problem_` is empty, so it prints "nothing to run" with
    // the usage and status 2.
    case Kind::serve:
    case Kind::usageError:
        err << "pandrel-fileproviderd: " << (problem_.empty() ? "nothing to run" : problem_) << "\n\n"
            << usage();
        return 2;
    case Kind::help:
        out << usage();
        return 0;
    default:
        break;
    }
    // Built only for the kinds that talk to the service.
    DBusDomainRegistry registry({}, std::move(busAddress));
    std::exception_ptr error;
    if (kind_ == Kind::listDomains) {
        // The listing's error is reported below, after whatever was printed.
        for (const auto& d : listDomains(registry, error))
            out << d.identifier << '\t' << d.displayName << '\t' << (d.userEnabled ? "enabled" : "disabled")
                << '\n';
    } else if (kind_ == Kind::action) {
        std::vector<std::filesystem::path> paths;
        try {
            // Relative paths are resolved against this process's working folder before they are
            // sent.
            std::ranges::transform(paths_, std::back_inserter(paths), absolute);
        } catch (const std::filesystem::filesystem_error& e) {
            err << "pandrel-fileproviderd: " << e.code().message() << '\n';
            return 1;
        }
        error =
            await([&](auto completion) { registry.performAction(action_, paths, std::move(completion)); });
    } else {
        error = await([&](auto completion) {
            registry.setDomainEnabled(domain_, kind_ == Kind::enable, std::move(completion));
        });
        // Not found: say whether the service lacks the domain or did not answer at all.
        if (auto failure = FileProviderError::from(error);
            failure && failure->is(FileProviderError::Code::providerNotFound)) {
            std::exception_ptr listError;
            listDomains(registry, listError);
            if (!listError) {
                err << "pandrel-fileproviderd: there is no domain \"" << domain_ << "\"\n";
                return 1;
            }
        }
    }
    // Reached by every request kind whose error was not already reported above.
    if (error) {
        err << "pandrel-fileproviderd: " << describe(error) << '\n';
        return 1;
    }
    return 0;
}

} // namespace platform::fileproviderd
