#pragma once

#include "app/core/AppModel.h"
#include "app/program/TrayIcon.h"
#include "app/windows/Scenes.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

namespace pandrel {

class PanelWindow;
class SettingsView;
class SignInView;
class SingleInstance;

// The menu-bar program: before anything else it honours a switch of server (the launch argument
// -TovikServer), then builds its scenes: the tray icon with the panel, the sign-in window and the
// settings window, all on the one application model, made on the first use of the scenes.
class PandrelApp : public QObject, public Scenes {
    Q_OBJECT
public:
    struct Options {
        std::chrono::milliseconds pollInterval = AppModel::defaultPollInterval;
        TrayIcon::Retry trayRetry;
        // Turns the vault domain's switch back on, then calls its argument; none: nothing to turn.
        std::function<void(std::function<void()>)> enableVaultDomain;
    };

    // Applies the launch arguments; a new server clears the stored session, the keep selection,
    // the sharing state and the vault domain, before the model exists.
    explicit PandrelApp(Options options, QObject* parent = nullptr);
    PandrelApp() : PandrelApp(Options{}) {}
    ~PandrelApp() override;

    // Builds the scenes: the model, the tray icon, and the sign-in window when the program starts
    // signed out. The panel follows as soon as the event loop turns, so that the icon appears
    // without waiting for it.
    void start();

    // The one model, made on first use.
    AppModel& model();
    TrayIcon* trayIcon() const { return tray_; }
    // The panel, made on first use.
    PanelWindow* panelWindow();
    // The windows, once opened.
    SignInView* signInWindow() const { return signIn_.get(); }
    SettingsView* settingsWindow() const { return settings_.get(); }

    // A later launch of the program: show the panel.
    void showPanel();

    // Scenes
    void openWindow(QStringView id) override;
    void dismissWindow(QStringView id) override;
    void openSettings() override;
    void activate() override;
    void terminate() override;
    void allowVaultDomain() override;

    // The program's entry: one running instance, the desktop services, the scenes, the event loop.
    static int main(int argc, char** argv);
    // A launch while the program runs: the running one shows its panel, and this one exits with the
    // status returned. That is 0, unless the running program did not answer or works against
    // another server than the one this launch names (-TovikServer): it must be quit to switch.
    static int handOver(const SingleInstance& running);

private:
    Options options_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<PanelWindow> panel_;
    std::unique_ptr<SignInView> signIn_;
    std::unique_ptr<SettingsView> settings_;
    TrayIcon* tray_ = nullptr; // a child of this object
};

} // namespace pandrel
