/*
 * Builds the settings window as a tab widget of three pages and keeps the window's height fitted
 * to the page shown. fitToTab runs at construction, on every tab change and on each show, and each
 * time fixes the height to the current page's height at the window's fixed width, plus the tab
 * bar's own height.
 */
#include "app/windows/SettingsView.h"

#include "app/resources/SymbolNames.h"
#include "app/windows/AboutSettings.h"
#include "app/windows/AccountSettings.h"
#include "app/windows/SyncSettings.h"

#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace pandrel {

SettingsView::SettingsView(AppModel* model, Scenes* scenes, QWidget* parent)
    : QWidget(parent), tabs_(new QTabWidget(this)), account_(new AccountSettings(model, scenes, tabs_)),
      sync_(new SyncSettings(model, tabs_)), about_(new AboutSettings(tabs_)) {
    setObjectName(QStringLiteral("settingsView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs_->setObjectName(QStringLiteral("settingsTabs"));
    tabs_->setDocumentMode(true);
    tabs_->tabBar()->setExpanding(false);
    tabs_->addTab(account_, symbolIcon(u"person.crop.circle"), QStringLiteral("Account"));
    tabs_->addTab(sync_, symbolIcon(u"arrow.triangle.2.circlepath"), QStringLiteral("Sync"));
    tabs_->addTab(about_, symbolIcon(u"info.circle"), QStringLiteral("About"));
    layout->addWidget(tabs_);
    // Each tab in its own height, as the window shows it.
    connect(tabs_, &QTabWidget::currentChanged, this, &SettingsView::fitToTab);
    setFixedWidth(windowWidth);
    fitToTab();
}

void SettingsView::fitToTab() {
    QWidget* page = tabs_->currentWidget();
    if (!page)
        return;
    // Activating the page's layout first makes its size hint and height-for-width reflect its
    // current contents before they are read.
    page->layout()->activate();
    // A page whose height depends on its width is measured at the window's width; a zero or
    // negative answer falls back to its size hint.
    int height = page->hasHeightForWidth() ? page->heightForWidth(windowWidth) : page->sizeHint().height();
    if (height <= 0)
        height = page->sizeHint().height();
    setFixedHeight(height + tabs_->tabBar()->sizeHint().height());
}

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Measures again each time the window is shown, so the height follows the page's contents at
    // that moment.
    fitToTab();
}

} // namespace pandrel
