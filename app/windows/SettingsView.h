#pragma once

#include <QWidget>

class QTabWidget;

namespace pandrel {

class AccountSettings;
class AboutSettings;
class AppModel;
class Scenes;
class SyncSettings;

// The settings window: the tabs "Account", "Sync" and "About". 520 wide; its height follows the
// tab shown.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int windowWidth = 520;

    SettingsView(AppModel* model, Scenes* scenes, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return tabs_; }
    AccountSettings* account() const { return account_; }
    SyncSettings* sync() const { return sync_; }
    AboutSettings* about() const { return about_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fitToTab();

    QTabWidget* tabs_;
    AccountSettings* account_;
    SyncSettings* sync_;
    AboutSettings* about_;
};

} // namespace pandrel
