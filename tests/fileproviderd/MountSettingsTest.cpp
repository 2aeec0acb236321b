#include "fileproviderd/MountSettings.h"

#include "fileproviderd/ProviderModule.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Log.h"
#include "tests/support/TestHome.h"

#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace pandrel::test {
namespace {

using platform::FileProviderDomain;
using platform::fileproviderd::MountSettings;
using platform::fileproviderd::ProviderModule;

class MountSettingsTest : public FreshHome {
protected:
    void SetUp() override {
        FreshHome::SetUp();
        platform::Log::setSink([this](const std::string& line) { logged.push_back(line); });
    }
    void TearDown() override { platform::Log::setSink(nullptr); }

    std::vector<std::string> logged;
};

// A domain's display name comes from whichever program added it: its folder in the home folder is
// one a person sees as a folder of its own, never a hidden one, nor one that looks like the home
// folder or its parent. Else the identifier names it; when that cannot either, nothing is mounted.
TEST_F(MountSettingsTest, TheHomeFolderOfADomainIsOneAPersonSees) {
    struct Case {
        FileProviderDomain domain;
        std::optional<std::string> folder; // none: the domain is not mounted
    };
    const std::vector<Case> cases{
        {{"vault", "Pandrel"}, "Pandrel"},
        {{"vault", ""}, "vault"},
        {{"vault", "Work/2026"}, "Work\u22152026"}, // a division slash, as the mount shows items
        {{"vault", "\uFF0E\uFF0E"}, "vault"},       // two full-width full stops
        {{"vault", ".."}, "vault"},
        {{"vault", "."}, "vault"},
        {{"vault", "\u2025"}, "vault"}, // the two-dot leader
        {{"vault", "..."}, "vault"},
        {{"vault", ".ssh"}, "vault"},
        {{"vault", " .config"}, "vault"},
        {{"vault", "\uFF0Econfig"}, "vault"},
        {{"vault", "\u3000"}, "vault"}, // an ideographic space
        // Names that show nothing: zero-width spaces, the braille blank, Hangul fillers, format
        // characters and spaces together.
        {{"vault", "\u200b\u200b"}, "vault"},
        {{"vault", "\u2800"}, "vault"},
        {{"vault", "\u3164"}, "vault"},
        {{"vault", "\u115f\u1160\uffa0"}, "vault"},
        {{"vault", " \u2060\ufeff\u00ad\u180e\u200d "}, "vault"},
        {{"vault", "\u200b.hidden"}, "vault"}, // hidden behind an invisible character
        {{"vault", "\u2800\uff0e\uff0e"}, "vault"},
        {{"vault", "\u202eevil"}, "vault"}, // shown as "live"
        {{"vault", "Pandrel\u200f"}, "vault"},
        {{"vault", "Pan\u2066drel\u2069"}, "vault"},
        {{"vault", "Pandrel Vault"}, "Pandrel Vault"},
        {{"vault", "Vault 日本語"}, "Vault 日本語"},
        {{"\u200b", "\u2800"}, std::nullopt},
        {{".vault", ""}, std::nullopt},
        {{".vault", "\uFF0E\uFF0E"}, std::nullopt},
        {{"\uFF0E", "\uFF0E"}, std::nullopt},
    };
    const auto settings = MountSettings::standard();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.domain.identifier + " \"" + c.domain.displayName + "\"");
        if (c.folder)
            EXPECT_EQ(settings.mountPoint(c.domain), TestHome::root() / *c.folder);
        else
            EXPECT_THROW(settings.mountPoint(c.domain), std::runtime_error);
    }
}

// The plug-in runs as the user, so the setting "module" is obeyed only when nobody else could have
// named it (the settings file is the user's own and writable by nobody else), nor put the module
// there: every folder from "/" down to it, every link on the way and the module itself belong to root
// or the user and nobody else may write to them (a sticky folder aside). Otherwise the build's
// module is loaded, and the refusal logged.
TEST_F(MountSettingsTest, TheModuleSettingNamesOnlyAModuleNobodyElseCouldHaveChanged) {
    const std::filesystem::path built = PANDREL_FILEPROVIDER_MODULE;
    const auto home = TestHome::root();
    const auto above = home / "above";
    const auto folder = above / "modules";
    const auto module = folder / "PandrelFileProvider.so";
    const auto settingsFile = platform::UserDefaults::standard()->file();
    using std::filesystem::perms;
    auto chmod = [](const std::filesystem::path& path, perms mode) {
        std::filesystem::permissions(path, mode, std::filesystem::perm_options::add);
    };
    const auto links = home / "links";
    const auto link = links / "PandrelFileProvider.so";
    auto linkToModule = [&] {
        std::filesystem::create_directory(links);
        std::filesystem::create_symlink(module, link);
    };
    const bool root = ::geteuid() == 0; // may give a folder to another user
    struct Case {
        const char* name;
        std::string named;
        std::function<void()> change;       // once the setting is written
        std::optional<std::string> refusal; // none: the named module is loaded
    };
    std::vector<Case> cases{
        {"the user's own", module, nullptr, std::nullopt},
        {"the settings file writable by others", module, [&] { chmod(settingsFile, perms::others_write); },
         settingsFile.string() + " is writable by others"},
        {"the module writable by the group", module, [&] { chmod(module, perms::group_write); },
         module.string() + " is writable by others"},
        {"its folder writable by others", module, [&] { chmod(folder, perms::others_write); },
         folder.string() + " is writable by others"},
        {"a folder above it writable by others", module, [&] { chmod(above, perms::others_write); },
         above.string() + " is writable by others"},
        {"a folder above it others may write to, but sticky", module,
         [&] { chmod(above, perms::others_write | perms::sticky_bit); }, std::nullopt},
        {"a link to it", link, linkToModule, std::nullopt},
        {"a link to a module in a folder others can write to", link,
         [&] {
             linkToModule();
             chmod(folder, perms::others_write);
         },
         folder.string() + " is writable by others"},
        {"a link in a folder others can write to", link,
         [&] {
             linkToModule();
             chmod(links, perms::others_write);
         },
         links.string() + " is writable by others"},
        {"a relative path", "modules/PandrelFileProvider.so", nullptr, "it is not an absolute path"},
        {"a module that is not there", folder / "missing.so", nullptr, "No such file or directory"},
    };
    if (root)
        cases.push_back({"a folder above it another user's", module,
                         [&] { ASSERT_EQ(::chown(above.c_str(), 65534, 65534), 0); },
                         above.string() + " belongs to another user"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(above);
        std::filesystem::remove_all(links);
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(built, module);
        std::filesystem::permissions(module, perms::owner_all | perms::group_read | perms::group_exec |
                                                 perms::others_read | perms::others_exec);
        platform::UserDefaults::standard()->setObject(c.named, "module");
        if (c.change)
            c.change();
        logged.clear();

        const auto settings = MountSettings::standard();
        const auto loaded = ProviderModule::named(settings.module, settings.builtModule);
        if (!c.refusal) {
            EXPECT_EQ(loaded.file(), c.named);
            EXPECT_THAT(logged, testing::IsEmpty());
            continue;
        }
        EXPECT_EQ(loaded.file(), built);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_THAT(logged[0], testing::StartsWith("Pandrel: the module " + c.named + " "));
        EXPECT_THAT(logged[0], testing::HasSubstr(" is not loaded: "));
        EXPECT_THAT(logged[0], testing::HasSubstr(*c.refusal));
    }
}

// What is loaded is the file that was checked, through its open descriptor: a file put in its place
// afterwards is never loaded.
TEST_F(MountSettingsTest, TheModuleLoadedIsTheFileChecked) {
    const auto folder = TestHome::root() / "modules";
    const auto module = folder / "PandrelFileProvider.so";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(PANDREL_FILEPROVIDER_MODULE, module);
    platform::fileproviderd::TrustedFile checked(module);
    const auto other = folder / "other";
    std::ofstream(other) << "not a module";
    std::filesystem::rename(other, module);
    EXPECT_EQ(ProviderModule(std::move(checked), module).file(), module);
}

} // namespace
} // namespace pandrel::test
