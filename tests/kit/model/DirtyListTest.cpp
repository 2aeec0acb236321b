/*
 * Checks that DirtyList add and take on the shared AppConfig suite neither lose an id nor hand one
 * out twice when two processes use the same key at once. A forked child adds 300 ids one at a time
 * while the parent repeatedly takes and counts them.
 */
#include "kit/model/DirtyList.h"

#include "kit/model/AppConfig.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace tovik {
namespace {

using DirtyListTest = pandrel::test::FreshHome;

// One program marks folders while the other drains the list: every id arrives exactly once.
TEST_F(DirtyListTest, TakingWhileAnotherProgramAddsLosesNothing) {
    constexpr int count = 300;
    const char* key = "sync.dirty";
    pid_t adder = fork();
    ASSERT_GE(adder, 0);
    if (adder == 0) {
        auto suite = AppConfig::shared();
        for (int i = 0; i < count; ++i)
            DirtyList::add(*suite, key, {"id" + std::to_string(i)});
        // _exit skips gtest and static teardown in the child, so only the parent reports results.
        _exit(0);
    }

    std::map<std::string, int> taken;
    auto drain = [&] {
        for (auto& id : DirtyList::take(*AppConfig::shared(), key))
            ++taken[id];
    };
    int status = 0;
    // The parent drains while the child runs; the final drain after exit picks up ids added after
    // the last take.
    while (waitpid(adder, &status, WNOHANG) == 0)
        drain();
    drain();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(taken.size(), static_cast<std::size_t>(count));
    for (const auto& [id, times] : taken)
        EXPECT_EQ(times, 1) << id;
}

} // namespace
} // namespace tovik
