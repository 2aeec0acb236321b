/*
 * Asks the file manager on the session bus to show the folder, and falls back to opening its URL
 * through Workspace. Both paths finish the same shared promise, so the future completes once one
 * of them has been asked.
 */
#include "app/core/FileManager.h"

#include "platform/desktop/Workspace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QPromise>
#include <memory>

using namespace Qt::StringLiterals;

namespace pandrel {

QFuture<void> revealInFinder(const platform::URL& url) {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    auto future = done->future();
    auto fallback = [url, done] {
        platform::Workspace::shared()->openURL(url);
        done->finish();
    };

    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // With no bus the fallback runs here, and the future is already finished on return.
        fallback();
        return future;
    }
    auto call =
        QDBusMessage::createMethodCall(u"org.freedesktop.FileManager1"_s, u"/org/freedesktop/FileManager1"_s,
                                       u"org.freedesktop.FileManager1"_s, u"ShowFolders"_s);
    // ShowFolders takes a list of URIs and a startup id, which is passed empty here.
    call << QStringList{QString::fromStdString(url.absoluteString())} << QString();
    // The watcher has no parent; its own handler deletes it with deleteLater.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [done, fallback](QDBusPendingCallWatcher* finished) {
                         // An error reply, for example when no service owns the name, falls back
                         // to the default handler.
                         if (finished->isError())
                             fallback();
                         else
                             done->finish();
                         finished->deleteLater();
                     });
    return future;
}

} // namespace pandrel
