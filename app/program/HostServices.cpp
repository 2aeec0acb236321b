/*
 * Runs work on Qt's main thread and installs the desktop services for as long as a HostServices
 * lives. The executor and shutDown share loopEnded under one mutex. Work from another thread is
 * therefore either queued before shutdown and flushed by shutDown, or run at once on its caller's
 * thread afterwards.
 */
#include "app/program/HostServices.h"

#include "platform/desktop/MainThread.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/desktop/Workspace.h"
#include "platform/fileprovider/FileProviderManager.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QThread>
#include <QUrl>

namespace pandrel {
namespace {

std::mutex executorMutex;
bool loopEnded = false;

bool onMainThread() {
    auto* app = QCoreApplication::instance();
    // Without an application object no thread counts as the main one.
    return app && QThread::currentThread() == app->thread();
}

class DesktopWorkspace : public platform::Workspace {
public:
    bool openURL(const platform::URL& url) override {
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(url.absoluteString())));
    }
};

class Clipboard : public platform::Pasteboard {
public:
    void clearContents() override { QGuiApplication::clipboard()->clear(); }
    bool setString(const std::string& string) override {
        QGuiApplication::clipboard()->setText(QString::fromStdString(string));
        // Always reports success, since QClipboard::setText gives no result.
        return true;
    }
};

} // namespace

void MainThreadExecutor::operator()(std::function<void()> work) const {
    if (onMainThread()) {
        work();
        return;
    }
    {
        // Checked and queued under the lock: work queued before shutDown() is run by it.
        std::lock_guard lock(executorMutex);
        if (!loopEnded) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
            return;
        }
    }
    // Reached only after shutDown, on the calling worker's thread.
    work();
}

void MainThreadExecutor::shutDown() {
    {
        std::lock_guard lock(executorMutex);
        loopEnded = true;
    }
    // Delivers the calls queued on the application before the flag was set; calls arriving later
    // are never queued.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
}

HostServices::HostServices()
    : registry_(std::make_shared<platform::DBusDomainRegistry>(MainThreadExecutor())) {
    platform::MainThread::install(MainThreadExecutor());
    platform::Workspace::install(std::make_shared<DesktopWorkspace>());
    platform::Pasteboard::install(std::make_shared<Clipboard>());
    platform::FileProviderManager::install(registry_);
}

HostServices::~HostServices() {
    // Uninstalled in the reverse order of installation, the file-provider client first.
    platform::FileProviderManager::install(nullptr);
    platform::Pasteboard::install(nullptr);
    platform::Workspace::install(nullptr);
    platform::MainThread::install(nullptr);
}

} // namespace pandrel
