/*
 * Registers this object's open slot as the handler for https, http and mailto links while it
 * lives, and unregisters all three in its destructor.
 */
#include "tests/app/windows/RecordingUrlHandler.h"

#include <QDesktopServices>

namespace pandrel::test {
namespace {

QStringList schemes() {
    return {QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("mailto")};
}

} // namespace

RecordingUrlHandler::RecordingUrlHandler() {
    for (const QString& scheme : schemes())
        QDesktopServices::setUrlHandler(scheme, this, "open");
}

RecordingUrlHandler::~RecordingUrlHandler() {
    for (const QString& scheme : schemes())
        QDesktopServices::unsetUrlHandler(scheme);
}

} // namespace pandrel::test
