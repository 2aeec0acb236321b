#pragma once

#include "app/core/StatusBarButton.h"

#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

namespace pandrel {

class PanelWindow;

// The program's icon in the desktop's system tray, which drops the panel down when clicked. When
// the desktop has no tray yet it looks again a few times (the tray may start after the program);
// when there is none by then, the panel opens as a normal window, so that the program can always
// be reached. The model finds it as the StatusBarButton among the application object's children.
class TrayIcon : public QObject, public StatusBarButton {
    Q_OBJECT
public:
    struct Retry {
        int attempts = 5;
        std::chrono::milliseconds interval{1000};
    };

    // `panel` gives the panel, made on its first use.
    TrayIcon(std::function<PanelWindow*()> panel, Retry retry, QObject* parent = nullptr);
    ~TrayIcon() override;

    // StatusBarButton
    bool isVisible() const override;
    void performClick() override;

    // Shows the panel: at the icon, or as a window when there is no tray.
    void showPanel();
    // The icon itself, while it is in a tray.
    QSystemTrayIcon* icon() const { return icon_.get(); }

signals:
    // The icon is in the tray.
    void shown();
    // There is no tray: the panel has opened as a window.
    void fellBack();

private:
    void attach();
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    QIcon trayImage() const;

    std::function<PanelWindow*()> panel_;
    Retry retry_;
    int attemptsLeft_;
    QTimer retryTimer_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

} // namespace pandrel
