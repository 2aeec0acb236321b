/*
 * Provides the shared fixture for the FUSE mount tests, plus helpers to run shell commands, quote
 * paths for sh and poll for a condition. SetUp runs in a fixed order: it skips without FUSE,
 * routes log lines into `logged`, signs in so that `api` exists, makes a scratch folder and fills
 * `settings`, lets the subclass's seed() put items on the service, and only then starts the host
 * so that its first pass sees them. TearDown destroys the host, lazily unmounts anything left
 * mounted, deletes the scratch folder and prints the captured log lines only when the test failed.
 * The service-side helpers walk the service's folder tree by name, upload through a temporary file
 * and poll until an upload's size and bytes match.
 */
#include "tests/fileproviderd/MountedVault.h"

#include "fileproviderd/FuseSession.h"
#include "kit/model/AppConfig.h"
#include "kit/model/SessionStore.h"
#include "platform/fileprovider/FileProviderItemIdentifier.h"
#include "platform/log/Log.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace pandrel::test {

using namespace std::chrono_literals;

// The command is quoted with sh() once more so that it reaches `sh -c` as one argument, and 2>&1
// sends its error text into `output` as well. The status is -1 when popen fails or the process
// ended by a signal.
Shell shell(const std::string& command) {
    Shell result;
    std::string line = "timeout 60 sh -c " + sh(command) + " 2>&1";
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer{};
    std::size_t n;
    // The pipe is read to end of file before pclose, so pclose does not wait on a child that is
    // blocked writing to a full pipe.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), n);
    int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Wraps the path in single quotes and turns each quote inside it into '\'' (close, escaped quote,
// reopen). For example, it's becomes 'it'\''s'.
std::string sh(const std::filesystem::path& path) {
    std::string q = "'";
    for (char c : path.string())
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The condition is tested before the deadline, so it runs at least once even with a zero limit and
// returns true at once without sleeping. It is then retried every 20 ms, and false comes back
// without a final check once the deadline has passed.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Each call is recorded as "copy <text>" or "open <url>" under the mutex, because the host may
// call it from threads other than the test's.
bool LentDesktop::setString(const std::string& text) {
    std::lock_guard lock(mutex);
    recorded.push_back("copy " + text);
    return true;
}

bool LentDesktop::openURL(const platform::URL& url) {
    std::lock_guard lock(mutex);
    recorded.push_back("open " + url.absoluteString());
    return true;
}

// Returns a copy taken under the lock, so the test can inspect it while the host keeps recording.
std::vector<std::string> LentDesktop::calls() {
    std::lock_guard lock(mutex);
    return recorded;
}

// If the test is skipped here, TearDown still runs, finds `scratch` empty and unmounts nothing.
void MountedVault::SetUp() {
    FreshHome::SetUp();
    if (!std::filesystem::exists("/dev/fuse") || shell("command -v fusermount3").status != 0)
        GTEST_SKIP() << "FUSE is not usable here: /dev/fuse or fusermount3 is missing";
    // Host threads log concurrently, so lines are appended under logMutex_. The sink is set before
    // signIn so that every line the test produces is kept.
    platform::Log::setSink([this](const std::string& line) {
        std::lock_guard lock(logMutex_);
        logged.push_back(line);
    });
    platform::Keychain::install(keychain);
    signIn();

    // mkdtemp replaces the X's in place through the writable string buffer. If it fails, the
    // ASSERT returns from SetUp before any host is started.
    std::string pattern = "/tmp/pfm-XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    scratch = pattern;
    mountPoint = scratch / "vault";
    settings.module = PANDREL_FILEPROVIDER_MODULE;
    // Every domain gets the same mount point, read when the host asks rather than copied now.
    settings.mountPoint = [this](const platform::FileProviderDomain&) { return mountPoint; };
    settings.stateFolder = TestHome::root() / "state";
    // Wiping the state folder means no table or staged upload from an earlier test reaches this
    // one.
    std::filesystem::remove_all(settings.stateFolder);
    settings.keychain = keychain;
    settings.pasteboard = desktop;
    settings.workspace = desktop;
    // The short delay lets uploads start quickly; tests that must get past it wait 500 ms.
    settings.uploadDelay = 50ms;
    settings.dataDirs = {};
    seed();
    startHost();
}

// The session is saved with a far-future expiry so that it cannot lapse during a test, and `api`
// is built from the same token for the test's own calls to the service.
void MountedVault::signIn() {
    tovik::AppConfig::setServer(service.url());
    auto token = service.signIn("ada@example.com");
    tovik::SessionStore::save({token, "ada@example.com", "free", platform::Date::distantFuture()});
    api.emplace(service.url(), token);
}

// The host is destroyed before the mount point is touched. A mount it left behind is detached with
// -z, which succeeds even while it is busy, so the scratch folder can be removed. Errors from
// remove_all are ignored rather than thrown during teardown.
void MountedVault::TearDown() {
    stopHost();
    if (!scratch.empty()) {
        if (platform::fileproviderd::FuseSession::isMountPoint(mountPoint))
            shell("fusermount3 -u -z " + sh(mountPoint));
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    }
    // The sink is removed before the lock is taken, so no line is added while the captured lines
    // are printed.
    platform::Log::setSink(nullptr);
    std::lock_guard lock(logMutex_);
    if (HasFailure())
        for (const auto& line : logged)
            std::fprintf(stderr, "logged: %s\n", line.c_str());
}

// Tests call stopHost() first, because the assignment constructs the new host before the old one
// is destroyed.
void MountedVault::startHost() {
    host_ = std::make_unique<platform::fileproviderd::MountHost>(settings);
    host_->apply({{"vault", "Pandrel", true}});
    host_->settle();
    // mount() is null when the host did not mount the domain, and the test then ends here.
    ASSERT_TRUE(mount()) << "the vault was not mounted";
    ASSERT_TRUE(platform::fileproviderd::FuseSession::isMountPoint(mountPoint));
    // The first pass, so that every test starts from a table in step with the service.
    ASSERT_TRUE(eventually([&] { return mount()->workingSet().completedPasses() >= 1; }));
}

void MountedVault::stopHost() {
    host_.reset();
}

// The callback captures `done` by reference, which is sound only because get() blocks until the
// host has answered. A non-null exception fails the test.
void MountedVault::syncNow() {
    std::promise<std::exception_ptr> done;
    host_->signalEnumerator("vault", platform::FileProviderWorkingSetContainerItemIdentifier,
                            [&](std::exception_ptr e) { done.set_value(e); });
    ASSERT_FALSE(done.get_future().get());
    // The pass after both signals, not one that was under way (a retry after a failed pass).
    auto pass = mount()->workingSet().signal();
    ASSERT_TRUE(eventually([&] { return mount()->workingSet().completedPasses() >= pass; }));
    // Flushing the invalidations makes the kernel drop cached entries, so the ls and cat that
    // follow see what the pass changed.
    mount()->invalidator().flush();
}

std::exception_ptr MountedVault::action(const std::string& suffix,
                                        const std::vector<std::filesystem::path>& paths) {
    std::vector<std::string> strings;
    for (const auto& p : paths)
        strings.push_back(p.string());
    // The promise is shared with the callback, which may still run after the 30 s timeout has
    // thrown and this frame is gone.
    auto done = std::make_shared<std::promise<std::exception_ptr>>();
    host_->performAction("com.corvanta.pandrel.action." + suffix, strings,
                         [done](std::exception_ptr e) { done->set_value(e); });
    auto future = done->get_future();
    if (future.wait_for(30s) != std::future_status::ready)
        throw std::runtime_error("the action did not finish");
    return future.get();
}

std::string MountedVault::serviceContents(const std::string& id) {
    auto link = api->downloadLink(id);
    // shell() merges error text into the output, so a failed download returns curl's message
    // rather than an empty string.
    auto out = shell("curl -sS " + sh(link.absoluteString()));
    return out.output;
}

std::optional<tovik::VaultItem> MountedVault::serviceItem(const std::string& path) {
    std::optional<std::string> folder;
    std::filesystem::path p(path);
    for (auto part = p.begin(); part != p.end(); ++part) {
        bool last = std::next(part) == p.end();
        std::optional<tovik::VaultItem> found;
        for (const auto& f : api->folders(folder))
            if (f.name == part->string())
                found = api->item(f.id);
        if (last)
            for (const auto& f : api->files(folder))
                if (f.name == part->string())
                    found = api->item(f.id);
        if (!found)
            return std::nullopt;
        if (last)
            return found;
        folder = found->id;
    }
    // Reached only for an empty path, which has no parts.
    return std::nullopt;
}

std::string MountedVault::upload(const std::string& name, const std::string& bytes,
                                 const std::optional<std::string>& folder) {
    auto file = TestHome::root() / ("upload-" + name);
    // The temporary stream is flushed and closed at the end of this statement, before the upload
    // reads the file.
    std::ofstream(file, std::ios::binary) << bytes;
    auto id = api->uploadToVault(file, name, folder, true, {});
    std::filesystem::remove(file);
    return id;
}

std::optional<tovik::VaultItem> MountedVault::uploaded(const std::string& path, const std::string& contents) {
    std::optional<tovik::VaultItem> item;
    bool found = eventually([&] {
        item = serviceItem(path);
        // The size is compared first, so the download only happens once the item has the expected
        // length. Each poll walks the tree again.
        return item && item->size == static_cast<std::int64_t>(contents.size()) &&
               serviceContents(item->id) == contents;
    });
    // Returns the last item seen only when it matched. An item that never matched comes back as
    // none.
    return found ? item : std::nullopt;
}

bool MountedVault::wasLogged(const std::string& text) {
    // The lock is taken inside each check, so the sink can append lines between polls.
    return eventually([&] {
        std::lock_guard lock(logMutex_);
        return std::any_of(logged.begin(), logged.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    });
}

std::vector<std::string> MountedVault::lines() {
    std::lock_guard lock(logMutex_);
    return logged;
}

bool MountedVault::isLocal(const std::filesystem::path& file) {
    struct stat st {};
    // A file counts as local only when it takes disk blocks. A failed stat and an empty file both
    // give false.
    return ::stat(file.c_str(), &st) == 0 && st.st_blocks > 0;
}

} // namespace pandrel::test
