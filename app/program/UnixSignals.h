#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace pandrel {

// SIGINT, SIGTERM and SIGHUP as a Qt signal on the main thread: the handler only writes the
// signal's number to a socket, which the event loop reads. One instance per process.
class UnixSignals : public QObject {
    Q_OBJECT
public:
    explicit UnixSignals(QObject* parent = nullptr);
    ~UnixSignals() override;

signals:
    void received(int signal);

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace pandrel
