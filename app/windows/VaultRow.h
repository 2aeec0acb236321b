#pragma once

#include "app/windows/Widgets.h"

#include <QString>

class QLabel;

namespace pandrel {

// The panel's row "Pandrel in Finder": the vault's state on this computer, opening the vault in
// the file manager, or, while the user has switched the vault off, asking to allow it.
class VaultRow : public RowButton {
    Q_OBJECT
public:
    explicit VaultRow(bool enabled, QWidget* parent = nullptr);

    // Whether the user leaves the vault enabled in the file-provider service, as the panel last
    // drew it: the second line, the trailing mark and the click follow it.
    void setVaultEnabled(bool enabled);
    bool vaultEnabled() const { return enabled_; }
    // Reads the stored keep selection again for the second line.
    void refresh();

    // The second line while enabled, from the stored keep selection.
    static QString statusText();

signals:
    // The row was clicked while enabled: show the vault; or while disabled: allow it.
    void openVault();
    void allowVault();

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateColors();

    bool enabled_;
    QLabel* status_;
    QLabel* chevron_;
    QLabel* allow_;
};

} // namespace pandrel
