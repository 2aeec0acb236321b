#pragma once

#include "app/windows/Widgets.h"
#include "kit/model/Transfer.h"
#include "platform/url/URL.h"

#include <QString>

class QLabel;

namespace pandrel {

class ElidedLabel;

// One recent transfer in the panel: its title and a line of size, downloads and expiry. A click
// copies its public link; an expired transfer's row is disabled.
class RecentRow : public RowButton {
    Q_OBJECT
public:
    RecentRow(tovik::Transfer transfer, platform::URL server, QWidget* parent = nullptr);

    // The transfer and the server of its link, as the list was drawn now; keeps the row's marks.
    void setTransfer(tovik::Transfer transfer, platform::URL server);
    const tovik::Transfer& transfer() const { return transfer_; }

    // The size, the downloads, and when the transfer expires or that it has.
    QString detailText() const;
    // Copies the public link to the clipboard and shows "Copied" for 1.5 seconds; does nothing
    // for a link slug too short to make a link.
    void copyLink();
    bool copied() const { return copied_; }

    static constexpr int copiedMilliseconds = 1500;

protected:
    void hoverChanged() override { refresh(); }
    void changeEvent(QEvent* event) override;

private:
    // Draws the row anew from the transfer, the time and the marks.
    void refresh();
    void setCopied(bool copied);

    tovik::Transfer transfer_;
    platform::URL server_;
    bool copied_ = false;
    QLabel* icon_;
    ElidedLabel* title_;
    QLabel* detail_;
    QLabel* trailing_;
};

} // namespace pandrel
