/*
 * Keeps the domain list as JSON of the form {"domains": [{identifier, displayName, userEnabled},
 * ...]}. Each change copies domains_, edits the copy and hands it to replace, which writes the
 * file first and only then adopts the copy, so memory never runs ahead of the file. A list equal
 * to the current one is not written at all.
 */
#include "fileproviderd/DomainList.h"

#include "platform/core/Directories.h"
#include "platform/core/FileWrite.h"
#include "platform/core/PrivateFiles.h"
#include "platform/fileprovider/FileProviderError.h"
#include "platform/log/Log.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace platform::fileproviderd {
namespace {

// Counted in bytes, not characters.
constexpr std::size_t maxIdentifierBytes = 255; // one file name

std::vector<FileProviderDomain> parse(const std::string& text) {
    // Malformed JSON, a missing key or a wrong type throws a std::exception here, which the
    // constructor catches.
    auto document = nlohmann::json::parse(text);
    std::vector<FileProviderDomain> domains;
    for (const auto& entry : document.at("domains")) {
        FileProviderDomain domain{entry.at("identifier").get<std::string>(),
                                  entry.at("displayName").get<std::string>(),
                                  entry.at("userEnabled").get<bool>()};
        // One bad identifier rejects the whole file, not just that entry.
        if (!DomainList::isValidIdentifier(domain.identifier))
            throw std::runtime_error("invalid domain identifier");
        domains.push_back(std::move(domain));
    }
    return domains;
}

std::string serialize(const std::vector<FileProviderDomain>& domains) {
    auto list = nlohmann::ordered_json::array();
    for (const auto& d : domains)
        list.push_back(
            {{"identifier", d.identifier}, {"displayName", d.displayName}, {"userEnabled", d.userEnabled}});
    // ordered_json keeps the keys in the order written here; dump(2) indents by two spaces.
    return nlohmann::ordered_json{{"domains", list}}.dump(2) + "\n";
}

} // namespace

DomainList::DomainList(std::filesystem::path file) : file_(std::move(file)) {
    std::ifstream in(file_, std::ios::binary);
    // A missing or unopenable file is an empty list and is not logged.
    if (!in)
        return;
    std::ostringstream text;
    text << in.rdbuf();
    try {
        domains_ = parse(text.str());
    } catch (const std::exception& e) {
        // The list stays empty; the file is left as it is until the next change writes a new one
        // over it.
        Log::line("pandrel-fileproviderd: ignoring " + file_.string() + ": " + e.what());
    }
}

std::filesystem::path DomainList::defaultFile() {
    return stateDirectory() / "pandrel-fileproviderd" / "domains.json";
}

bool DomainList::isValidIdentifier(std::string_view identifier) {
    // For example "a/b", ".." and a 256-byte name are refused; "a.b" is accepted.
    return !identifier.empty() && identifier.size() <= maxIdentifierBytes && identifier != "." &&
           identifier != ".." && identifier.find('/') == std::string_view::npos &&
           identifier.find('\0') == std::string_view::npos;
}

const FileProviderDomain* DomainList::find(std::string_view identifier) const {
    auto it = std::ranges::find(domains_, identifier, &FileProviderDomain::identifier);
    return it == domains_.end() ? nullptr : &*it;
}

bool DomainList::add(const std::string& identifier, const std::string& displayName) {
    auto next = domains_;
    auto it = std::ranges::find(next, identifier, &FileProviderDomain::identifier);
    if (it == next.end())
        next.push_back({identifier, displayName, true});
    else
        it->displayName = displayName;
    return replace(std::move(next));
}

bool DomainList::remove(std::string_view identifier) {
    auto next = domains_;
    // An unknown identifier leaves next equal to domains_, so replace returns false and writes
    // nothing.
    std::erase_if(next, [&](const FileProviderDomain& d) { return d.identifier == identifier; });
    return replace(std::move(next));
}

bool DomainList::setEnabled(std::string_view identifier, bool enabled) {
    auto next = domains_;
    auto it = std::ranges::find(next, identifier, &FileProviderDomain::identifier);
    if (it == next.end())
        throw FileProviderError(FileProviderError::Code::providerNotFound);
    it->userEnabled = enabled;
    return replace(std::move(next));
}

bool DomainList::replace(std::vector<FileProviderDomain> next) {
    // For example, adding a known domain under its current display name changes nothing and
    // returns false.
    if (next == domains_)
        return false;
    try {
        // A folder that cannot be made is not an error of its own here.
        PrivateFiles::makeFolder(file_.parent_path());
    } catch (const std::system_error&) {
        // replaceFile fails below and says so.
    }
    if (!replaceFile(file_, serialize(next), 0600, false)) {
        Log::line("pandrel-fileproviderd: cannot write " + file_.string());
        throw FileProviderError(FileProviderError::Code::cannotSynchronize);
    }
    // Reached only after a successful write, so a failed write leaves the list unchanged.
    domains_ = std::move(next);
    return true;
}

} // namespace platform::fileproviderd
