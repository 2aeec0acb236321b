#pragma once

#include "app/core/Background.h"
#include "app/windows/FolderOutline.h"
#include "kit/model/CheckState.h"

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;

namespace pandrel {

class AppModel;
class FolderListModel;
class FolderListView;
class RootRow;

// The settings' "Sync" tab: the vault's folders as a tree of tri-state check boxes, loaded from
// the service each time the tab comes on screen, drawn from the stored keep selection, and
// changed through the model.
class SyncSettings : public QWidget {
    Q_OBJECT
public:
    explicit SyncSettings(AppModel* model, QWidget* parent = nullptr);
    ~SyncSettings() override;

    // Asks the service for the folders; the list stays on screen until the reply replaces it.
    void loadFolders();
    // Shows or hides the folder's sub-folders.
    void toggleExpanded(const std::string& id);
    // Keeps the folder (when it was drawn unchecked or mixed) or makes it online only (checked).
    void toggleKept(const std::string& id, tovik::CheckState drawnState);

    bool loaded() const { return loaded_; }
    const std::optional<QString>& error() const { return error_; }
    const FolderOutline& outline() const { return *outline_; }
    const FolderOutline::Expanded& expanded() const { return expanded_; }
    FolderListModel* listModel() const { return listModel_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Reads the stored selection again and draws every check box from it.
    void redrawStates();
    // Shows the spinner, the error, the folders or the note that there are none.
    void redrawContent();

    AppModel* model_;
    std::shared_ptr<const FolderOutline> outline_;
    FolderOutline::Expanded expanded_;
    bool loaded_ = false;
    std::optional<QString> error_;
    unsigned loads_ = 0; // the latest load; replies of earlier ones are dropped

    RootRow* rootRow_;
    QStackedWidget* content_;
    QLabel* errorText_;
    FolderListModel* listModel_;
    FolderListView* list_;
    Background background_; // last: a load still running finishes before the rest goes
};

} // namespace pandrel
