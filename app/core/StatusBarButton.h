#pragma once

#include <QFuture>
#include <QObject>

namespace pandrel {

// The program's tray icon with the panel it drops down, as the model reaches it. The windows
// implement it on the object that owns the tray icon, made a child of the application object so that
// findStatusBarButton(qApp) finds it.
class StatusBarButton {
public:
    virtual ~StatusBarButton() = default;
    // Whether the icon sits in a system tray now (it is not while the desktop has none).
    virtual bool isVisible() const = 0;
    // Opens the panel at the icon and gives it the focus, as a click on the icon does.
    virtual void performClick() = 0;
};

// The first StatusBarButton among `view` and the objects below it, depth first, each object before
// its children; nullptr for a null view or when there is none.
StatusBarButton* findStatusBarButton(QObject* view);

// Opens the panel again after a sign-in: waits 0.4 seconds, then clicks the tray icon found under the
// application object when it is visible, and does nothing when it is not. Main thread only.
QFuture<void> reopenPanel();

} // namespace pandrel
