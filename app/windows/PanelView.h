#pragma once

#include <QString>
#include <QWidget>
#include <map>
#include <string>

class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace pandrel {

class AppModel;
class Scenes;
class ImageView;
class RecentRow;
class VaultRow;

// What the tray icon drops down: the logo with the settings menu, then either the prompt to sign
// in or the vault's row, the five latest transfers and the buttons to the service's web pages.
// 340 wide; its height follows its content. It refreshes the vault's state and the transfers
// each time it is shown.
class PanelView : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 340;

    PanelView(AppModel* model, Scenes* scenes, QWidget* parent = nullptr);

    // The settings menu as it is now, for tests: its entries are filled each time it opens.
    QMenu* settingsMenu() const { return menu_; }
    // Fills the settings menu from the model's state (done before it opens).
    void fillSettingsMenu();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeSignedOut();
    QWidget* makeSignedIn();
    void redraw();
    void redrawRecent();

    AppModel* model_;
    Scenes* scenes_;
    ImageView* logo_;
    QToolButton* gear_;
    QMenu* menu_;
    QWidget* signedOut_;
    QWidget* signedIn_;
    VaultRow* vaultRow_;
    QVBoxLayout* recentRows_;
    QLabel* nothingSent_;
    std::map<std::string, RecentRow*> rows_; // by transfer id
};

} // namespace pandrel
