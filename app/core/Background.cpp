#include "app/core/Background.h"

namespace pandrel {

Background::Background(QObject* parent) : QObject(parent) {
    // Enough for the few calls that overlap (a refresh, a poll pass, a sign-out); a call waiting on
    // a slow service holds its thread, never the main one.
    pool_.setMaxThreadCount(4);
}

Background::~Background() {
    pool_.clear();
    pool_.waitForDone();
}

void Background::post(std::function<void()> here) {
    QMetaObject::invokeMethod(this, std::move(here), Qt::QueuedConnection);
}

} // namespace pandrel
