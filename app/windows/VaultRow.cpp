/*
 * Draws the "Pandrel in Finder" row: a folder tile, a title, a wrapping status line, and either a
 * chevron while enabled or an "Allow…" label while disabled. A click emits openVault or allowVault
 * according to enabled_ at that moment. refresh rewrites the status from the stored keep selection
 * and swaps the trailing mark, and updateColors re-tints the labels and redraws the chevron
 * whenever the palette changes.
 */
#include "app/windows/VaultRow.h"

#include "app/core/Palette.h"
#include "app/resources/SymbolNames.h"
#include "app/windows/Style.h"
#include "kit/model/SyncPrefs.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace pandrel {
namespace {

// The folder symbol in white on a rounded accent square.
class FolderTile : public QWidget {
public:
    explicit FolderTile(QWidget* parent) : QWidget(parent) {
        setFixedSize(36, 36);
        // Ignoring the mouse lets clicks and hover pass through to the row button underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(tile, Palette::accent());
        constexpr int symbol = 18;
        // Centres the 18-pixel symbol in the 36-pixel tile: (36 − 18) / 2 = 9 on each side. The
        // device pixel ratio keeps the symbol sharp on high-density screens.
        painter.drawPixmap((width() - symbol) / 2, (height() - symbol) / 2,
                           symbolPixmap(u"folder.fill", symbol, Qt::white, devicePixelRatioF()));
    }
};

// Labels that ignore the mouse, so the whole row takes hover and clicks; their text is never read
// as markup.
QLabel* passiveLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

VaultRow::VaultRow(bool enabled, QWidget* parent) : RowButton(8, parent), enabled_(enabled) {
    setObjectName(QStringLiteral("vaultRow"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Pandrel in Finder"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(12);
    row->addWidget(new FolderTile(this));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = passiveLabel(QStringLiteral("Pandrel in Finder"), this);
    title->setFont(Style::headline());
    status_ = passiveLabel({}, this);
    status_->setObjectName(QStringLiteral("vaultStatus"));
    status_->setFont(Style::caption());
    status_->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(status_);
    // Stretch 1 gives the text column the spare width, which pushes the chevron and "Allow…" to
    // the right edge.
    row->addLayout(texts, 1);
    row->addSpacing(8);

    chevron_ = passiveLabel({}, this);
    allow_ = passiveLabel(QStringLiteral("Allow…"), this);
    allow_->setObjectName(QStringLiteral("vaultAllow"));
    allow_->setFont(Style::font(13, QFont::DemiBold));
    row->addWidget(chevron_);
    row->addWidget(allow_);

    connect(this, &QAbstractButton::clicked, this, [this] {
        if (enabled_)
            emit openVault();
        else
            emit allowVault();
    });
    // Both run only after every label exists, since they write to status_, chevron_ and allow_.
    updateColors();
    refresh();
}

QString VaultRow::statusText() {
    auto selection = tovik::SyncPrefs::selection();
    // If the root is kept, everything is kept; otherwise any kept or partly kept folder means some
    // are; with neither, the vault is online only.
    if (selection.keepsFolder(std::string(tovik::SyncPrefs::rootID)))
        return QStringLiteral("Everything is kept on this Mac");
    if (!selection.kept.empty() || !selection.partial.empty())
        return QStringLiteral("Some folders are kept on this Mac");
    return QStringLiteral("Online only. Files download when you open them.");
}

void VaultRow::setVaultEnabled(bool enabled) {
    enabled_ = enabled;
    refresh();
}

void VaultRow::refresh() {
    status_->setText(enabled_ ? statusText()
                              : QStringLiteral("Allow Pandrel under File Providers in System Settings to see "
                                               "your files."));
    chevron_->setVisible(enabled_);
    allow_->setVisible(!enabled_);
    // The accessible description repeats whichever status line is shown.
    setAccessibleDescription(status_->text());
}

void VaultRow::updateColors() {
    const QColor secondary = Style::secondary(palette());
    Style::setTextColor(status_, secondary);
    Style::setTextColor(allow_, Palette::accent());
    // The chevron is a pixmap rendered in the secondary colour, so it must be rendered again
    // whenever the palette changes.
    chevron_->setPixmap(symbolPixmap(u"chevron.right", 13, secondary, devicePixelRatioF()));
}

void VaultRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange)
        updateColors();
    RowButton::changeEvent(event);
}

} // namespace pandrel
