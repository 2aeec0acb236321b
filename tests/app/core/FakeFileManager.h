#pragma once

#include <QObject>
#include <QStringList>

namespace pandrel::test {

// A file manager on the private session bus, answering org.freedesktop.FileManager1 as Nautilus and
// Dolphin do; it notes the folders it was asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Puts it on the session bus; false when the bus or the name is not to be had.
    bool registerOnBus();
    void unregisterFromBus();

    QStringList shown;

public slots:
    void ShowFolders(const QStringList& uris, const QString& startupId);
};

} // namespace pandrel::test
