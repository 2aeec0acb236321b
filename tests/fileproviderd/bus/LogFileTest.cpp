/*
 * Checks LogFile, which appends timestamped lines to a file in a fresh test home. Each line begins
 * with "YYYY-MM-DD HH:MM:SS ". When the file reaches its size bound it is moved to the same name
 * with ".1" added, and a new file is started. The tests also require the folder and the file to
 * end up private to the user.
 */
#include "fileproviderd/LogFile.h"

#include "tests/support/TestHome.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace pandrel::test {
namespace {

using platform::fileproviderd::LogFile;

// Opened in binary mode so that line endings are read exactly as written.
std::vector<std::string> linesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Gives 43 characters for a one-digit i and 44 for two digits; with the 20-character time and the
// newline, that makes 64 or 65 bytes per line.
std::string numbered(int i) {
    return "Pandrel: upload of file " + std::to_string(i) + ".txt failed: quota";
}

class LogFileTest : public FreshHome {
protected:
    const std::filesystem::path file = LogFile::defaultFile();
    // += adds ".1" to the file name itself, not as a new path component.
    const std::filesystem::path older = std::filesystem::path(file) += ".1";
};

TEST_F(LogFileTest, EachLineKeepsItsTextAfterItsTime) {
    LogFile log(file);
    ASSERT_TRUE(log.append(numbered(1)));
    // Even an empty line gets its time and the space after it.
    ASSERT_TRUE(log.append(""));
    EXPECT_THAT(
        linesOf(file),
        testing::ElementsAre(
            testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} " + numbered(1)),
            testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ")));
}

// At the bound the file moves aside, in place of the one before, and starts afresh: the two hold the
// latest lines, whole and in order, and neither grows past the bound, across runs of the service.
TEST_F(LogFileTest, AtItsBoundTheFileMovesAsideAndStartsAfresh) {
    // At about 65 bytes per line, 300 bytes holds four lines, so 40 lines force several moves.
    constexpr std::uintmax_t bound = 300;
    constexpr int written = 40;
    {
        // The first LogFile is destroyed before the second opens the same file, so the bound must
        // also count what an earlier run left behind.
        LogFile first(file, bound);
        for (int i = 0; i < written / 2; ++i)
            ASSERT_TRUE(first.append(numbered(i)));
    }
    LogFile next(file, bound);
    for (int i = written / 2; i < written; ++i)
        ASSERT_TRUE(next.append(numbered(i)));

    EXPECT_LE(std::filesystem::file_size(file), bound);
    EXPECT_LE(std::filesystem::file_size(older), bound);
    auto kept = linesOf(older);
    auto latest = linesOf(file);
    ASSERT_FALSE(latest.empty());
    kept.insert(kept.end(), latest.begin(), latest.end());
    ASSERT_LT(kept.size(), static_cast<std::size_t>(written));
    for (std::size_t k = 0; k < kept.size(); ++k)
        EXPECT_TRUE(kept[k].ends_with(" " + numbered(written - static_cast<int>(kept.size() - k))))
            << k << ": " << kept[k];
}

// Private whatever the umask and whatever the folder and file were made with.
TEST_F(LogFileTest, TheFileIsTheUsersAloneInAFolderOfTheirsAlone) {
    // Umask 0 would leave new files open to everyone; the old umask is restored before the ASSERT,
    // because a failed ASSERT returns at once and would skip the restore.
    mode_t umask = ::umask(0);
    std::filesystem::create_directories(file.parent_path());
    // The folder and the file start open to all, so LogFile must tighten modes that already exist,
    // not just set them on creation.
    std::filesystem::permissions(file.parent_path(), std::filesystem::perms::all);
    std::ofstream{file} << "from before\n";
    std::filesystem::permissions(file, std::filesystem::perms::all);
    LogFile log(file);
    bool appended = log.append(numbered(1));
    ::umask(umask);
    ASSERT_TRUE(appended);
    EXPECT_EQ(std::filesystem::status(file.parent_path()).permissions(), std::filesystem::perms::owner_all);
    EXPECT_EQ(std::filesystem::status(file).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The earlier content stays, which shows the file is appended to rather than replaced.
    EXPECT_EQ(linesOf(file).front(), "from before");
}

} // namespace
} // namespace pandrel::test
