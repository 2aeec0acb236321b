// The program's start, signed in, against devservice: from launching the built pandrel to its icon
// in the system tray (the goal: under 300 ms). Each launch is a new process on an X server of its
// own (Xvfb) and a session bus of its own, where this benchmark plays the desktop's tray: the
// StatusNotifierWatcher that tray icons register with. The launch counts as started when the
// program registers its icon; then it is stopped, and the next launch begins.
#include "bench/Devservice.h"
#include "bench/TemporaryHome.h"
#include "kit/model/AppConfig.h"
#include "kit/model/SessionStore.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace pandrel::bench {

// The desktop's tray, as tray icons see it on the session bus.
class TrayWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return items_; }
    int registrations = 0;

signals:
    void registered();

public slots:
    void RegisterStatusNotifierItem(const QString& service) {
        items_ << service;
        ++registrations;
        emit registered();
    }
    void RegisterStatusNotifierHost(const QString&) {}

private:
    QStringList items_;
};

} // namespace pandrel::bench

namespace {

using pandrel::bench::TrayWatcher;

// A child process of this benchmark, stopped and reaped when it goes.
struct Child {
    pid_t pid = -1;
    ~Child() { stop(); }
    void stop() {
        if (pid <= 0)
            return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

// Runs `command`; only `keepFd` stays open beside the standard ones, and with `quiet` its output
// goes nowhere.
pid_t spawn(const std::vector<std::string>& command, int keepFd = -1, bool quiet = false) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        if (quiet) {
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        for (int fd = 3; fd < 256; ++fd)
            if (fd != keepFd)
                ::close(fd);
        std::vector<char*> argv;
        for (const auto& word : command)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        std::_Exit(127);
    }
    return pid;
}

// A session bus that starts nothing (no keyring, no file-provider service): the program meets
// only what this benchmark gives it.
std::string startBus(const std::filesystem::path& dir, Child& bus) {
    const auto config = dir / "bus.conf";
    std::ofstream(config)
        << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=)"
        << dir.string() << R"(</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
)";
    int out[2];
    if (::pipe(out) != 0)
        throw std::runtime_error("no pipe");
    bus.pid = spawn({"dbus-daemon", "--config-file=" + config.string(), "--nofork",
                     "--print-address=" + std::to_string(out[1])},
                    out[1]);
    ::close(out[1]);
    std::string address;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        address += c;
    ::close(out[0]);
    if (address.empty())
        throw std::runtime_error("dbus-daemon did not start");
    return address;
}

// An X server of its own; its display number.
std::string startDisplay(Child& server) {
    int out[2];
    if (::pipe(out) != 0)
        throw std::runtime_error("no pipe");
    server.pid = spawn(
        {"Xvfb", "-displayfd", std::to_string(out[1]), "-nolisten", "tcp", "-screen", "0", "1280x800x24"},
        out[1]);
    ::close(out[1]);
    std::string number;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(out[0]);
    if (number.empty())
        throw std::runtime_error("Xvfb did not start");
    return ":" + number;
}

// The processor time a running process has used so far, in seconds (0 when it is gone).
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto end = stat.rfind(')');
    if (end == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            user = std::stoll(field);
        else if (i == 15)
            system = std::stoll(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

bool found(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

void BM_StartToTrayIcon(benchmark::State& state) {
    if (!found("Xvfb") || !found("dbus-daemon")) {
        state.SkipWithError("needs Xvfb and dbus-daemon");
        return;
    }
    pandrel::bench::TemporaryHome home;
    const std::filesystem::path dir = std::getenv("HOME");
    const auto runtime = dir / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);

    Child bus, display, service;
    std::optional<QDBusConnection> connection;
    TrayWatcher watcher;
    std::string server;
    try {
        setenv("DBUS_SESSION_BUS_ADDRESS", startBus(dir, bus).c_str(), 1);
        setenv("DISPLAY", startDisplay(display).c_str(), 1);
        auto local = pandrel::bench::startDevservice(PANDREL_DEVSERVICE, dir, "ada@example.com", service.pid);
        server = local.server.absoluteString();
        // Signed in: the session where the program finds it (with no keyring on this bus, its file).
        tovik::AppConfig::setServer(local.server);
        tovik::SessionStore::save({*local.token, "ada@example.com", "pro", platform::Date::distantFuture()});
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    connection.emplace(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("tray")));
    if (!connection->registerService(QStringLiteral("org.kde.StatusNotifierWatcher")) ||
        !connection->registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                    QDBusConnection::ExportAllContents)) {
        state.SkipWithError("cannot play the tray on the bus");
        return;
    }

    double programCpu = 0;
    for (auto _ : state) {
        const int before = watcher.registrations;
        QElapsedTimer clock;
        clock.start();
        Child program;
        program.pid = spawn({PANDREL_PROGRAM, "-TovikServer", server, "-platform", "xcb"}, -1, false);
        // Waits without spinning, so that the program has the processor; a check now and then
        // notices a program that ended.
        QEventLoop loop;
        QTimer check;
        QObject::connect(&watcher, &TrayWatcher::registered, &loop, &QEventLoop::quit);
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (::waitpid(program.pid, nullptr, WNOHANG) == program.pid) {
                program.pid = -1;
                loop.quit();
            } else if (clock.elapsed() > 20'000) {
                loop.quit();
            }
        });
        check.start(50);
        if (watcher.registrations == before)
            loop.exec();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        programCpu += cpuSeconds(program.pid);
        if (watcher.registrations == before) {
            state.SkipWithError("the program showed no tray icon");
            break;
        }
        program.stop();
    }
    // What the program itself spent, which a busy machine does not stretch as it does the wall clock.
    state.counters["program_cpu_ms"] =
        benchmark::Counter(programCpu * 1000, benchmark::Counter::kAvgIterations);
    connection->unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    QDBusConnection::disconnectFromBus(QStringLiteral("tray"));
}
BENCHMARK(BM_StartToTrayIcon)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "start.moc"
