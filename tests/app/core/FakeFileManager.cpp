/*
 * Puts FakeFileManager on the session bus under the FileManager1 name and path, exporting its
 * slots so that ShowFolders calls reach it and append the requested URIs to shown.
 */
#include "tests/app/core/FakeFileManager.h"

#include <QDBusConnection>

namespace pandrel::test {
namespace {

const QString name = QStringLiteral("org.freedesktop.FileManager1");
const QString path = QStringLiteral("/org/freedesktop/FileManager1");

} // namespace

bool FakeFileManager::registerOnBus() {
    auto bus = QDBusConnection::sessionBus();
    // The object is registered before the name. If the path cannot be registered, the && skips
    // claiming the name.
    return bus.registerObject(path, this, QDBusConnection::ExportAllSlots) && bus.registerService(name);
}

void FakeFileManager::unregisterFromBus() {
    auto bus = QDBusConnection::sessionBus();
    bus.unregisterService(name);
    bus.unregisterObject(path);
}

void FakeFileManager::ShowFolders(const QStringList& uris, const QString& startupId) {
    Q_UNUSED(startupId);
    shown += uris;
}

} // namespace pandrel::test
