// devservice: the stand-in for the hosted service, over loopback HTTP, for end-to-end tests and
// local runs. See devservice/README.md.
#include "devservice/Service.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <thread>

namespace {

pandrel::devservice::Service* running = nullptr;

// Stops the server from a thread of its own, since stop() is not safe inside a signal handler.
void stopOnSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
        int which = 0;
        sigwait(&signals, &which);
        if (running)
            running->stop();
    }).detach();
}

} // namespace

int main(int argc, char** argv) {
    using pandrel::devservice::Options;
    Options options;
    try {
        options = Options::parse({argv + 1, argv + argc});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "devservice: %s\n%s", e.what(), Options::usage());
        return 2;
    }
    if (options.help) {
        std::fputs(Options::usage(), stdout);
        return 0;
    }
    try {
        stopOnSignals();
        pandrel::devservice::Service service(options);
        running = &service;
        const int port = service.bind();
        std::printf("devservice: listening on http://%s:%d\n", options.host.c_str(), port);
        std::fflush(stdout);
        service.run();
        running = nullptr;
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "devservice: %s\n", e.what());
        return 1;
    }
}
