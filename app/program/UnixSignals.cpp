/*
 * Turns SIGINT, SIGTERM and SIGHUP into the received signal: the handler writes the signal's
 * number as one byte into a nonblocking socket pair, and a notifier on the other end lets the
 * event loop read every waiting byte. The handler and the instance share the file-scope sockets.
 */
#include "app/program/UnixSignals.h"

#include <array>
#include <csignal>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace pandrel {
namespace {

constexpr std::array handled{SIGINT, SIGTERM, SIGHUP};
int sockets[2] = {-1, -1};

void handle(int signal) {
    const unsigned char number = static_cast<unsigned char>(signal);
    // Nothing to do when the socket is full: a signal is waiting to be read already.
    [[maybe_unused]] auto written = ::write(sockets[0], &number, 1);
}

} // namespace

UnixSignals::UnixSignals(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, sockets) != 0)
        throw std::runtime_error("cannot make the socket for signals");
    notifier_ = std::make_unique<QSocketNotifier>(sockets[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        unsigned char number = 0;
        while (::read(sockets[1], &number, 1) == 1)
            emit received(number);
    });
    struct sigaction action = {};
    action.sa_handler = handle;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by these signals resume rather than failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : handled)
        ::sigaction(signal, &action, nullptr);
}

// Handlers return to the default before the sockets close, so no late signal writes to a closed
// descriptor.
UnixSignals::~UnixSignals() {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    for (int signal : handled)
        ::sigaction(signal, &action, nullptr);
    notifier_.reset();
    ::close(sockets[0]);
    ::close(sockets[1]);
    sockets[0] = sockets[1] = -1;
}

} // namespace pandrel
