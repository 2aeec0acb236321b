#include "fileproviderd/FuseSession.h"

#define FUSE_USE_VERSION 312
#include <cerrno>
#include <chrono>
#include <fstream>
#include <fuse_lowlevel.h>
#include <future>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace platform::fileproviderd {
namespace {

// The mount point field of mountinfo escapes space, tab, newline and backslash as octal.
std::string unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// The device ("major:minor") of the mount at `mountPoint`, or empty.
std::string mountedDevice(const std::filesystem::path& mountPoint) {
    std::ifstream in("/proc/self/mountinfo");
    std::string line, found;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if (unescape(point) == mountPoint.string())
            found = device; // the last one is on top
    }
    return found;
}

bool runFusermount(const std::filesystem::path& mountPoint) {
    std::string path = mountPoint.string();
    std::vector<std::string> arguments{"fusermount3", "-u", "-q", "-z", "--", path};
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawnp(&child, "fusermount3", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

FuseSession::FuseSession(const fuse_lowlevel_ops& operations, void* userdata,
                         const std::filesystem::path& mountPoint, const std::string& name,
                         LoopOptions options)
    : mountPoint_(mountPoint) {
    // Reads of 512 KiB: a reply spliced from the content store must fit, with its header, in a pipe
    // of the size an unprivileged process may have (1 MiB); a larger one would be copied through a
    // buffer allocated for each request. Writes go in requests of 1 MiB.
    std::vector<std::string> arguments{
        "pandrel-fileproviderd", "-o",
        "fsname=" + name + ",subtype=pandrel,default_permissions,auto_unmount,max_read=524288"};
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back(a.data());
    fuse_args args = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());
    session_ = fuse_session_new(&args, &operations, sizeof operations, userdata);
    fuse_opt_free_args(&args);
    if (!session_)
        throw std::runtime_error("cannot start a FUSE session");
    if (fuse_session_mount(session_, mountPoint.c_str()) != 0) {
        fuse_session_destroy(session_);
        throw std::runtime_error("cannot mount " + mountPoint.string());
    }
    device_ = mountedDevice(mountPoint);
    // The kernel reads ahead 128 KiB at a time on a FUSE mount, and splits sequential reads into
    // requests of that size; 1 MiB lets a request carry 1 MiB. Only root may change it: for
    // everyone else this fails and the default stays.
    std::ofstream("/sys/class/bdi/" + device_ + "/read_ahead_kb") << "1024";
    auto se = session_;
    loop_ = std::thread([se, options] {
        if (options.singleThreaded) {
            fuse_session_loop(se);
            return;
        }
        auto config = fuse_loop_cfg_create();
        fuse_loop_cfg_set_max_threads(config, options.maxThreads);
        fuse_loop_cfg_set_clone_fd(config, options.cloneFd ? 1 : 0);
        fuse_session_loop_mt(se, config);
        fuse_loop_cfg_destroy(config);
    });
}

FuseSession::~FuseSession() {
    stop();
}

void FuseSession::stop() {
    fuse_session_exit(session_);
    fuse_session_unmount(session_);
    // The unmount is lazy: while a program still holds a file or its working folder in the mount,
    // the connection lives on and the loop keeps waiting for requests. Abort the connection then,
    // as the user could through the fuse control file system.
    auto finished = std::async(std::launch::async, [this] { loop_.join(); });
    if (finished.wait_for(std::chrono::seconds(2)) != std::future_status::ready && !device_.empty()) {
        auto minor = device_.substr(device_.find(':') + 1);
        std::ofstream("/sys/fs/fuse/connections/" + minor + "/abort") << "1";
    }
    finished.wait();
    fuse_session_destroy(session_);
}

bool FuseSession::clearStaleMount(const std::filesystem::path& mountPoint) {
    struct stat st {};
    if (::stat(mountPoint.c_str(), &st) == 0 || errno != ENOTCONN)
        return false;
    return runFusermount(mountPoint);
}

bool FuseSession::isMountPoint(const std::filesystem::path& mountPoint) {
    return !mountedDevice(mountPoint).empty();
}

} // namespace platform::fileproviderd
