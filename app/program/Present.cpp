/*
 * Shows the window, then raises and activates it unless Qt runs on the offscreen platform.
 */
#include "app/program/Present.h"

#include <QGuiApplication>
#include <QWidget>

namespace pandrel {

void present(QWidget* window) {
    window->show();
    if (QGuiApplication::platformName() == u"offscreen")
        return;
    window->raise();
    window->activateWindow();
}

} // namespace pandrel
