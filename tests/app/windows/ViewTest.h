#pragma once

#include "platform/core/Date.h"
#include "tests/app/core/ModelTest.h"
#include "tests/app/windows/RecordingScenes.h"
#include "tests/support/DefaultLocale.h"
#include "tests/support/RecordingDesktop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <string>

namespace pandrel::test {

// A view's test: the model against a recording server (or devservice), the program around the
// views recorded, the clipboard and the browser recorded, and a fixed "now".
class ViewTest : public ModelTest {
protected:
    static constexpr double now = 800'000'000; // 2026-05-08, seconds since 2001

    void SetUp() override {
        ModelTest::SetUp();
        platform::Clock::set([] { return platform::Date{now}; });
    }
    void TearDown() override {
        ModelTest::TearDown();
        platform::Clock::set(nullptr);
    }

    // The widget named `name` below `root`, of type T; fails the test when there is none.
    template <class T = QWidget>
    static T* find(const QWidget* root, const QString& name) {
        auto* found = root->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << "no " << name.toStdString();
        return found;
    }
    static QString textOf(const QWidget* root, const QString& name) {
        auto* label = find<QLabel>(root, name);
        return label ? label->text() : QString();
    }
    // A click in the middle of a button, as a person makes it.
    static void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // Draws the window as it is on screen to <build>/screenshots/<name>.png, for a person to look at.
    static void screenshot(QWidget* window, const std::string& name) {
        QApplication::processEvents();
        std::filesystem::create_directories(PANDREL_SCREENSHOTS);
        const auto file = std::filesystem::path(PANDREL_SCREENSHOTS) / (name + ".png");
        EXPECT_TRUE(window->grab().save(QString::fromStdString(file.string()))) << file;
    }

    DefaultLocale english{"en_US"};
    RecordingScenes scenes;
    RecordingDesktop desktop;
};

} // namespace pandrel::test
