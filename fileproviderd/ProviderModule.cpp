/*
 * Loads a provider plug-in with dlopen, finds its entry point, and calls that entry point to make
 * one domain's extension and custom-action objects. named() decides which module to load: the
 * user's module, opened and checked through TrustedFile, or else the built-in one. load() runs
 * after path_ is set, because its error text names path_.
 */
#include "fileproviderd/ProviderModule.h"

#include "platform/log/Log.h"

#include <cstring>
#include <dlfcn.h>
#include <stdexcept>

namespace platform::fileproviderd {

ProviderModule::ProviderModule(const std::filesystem::path& path) : path_(path) {
    load(path);
}

ProviderModule::ProviderModule(TrustedFile file, const std::filesystem::path& path)
    : path_(path), file_(std::move(file)) {
    // The module is loaded through the checked file's descriptor, so the code mapped is the code
    // that was checked, even if the path is replaced afterwards; file_ keeps that descriptor open.
    load(file_->descriptorPath());
}

ProviderModule ProviderModule::named(const std::filesystem::path& path, const std::filesystem::path& built) {
    // The built-in module needs no trust check.
    if (path == built)
        return ProviderModule(built);
    std::string refusal;
    try {
        return ProviderModule(TrustedFile(path), path);
    } catch (const TrustedFile::Refused& e) {
        refusal = e.what();
    }
    // With no built-in module to fall back on, the refusal becomes the error.
    if (built.empty())
        throw std::runtime_error("the module " + path.string() + " is not loaded: " + refusal);
    Log::line("Pandrel: the module " + path.string() + " is not loaded: " + refusal + "; loading " +
              built.string());
    return ProviderModule(built);
}

void ProviderModule::load(const std::filesystem::path& from) {
    // RTLD_NOW resolves every symbol here, so a missing one fails the load instead of a later
    // call; RTLD_LOCAL keeps the module's symbols out of the global namespace.
    void* module = ::dlopen(from.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        throw std::runtime_error(std::string("cannot load the provider: ") + ::dlerror());
    create_ = reinterpret_cast<pandrel_fileprovider_create_fn>(
        ::dlsym(module, platform::fileProviderPluginEntryPoint));
    if (!create_)
        throw std::runtime_error(path_.string() + " is not a provider module");
}

platform::FileProviderPlugin ProviderModule::create(const FileProviderDomain& domain,
                                                    const platform::FileProviderHost& host) const {
    platform::FileProviderPlugin plugin;
    int error = create_(platform::fileProviderPluginVersion, domain.identifier.c_str(),
                        domain.displayName.c_str(), &host, &plugin);
    // A zero return that still leaves either object unset is reported as EINVAL.
    if (error != 0 || !plugin.extension || !plugin.customAction)
        throw std::runtime_error("the provider module made no extension for " + domain.identifier + ": " +
                                 std::strerror(error ? error : EINVAL));
    return plugin;
}

} // namespace platform::fileproviderd
