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
