#include "platform/core/Directories.h"
#include "platform/defaults/UserDefaults.h"
#include "tests/support/FileModes.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestHome.h"

#include <functional>
#include <map>

namespace platform {
namespace {

using pandrel::test::modeOf;
using pandrel::test::ScopedEnv;
using pandrel::test::TestHome;
using PrivateFilesTest = pandrel::test::FreshHome;

// Under umask 0000 what the programs keep for the user is still the user's alone: the folders they
// make (the XDG base folders that were missing too) 0700, their files 0600; and a folder of theirs
// that an earlier version left open to others is closed at the next write.
TEST_F(PrivateFilesTest, FoldersAndFilesOfTheUserAreTheirsAloneWhateverTheUmask) {
    struct Case {
        const char* name;
        std::map<std::string, std::optional<std::string>> environment; // below the case's home
        std::function<void(const std::filesystem::path& home)> before;
        std::function<void()> write;
        std::map<std::string, std::string> modes; // below the case's home
    };
    auto setting = [] { UserDefaults::suite("group.test")->setObject("https://a.example", "server"); };
    auto container = [] { ASSERT_TRUE(containerForAppGroup("group.test")); };
    const std::vector<Case> cases{
        {"settings, without XDG_CONFIG_HOME",
         {{"XDG_CONFIG_HOME", std::nullopt}},
         nullptr,
         setting,
         {{".config", "0700"}, {".config/pandrel", "0700"}, {".config/pandrel/group.test.json", "0600"}}},
        {"settings, XDG_CONFIG_HOME missing",
         {{"XDG_CONFIG_HOME", "xdg/config"}},
         nullptr,
         setting,
         {{"xdg", "0700"}, {"xdg/config", "0700"}, {"xdg/config/pandrel", "0700"}}},
        {"settings, in a folder an earlier version left open",
         {{"XDG_CONFIG_HOME", std::nullopt}},
         [](const std::filesystem::path& home) {
             std::filesystem::create_directories(home / ".config/pandrel");
             std::filesystem::permissions(home / ".config/pandrel", std::filesystem::perms::all);
         },
         setting,
         {{".config/pandrel", "0700"}, {".config/pandrel/group.test.json", "0600"}}},
        {"app-group container, without XDG_DATA_HOME",
         {{"XDG_DATA_HOME", std::nullopt}},
         nullptr,
         container,
         {{".local", "0700"}, {".local/share", "0700"}, {".local/share/group.test", "0700"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto home = TestHome::root() / "home";
        std::filesystem::remove_all(home);
        std::filesystem::create_directory(home);
        ScopedEnv homeVariable("HOME", home.string());
        std::vector<std::unique_ptr<ScopedEnv>> variables;
        for (const auto& [name, value] : c.environment)
            variables.push_back(std::make_unique<ScopedEnv>(
                name, value ? std::optional<std::string>((home / *value).string()) : std::nullopt));
        if (c.before)
            c.before(home);
        {
            pandrel::test::ScopedUmask umask(0);
            c.write();
        }
        for (const auto& [path, mode] : c.modes)
            EXPECT_EQ(modeOf(home / path), mode) << path;
    }
}

} // namespace
} // namespace platform
