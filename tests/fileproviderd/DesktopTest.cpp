/*
 * Covers the desktop-side helpers. errnoFor turns provider errors into errno values, and
 * Thumbnailers recognises thumbnail-making processes by command line. SessionClipboard hands text
 * to wl-copy or xclip according to the session, and glibMainThread runs work on the default GLib
 * main context. The clipboard tests put stub helpers first on PATH, or start a private Xvfb, to
 * see what was copied.
 */
#include "fileproviderd/DesktopServices.h"
#include "fileproviderd/ErrorNumbers.h"
#include "fileproviderd/Thumbnailers.h"
#include "platform/fileprovider/FileProviderError.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestHome.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace pandrel::test {
namespace {

using platform::FileProviderError;
using Code = FileProviderError::Code;
using namespace platform::fileproviderd;

TEST(ErrorNumbersTest, EachProviderErrorHasItsErrno) {
    // Each code in the table maps to one errno; featureUnsupported, userCancelled and
    // invalidFileName are checked after it.
    const std::pair<Code, int> table[] = {
        {Code::notAuthenticated, EACCES},     {Code::filenameCollision, EEXIST},
        {Code::insufficientQuota, EDQUOT},    {Code::serverUnreachable, ENETUNREACH},
        {Code::noSuchItem, ENOENT},           {Code::excludedFromSync, EPERM},
        {Code::directoryNotEmpty, ENOTEMPTY}, {Code::cannotSynchronize, EIO},
    };
    for (auto [code, number] : table)
        EXPECT_EQ(errnoFor(std::make_exception_ptr(FileProviderError(code))), number)
            << static_cast<int>(code);
    EXPECT_EQ(errnoFor(std::make_exception_ptr(FileProviderError::featureUnsupported())), ENOTSUP);
    EXPECT_EQ(errnoFor(std::make_exception_ptr(FileProviderError::userCancelled())), ECANCELED);
    EXPECT_EQ(errnoFor(std::make_exception_ptr(FileProviderError::invalidFileName())), EINVAL);
    // A system_error keeps its own errno. Any other exception gives EIO.
    EXPECT_EQ(errnoFor(std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category()))), ENOSPC);
    EXPECT_EQ(errnoFor(std::make_exception_ptr(std::runtime_error("Something went wrong (500)."))), EIO);
}

TEST(ThumbnailersTest, KnowsTheThumbnailMakersByTheirCommandLines) {
    auto dir = TestHome::root() / "share";
    std::filesystem::create_directories(dir / "thumbnailers");
    std::ofstream(dir / "thumbnailers" / "office.thumbnailer")
        << "[Thumbnailer Entry]\nTryExec=gsf-office-thumbnailer\nExec=/opt/bin/odt-thumbs -i %i -o %o\n";
    std::ofstream(dir / "thumbnailers" / "convert.thumbnailer")
        << "[Thumbnailer Entry]\nExec=convert %i %o\n";
    // Entries in the given data directory's thumbnailers folder are read by this constructor.
    Thumbnailers thumbnailers({dir.string()});

    // The program in odt-thumbs' Exec line is recognised at its full path, while convert, also
    // named in an entry, is not. A kioslave5 running thumbnail.so counts, kioworker with file.so
    // does not, and an empty command line never does.
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"/usr/bin/gdk-pixbuf-thumbnailer", "-s", "256", "in", "out"}, true},
        {{"totem-video-thumbnailer", "in"}, true},
        {{"/usr/libexec/tumblerd"}, true},
        {{"/opt/bin/odt-thumbs", "-i", "in"}, true},
        {{"/usr/lib/x86_64-linux-gnu/libexec/kf5/kioslave5", "/usr/lib/kf5/kio/thumbnail.so", "thumbnail",
          "local:/x"},
         true},
        {{"kioworker", "/usr/lib/kf6/kio/file.so", "file"}, false},
        {{"convert", "in", "out"}, false},
        {{"cat", "report.txt"}, false},
        {{}, false},
    };
    for (const auto& [commandLine, expected] : cases)
        EXPECT_EQ(thumbnailers.isThumbnailer(commandLine), expected)
            << (commandLine.empty() ? "" : commandLine[0]);
    // The overload taking a process id finds that the test process itself is no thumbnailer.
    EXPECT_FALSE(thumbnailers.isThumbnailer(::getpid()));
}

TEST(SessionClipboardTest, HandsTheTextToTheSessionsHelper) {
    auto bin = TestHome::root() / "clipboard-bin";
    std::filesystem::create_directories(bin);
    for (const char* name : {"wl-copy", "xclip"}) {
        // Each stub writes its stdin to <name>.got and its arguments to <name>.args, beside
        // itself.
        std::ofstream(bin / name) << "#!/bin/sh\ncat > \"$0.got\"\necho \"$@\" > \"$0.args\"\n";
        std::filesystem::permissions(bin / name, std::filesystem::perms::owner_all);
    }
    ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");
    // A Wayland display picks wl-copy. An X display alone picks xclip. Empty strings count as
    // absent, giving no helper.
    EXPECT_EQ(SessionClipboard::helper("wayland-0", ":0").front(), "wl-copy");
    EXPECT_EQ(SessionClipboard::helper(nullptr, ":0").front(), "xclip");
    EXPECT_EQ(SessionClipboard::helper("", ""), std::vector<std::string>{});

    ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
    SessionClipboard clipboard;
    // The quote and $(x) arrive byte for byte, so nothing interpreted the text on its way to the
    // helper.
    ASSERT_TRUE(clipboard.setString("https://example.com/s/ab'c $(x)"));
    std::ifstream got(bin / "wl-copy.got");
    std::string text((std::istreambuf_iterator<char>(got)), {});
    EXPECT_EQ(text, "https://example.com/s/ab'c $(x)");
}

TEST(GlibMainThreadTest, RunsWorkOnTheThreadOfTheDefaultMainContext) {
    auto executor = glibMainThread();
    GMainContext* context = g_main_context_default();
    // This thread must own the default context for the executor to treat it as the main thread.
    ASSERT_TRUE(g_main_context_acquire(context));
    std::atomic<bool> done = false;
    std::thread::id ranOn;
    std::thread other([&] {
        executor([&] {
            ranOn = std::this_thread::get_id();
            done = true;
        });
    });
    other.join();
    // Work posted from another thread does not run until the main context is iterated.
    EXPECT_FALSE(done); // posted, not run on the caller
    while (!done)
        g_main_context_iteration(context, TRUE);
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    bool atOnce = false;
    // From the thread that owns the context, the work runs before the executor returns.
    executor([&] { atOnce = true; }); // from the main thread itself
    EXPECT_TRUE(atOnce);
    g_main_context_release(context);
}

// An X server of the test's own, found through -displayfd; stopped with the test.
class PrivateXServer {
public:
    // Xvfb writes its display number to the pipe given by -displayfd. The parent reads up to 15
    // digits and prefixes ":". If the pipe or the read fails, display_ stays empty.
    PrivateXServer() {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            auto fd = std::to_string(fds[1]);
            // Without -noreset the server writes the display again whenever its last client leaves.
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        char digits[16] = {};
        if (::read(fds[0], digits, sizeof digits - 1) > 0)
            display_ = std::string(":") + std::to_string(std::atoi(digits));
        // The read end stays open until destruction, when it is closed.
        reported_ = fds[0];
    }
    ~PrivateXServer() {
        // SIGTERM stops the server, and waitpid reaps it so no zombie outlives the test.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(reported_);
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    int reported_ = -1;
    std::string display_;
};

TEST(SessionClipboardTest, CopiesInAnX11Session) {
    // An empty helper for an X display means no xclip on PATH. Either lack skips the test.
    if (SessionClipboard::helper(nullptr, ":0").empty() || ::system("command -v Xvfb >/dev/null") != 0)
        GTEST_SKIP() << "no X server or clipboard helper to copy with";
    PrivateXServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    ScopedEnv display("DISPLAY", x.display());
    // Clearing WAYLAND_DISPLAY makes SessionClipboard pick the X11 helper.
    ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    ASSERT_TRUE(SessionClipboard().setString("https://example.com/s/abc"));
    // The copy is read back through xclip from the clipboard selection of the private server.
    FILE* paste = ::popen("xclip -o -selection clipboard", "r");
    ASSERT_TRUE(paste);
    char text[256] = {};
    auto n = std::fread(text, 1, sizeof text - 1, paste);
    ::pclose(paste);
    EXPECT_EQ(std::string(text, n), "https://example.com/s/abc");
}

} // namespace
} // namespace pandrel::test
