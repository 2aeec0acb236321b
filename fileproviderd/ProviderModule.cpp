#include "fileproviderd/ProviderModule.h"

#include <cstring>
#include <dlfcn.h>
#include <stdexcept>

namespace platform::fileproviderd {

ProviderModule::ProviderModule(const std::filesystem::path& path) {
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        throw std::runtime_error(std::string("cannot load the provider: ") + ::dlerror());
    create_ = reinterpret_cast<pandrel_fileprovider_create_fn>(
        ::dlsym(module, platform::fileProviderPluginEntryPoint));
    if (!create_)
        throw std::runtime_error(path.string() + " is not a provider module");
}

platform::FileProviderPlugin ProviderModule::create(const FileProviderDomain& domain,
                                                    const platform::FileProviderHost& host) const {
    platform::FileProviderPlugin plugin;
    int error = create_(platform::fileProviderPluginVersion, domain.identifier.c_str(),
                        domain.displayName.c_str(), &host, &plugin);
    if (error != 0 || !plugin.extension || !plugin.customAction)
        throw std::runtime_error("the provider module made no extension for " + domain.identifier + ": " +
                                 std::strerror(error ? error : EINVAL));
    return plugin;
}

} // namespace platform::fileproviderd
