#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <string>

namespace pandrel {

// One running program per user: the first holds a lock file and listens on a local socket, both
// in the user's runtime folder; a later launch finds the lock held, tells the running program to
// come forward, learns from its answer the server it works against, and exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder`: where the lock and the socket live; by default the user's runtime folder.
    explicit SingleInstance(QString folder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Claim {
        first,   // this is the one running program
        running, // another program runs: hand over to it
        failed,  // neither could be told (no usable folder): run without the guard
    };
    Claim claim();
    // Asks the running program to come forward: the server it works against (AppConfig::server(),
    // as it answered), or nullopt when it did not take the request.
    std::optional<std::string> activateRunning() const;

signals:
    // A later launch asked this program to come forward.
    void activationRequested();

private:
    QString lockPath() const;
    QString socketPath() const;

    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};

} // namespace pandrel
