#include "app/program/PandrelApp.h"

#include "app/core/VaultDomain.h"
#include "app/program/HostServices.h"
#include "app/program/PanelWindow.h"
#include "app/program/Present.h"
#include "app/program/SingleInstance.h"
#include "app/program/UnixSignals.h"
#include "app/windows/ImageView.h"
#include "app/windows/SettingsView.h"
#include "app/windows/SignInView.h"
#include "kit/model/AppConfig.h"
#include "kit/model/FolderSharing.h"
#include "kit/model/SessionStore.h"
#include "kit/model/SyncPrefs.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Log.h"

#include <QApplication>
#include <QDBusConnection>
#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace pandrel {
namespace {

// Ends the process when tearing the program down takes longer than a moment: a call to a service
// that does not answer must not keep a program that was told to quit alive. Nothing is left to
// save by then: settings are written as they change.
class TeardownDeadline {
public:
    explicit TeardownDeadline(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, limit, [this] { return finished_; }))
                  std::_Exit(0);
          }) {}
    ~TeardownDeadline() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

} // namespace

PandrelApp::PandrelApp(Options options, QObject* parent)
    : QObject(parent ? parent : QCoreApplication::instance()), options_(std::move(options)) {
    if (tovik::AppConfig::applyLaunchArguments()) {
        tovik::SessionStore::clear();
        tovik::SyncPrefs::clear();
        tovik::FolderSharing::clear();
        removeVaultDomain();
    }
}

PandrelApp::~PandrelApp() {
    delete tray_;
    settings_.reset();
    signIn_.reset();
    panel_.reset();
}

AppModel& PandrelApp::model() {
    if (!model_)
        model_ = std::make_unique<AppModel>(options_.pollInterval);
    return *model_;
}

void PandrelApp::start() {
    AppModel& m = model();
    tray_ = new TrayIcon([this] { return panelWindow(); }, options_.trayRetry, this);
    tray_->setObjectName(QStringLiteral("trayIcon"));
    QTimer::singleShot(0, this, [this] { panelWindow(); });
    if (!m.session())
        openWindow(Scenes::signIn);
}

PanelWindow* PandrelApp::panelWindow() {
    if (!panel_)
        panel_ = std::make_unique<PanelWindow>(&model(), this);
    return panel_.get();
}

void PandrelApp::showPanel() {
    if (tray_)
        tray_->showPanel();
}

void PandrelApp::openWindow(QStringView id) {
    if (id != Scenes::signIn)
        return;
    if (!signIn_) {
        signIn_ = std::make_unique<SignInView>(&model(), this);
        signIn_->setWindowTitle(QStringLiteral("Sign In to Pandrel"));
    }
    present(signIn_.get());
}

void PandrelApp::dismissWindow(QStringView id) {
    if (id == Scenes::signIn && signIn_)
        signIn_->close();
}

void PandrelApp::openSettings() {
    if (!settings_) {
        settings_ = std::make_unique<SettingsView>(&model(), this);
        settings_->setWindowTitle(QStringLiteral("Pandrel Settings"));
    }
    present(settings_.get());
}

void PandrelApp::activate() {
    // The popup gives way to the window that opens next; a panel shown as a window stays.
    if (panel_ && panel_->isPopup())
        panel_->hide();
}

void PandrelApp::terminate() {
    QCoreApplication::quit();
}

void PandrelApp::allowVaultDomain() {
    if (!options_.enableVaultDomain)
        return;
    options_.enableVaultDomain([self = QPointer<PandrelApp>(this)] {
        // Back on the main thread, where the program may have gone meanwhile.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (self)
                    self->model().refreshStatus();
            },
            Qt::QueuedConnection);
    });
}

int PandrelApp::handOver(const SingleInstance& running) {
    const auto theirs = running.activateRunning();
    if (!theirs) {
        platform::Log::line("Pandrel: another instance is running but does not answer");
        return 1;
    }
    // The running program would drop the server this launch asks for without a word: the user is
    // told.
    const auto wanted = tovik::AppConfig::launchServer();
    const auto current = platform::URL::parseWeb(*theirs);
    if (wanted && current && *wanted != *current) {
        platform::Log::line("Pandrel is already running against " + current->absoluteString() +
                            ". Quit it to switch to " + wanted->absoluteString() + ".");
        return 1;
    }
    return 0;
}

int PandrelApp::main(int argc, char** argv) {
    platform::UserDefaults::setProgram("pandrel", argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pandrel"));
    QApplication::setOrganizationDomain(QStringLiteral("corvanta.com"));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.corvanta.pandrel"));
    // The program lives in the tray: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    initResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/com.corvanta.pandrel.svg")));

    SingleInstance instance;
    switch (instance.claim()) {
    case SingleInstance::Claim::first:
        break;
    case SingleInstance::Claim::running:
        return handOver(instance);
    case SingleInstance::Claim::failed:
        platform::Log::line("Pandrel: cannot guard against a second instance; running without");
        break;
    }

    // The tray icon speaks to the desktop over the session bus. Connecting to it takes a while, so
    // it happens on the side while the model reads the session.
    std::thread connectBus([] { QDBusConnection::sessionBus(); });

    auto host = std::make_unique<HostServices>();
    UnixSignals unixSignals;
    QObject::connect(&unixSignals, &UnixSignals::received, &app, &QCoreApplication::quit);

    Options options;
    options.enableVaultDomain = [registry = host->registry()](std::function<void()> then) {
        registry->setDomainEnabled(vaultDomain().identifier, true,
                                   [then = std::move(then)](std::exception_ptr) { then(); });
    };
    auto pandrel = std::make_unique<PandrelApp>(std::move(options), &app);
    QObject::connect(&instance, &SingleInstance::activationRequested, pandrel.get(), &PandrelApp::showPanel);
    pandrel->start();
    connectBus.join();
    const int status = QApplication::exec();

    MainThreadExecutor::shutDown();
    TeardownDeadline deadline(std::chrono::seconds(3));
    pandrel.reset();
    host.reset();
    return status;
}

} // namespace pandrel
