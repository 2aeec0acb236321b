#pragma once

#include "app/windows/Scenes.h"

#include <QString>
#include <QStringList>

namespace pandrel::test {

// The program around the views, recorded: "openWindow signin", "dismissWindow signin",
// "openSettings", "activate", "terminate", "allowVaultDomain".
class RecordingScenes : public Scenes {
public:
    void openWindow(QStringView id) override { calls << u"openWindow " + id.toString(); }
    void dismissWindow(QStringView id) override { calls << u"dismissWindow " + id.toString(); }
    void openSettings() override { calls << QStringLiteral("openSettings"); }
    void activate() override { calls << QStringLiteral("activate"); }
    void terminate() override { calls << QStringLiteral("terminate"); }
    void allowVaultDomain() override { calls << QStringLiteral("allowVaultDomain"); }

    QStringList calls;
};

} // namespace pandrel::test
