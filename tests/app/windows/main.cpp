#include "app/windows/ImageView.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TestHome.h"
#include "tests/support/TestKeychain.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace {

QtMessageHandler standardHandler = nullptr;

// The offscreen platform says so for every window raised or resized; that is no news in a test.
void quietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QStringLiteral("This plugin does not support")))
        return;
    if (standardHandler)
        standardHandler(type, context, message);
}

// The widgets' application object, made once the temporary home is in place: offscreen, so that
// no test needs a display, with the program's images and a fixed style and font, so that the
// screenshots look alike everywhere.
class Application : public testing::Environment {
public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        standardHandler = qInstallMessageHandler(quietOffscreen);
        unsetenv("XDG_CURRENT_DESKTOP");
        app_ = std::make_unique<QApplication>(argc_, argv_);
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setQuitOnLastWindowClosed(false);
        pandrel::initResources();
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[20] = "app_windows_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

} // namespace

int main(int argc, char** argv) {
    pandrel::test::usePrivateBusOnly();
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new pandrel::test::TestHome); // gtest owns both
    testing::AddGlobalTestEnvironment(new Application);
    pandrel::test::TestKeychain::installFresh();
    return RUN_ALL_TESTS();
}
