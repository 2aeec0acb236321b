/*
 * Finds the tray icon's StatusBarButton by searching the QObject tree, and clicks it after a
 * delay, reporting through a future.
 */
#include "app/core/StatusBarButton.h"

#include <QCoreApplication>
#include <QPromise>
#include <QTimer>
#include <chrono>
#include <memory>

namespace pandrel {

StatusBarButton* findStatusBarButton(QObject* view) {
    if (!view)
        return nullptr;
    if (auto* button = dynamic_cast<StatusBarButton*>(view))
        return button;
    for (auto* child : view->children())
        if (auto* button = findStatusBarButton(child))
            return button;
    return nullptr;
}

QFuture<void> reopenPanel() {
    using namespace std::chrono_literals;
    // The promise is shared with the timer's lambda, so the future can still finish after
    // reopenPanel returns; it finishes whether or not a visible button was clicked.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    // A program without windows has nothing to bring forward here: showing the panel activates it.
    QTimer::singleShot(400ms, QCoreApplication::instance(), [done] {
        if (auto* button = findStatusBarButton(QCoreApplication::instance()); button && button->isVisible())
            button->performClick();
        done->finish();
    });
    return done->future();
}

} // namespace pandrel
