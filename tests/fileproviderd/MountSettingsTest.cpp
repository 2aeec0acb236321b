#include "fileproviderd/MountSettings.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/log/Log.h"
#include "tests/support/TestHome.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace pandrel::test {
namespace {

using platform::FileProviderDomain;
using platform::fileproviderd::MountSettings;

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
// put the module there or named it: the module, its folder and the settings file are the user's own
// and writable by nobody else. Otherwise the build's module is loaded, and the refusal logged.
TEST_F(MountSettingsTest, TheModuleSettingNamesOnlyAModuleNobodyElseCouldHaveChanged) {
    const std::filesystem::path built = PANDREL_FILEPROVIDER_MODULE;
    const auto home = TestHome::root();
    const auto folder = home / "modules";
    const auto module = folder / "PandrelFileProvider.so";
    const auto settingsFile = platform::UserDefaults::standard()->file();
    using std::filesystem::perms;
    auto chmod = [](const std::filesystem::path& path, perms mode) {
        std::filesystem::permissions(path, mode, std::filesystem::perm_options::add);
    };
    const auto link = home / "links/PandrelFileProvider.so";
    struct Case {
        const char* name;
        std::string named;
        std::function<void()> change;       // once the setting is written
        std::optional<std::string> refusal; // none: the named module is loaded
    };
    const std::vector<Case> cases{
        {"the user's own", module, nullptr, std::nullopt},
        {"the settings file writable by others", module, [&] { chmod(settingsFile, perms::others_write); },
         settingsFile.string() + " is writable by others"},
        {"the module writable by the group", module, [&] { chmod(module, perms::group_write); },
         module.string() + " is writable by others"},
        {"its folder writable by others", module, [&] { chmod(folder, perms::others_write); },
         folder.string() + " is writable by others"},
        {"a link to a module in a folder others can write to", link,
         [&] {
             std::filesystem::create_directory(link.parent_path());
             std::filesystem::create_symlink(module, link);
             chmod(folder, perms::others_write);
         },
         folder.string() + " is writable by others"},
        {"a relative path", "modules/PandrelFileProvider.so", nullptr, "it is not an absolute path"},
        {"a module that is not there", folder / "missing.so", nullptr, "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        std::filesystem::remove_all(link.parent_path());
        std::filesystem::create_directory(folder);
        std::filesystem::copy_file(built, module);
        std::filesystem::permissions(module, perms::owner_all | perms::group_read | perms::group_exec |
                                                 perms::others_read | perms::others_exec);
        platform::UserDefaults::standard()->setObject(c.named, "module");
        if (c.change)
            c.change();
        logged.clear();

        const auto settings = MountSettings::standard();
        if (!c.refusal) {
            EXPECT_EQ(settings.module, module);
            EXPECT_THAT(logged, testing::IsEmpty());
            continue;
        }
        EXPECT_EQ(settings.module, built);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_THAT(logged[0], testing::StartsWith("Pandrel: the module " + c.named + " named in " +
                                                   settingsFile.string() + " is not loaded: "));
        EXPECT_THAT(logged[0], testing::HasSubstr(*c.refusal));
    }
}

} // namespace
} // namespace pandrel::test
