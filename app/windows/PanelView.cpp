/*
 * Builds the tray panel's widgets once and switches between them as the model changes. The
 * constructor stacks the header, a signed-out prompt and the signed-in content in one column, and
 * redraw shows exactly one of the two bodies, depending on whether the model holds a session.
 * Model signals drive redraw, redrawRecent and the vault row, and the settings menu is rebuilt
 * from the model each time it is about to open. Each time the panel is shown, it redraws the
 * transfer rows, refreshes the vault row and asks the model for fresh status and then fresh
 * transfers.
 */
#include "app/windows/PanelView.h"

#include "app/core/AppModel.h"
#include "app/core/VaultDomain.h"
#include "app/resources/SymbolNames.h"
#include "app/windows/AccentButton.h"
#include "app/windows/DisplayText.h"
#include "app/windows/ImageView.h"
#include "app/windows/RecentRow.h"
#include "app/windows/Scenes.h"
#include "app/windows/Style.h"
#include "app/windows/VaultRow.h"
#include "app/windows/Widgets.h"
#include "kit/model/AppConfig.h"
#include "platform/desktop/Workspace.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <set>

namespace pandrel {
namespace {

// At most this many of the model's recent transfers get a row.
constexpr std::size_t shownTransfers = 5;

} // namespace

PanelView::PanelView(AppModel* model, Scenes* scenes, QWidget* parent)
    : QWidget(parent), model_(model), scenes_(scenes) {
    setObjectName(QStringLiteral("panel"));
    setFixedWidth(panelWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(new Divider(this));
    // Both bodies are built up front and kept; redraw changes only which one is visible and never
    // rebuilds them.
    signedOut_ = makeSignedOut();
    signedIn_ = makeSignedIn();
    column->addWidget(signedOut_);
    column->addWidget(signedIn_);

    // These connections come after makeSignedIn because the vault lambda and the syncGeneration
    // connection use vaultRow_, which makeSignedIn creates.
    connect(model_, &AppModel::sessionChanged, this, &PanelView::redraw);
    connect(model_, &AppModel::recentChanged, this, &PanelView::redrawRecent);
    connect(model_, &AppModel::vaultEnabledChanged, this,
            [this] { vaultRow_->setVaultEnabled(model_->vaultEnabled()); });
    connect(model_, &AppModel::syncGenerationChanged, vaultRow_, &VaultRow::refresh);
    // The first redraw sets which body is visible and fills the transfer rows before any signal
    // arrives.
    redraw();
}

QWidget* PanelView::makeHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    logo_ = new ImageView(logoResource(palette()), header);
    logo_->setObjectName(QStringLiteral("panelLogo"));
    // The logo is fixed at 16 px tall, with its width taken from the SVG's aspect ratio.
    logo_->fitHeight(16);
    logo_->setAccessibleName(QStringLiteral("Pandrel"));
    row->addWidget(logo_);
    row->addStretch(1);

    gear_ = new QToolButton(header);
    gear_->setObjectName(QStringLiteral("settingsButton"));
    gear_->setIcon(symbolIcon(u"gearshape"));
    gear_->setIconSize(QSize(16, 16));
    gear_->setAutoRaise(true);
    // InstantPopup opens the menu on any click; the style sheet below hides the arrow Qt would
    // otherwise draw for a button with a menu.
    gear_->setPopupMode(QToolButton::InstantPopup);
    gear_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    gear_->setAccessibleName(QStringLiteral("Settings and more"));
    gear_->setToolTip(QStringLiteral("Settings and more"));
    menu_ = new QMenu(gear_);
    menu_->setObjectName(QStringLiteral("settingsMenu"));
    // The menu is emptied and refilled just before it opens, so its entries follow the session and
    // sidebar state at that moment.
    connect(menu_, &QMenu::aboutToShow, this, &PanelView::fillSettingsMenu);
    gear_->setMenu(menu_);
    row->addWidget(gear_);
    return header;
}

void PanelView::fillSettingsMenu() {
    menu_->clear();
    const auto& session = model_->session();
    // Adds a named entry and connects it to the given callable; the auto parameter lets each call
    // pass its own lambda.
    auto add = [this](const QString& text, const char* name, auto action) {
        QAction* entry = menu_->addAction(text);
        entry->setObjectName(QString::fromLatin1(name));
        connect(entry, &QAction::triggered, this, action);
        return entry;
    };
    if (session) {
        // When signed in, the account's email heads the menu as a disabled, display-only entry
        // above a separator.
        QAction* email = menu_->addAction(DisplayText::menuText(DisplayText::line(session->email)));
        email->setObjectName(QStringLiteral("accountEmail"));
        email->setEnabled(false);
        menu_->addSeparator();
    }
    add(QStringLiteral("Settings…"), "openSettings", [this] {
        scenes_->activate();
        scenes_->openSettings();
    });
    // The sidebar entry appears only while signed in and not already in the sidebar.
    if (session && !model_->inSidebar())
        add(QStringLiteral("Add to Finder Sidebar"), "addToSidebar",
            [this] { model_->addToFinderSidebar(); });
    if (session)
        add(QStringLiteral("Sign Out"), "signOut", [this] { model_->signOut(); });
    menu_->addSeparator();
    // Quit is always the last entry, whether signed in or not.
    add(QStringLiteral("Quit Pandrel"), "quit", [this] { scenes_->terminate(); });
}

QWidget* PanelView::makeSignedOut() {
    auto* prompt = new QWidget(this);
    prompt->setObjectName(QStringLiteral("signedOut"));
    auto* column = new QVBoxLayout(prompt);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    auto* text =
        plainLabel(QStringLiteral("Sign in to see your vault in Finder and send files from the menu bar."),
                   Style::font(14), prompt, true);
    text->setAlignment(Qt::AlignHCenter);
    Style::setTextColor(text, Style::secondary(palette()));
    column->addWidget(text);

    auto* signIn = new AccentButton(QStringLiteral("Sign in"), prompt);
    signIn->setObjectName(QStringLiteral("signInButton"));
    signIn->setFont(Style::font(15, QFont::DemiBold));
    signIn->setMinimumHeight(44);
    signIn->setRadius(10);
    connect(signIn, &QAbstractButton::clicked, this, [this] {
        scenes_->activate();
        scenes_->openWindow(Scenes::signIn);
    });
    column->addWidget(signIn);
    return prompt;
}

QWidget* PanelView::makeSignedIn() {
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("signedIn"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* vault = new QWidget(content);
    auto* vaultBox = new QVBoxLayout(vault);
    vaultBox->setContentsMargins(6, 6, 6, 6);
    // The vault row starts from the model's current flag; later changes arrive through
    // vaultEnabledChanged and redraw.
    vaultRow_ = new VaultRow(model_->vaultEnabled(), vault);
    connect(vaultRow_, &VaultRow::openVault, this, [] { openVaultInFinder(); });
    connect(vaultRow_, &VaultRow::allowVault, this, [this] { scenes_->allowVaultDomain(); });
    vaultBox->addWidget(vaultRow_);
    column->addWidget(vault);
    column->addWidget(new Divider(content));

    auto* recent = new QWidget(content);
    auto* recentBox = new QVBoxLayout(recent);
    recentBox->setContentsMargins(0, 0, 0, 8);
    recentBox->setSpacing(0);
    auto* heading = plainLabel(QStringLiteral("Recent transfers"), Style::font(11, QFont::DemiBold), recent);
    heading->setContentsMargins(16, 12, 16, 4);
    Style::setTextColor(heading, Style::secondary(palette()));
    recentBox->addWidget(heading);
    // Transfer rows live in their own layout between the heading and the empty note, so
    // redrawRecent can insert rows by index from 0 without touching either of them.
    recentRows_ = new QVBoxLayout;
    recentRows_->setContentsMargins(6, 0, 6, 0);
    recentRows_->setSpacing(0);
    recentBox->addLayout(recentRows_);
    // redrawRecent shows this note only when there are no transfer rows.
    nothingSent_ = plainLabel(QStringLiteral("Nothing sent yet."), Style::callout(), recent);
    nothingSent_->setObjectName(QStringLiteral("nothingSent"));
    nothingSent_->setContentsMargins(16, 10, 16, 10);
    Style::setTextColor(nothingSent_, Style::secondary(palette()));
    recentBox->addWidget(nothingSent_);
    column->addWidget(recent);
    column->addWidget(new Divider(content));

    auto* footer = new QWidget(content);
    auto* buttons = new QHBoxLayout(footer);
    buttons->setContentsMargins(16, 16, 16, 16);
    buttons->setSpacing(8);
    auto* all = new QPushButton(QStringLiteral("All Transfers"), footer);
    all->setObjectName(QStringLiteral("allTransfers"));
    all->setMinimumHeight(30);
    all->setAutoDefault(false);
    connect(all, &QPushButton::clicked, this, [] {
        // Opens the server's transfers page; the Send Files button below opens the server root
        // instead.
        platform::Workspace::shared()->openURL(tovik::AppConfig::server().appendingPath("transfers"));
    });
    auto* send = new AccentButton(QStringLiteral("Send Files"), footer);
    send->setObjectName(QStringLiteral("sendFiles"));
    send->setSymbol(QStringLiteral("paperplane.fill"));
    send->setFont(Style::body());
    send->setRadius(6);
    send->setMinimumHeight(30);
    connect(send, &QAbstractButton::clicked, this,
            [] { platform::Workspace::shared()->openURL(tovik::AppConfig::server()); });
    buttons->addWidget(all);
    buttons->addStretch(1);
    buttons->addWidget(send);
    column->addWidget(footer);
    return content;
}

void PanelView::redraw() {
    const bool signedIn = model_->session().has_value();
    signedOut_->setVisible(!signedIn);
    signedIn_->setVisible(signedIn);
    vaultRow_->setVaultEnabled(model_->vaultEnabled());
    redrawRecent();
}

void PanelView::redrawRecent() {
    const auto& recent = model_->recent();
    const auto server = tovik::AppConfig::server();
    // With 8 recent transfers only 5 are considered; with 3, all 3 are.
    const std::size_t count = std::min(recent.size(), shownTransfers);

    // Rows stay with their transfer across redraws, and with them the "Copied" mark.
    std::map<std::string, RecentRow*> kept;
    // Walks the shown transfers in order, reusing the row from rows_ whose id matches or creating
    // a new one. Each row is placed at index kept.size(), so the layout follows the list order:
    // for ids a, b, a, c, rows a, b and c land at 0, 1 and 2.
    for (std::size_t i = 0; i < count; ++i) {
        const auto& transfer = recent[i];
        if (kept.contains(transfer.id))
            continue; // an id listed twice is shown once
        RecentRow* row;
        if (auto found = rows_.find(transfer.id); found != rows_.end()) {
            row = found->second;
            // Erasing each reused row from rows_ leaves only the rows whose transfers are no
            // longer shown.
            rows_.erase(found);
            row->setTransfer(transfer, server);
        } else {
            row = new RecentRow(transfer, server, this);
        }
        // Removing the row before inserting it moves a reused row to its new place instead of
        // adding it a second time.
        recentRows_->removeWidget(row);
        recentRows_->insertWidget(static_cast<int>(kept.size()), row);
        kept.emplace(transfer.id, row);
    }
    // Leftover rows belong to transfers that dropped out: they are hidden and taken out of the
    // layout now, and deleted once control returns to the event loop.
    for (auto& [id, row] : rows_) {
        recentRows_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    // After this, rows_ holds exactly the rows that are in the layout.
    rows_ = std::move(kept);
    nothingSent_->setVisible(rows_.empty());
}

void PanelView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Expiry texts follow the clock: draw them anew on each opening, then ask for fresh state.
    redrawRecent();
    vaultRow_->refresh();
    // Transfers are requested only after refreshStatus completes. The continuation captures the
    // model pointer by value rather than this, and it runs with this widget as its context.
    model_->refreshStatus().then(this, [model = model_] { model->refreshRecent(); });
}

void PanelView::changeEvent(QEvent* event) {
    // A palette change can switch between light and dark, so the logo is chosen again; setResource
    // ignores an unchanged path.
    if (event->type() == QEvent::PaletteChange)
        logo_->setResource(logoResource(palette()));
    QWidget::changeEvent(event);
}

} // namespace pandrel
