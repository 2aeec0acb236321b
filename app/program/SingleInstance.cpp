#include "app/program/SingleInstance.h"

#include "kit/model/AppConfig.h"
#include "platform/core/PrivateFiles.h"

#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <system_error>

namespace pandrel {
namespace {

constexpr QByteArrayView request = "activate\n";
constexpr int answerMilliseconds = 2000;
constexpr qint64 answerLimit = 4096;

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {
    if (folder_.isEmpty())
        folder_ = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine())
                    return;
                if (socket->readLine(64) == request.toByteArray()) {
                    emit activationRequested();
                    socket->write(
                        QByteArray::fromStdString(tovik::AppConfig::server().absoluteString() + '\n'));
                }
                // Once the answer is written.
                socket->disconnectFromServer();
            });
        }
    });
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockPath() const {
    return folder_ + u"/pandrel.lock";
}

QString SingleInstance::socketPath() const {
    return folder_ + u"/pandrel.socket";
}

SingleInstance::Claim SingleInstance::claim() {
    if (folder_.isEmpty())
        return Claim::failed;
    try {
        platform::PrivateFiles::makeFolders(folder_.toStdString());
    } catch (const std::system_error&) {
        return Claim::failed;
    }
    lock_ = std::make_unique<QLockFile>(lockPath());
    // A lock is stale only when its process is gone, never by age: the program runs for days.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        auto error = lock_->error();
        lock_.reset();
        return error == QLockFile::LockFailedError ? Claim::running : Claim::failed;
    }
    // QLockFile makes it as the umask lets it: the user's alone.
    QFile::setPermissions(lockPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The lock is ours, so a socket left there belongs to a program that has gone.
    QLocalServer::removeServer(socketPath());
    if (!server_.listen(socketPath()))
        return Claim::failed;
    return Claim::first;
}

std::optional<std::string> SingleInstance::activateRunning() const {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(answerMilliseconds))
        return std::nullopt;
    socket.write(request.data(), request.size());
    if (!socket.waitForBytesWritten(answerMilliseconds))
        return std::nullopt;
    // The running program answers with one line, then hangs up.
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(answerMilliseconds))
            return std::nullopt;
    return socket.readLine(answerLimit).trimmed().toStdString();
}

} // namespace pandrel
