/*
 * Browses a mounted vault through the shell. seed creates a folder holding one small file, an
 * empty folder and a 300 000-byte top-level file. The tests then list, stat and read these from
 * the mount point.
 */
#include "tests/fileproviderd/MountedVault.h"

#include <fstream>
#include <sys/stat.h>

namespace pandrel::test {
namespace {

std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Reads the whole file as raw bytes.
    return {std::istreambuf_iterator<char>(in), {}};
}

class Browse : public MountedVault {
protected:
    void seed() override {
        docs = api->createFolder("Docs", std::nullopt).id;
        api->createFolder("Empty", std::nullopt);
        report = upload("report.txt", "quarterly figures\n", docs);
        hello = upload("hello.txt", std::string(300'000, 'h'), std::nullopt);
    }

    std::string docs, report, hello;
};

TEST_F(Browse, ListsFoldersAndFilesWithTheirSizesAndKinds) {
    auto ls = shell("ls -1 " + sh(mountPoint));
    EXPECT_EQ(ls.status, 0) << ls.output;
    // Entries are listed in name order. A folder stats as a directory of size 0, and ls on a
    // missing name exits with status 2.
    EXPECT_EQ(ls.output, "Docs\nEmpty\nhello.txt\n");
    EXPECT_EQ(shell("ls -1 " + sh(at("Docs"))).output, "report.txt\n");
    auto st = shell("stat -c '%F %s' " + sh(at("hello.txt")) + " " + sh(at("Docs")));
    EXPECT_EQ(st.output, "regular file 300000\ndirectory 0\n");
    EXPECT_EQ(shell("ls " + sh(at("nothing"))).status, 2);
}

TEST_F(Browse, ReadsAnOnlineOnlyFileOnDemand) {
    // hello.txt is not local until read. Reading all of it makes it local.
    EXPECT_FALSE(isLocal(at("hello.txt")));
    auto cat = shell("cat " + sh(at("Docs/report.txt")));
    EXPECT_EQ(cat.status, 0) << cat.output;
    EXPECT_EQ(cat.output, "quarterly figures\n");
    EXPECT_TRUE(read(at("hello.txt")) == std::string(300'000, 'h'));
    EXPECT_TRUE(isLocal(at("hello.txt")));
}

} // namespace
} // namespace pandrel::test
