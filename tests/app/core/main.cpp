#include "tests/support/PrivateBus.h"
#include "tests/support/TestHome.h"
#include "tests/support/TestKeychain.h"

#include <QGuiApplication>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The application object, made once the temporary home is in place: offscreen, so that no test needs
// a display.
class Application : public testing::Environment {
public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "app_core_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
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
